#pragma once
// The on-device presence check: from a few still frames of the own camera, whether
// a live adult seems to be in front of it. Three models (face, age, presentation
// attack) turn each frame into signals; their medians give a band ("A", "B", "C")
// and a confidence bucket. Nothing of a frame leaves the device or is written
// anywhere: only the band, the bucket and the model version come out.
//
// The check says what these models concluded on this device, no more: the verdict
// is signed with the device's own key and shows who claims it, not that it is true.
#include "platform/inference/tensor_interpreter.h"

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

struct PresenceCheckConfig {
    double adultAgeYears = 26.0;
    double minAgeYears = 20.0;
    double maxMinorProbability = 0.35;
    double minLiveScore = 0.6;
    int frameCount = 3;
    int frameIntervalMs = 350;
};

struct PresenceCheckResult {
    QString band; // "A", "B" or "C"
    int confidenceBucket = 0;
    QString modelVersion;
};

// One analysed frame.
struct FrameSignals {
    double faceScore = 0;
    double ageYears = 0;
    double minorProbability = 0;
    double liveScore = 0;
};

// The newest still frame of the own camera; throws when none can be taken.
using FrameCapture = std::function<QImage()>;

namespace presence {

inline const QString kModelVersion = QStringLiteral("velto-age-v1");
inline const QString kFaceModel = QStringLiteral("assets/models/presence_face_detect.tflite");
inline const QString kAgeModel = QStringLiteral("assets/models/presence_age_band.tflite");
inline const QString kPadModel = QStringLiteral("assets/models/presence_pad.tflite");
constexpr int kAnchorCount = 896;
constexpr int kFaceSize = 128;
constexpr int kAgeSize = 224;
constexpr int kPadSize = 80;

using Channels = std::array<float, 3>;

// The face model's anchor centres in normalised image coordinates, made once.
const std::vector<std::array<float, 2>> &faceAnchors();
// A size x size x 3 input by nearest-neighbour sampling at pixel centres of the
// crop; parts of the crop outside the frame repeat the edge pixels.
std::vector<float> cropResizeNormalized(const uchar *rgba, int width, int height, const Channels &mean, int size,
                                        double cropHeight, double cropWidth, double left, double top,
                                        const Channels &deviation);
// The face model's input: the whole frame, aspect ratio not kept.
std::vector<float> faceInput(const uchar *rgba, int width, int height);

struct FaceBox {
    double score = 0;
    double cx = 0;
    double cy = 0;
    double side = 0;
};
// The best anchor (the first of the highest scores) and its box in pixels; none
// when it is no face (score below 0.5, or a side of a pixel or less).
std::optional<FaceBox> bestFace(const std::vector<float> &boxes, const std::vector<float> &scores, int width,
                                int height);

std::vector<double> softmax(const std::vector<float> &logits);
double median(std::vector<double> values);
// The band and bucket of the signals of the usable frames, in capture order (at least one).
PresenceCheckResult mapToBand(const std::vector<FrameSignals> &signalList, const PresenceCheckConfig &config);

} // namespace presence

// The three models and where the face model puts its boxes and scores.
class PresenceFramePipeline {
public:
    // None when a model is missing, does not load or breaks its output contract;
    // `assetRoot` is the directory the model paths are relative to.
    static std::unique_ptr<PresenceFramePipeline> tryLoad(TensorInterpreterLoader &loader, const QString &assetRoot);

    PresenceFramePipeline(std::unique_ptr<TensorInterpreter> face, std::unique_ptr<TensorInterpreter> age,
                          std::unique_ptr<TensorInterpreter> pad, int boxesIndex, int scoresIndex);
    ~PresenceFramePipeline();

    // Blocks while the models run. None for a frame without a face or that fails.
    std::optional<FrameSignals> analyzeFrame(const QImage &frame);
    std::optional<FrameSignals> analyzeRgba(const uchar *rgba, int width, int height);
    void close();

    int boxesIndex() const { return m_boxesIndex; }
    int scoresIndex() const { return m_scoresIndex; }

private:
    std::unique_ptr<TensorInterpreter> m_face;
    std::unique_ptr<TensorInterpreter> m_age;
    std::unique_ptr<TensorInterpreter> m_pad;
    int m_boxesIndex;
    int m_scoresIndex;
};

// What the match service asks of a presence check.
class PresenceCheck {
public:
    virtual ~PresenceCheck() = default;
    // None when no check could run (no models, no usable frame, disposed meanwhile).
    virtual QCoro::Task<std::optional<PresenceCheckResult>> evaluate(FrameCapture capture) = 0;
    virtual void dispose() = 0;
};

class PresenceCheckController final : public PresenceCheck,
                                      public std::enable_shared_from_this<PresenceCheckController> {
public:
    // Loads the pipeline; blocking, run off the UI thread, once per controller.
    using PipelineLoad = std::function<std::unique_ptr<PresenceFramePipeline>()>;

    PresenceCheckController(PresenceCheckConfig config, PipelineLoad load);
    ~PresenceCheckController() override;

    QCoro::Task<std::optional<PresenceCheckResult>> evaluate(FrameCapture capture) override;
    void dispose() override;
    bool isDisposed() const { return m_disposed; }
    int loadsStarted() const { return m_loadsStarted; }

private:
    QCoro::Task<std::shared_ptr<PresenceFramePipeline>> ensurePipeline();

    PresenceCheckConfig m_config;
    PipelineLoad m_load;
    std::optional<QFuture<std::shared_ptr<PresenceFramePipeline>>> m_loading;
    std::shared_ptr<PresenceFramePipeline> m_pipeline;
    int m_loadsStarted = 0;
    bool m_disposed = false;
};

} // namespace velto
