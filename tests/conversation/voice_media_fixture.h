#pragma once
// A fake service with one account, its media crypto service and a media content
// service writing into the test's own folder, a test audio output and a way to seal
// and upload a second of tone: what the voice tests stand on.
#include "messaging/media_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "platform/media/media_module.h"
#include "../crypto/native_lib_support.h"
#include "media_account.h"
#include "fake_service.h"
#include "gst_test_media.h"
#include "run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velto::test {

class VoiceMediaFixture : public ::testing::Test {
protected:
    // `output` names the test audio output the fixture's settings play to.
    explicit VoiceMediaFixture(QString output) : m_output(std::move(output)) {}

    void SetUp() override
    {
        ensureCoreLibInstance();
        TestMediaDevices::install();
        ASSERT_TRUE(service.start());
        crypto = mediaCryptoForNewAccount(service);
        MediaContentSettings media;
        media.tempDir = dir.path();
        content = std::make_shared<MediaContentService>(crypto, media);
        settings.audioOutput = TestAudioOutputs::description(m_output);
        TestAudioOutputs::reset(m_output);
    }
    void TearDown() override
    {
        spin(20);
        EXPECT_EQ(liveMediaPipelines(), 0);
    }

    // An Ogg Opus file of a second of tone, sealed and uploaded.
    MediaRef upload(const QString &mime = QStringLiteral("audio/ogg; codecs=opus"))
    {
        const QString path = dir.filePath(QStringLiteral("source.opus"));
        EXPECT_TRUE(writeOpusTone(path, 40));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        QFile::remove(path);
        return runTask(crypto->encryptAndUpload(bytes, mime, 900));
    }

    FakeService service;
    QTemporaryDir dir;
    MediaSettings settings;
    std::shared_ptr<MediaCryptoService> crypto;
    std::shared_ptr<MediaContentService> content;

private:
    QString m_output;
};

} // namespace velto::test
