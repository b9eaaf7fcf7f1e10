#pragma once
// A fake service with one account, its media crypto service, a test audio output
// and a way to seal and upload a second of tone: what the voice tests stand on.
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"
#include "platform/media/gst_support.h"
#include "../crypto/native_lib_support.h"
#include "fake_account.h"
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
        FakeAccount account;
        account.accountId = QStringLiteral("acc-1");
        service.state<FakeAccounts>().accounts.push_back(account);
        const QString token = service.state<FakeAccounts>().issueToken(account.accountId);
        crypto = std::make_shared<MediaCryptoService>(
            std::make_shared<MediaApiService>(token, mediaRestOptions(service.apiBase())));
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
        ensureGstreamer();
        GstElement *make = gst_parse_launch(
            ("audiotestsrc num-buffers=40 freq=440 ! audioconvert ! opusenc ! oggmux ! filesink location=" + path)
                .toUtf8()
                .constData(),
            nullptr);
        gst_element_set_state(make, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(make);
        gst_message_unref(gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GST_MESSAGE_EOS));
        gst_object_unref(bus);
        gst_element_set_state(make, GST_STATE_NULL);
        gst_object_unref(make);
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

private:
    QString m_output;
};

} // namespace velto::test
