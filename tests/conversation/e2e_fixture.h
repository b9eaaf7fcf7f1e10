/*
 * A test fixture for one fake service shared by Alice's two devices and Bob's device, with the
 * native library loaded once in SetUp before any device exists. launch and registerAccount hand
 * each device to launchDevice or registerDevice and then run the prepare hook on its container.
 * addDevice signs a device into an existing account by writing a session into its credential store
 * before launching it. open builds a conversation controller on `conv` and starts it, and bySeq
 * looks a message up in a controller.
 */
#pragma once
// Alice on two devices and Bob, each device with its own container, credential
// store, data folder and database file, talking through conversation controllers
// over the fake service with the real native library.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_platform.h"
#include "core/auth_service.h"
#include "../crypto/native_lib_support.h"
#include "conversation_devices.h"
#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velto::test {

class FixedImageFilePicker final : public ImageFilePicker {
public:
    explicit FixedImageFilePicker(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return QString(m_path); }

private:
    QString m_path;
};

class ConversationE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
    }

    // What each device's container gets once made (kinds of other areas go there).
    virtual void prepare(AppContainer &) {}

    void launch(Device &d)
    {
        launchDevice(service, d);
        // The hook runs after launchDevice because it is given `*d.container`.
        prepare(*d.container);
    }

    void publish(Device &d) { publishBundle(service, d); }

    void registerAccount(Device &d)
    {
        registerDevice(service, d);
        prepare(*d.container);
    }

    void addDevice(Device &d, const Device &of)
    {
        // The fake service registers a new device under the other device's account, and the new
        // device takes that device id and access token as its own.
        const FakeAccounts::Device second = service.state<FakeAccounts>().addDevice(of.accountId);
        d.accountId = of.accountId;
        d.deviceId = second.deviceId;
        d.token = second.accessToken;
        // The session goes into the credential store before launch so that loadSession below has a
        // session to find.
        runTask(
            d.credentials->write(kLifeSessionKey, AuthSession{d.accountId, d.deviceId, {}, d.token, {}}.toJsonText()));
        launch(d);
        EXPECT_TRUE(runTask(authServiceProvider(*d.container)->loadSession()));
        publish(d);
    }

    std::unique_ptr<ConversationController> open(Device &d, std::optional<QString> peer = std::nullopt)
    {
        auto controller = std::make_unique<ConversationController>(*d.container, conv, peer);
        // The controller is returned even when it is not e2eReady, and the failure message names
        // the device and any error.
        runTask(controller->start(), 30000);
        EXPECT_TRUE(controller->e2eReady())
            << d.name.toStdString() << " " << controller->error().value_or(QString()).toStdString();
        return controller;
    }

    // Returns the first message carrying `seq`, or nullptr when none has it.
    static const ChatMessage *bySeq(const ConversationController &c, qint64 seq)
    {
        for (const ChatMessage &m : c.messages())
            if (m.seq == seq)
                return &m;
        return nullptr;
    }

    FakeService service;
    // The conversation id that open passes to every controller.
    QString conv;
    Device alice{QStringLiteral("alice")};
    Device alice2{QStringLiteral("alice 2")};
    Device bob{QStringLiteral("bob")};
};

} // namespace velto::test
