// Two people over the fake service with the real native library, each device with
// its own container, and an identity taken in only when the fake's key log shows
// it: Bob starts his device over on a new identity that the log does not show yet,
// Alice's send is stopped and points her to the trust panel, she compares the
// fingerprint and confirms there, and the conversation goes on.
#include "conversation/conversation_controller.h"
#include "conversation/ui/conversation_texts.h"
#include "conversation/ui/conversation_screen.h"
#include "core/auth_service.h"
#include "core/rest_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/identity_confirmation.h"
#include "crypto/key_verify_store.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/foundation_providers.h"
#include "messaging/conversations_api_service.h"
#include "messaging/messaging_providers.h"
#include "profile/profile_module.h"
#include "profile/profile_texts.h"
#include "profile/ui/transparency_report_screen.h"
#include "profile/ui/trust_panel_screen.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/widgets/connection_emblem.h"

#include "../conversation/conversation_devices.h"
#include "../crypto/native_lib_support.h"
#include "fake_kt.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "run_task.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class DeviceChangeE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
        join(alice);
        join(bob);
        conv = runTask(conversationsApiServiceProvider(*alice.container)->createDirectConversation(bob.accountId))
                   .conversationId;
        for (Device *d : {&alice, &bob})
            ASSERT_TRUE(runUntil([&] { return wsClientProvider(*d->container)->isConnected(); }, 5000))
                << d->name.toStdString();
        navA.start(QStringLiteral("/messages"));
    }

    // A new account whose device trusts the fake's key log (the build's log key is
    // not set in tests) and has the profile's pages, the trust panel among them.
    void join(Device &d)
    {
        launchDevice(service, d);
        AppContainer &c = *d.container;
        auto gossip = std::make_shared<KtGossipService>(ktApiServiceProvider(c), nativeSignatureVerifier(),
                                                        service.state<FakeKt>().publicKeyHex(),
                                                        preferenceStoreProvider(c), ktRestOptions(service.apiBase()));
        c.override(ktGossipServiceProviderKey, gossip);
        c.override(e2eSessionManagersProviderKey,
                   std::make_shared<E2eSessionManagers>(secretStoreProvider(c), failureReporterProvider(c),
                                                        ktIdentityConfirmer(gossip), clockProvider(c)));
        registerProfileScreens(*screenRegistryProvider(c));
        const AuthSession session = registerNewAccount(c);
        d.accountId = session.accountId;
        d.deviceId = session.deviceId;
        d.token = session.accessToken;
        publishBundle(service, d);
    }

    QString identityKeyOf(const Device &d)
    {
        return service.state<FakePreKeys>().device(d.accountId, d.deviceId)->identityKey;
    }

    static bool shows(const ConversationController &c, const QString &text)
    {
        return std::any_of(c.messages().begin(), c.messages().end(),
                           [&](const ChatMessage &m) { return m.text == text; });
    }

    // Types and sends through the compose bar, as a person does.
    static void typeAndSend(ConversationScreen *screen, const QString &text)
    {
        screen->composer()->setFocus();
        QTest::keyClicks(screen->composer(), text);
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    }

    FakeService service;
    QString conv;
    Device alice{QStringLiteral("alice")};
    Device bob{QStringLiteral("bob")};
    NavigatorModel navA;
};

} // namespace

TEST_F(DeviceChangeE2eTest, ANewIdentityTheLogDoesNotShowIsTakenInAfterComparingAndTheConversationGoesOn)
{
    QWidget windowA;
    ConversationScreen *screenA = showConversationScreen(windowA, QSize(480, 800), *alice.container, navA, conv);
    ConversationController &a = screenA->controller();
    ASSERT_TRUE(runUntil([&] { return a.e2eReady(); }, 30000)) << a.error().value_or(QString()).toStdString();
    auto b = std::make_unique<ConversationController>(*bob.container, conv, std::nullopt);
    runTask(b->start(), 30000);
    ASSERT_TRUE(b->e2eReady());

    typeAndSend(screenA, QStringLiteral("before"));
    ASSERT_TRUE(runUntil([&] { return shows(*b, QStringLiteral("before")); }, 10000));
    const QString oldKey = identityKeyOf(bob);

    // Bob starts over on a new identity, which the log does not show yet, and writes.
    b.reset();
    service.state<FakeKt>().syncRegisteredKeys = false;
    const AuthSession bobLogin{bob.accountId, bob.deviceId, QString(), bob.token, QString()};
    runTask(startAndPublishNewDeviceIdentity(*e2eSessionManagersProvider(*bob.container), bob.accountId,
                                             VeltoSpace::Life, preKeysApiServiceFor(*bob.container, bobLogin)));
    const QString newKey = identityKeyOf(bob);
    ASSERT_NE(newKey, oldKey);
    b = std::make_unique<ConversationController>(*bob.container, conv, std::nullopt);
    runTask(b->start(), 30000);
    ASSERT_TRUE(b->e2eReady()) << b->error().value_or(QString()).toStdString();
    runTask(b->sendMessage(QStringLiteral("held hello")));
    ASSERT_FALSE(b->error()) << b->error()->toStdString();
    // Held on Alice's side: it claims to be Bob's, from an identity nothing confirms.
    ASSERT_TRUE(runUntil(
        [&] {
            auto manager =
                runTask(e2eSessionManagersProvider(*alice.container)->open(alice.accountId, VeltoSpace::Life));
            return runTask(manager->heldMessages()).size() == 1;
        },
        10000));
    EXPECT_FALSE(shows(a, QStringLiteral("held hello")));

    // Alice's send is stopped, and the strip points to the panel.
    typeAndSend(screenA, QStringLiteral("after"));
    ASSERT_TRUE(runUntil([&] { return screenA->errorAction()->isVisible(); }, 10000))
        << a.error().value_or(QString()).toStdString();
    EXPECT_TRUE(a.staleDevice());
    EXPECT_TRUE(screenA->errorStrip()->isVisible());
    EXPECT_EQ(screenA->errorAction()->text(), conversation_text::openConnectionInfo());
    EXPECT_FALSE(shows(*b, QStringLiteral("after")));

    // The button reaches the trust panel through navigation, from the keyboard too.
    screenA->errorAction()->setFocus();
    QTest::keyClick(screenA->errorAction(), Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return navA.currentPage() && navA.currentPage()->pushedPage; }, 3000));
    const quint64 key = navA.currentPage()->key;
    QWidget windowP;
    windowP.resize(480, 900);
    auto *layout = new QVBoxLayout(&windowP);
    auto *panel = qobject_cast<TrustPanelScreen *>(navA.makePushedPage(key));
    ASSERT_TRUE(panel);
    layout->addWidget(panel);
    windowP.show();
    EXPECT_EQ(panel->args().peerAccountId, bob.accountId);
    EXPECT_EQ(panel->args().spaceKey, QStringLiteral("life"));
    ASSERT_TRUE(runUntil([&] { return panel->confirmButton() && panel->confirmButton()->isEnabled(); }, 10000));
    const QStringList texts = TrustPanelScreen::rowTexts(panel->devicesRow());
    EXPECT_EQ(texts.filter(ptext::changeWaiting).size(), 1) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(ptext::heldCountText.arg(1))) << texts.join(u'|').toStdString();
    EXPECT_NE(panel->emblemLine(), ptext::connectedSafely);

    // Bob's device shows the same digits: his new key and Alice's.
    EXPECT_EQ(panel->fingerprint(), numericFingerprint(identityKeyOf(alice), newKey));
    // For review, beside the other pictures of the area.
    spin(450);
    EXPECT_TRUE(windowP.grab().save(QDir(QCoreApplication::applicationDirPath())
                                        .filePath(QStringLiteral("profile_trust_panel_device_change.png"))));
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(
        runUntil([&] { return !panel->confirmButton() && panel->emblemLine() == ptext::connectedSafely; }, 10000));
    const auto record =
        runTask(KeyVerifyStore(secretStoreProvider(*alice.container)).read(VeltoSpace::Life, bob.accountId));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->peerIk, newKey);

    // Back in the conversation: the emblem follows Bob's new key, the strip goes,
    // and her message, kept in the compose bar, flows.
    navA.closePage(key);
    ASSERT_TRUE(runUntil([&] { return a.emblemState() == ConnectionEmblemState::Verified; }, 5000));
    EXPECT_EQ(a.peerIdentityKey(), newKey);
    EXPECT_FALSE(a.error());
    EXPECT_FALSE(screenA->errorAction()->isVisible());
    EXPECT_EQ(a.composerText(), QStringLiteral("after"));
    QTest::mouseClick(screenA->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return shows(*b, QStringLiteral("after")); }, 10000))
        << a.error().value_or(QString()).toStdString();

    // Bob's held message opens on the conversation's next load, in its place.
    runTask(a.loadMessages(), 30000);
    ASSERT_TRUE(runUntil([&] { return shows(a, QStringLiteral("held hello")); }, 10000));
    QStringList order;
    for (const ChatMessage &m : a.messages())
        order.append(m.text);
    EXPECT_EQ(order, (QStringList{QStringLiteral("before"), QStringLiteral("held hello"), QStringLiteral("after")}));
}
