/*
 * Turns still RGBA frames into presence signals with three tensor models, then reduces the signals
 * of several frames to a band and a confidence bucket. PresenceFramePipeline runs face detection
 * on the whole frame and crops the best face twice, once for the age model and once for the
 * presentation-attack model. PresenceCheckController loads the pipeline once on a pool thread and
 * captures frames spaced by the configured interval. It analyses each frame with QtConcurrent::run
 * and passes the kept signals to mapToBand. After every co_await it checks m_disposed again, and a
 * running analysis holds its own shared_ptr to the pipeline.
 */
#include "calls/presence_check.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velto {

namespace presence {

namespace {

// Age in years is the softmax-weighted sum of these centres, so there must be nine, matching the
// age model's {1, 9} output.
const std::array<double, 9> kAgeBinCentres{1.0, 6.0, 14.5, 24.5, 34.5, 44.5, 54.5, 64.5, 75.0};
const Channels kAgeMean{0.485F, 0.456F, 0.406F};
const Channels kAgeDeviation{0.229F, 0.224F, 0.225F};

// Builds a square of `side` pixels centred on (cx, cy). The call passes mean before size and
// height before width, which is the order cropResizeNormalized expects.
std::vector<float> squareCrop(const uchar *rgba, int width, int height, double cx, double cy, double side, int size,
                              const Channels &mean, const Channels &deviation)
{
    return cropResizeNormalized(rgba, width, height, mean, size, side, side, cx - side / 2, cy - side / 2, deviation);
}

bool sameShape(const TensorShape &a, const TensorShape &b) { return a == b; }

} // namespace

// Rows of the face outputs are matched to these centres by index, so the order matters. It is a
// 16x16 grid with 2 anchors per cell (512), then an 8x8 grid with 6 per cell (384), 896 in all,
// equal to kAnchorCount. The function-local static is initialised once and thread-safely, which
// matters because analyses run on pool threads.
const std::vector<std::array<float, 2>> &faceAnchors()
{
    static const std::vector<std::array<float, 2>> anchors = [] {
        std::vector<std::array<float, 2>> out;
        out.reserve(kAnchorCount);
        for (const auto &[grid, perCell] : {std::pair{16, 2}, std::pair{8, 6}})
            for (int y = 0; y < grid; ++y)
                for (int x = 0; x < grid; ++x)
                    for (int a = 0; a < perCell; ++a)
                        out.push_back({float((x + 0.5) / grid), float((y + 0.5) / grid)});
        return out;
    }();
    return anchors;
}

// Output is row-major with three interleaved channels and no alpha. Output column x reads source
// column floor(left + (x + 0.5) * cropWidth / size), clamped into the frame. For size 4, left 0
// and cropWidth 100, that gives columns 12, 37, 62 and 87. Rows work the same way with top and
// cropHeight.
std::vector<float> cropResizeNormalized(const uchar *rgba, int width, int height, const Channels &mean, int size,
                                        double cropHeight, double cropWidth, double left, double top,
                                        const Channels &deviation)
{
    std::vector<float> out(size_t(size) * size_t(size) * 3);
    // The source column of each output column is the same on every row.
    std::vector<int> columns(static_cast<size_t>(size));
    for (int x = 0; x < size; ++x)
        columns[size_t(x)] = std::clamp(int(std::floor(left + (x + 0.5) * cropWidth / size)), 0, width - 1);
    // Folds (px / 255 - mean) / deviation into one multiply and one subtract. With mean and
    // deviation 0.5, px 255 gives 255 / 127.5 - 1 = 1 and px 0 gives -1.
    const std::array<float, 3> scale{1.0F / (255.0F * deviation[0]), 1.0F / (255.0F * deviation[1]),
                                     1.0F / (255.0F * deviation[2])};
    const std::array<float, 3> shift{mean[0] / deviation[0], mean[1] / deviation[1], mean[2] / deviation[2]};
    float *o = out.data();
    for (int y = 0; y < size; ++y) {
        const int sy = std::clamp(int(std::floor(top + (y + 0.5) * cropHeight / size)), 0, height - 1);
        const uchar *row = rgba + size_t(sy) * size_t(width) * 4;
        for (int x = 0; x < size; ++x) {
            const uchar *px = row + size_t(columns[size_t(x)]) * 4;
            for (int c = 0; c < 3; ++c)
                *o++ = float(px[c]) * scale[size_t(c)] - shift[size_t(c)];
        }
    }
    return out;
}

std::vector<float> faceInput(const uchar *rgba, int width, int height)
{
    // The whole frame is squeezed to a kFaceSize square, so bestFace scales x by width and y by
    // height separately. Mean and deviation of 0.5 map bytes into [-1, 1].
    return cropResizeNormalized(rgba, width, height, {0.5F, 0.5F, 0.5F}, kFaceSize, height, width, 0, 0,
                                {0.5F, 0.5F, 0.5F});
}

std::optional<FaceBox> bestFace(const std::vector<float> &boxes, const std::vector<float> &scores, int width,
                                int height)
{
    // Each anchor has 16 box floats, of which only the first four are read. Outputs that are too
    // short yield no face.
    if (boxes.size() < size_t(kAnchorCount) * 16 || scores.size() < size_t(kAnchorCount))
        return std::nullopt;
    int best = -1;
    double bestScore = -1;
    for (int i = 0; i < kAnchorCount; ++i) {
        // Clamping keeps exp finite; the 0.5 threshold below corresponds to a raw score of 0.
        const double t = std::clamp(double(scores[size_t(i)]), -40.0, 40.0);
        const double s = 1.0 / (1.0 + std::exp(-t));
        if (s > bestScore) { // a later equal score does not replace the first
            bestScore = s;
            best = i;
        }
    }
    if (bestScore < 0.5)
        return std::nullopt;
    const std::array<float, 2> &anchor = faceAnchors()[size_t(best)];
    const float *r = boxes.data() + size_t(best) * 16;
    FaceBox box;
    box.score = bestScore;
    // Offsets are in face-input pixels, so dividing by 128 normalises them before adding the
    // anchor. For example, anchor x 0.5, r[0] 12.8 and width 640 give (0.5 + 0.1) * 640 = 384.
    box.cx = (anchor[0] + r[0] / 128.0) * width;
    box.cy = (anchor[1] + r[1] / 128.0) * height;
    box.side = std::max(r[2] / 128.0 * width, r[3] / 128.0 * height);
    // The negated test also rejects a NaN side.
    if (!(box.side > 1))
        return std::nullopt;
    return box;
}

// Subtracting the largest logit keeps exp from overflowing without changing the result. Logits {1,
// 2} give 0.368 and 1, which normalise to 0.269 and 0.731.
std::vector<double> softmax(const std::vector<float> &logits)
{
    if (logits.empty())
        return {};
    const double top = *std::max_element(logits.begin(), logits.end());
    std::vector<double> out;
    out.reserve(logits.size());
    double sum = 0;
    for (const float v : logits) {
        out.push_back(std::exp(double(v) - top));
        sum += out.back();
    }
    for (double &v : out)
        v /= sum;
    return out;
}

// Takes the vector by value, so sorting leaves the caller's copy untouched. An even count averages
// the two middle values: {3, 1, 2, 10} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

PresenceCheckResult mapToBand(const std::vector<FrameSignals> &signalList, const PresenceCheckConfig &config)
{
    std::vector<double> ages, minors, lives, faces;
    for (const FrameSignals &s : signalList) {
        ages.push_back(s.ageYears);
        minors.push_back(s.minorProbability);
        lives.push_back(s.liveScore);
        faces.push_back(s.faceScore);
    }
    const double a = median(ages);
    const double b = median(minors);
    const double c = median(lives);
    PresenceCheckResult result;
    if (c >= config.minLiveScore && a >= config.minAgeYears && b <= config.maxMinorProbability)
        result.band = a >= config.adultAgeYears ? QStringLiteral("A") : QStringLiteral("B");
    else
        result.band = QStringLiteral("C");
    // Counts frames that produced signals, not attempts. It loses one step for an age spread over
    // 8 years and one for any face score below 0.7. Ages 22, 31 and 25 with faces at 0.9 give 3 -
    // 1 = 2.
    int bucket = signalList.size() >= 3 ? 3 : 2;
    if (!ages.empty() && *std::max_element(ages.begin(), ages.end()) - *std::min_element(ages.begin(), ages.end()) > 8)
        --bucket;
    if (!faces.empty() && *std::min_element(faces.begin(), faces.end()) < 0.7)
        --bucket;
    result.confidenceBucket = std::max(0, bucket);
    result.modelVersion = kModelVersion;
    return result;
}

} // namespace presence

// --- the pipeline -----------------------------------------------------------------------

std::unique_ptr<PresenceFramePipeline> PresenceFramePipeline::tryLoad(TensorInterpreterLoader &loader,
                                                                      const QString &assetRoot)
{
    const auto path = [&assetRoot](const QString &model) { return assetRoot + QLatin1Char('/') + model; };
    try {
        // Each one made so far is closed again when a later step fails.
        std::unique_ptr<TensorInterpreter> face = loader.load(path(presence::kFaceModel));
        std::unique_ptr<TensorInterpreter> age = loader.load(path(presence::kAgeModel));
        std::unique_ptr<TensorInterpreter> pad = loader.load(path(presence::kPadModel));
        const TensorShape boxes{1, presence::kAnchorCount, 16};
        const TensorShape scores{1, presence::kAnchorCount, 1};
        const std::vector<TensorShape> faceOut = face->outputShapes();
        if (faceOut.size() < 2)
            return nullptr; // face model output contract mismatch
        int boxesIndex = 0;
        int scoresIndex = 1;
        // The face outputs may come in either order, and the matched indices route them in
        // analyzeRgba. The empty branch keeps the defaults 0 and 1.
        if (presence::sameShape(faceOut[0], boxes) && presence::sameShape(faceOut[1], scores)) {
        } else if (presence::sameShape(faceOut[1], boxes) && presence::sameShape(faceOut[0], scores)) {
            boxesIndex = 1;
            scoresIndex = 0;
        } else {
            return nullptr; // face model output contract mismatch
        }
        const std::vector<TensorShape> ageOut = age->outputShapes();
        // Nine age logits match kAgeBinCentres, and three pad logits are needed because index 1
        // becomes the live score. On a mismatch, the unique_ptrs release the interpreters already
        // loaded.
        if (ageOut.empty() || ageOut[0] != TensorShape{1, 9})
            return nullptr; // age model output contract mismatch
        const std::vector<TensorShape> padOut = pad->outputShapes();
        if (padOut.empty() || padOut[0] != TensorShape{1, 3})
            return nullptr; // pad model output contract mismatch
        return std::make_unique<PresenceFramePipeline>(std::move(face), std::move(age), std::move(pad), boxesIndex,
                                                       scoresIndex);
    } catch (...) {
        return nullptr; // nobody is told why: without models there is no check
    }
}

PresenceFramePipeline::PresenceFramePipeline(std::unique_ptr<TensorInterpreter> face,
                                             std::unique_ptr<TensorInterpreter> age,
                                             std::unique_ptr<TensorInterpreter> pad, int boxesIndex, int scoresIndex)
    : m_face(std::move(face)), m_age(std::move(age)), m_pad(std::move(pad)), m_boxesIndex(boxesIndex),
      m_scoresIndex(scoresIndex)
{}

PresenceFramePipeline::~PresenceFramePipeline() { close(); }

void PresenceFramePipeline::close()
{
    m_face.reset();
    m_age.reset();
    m_pad.reset();
}

std::optional<FrameSignals> PresenceFramePipeline::analyzeFrame(const QImage &frame)
{
    if (frame.isNull())
        return std::nullopt;
    const QImage rgba =
        frame.format() == QImage::Format_RGBA8888 ? frame : frame.convertToFormat(QImage::Format_RGBA8888);
    // cropResizeNormalized steps rows by width * 4 bytes, so padded rows would shift every row
    // after the first.
    if (rgba.bytesPerLine() != rgba.width() * 4) {
        // Rows with padding: sample from a packed copy.
        QImage packed(rgba.width(), rgba.height(), QImage::Format_RGBA8888);
        for (int y = 0; y < rgba.height(); ++y)
            std::copy_n(rgba.constScanLine(y), rgba.width() * 4, packed.scanLine(y));
        return analyzeRgba(packed.constBits(), packed.width(), packed.height());
    }
    return analyzeRgba(rgba.constBits(), rgba.width(), rgba.height());
}

std::optional<FrameSignals> PresenceFramePipeline::analyzeRgba(const uchar *rgba, int width, int height)
{
    if (!m_face || !m_age || !m_pad || !rgba || width < 1 || height < 1)
        return std::nullopt;
    try {
        std::vector<float> boxes(size_t(presence::kAnchorCount) * 16, 0.0F);
        std::vector<float> scores(size_t(presence::kAnchorCount), 0.0F);
        m_face->run(presence::faceInput(rgba, width, height), {{m_boxesIndex, &boxes}, {m_scoresIndex, &scores}});
        const std::optional<presence::FaceBox> face = presence::bestFace(boxes, scores, width, height);
        if (!face)
            return std::nullopt;

        std::vector<float> ageLogits(9, 0.0F);
        m_age->run(presence::squareCrop(rgba, width, height, face->cx, face->cy, 1.6 * face->side, presence::kAgeSize,
                                        presence::kAgeMean, presence::kAgeDeviation),
                   {{0, &ageLogits}});
        if (ageLogits.size() != 9)
            return std::nullopt;
        const std::vector<double> p = presence::softmax(ageLogits);
        FrameSignals out;
        out.faceScore = face->score;
        for (size_t i = 0; i < p.size(); ++i)
            out.ageYears += p[i] * presence::kAgeBinCentres[i];
        // The bins centred on 1, 6 and 14.5 count as minor. Splitting evenly between the 24.5 and
        // 34.5 bins gives an age of 29.5.
        out.minorProbability = p[0] + p[1] + p[2];

        std::vector<float> padLogits(3, 0.0F);
        m_pad->run(presence::squareCrop(rgba, width, height, face->cx, face->cy, 2.7 * face->side, presence::kPadSize,
                                        {0, 0, 0}, {1, 1, 1}),
                   {{0, &padLogits}});
        if (padLogits.size() != 3)
            return std::nullopt;
        out.liveScore = presence::softmax(padLogits)[1];
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

// --- the controller ---------------------------------------------------------------------

PresenceCheckController::PresenceCheckController(PresenceCheckConfig config, PipelineLoad load)
    : m_config(config), m_load(std::move(load))
{}

PresenceCheckController::~PresenceCheckController() = default;

// The flag is set first, so each suspended coroutine sees it on resume and returns none.
void PresenceCheckController::dispose()
{
    m_disposed = true;
    // Dropped, not closed under a running model: the last holder closes it.
    m_pipeline.reset();
    m_loading.reset();
}

// The first caller starts the load, and later callers await the same future, even when it holds
// null. The loader is captured by copy, so the worker never touches the controller. The unique_ptr
// becomes a shared_ptr so analyses can share the pipeline.
QCoro::Task<std::shared_ptr<PresenceFramePipeline>> PresenceCheckController::ensurePipeline()
{
    if (!m_loading) {
        // One load per controller: a failed one is not tried again.
        ++m_loadsStarted;
        m_loading = QtConcurrent::run([load = m_load]() -> std::shared_ptr<PresenceFramePipeline> {
            try {
                return load ? std::shared_ptr<PresenceFramePipeline>(load()) : nullptr;
            } catch (...) {
                return nullptr;
            }
        });
    }
    const QFuture<std::shared_ptr<PresenceFramePipeline>> loading = *m_loading;
    std::shared_ptr<PresenceFramePipeline> pipeline = co_await loading;
    if (m_disposed)
        co_return std::shared_ptr<PresenceFramePipeline>(); // dropping it closes it
    m_pipeline = pipeline;
    co_return pipeline;
}

// Takes up to frameCount frames, waiting frameIntervalMs before each one after the first; the
// defaults give about 0, 350 and 700 ms plus analysis time. A missing or null frame aborts the
// check, while a frame without a face is only skipped. The result is none if disposed, if no frame
// gave signals, or if frameCount is zero or less.
QCoro::Task<std::optional<PresenceCheckResult>> PresenceCheckController::evaluate(FrameCapture capture)
{
    const std::shared_ptr<PresenceCheckController> self = shared_from_this(); // alive until the check ends
    if (m_disposed)
        co_return std::nullopt;
    std::shared_ptr<PresenceFramePipeline> pipeline = co_await ensurePipeline();
    if (!pipeline || m_disposed)
        co_return std::nullopt;
    std::vector<FrameSignals> kept;
    for (int attempt = 0; attempt < m_config.frameCount && !m_disposed; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_config.frameIntervalMs));
            if (m_disposed)
                break;
        }
        QImage frame;
        try {
            frame = capture ? capture() : QImage();
        } catch (...) {
            co_return std::nullopt; // a frame that cannot be taken ends the whole check
        }
        if (frame.isNull())
            co_return std::nullopt;
        // The models block: they run off the UI thread, on a copy the camera cannot change.
        const QFuture<std::optional<FrameSignals>> running =
            QtConcurrent::run([pipeline, frame] { return pipeline->analyzeFrame(frame); });
        // The captured pipeline pointer keeps the models alive until this analysis returns, even
        // after dispose.
        const std::optional<FrameSignals> found = co_await running;
        if (found)
            kept.push_back(*found);
    }
    if (m_disposed || kept.empty())
        co_return std::nullopt;
    co_return presence::mapToBand(kept, m_config);
}

} // namespace velto
