#pragma once
// Presence-check models made up in code: each answers synthetic tensors chosen by
// the test, so the check's maths runs end to end without a model file. A frame's
// red value picks its answer: the face model sees it in its first input value.
#include "calls/presence_check.h"
#include "foundation/errors.h"

#include <QColor>
#include <QImage>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace velto::test {

class SyntheticModel final : public TensorInterpreter {
public:
    using Answer =
        std::function<void(const std::vector<float> &, const std::vector<std::pair<int, std::vector<float> *>> &)>;

    SyntheticModel(std::vector<TensorShape> shapes, Answer answer, std::shared_ptr<std::atomic<int>> alive)
        : m_shapes(std::move(shapes)), m_answer(std::move(answer)), m_alive(std::move(alive))
    {
        ++*m_alive;
    }
    ~SyntheticModel() override { --*m_alive; }

    std::vector<TensorShape> outputShapes() const override { return m_shapes; }
    void run(const std::vector<float> &input, const std::vector<std::pair<int, std::vector<float> *>> &outputs) override
    {
        m_answer(input, outputs);
    }

private:
    std::vector<TensorShape> m_shapes;
    Answer m_answer;
    std::shared_ptr<std::atomic<int>> m_alive;
};

// What a frame of a given red value shows the models.
struct SyntheticFace {
    bool face = true;
    double ageBin = 4;         // the age model's answer peaks at this bin
    double liveLogit = 3;      // the live class's logit (the others 0)
    double scoreLogit = 5;     // the best anchor's score logit
    float sideFraction = 0.4F; // the box side as a share of the frame width
};

// Loads three synthetic models by file name; a name it lacks is a missing file.
class SyntheticLoader final : public TensorInterpreterLoader {
public:
    std::map<QString, std::vector<TensorShape>> shapes{
        {presence::kFaceModel, {{1, 896, 16}, {1, 896, 1}}},
        {presence::kAgeModel, {{1, 9}}},
        {presence::kPadModel, {{1, 3}}},
    };
    // By the frame's red value (0 to 255); frames not listed show `fallback`.
    std::map<int, SyntheticFace> faces;
    SyntheticFace fallback;
    std::shared_ptr<std::atomic<int>> alive = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> loads{0};

    std::unique_ptr<TensorInterpreter> load(const QString &path) override
    {
        ++loads;
        for (const auto &[name, s] : shapes)
            if (path.endsWith(name))
                return std::make_unique<SyntheticModel>(s, answerFor(name), alive);
        throw StateError(QStringLiteral("no model file"));
    }

    // The frame the face model sees as this red value.
    static QImage frame(int red, QSize size = {320, 240})
    {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(QColor(red, 40, 40));
        return image;
    }

private:
    // The last frame the face model saw: the age and pad models answer for it.
    std::shared_ptr<SyntheticFace> m_current = std::make_shared<SyntheticFace>();

    SyntheticModel::Answer answerFor(const QString &name)
    {
        const bool boxesFirst =
            shapes[presence::kFaceModel].size() > 0 && shapes[presence::kFaceModel][0] == TensorShape{1, 896, 16};
        if (name == presence::kFaceModel)
            return [this, boxesFirst](const std::vector<float> &in, const auto &outputs) {
                const int red = int(std::lround((in.at(0) * 0.5F + 0.5F) * 255));
                const auto it = faces.find(red);
                *m_current = it == faces.end() ? fallback : it->second;
                for (const auto &[index, buffer] : outputs) {
                    const bool boxes = (index == 0) == boxesFirst;
                    std::fill(buffer->begin(), buffer->end(), boxes ? 0.0F : -10.0F);
                    if (!m_current->face)
                        continue;
                    // Anchor 300 holds the face, centred on its anchor.
                    if (boxes) {
                        (*buffer)[300 * 16 + 2] = m_current->sideFraction * 128;
                        (*buffer)[300 * 16 + 3] = m_current->sideFraction * 128;
                    } else {
                        (*buffer)[300] = float(m_current->scoreLogit);
                    }
                }
            };
        if (name == presence::kAgeModel)
            return [this](const std::vector<float> &, const auto &outputs) {
                std::vector<float> &out = *outputs.at(0).second;
                std::fill(out.begin(), out.end(), 0.0F);
                out.at(size_t(m_current->ageBin)) = 30.0F;
            };
        return [this](const std::vector<float> &, const auto &outputs) {
            std::vector<float> &out = *outputs.at(0).second;
            std::fill(out.begin(), out.end(), 0.0F);
            out.at(1) = float(m_current->liveLogit);
        };
    }
};

} // namespace velto::test
