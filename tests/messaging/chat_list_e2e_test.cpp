// End to end through the fake service: a second client posts into the user's
// conversation; the user's row shows the new count once the delivery hint's pause
// has passed (a pull-to-refresh does not wait for it), and after opening the
// conversation and coming back the count is gone.
#include "chat_list_support.h"
#include "core/rest_service.h"
#include "core/velto_api_client.h"
#include "foundation/credential_store.h"
#include "foundation/secret_store.h"
#include "messaging/conversations_api_service.h"
#include "messaging/messaging_providers.h"
#include "sodium_keypair.h"

#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

using ChatListE2eTest = ChatListFixture;

} // namespace

TEST_F(ChatListE2eTest, NewMessageFromAnotherClientShowsAfterRefreshAndClearsAfterOpening)
{
    // Bob, a second client of the same service, starts a conversation with the user.
    auto bobApi = std::make_shared<VeltoApiClient>(standardRestOptions(service.apiBase()));
    auto bobKey =
        std::make_shared<SodiumKeypairService>(std::make_shared<InMemorySecretStore>(), kLifeIdentityStorageKey);
    runTask(bobKey->generateKeypair());
    AuthService bobAuth(bobApi, bobKey, std::make_shared<InMemoryCredentialStore>());
    const AuthSession bob = runTask(bobAuth.registerAccount());
    ConversationsApiService bobConversations(bob.accessToken, standardRestOptions(service.apiBase()));
    const QString id = runTask(bobConversations.createDirectConversation(me.accountId)).conversationId;

    open();
    ASSERT_TRUE(runUntil([&] { return row(id) == 0; }));
    auto count = [&] { return model().index(row(id)).data(ConversationListModel::UnreadCountRole); };
    // The user has looked at the conversation once.
    leftClick(viewport(), rowCenter(row(id)));
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/messages/chat/") + id; }));
    ASSERT_TRUE(nav.pop());
    EXPECT_FALSE(count().isValid());

    // Bob posts: the hint reaches the list, which reloads once the hints pause.
    awaitSocket();
    QSignalSpy hints(messagingEventsProvider(*container).get(), &MessagingEvents::messageDeliveredStream);
    post(bobConversations, id);
    ASSERT_TRUE(runUntil([&] { return hints.size() == 1; }));
    spin(50);
    EXPECT_FALSE(count().isValid());
    clock->advance(ConversationsListNotifier::kHintDebounceMs);
    ASSERT_TRUE(runUntil([&] { return count().isValid(); }));
    EXPECT_EQ(count().toLongLong(), 1);

    // Bob posts again; a pull reloads at once.
    post(bobConversations, id);
    ASSERT_TRUE(runUntil([&] { return hints.size() == 2; }));
    const QPoint top(viewport()->width() / 2, 10);
    drag(viewport(), top, {QPoint(0, 20), QPoint(0, 100)});
    EXPECT_FALSE(screen->listView()->refreshIndicator()->isVisible()); // completes at once
    ASSERT_TRUE(runUntil([&] { return count().toLongLong() == 2; }));
    EXPECT_TRUE(model().index(row(id)).data(Qt::AccessibleTextRole).toString().contains(u8("읽지 않은 메시지 2개")));

    // Open, come back: the count is gone.
    screen->listView()->setCurrentIndex(model().index(row(id)));
    QTest::keyClick(screen->listView(), Qt::Key_Enter);
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/messages/chat/") + id; }));
    ASSERT_TRUE(nav.pop());
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/messages"));
    EXPECT_FALSE(count().isValid());
    EXPECT_FALSE(model().index(row(id)).data(ConversationListModel::UnreadMarkRole).toBool());

    // A list shown anew reads the stored markers: still no count.
    window.reset();
    open();
    ASSERT_TRUE(runUntil([&] {
        return row(id) >= 0 && model().index(row(id)).data(ConversationListModel::MarkersLoadedRole).toBool();
    }));
    EXPECT_FALSE(count().isValid());
}
