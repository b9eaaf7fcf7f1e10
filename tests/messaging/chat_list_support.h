#pragma once
// What the chat list's widget tests share: an account on the fake service with
// seeded conversations, a widgetless navigator, the screen in a window, and pointer
// helpers that drive the real widgets.
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/rest_service.h"
#include "foundation/clock.h"
#include "foundation/ws_client.h"
#include "messaging/conversations_api_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_events.h"
#include "messaging/ui/chat_list_screen.h"
#include "messaging/ui/conversation_list_model.h"
#include "messaging/ui/conversation_list_view.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace velto::test {

inline QString u8(const char *utf8) { return QString::fromUtf8(utf8); }

inline void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

inline void hover(QWidget *target, QPoint pos)
{
    sendMouse(target, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

inline void leftClick(QWidget *target, QPoint pos)
{
    sendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// A left-button drag from `from` through each step of `by`, released at the end
// unless `release` is false.
inline void drag(QWidget *target, QPoint from, const QList<QPoint> &steps, bool release = true)
{
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    QPoint at = from;
    for (const QPoint &step : steps) {
        at = from + step;
        sendMouse(target, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    if (release)
        sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

class ChatListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service, {.clock = clock});
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        me = runTask(authServiceProvider(*container)->registerAccount());
        MotionSettings::instance().setDisableAnimations(true);
        nav.start(QStringLiteral("/messages"));
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MotionSettings::instance().setDisableAnimations(false);
    }

    QString minutesAgo(qint64 minutes) const
    {
        return clock->nowUtc().addSecs(-minutes * 60).toString(Qt::ISODateWithMs);
    }

    // A conversation of the account with its newest message at `lastSeq`, active
    // `minutes` ago (the service lists the newest activity first).
    FakeConversation &seed(const QString &id, qint64 lastSeq, qint64 minutes,
                           const QString &type = QStringLiteral("direct"))
    {
        FakeConversations &all = service.state<FakeConversations>();
        FakeConversation c;
        c.conversationId = id;
        c.type = type;
        c.createdAt = minutesAgo(minutes + 1);
        c.lastActivityAt = minutesAgo(minutes);
        c.members = {me.accountId};
        if (lastSeq > 0) {
            FakeMessage m;
            m.messageId = id + QStringLiteral("-m");
            m.seq = lastSeq;
            m.senderAccountId = QStringLiteral("peer");
            m.createdAt = c.lastActivityAt;
            c.messages.push_back(m);
            c.nextSeq = lastSeq + 1;
        }
        all.conversations.push_back(c);
        return all.conversations.back();
    }

    ChatListScreen *open(bool waitForContent = true)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ChatListScreen(*container, nav, window.get());
        layout->addWidget(screen);
        window->resize(420, 760);
        window->show();
        if (waitForContent) {
            EXPECT_TRUE(runUntil([this] { return screen->currentState() != screen->skeleton(); }));
        }
        return screen;
    }

    // Another account of the service, talking through its own REST client.
    std::unique_ptr<ConversationsApiService> peer(const QString &accountId)
    {
        return std::make_unique<ConversationsApiService>(addAccountWithToken(service, accountId),
                                                         standardRestOptions(service.apiBase()));
    }
    // Posts one message of `peer` to the user's device.
    qint64 post(ConversationsApiService &from, const QString &conversationId)
    {
        static int n = 0;
        return runTask(from.sendEncryptedMessage(QStringLiteral("cm-%1").arg(++n), conversationId,
                                                 {EncryptedEnvelope{me.deviceId, QByteArrayLiteral("sealed"), true}}))
            .seq;
    }
    // The user's websocket, up (the chat list's hints come through it).
    void awaitSocket() const
    {
        ASSERT_TRUE(runUntil([&] { return wsClientProvider(*container)->isConnected(); }, 5000));
    }
    // Waits until `hints` has heard `total` delivery hints in all (they may come in
    // while a post is still awaited), then lets the pause after them pass.
    void afterHints(QSignalSpy &hints, int total)
    {
        ASSERT_TRUE(runUntil([&] { return hints.size() >= total; }));
        clock->advance(ConversationsListNotifier::kHintDebounceMs);
    }
    int listLoads() const { return service.countTo("GET", QStringLiteral("/v1/conversations")); }

    ConversationListModel &model() const { return *screen->listModel(); }
    QWidget *viewport() const { return screen->listView()->viewport(); }
    QPoint rowCenter(int row) const { return screen->listView()->visualRect(model().index(row)).center(); }
    QStringList shownIds() const
    {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r)
            out << model().idAt(r);
        return out;
    }
    int row(const QString &id) const { return model().rowOf(id); }

    FakeService service;
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 5, 10), QTime(3, 0), Qt::UTC));
    std::unique_ptr<AppContainer> container;
    NavigatorModel nav;
    AuthSession me;
    std::unique_ptr<QWidget> window;
    ChatListScreen *screen = nullptr;
};

} // namespace velto::test
