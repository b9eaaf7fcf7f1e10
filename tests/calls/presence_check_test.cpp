// The on-device presence check: the band and bucket rules, the face anchors and
// crops, loading three models with their output contracts, one frame through the
// models, and the controller's frames, failures and disposal.
#include "calls/presence_check.h"
#include "foundation/library_load_error.h"
#include "platform/inference/inference_module.h"

#include "run_task.h"
#include "synthetic_presence.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Age comes first so each case names the signal under test; the defaults (live 0.9, minor 0.1,
// face 0.9) pass every threshold used by the cases below.
FrameSignals sig(double age, double live = 0.9, double minor = 0.1, double face = 0.9)
{
    return FrameSignals{face, age, minor, live};
}

// The factory lambda captures the loader by reference, so the loader must outlive the controller;
// `config` is a copy, so the shortened interval never reaches the caller's value.
std::shared_ptr<PresenceCheckController> controllerOn(SyntheticLoader &loader, PresenceCheckConfig config = {})
{
    config.frameIntervalMs = 5; // the pause between frames is not what these tests are about
    return std::make_shared<PresenceCheckController>(
        config, [&loader] { return PresenceFramePipeline::tryLoad(loader, QStringLiteral("/models")); });
}

} // namespace

TEST(PresenceCheckTest, BandAndBucketFollowTheMediansAndTheirThresholds)
{
    struct Case {
        const char *what;
        std::vector<FrameSignals> frames;
        QString band;
        int bucket;
    };
    // Worked cases: ages 19.9, 19.9, 40 give a median of 19.9, below 20, so C, and their spread of
    // 20.1 costs a bucket; 18 and 24 average to 21, so B with two frames; 21, 30, 25 have median
    // 25 (B) and spread 9, over 8; 22, 30, 26 spread exactly 8 and keep bucket 3.
    const std::vector<Case> cases{
        {"three clear adult frames", {sig(30), sig(31), sig(32)}, "A", 3},
        {"every threshold met exactly", {sig(20, 0.6, 0.35), sig(20, 0.6, 0.35), sig(20, 0.6, 0.35)}, "B", 3},
        {"median age exactly 26", {sig(26), sig(26), sig(26)}, "A", 3},
        {"median age just under 20", {sig(19.9), sig(19.9), sig(40)}, "C", 2},
        {"live score just under", {sig(30, 0.59), sig(30, 0.59), sig(30)}, "C", 3},
        {"minor probability just over", {sig(30, 0.9, 0.36), sig(30, 0.9, 0.36), sig(30)}, "C", 3},
        {"two frames: the mean of the two", {sig(18), sig(24)}, "B", 2},
        {"ages 21, 30, 25 spread over 8", {sig(21), sig(30), sig(25)}, "B", 2},
        {"a spread of exactly 8", {sig(22), sig(30), sig(26)}, "A", 3},
        {"smallest face score exactly 0.7", {sig(30, 0.9, 0.1, 0.7), sig(30), sig(30)}, "A", 3},
        {"smallest face score 0.69", {sig(30, 0.9, 0.1, 0.69), sig(30), sig(30)}, "A", 2},
        {"one frame with a weak face", {sig(30, 0.9, 0.1, 0.6)}, "A", 1},
        {"two frames, spread and weak face", {sig(21, 0.9, 0.1, 0.5), sig(40)}, "A", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PresenceCheckResult r = presence::mapToBand(c.frames, PresenceCheckConfig{});
        EXPECT_EQ(r.band, c.band);
        EXPECT_EQ(r.confidenceBucket, c.bucket);
        EXPECT_EQ(r.modelVersion, QStringLiteral("velto-age-v1"));
    }
    // With four values the two middle ones are averaged: sorted 1, 2, 3, 10 gives (2 + 3) / 2 =
    // 2.5.
    EXPECT_DOUBLE_EQ(presence::median({3, 1, 2, 10}), 2.5);
    const std::vector<double> p = presence::softmax({1000.0F, 1000.0F}); // no overflow
    EXPECT_DOUBLE_EQ(p[0], 0.5);
}

TEST(PresenceCheckTest, AnchorsAndCropsSampleWhereTheyShould)
{
    // The expected points below show two grids of cell centres: 16 x 16 cells with two anchors
    // each (512) followed by 8 x 8 cells with six each (384), 896 in all.
    const auto &anchors = presence::faceAnchors();
    ASSERT_EQ(anchors.size(), 896U);
    struct Expect {
        size_t index;
        float x, y;
    };
    // Index 32 starts the second row of the first grid because a row holds 16 cells times two
    // anchors; 518 is 512 + 6, the second cell of the 8 x 8 grid, at 3/16.
    for (const Expect &e :
         {Expect{0, 1 / 32.F, 1 / 32.F}, Expect{1, 1 / 32.F, 1 / 32.F}, Expect{2, 3 / 32.F, 1 / 32.F},
          Expect{32, 1 / 32.F, 3 / 32.F}, Expect{511, 31 / 32.F, 31 / 32.F}, Expect{512, 1 / 16.F, 1 / 16.F},
          Expect{518, 3 / 16.F, 1 / 16.F}, Expect{895, 15 / 16.F, 15 / 16.F}}) {
        SCOPED_TRACE(e.index);
        EXPECT_FLOAT_EQ(anchors[e.index][0], e.x);
        EXPECT_FLOAT_EQ(anchors[e.index][1], e.y);
    }

    // A 4 x 2 frame whose red value is the column times 50 and green the row times 100.
    std::vector<uchar> rgba;
    // Bytes are written in RGBA order, row by row, so pixel (x, y) starts at (y * 4 + x) * 4.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            rgba.insert(rgba.end(), {uchar(x * 50), uchar(y * 100), 7, 255});
    const presence::Channels zero{0, 0, 0}, one{1, 1, 1};
    // A crop reaching two pixels past the left and top edges repeats the edge pixels.
    const std::vector<float> crop = presence::cropResizeNormalized(rgba.data(), 4, 2, zero, 4, 4, 4, -2, -2, one);
    // With zero means and unit deviations each output value is the byte over 255, so multiplying
    // by 255 and rounding recovers the source byte; outputs hold three floats per pixel,
    // row-major, four wide.
    const auto red = [&](int x, int y) { return std::lround(crop[size_t(y * 4 + x) * 3] * 255); };
    const auto green = [&](int x, int y) { return std::lround(crop[size_t(y * 4 + x) * 3 + 1] * 255); };
    // Output columns 0 to 2 fall at or left of source column 0 and repeat its red 0; column 3
    // lands on source column 1, red 50.
    EXPECT_EQ(red(0, 0), 0);
    EXPECT_EQ(red(1, 0), 0);
    EXPECT_EQ(red(2, 0), 0);
    EXPECT_EQ(red(3, 0), 50);
    // Rows 0 to 2 repeat the top row (green 0) and row 3 lands on source row 1, green 100.
    EXPECT_EQ(green(0, 2), 0);
    EXPECT_EQ(green(0, 3), 100);
    // Mean and deviation per channel.
    const std::vector<float> face = presence::faceInput(rgba.data(), 4, 2);
    // The face input is always 128 x 128 RGB, whatever the frame size, and maps each byte v to (v
    // / 255 - 0.5) / 0.5, a range of -1 to 1.
    ASSERT_EQ(face.size(), size_t(128 * 128 * 3));
    EXPECT_FLOAT_EQ(face[0], -1.0F);                                           // red 0
    EXPECT_FLOAT_EQ(face[2], (7 / 255.F - 0.5F) / 0.5F);                       // blue 7
    // The bottom-right output pixel samples the frame's last column, whose red is 3 * 50 = 150.
    EXPECT_FLOAT_EQ(face[(127 * 128 + 127) * 3], (150 / 255.F - 0.5F) / 0.5F); // the last column
}

TEST(PresenceCheckTest, ThePipelineLoadsOnlyModelsThatKeepTheirContract)
{
    struct Case {
        const char *what;
        std::function<void(SyntheticLoader &)> arrange;
        std::optional<int> boxesIndex; // none: the load fails
    };
    const std::vector<Case> cases{
        {"as expected", [](SyntheticLoader &) {}, 0},
        {"face outputs the other way round",
         [](SyntheticLoader &l) {
             // Swapped outputs still load, with boxes found at index 1, so outputs are told apart
             // by their shapes rather than their order.
             l.shapes[presence::kFaceModel] = {{1, 896, 1}, {1, 896, 16}};
         },
         1},
        {"face scores of another length",
         [](SyntheticLoader &l) {
             // Scores for 895 anchors no longer match the 896 boxes, so the load is refused.
             l.shapes[presence::kFaceModel] = {{1, 896, 16}, {1, 895, 1}};
         },
         std::nullopt},
        {"face boxes with another rank",
         [](SyntheticLoader &l) {
             l.shapes[presence::kFaceModel] = {{896, 16}, {1, 896, 1}};
         },
         std::nullopt},
        {"one face output",
         [](SyntheticLoader &l) {
             l.shapes[presence::kFaceModel] = {{1, 896, 16}};
         },
         std::nullopt},
        {"age bins",
         [](SyntheticLoader &l) {
             l.shapes[presence::kAgeModel] = {{1, 8}};
         },
         std::nullopt},
        {"pad classes",
         [](SyntheticLoader &l) {
             l.shapes[presence::kPadModel] = {{1, 3, 1}};
         },
         std::nullopt},
        {"no pad model", [](SyntheticLoader &l) { l.shapes.erase(presence::kPadModel); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticLoader loader;
        c.arrange(loader);
        std::unique_ptr<PresenceFramePipeline> pipeline = PresenceFramePipeline::tryLoad(loader, QStringLiteral("/m"));
        // A pipeline must exist exactly when the case names a boxes index.
        EXPECT_EQ(pipeline != nullptr, c.boxesIndex.has_value());
        if (pipeline) {
            EXPECT_EQ(pipeline->boxesIndex(), *c.boxesIndex);
            // The scores index is always the other of the two face outputs.
            EXPECT_EQ(pipeline->scoresIndex(), 1 - *c.boxesIndex);
            ASSERT_TRUE(pipeline->analyzeFrame(SyntheticLoader::frame(100)).has_value());
            // After `close` the same pipeline gives no signals rather than failing.
            pipeline->close();
            EXPECT_FALSE(pipeline->analyzeFrame(SyntheticLoader::frame(100)).has_value());
        }
        EXPECT_EQ(loader.alive->load(), 0); // every model made was closed again
    }
}

TEST(PresenceCheckTest, OneFrameGivesTheSignalsOfItsBestFace)
{
    SyntheticLoader loader;
    // Each red value picks a scripted face, so a frame's colour chooses what the synthetic models
    // report for it.
    loader.faces[10] = SyntheticFace{.face = false};
    loader.faces[20] = SyntheticFace{.sideFraction = 1 / 1000.F}; // a box of under a pixel
    loader.faces[30] = SyntheticFace{.scoreLogit = -0.01};        // just under a face
    loader.faces[40] = SyntheticFace{.ageBin = 1, .liveLogit = std::log(3.0), .scoreLogit = 0};
    const std::unique_ptr<PresenceFramePipeline> pipeline =
        PresenceFramePipeline::tryLoad(loader, QStringLiteral("/m"));
    ASSERT_TRUE(pipeline);
    // None of these three frames yields signals: no face, a box under a pixel, and a face score
    // just below one half.
    for (int red : {10, 20, 30}) {
        SCOPED_TRACE(red);
        EXPECT_FALSE(pipeline->analyzeFrame(SyntheticLoader::frame(red)).has_value());
    }
    const std::optional<FrameSignals> s = pipeline->analyzeFrame(SyntheticLoader::frame(40));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->faceScore, 0.5); // a score of exactly one half is a face
    EXPECT_NEAR(s->ageYears, 6.0, 1e-6);
    EXPECT_NEAR(s->minorProbability, 1.0, 1e-6);
    EXPECT_NEAR(s->liveScore, 0.6, 1e-6); // e^ln3 / (1 + e^ln3 + 1), logits are floats
    // An empty image gives no signals instead of throwing.
    EXPECT_FALSE(pipeline->analyzeFrame(QImage()).has_value());
}

TEST(PresenceCheckTest, TheControllerLoadsOnceAndEndsOnFailuresAndDisposal)
{
    SyntheticLoader loader;
    loader.faces[10] = SyntheticFace{.face = false};
    // Red 50 selects a face whose age bin gives 24.5 years.
    loader.faces[50] = SyntheticFace{.ageBin = 3}; // 24.5 years: band B
    // Two usable frames out of three: their mean, bucket 2.
    {
        const auto controller = controllerOn(loader);
        int taken = 0;
        const std::optional<PresenceCheckResult> r =
            runTask(controller->evaluate([&] { return SyntheticLoader::frame(++taken == 2 ? 10 : 50); }));
        ASSERT_TRUE(r);
        EXPECT_EQ(taken, 3);
        EXPECT_EQ(r->band, QStringLiteral("B"));
        EXPECT_EQ(r->confidenceBucket, 2);
        // A capture failure ends the whole check, whatever came before.
        taken = 0;
        // The exception on the third capture makes the whole evaluation give none even though two
        // good frames came first.
        EXPECT_FALSE(runTask(controller->evaluate([&] {
            if (++taken == 3)
                throw StateError(QStringLiteral("camera gone"));
            return SyntheticLoader::frame(50);
        })));
        // Every frame here is empty, so no usable frame is found and the result is none.
        EXPECT_FALSE(runTask(controller->evaluate([] { return QImage(); })));
        // No usable frame: none.
        EXPECT_FALSE(runTask(controller->evaluate([] { return SyntheticLoader::frame(10); })));
        // Four evaluations on one controller started a single load, and the loader counts three
        // model loads, one per model.
        EXPECT_EQ(controller->loadsStarted(), 1);
        EXPECT_EQ(loader.loads.load(), 3); // the three models, once
    }
    // A failed load is not tried again by the same controller.
    SyntheticLoader broken;
    // Without the age model `tryLoad` fails, and the controller keeps that failure for later
    // calls.
    broken.shapes.erase(presence::kAgeModel);
    const auto failing = controllerOn(broken);
    EXPECT_FALSE(runTask(failing->evaluate([] { return SyntheticLoader::frame(50); })));
    EXPECT_FALSE(runTask(failing->evaluate([] { return SyntheticLoader::frame(50); })));
    EXPECT_EQ(failing->loadsStarted(), 1);

    // Disposed during the load, or between frames: none, and the models are closed.
    SyntheticLoader slow;
    const auto disposedEarly = controllerOn(slow);
    // The evaluation is created before `dispose` and only driven to its end afterwards, so it
    // meets a disposed controller during or after the load.
    auto early = disposedEarly->evaluate([] { return SyntheticLoader::frame(50); });
    disposedEarly->dispose();
    EXPECT_FALSE(runTask(std::move(early)));
    const auto disposedLater = controllerOn(slow);
    int frames = 0;
    EXPECT_FALSE(runTask(disposedLater->evaluate([&] {
        if (++frames == 2)
            disposedLater->dispose();
        return SyntheticLoader::frame(50);
    })));
    // Disposing inside the second capture stops the loop: no third frame is taken.
    EXPECT_EQ(frames, 2);
    // Closing can finish after the result is given, so the test waits for every synthetic model to
    // be released.
    EXPECT_TRUE(runUntil([&] { return slow.alive->load() == 0; }));
}

TEST(PresenceCheckTest, AnInferenceModuleThatCannotBeOpenedFailsTheLoadWithATypedError)
{
    // A module already open in this process would skip the file opening under test, so the cases
    // could not run.
    if (InferenceModule::loaded())
        GTEST_SKIP() << "the module is already open in this process";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("face.tflite"));
    const QString notALibrary = dir.filePath(QStringLiteral("libvelto_inference_armnn.so"));
    for (const QString &file : {model, notALibrary}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both files hold plain text, so the model path exists and the library path names a file
        // that is no shared library.
        f.write("not what it claims to be");
    }
    struct Case {
        const char *name;
        QString file;
        const char *says;
    };
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone/libvelto_inference_armnn.so")), "was not found"},
        {"not a library", notALibrary, "could not be loaded"},
        // A real library without the entry point: the native crypto library.
        {"no entry point",
         QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libvelto_crypto_ffi.so")),
         "does not export velto_inference_module_v1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case points the module at another file; the loader reads that file when it first
        // needs the runtime.
        InferenceModule::setFile(c.file);
        InferenceModuleLoader loader;
        try {
            loader.load(model);
            ADD_FAILURE() << "opened";
        } catch (const LibraryLoadError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
        }
        // A failed open leaves no module recorded, so a later case starts from the same state.
        EXPECT_EQ(InferenceModule::loaded(), nullptr);
        // The presence check goes on without models.
        EXPECT_FALSE(PresenceFramePipeline::tryLoad(loader, dir.path()));
    }
    // Clearing the file afterwards keeps the cases' paths away from later tests in the same
    // process.
    InferenceModule::setFile({});
}

TEST(PresenceCheckTest, TheRealLoaderGivesNoneForMissingEmptyAndGarbageModels)
{
    const bool openBefore = InferenceModule::loaded() != nullptr;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InferenceModuleLoader loader;
    // An empty directory has no model files, so the load gives none.
    EXPECT_FALSE(PresenceFramePipeline::tryLoad(loader, dir.path())); // missing
    if (!openBefore) {
        // Without model files the runtime is not even opened.
        EXPECT_EQ(InferenceModule::loaded(), nullptr);
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("assets/models")));
    const auto write = [&](const QString &model, const QByteArray &bytes) {
        QFile f(dir.filePath(model));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Three kinds of unusable model: an empty file, 33 bytes of text, and 4096 bytes of 0xff; each
    // must give none, never a crash.
    for (const QByteArray &content :
         {QByteArray(), QByteArray("TFL3 this is no flatbuffer at all", 33), QByteArray(4096, '\xff')}) {
        SCOPED_TRACE(content.size());
        for (const QString &m : {presence::kFaceModel, presence::kAgeModel, presence::kPadModel})
            write(m, content);
        EXPECT_FALSE(PresenceFramePipeline::tryLoad(loader, dir.path()));
    }
    // The module beside the test program was opened for the files and read them.
    EXPECT_NE(InferenceModule::loaded(), nullptr);
    // Called directly, the loader throws `StateError` for the last garbage file; `tryLoad` turns
    // that into none.
    EXPECT_THROW(loader.load(dir.filePath(presence::kFaceModel)), StateError);
}
