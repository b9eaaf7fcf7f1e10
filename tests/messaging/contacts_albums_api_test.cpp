// The contacts and albums clients against the fake service, and their providers.
#include "core/core_providers.h"
#include "messaging/albums_api_service.h"
#include "messaging/contacts_api_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "fake_account.h"
#include "fake_albums.h"
#include "fake_contacts.h"
#include "fake_conversations.h"
#include "fake_media.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class ContactsAlbumsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        for (const char *id : {"alice", "bob", "carol"})
            tokens.insert(QLatin1String(id), addAccountWithToken(service, QLatin1String(id)));
        // Carol's username also contains "bob", so the searches below show that discovery, not the
        // name, keeps her out of the results, while Bobby is the one discoverable match.
        FakeAccounts &accounts = service.state<FakeAccounts>();
        accounts.byId("bob")->username = QStringLiteral("Bobby");
        accounts.byId("bob")->discoveryEnabled = true;
        accounts.byId("carol")->username = QStringLiteral("bobcat"); // discovery off
    }
    // Builds any client type that takes an AuthSessionFacade and REST options, logged in as `id`
    // with the token SetUp stored for it; an id not in `tokens` gets an empty token from
    // QHash::value.
    template <class S>
    S as(const QString &id)
    {
        return S(AuthSessionFacade(loginWithToken(id, tokens.value(id))), standardRestOptions(service.apiBase()));
    }
    // Returns the detail of the ApiException the call throws, or "no failure" when it returns
    // normally; any other exception type passes out of here and fails the test.
    QString detailOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const ApiException &e) {
            return e.detail();
        }
        return QStringLiteral("no failure");
    }

    FakeService service;
    QHash<QString, QString> tokens;
};

} // namespace

TEST_F(ContactsAlbumsTest, SearchInviteRedeemAndBlock)
{
    auto alice = as<ContactsApiService>("alice");
    auto bob = as<ContactsApiService>("bob");
    // Only accounts with discovery on are found; the query goes out as given.
    EXPECT_EQ(runTask(alice.searchContacts(QStringLiteral(" bob"))), QList<ContactSearchResult>{});
    // The call passes no limit, so the 20 in the body is the client's own default, and the leading
    // space of the query is kept.
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"q":" bob","limit":20})"));
    // The upper-case query still finds bob, so matching ignores case here; carol's "bobcat" stays
    // out because her discovery is off.
    EXPECT_EQ(runTask(alice.searchContacts(QStringLiteral("BOB"))),
              (QList<ContactSearchResult>{{"bob", QStringLiteral("Bobby")}}));

    // Creating an invite sends an empty JSON object and must answer with a non-empty token.
    const ContactInviteResponse invite = runTask(alice.createInvite());
    EXPECT_EQ(service.requests().last().body, QByteArray("{}"));
    EXPECT_FALSE(invite.token.isEmpty());
    // The creator cannot redeem its own invite, and an unknown token is refused as not found.
    EXPECT_EQ(detailOf([&] { runTask(alice.redeemInvite(invite.token)); }), QStringLiteral("self_invite"));
    EXPECT_EQ(detailOf([&] { runTask(bob.redeemInvite(QStringLiteral("nope"))); }), QStringLiteral("invite_not_found"));
    // One redeem by bob uses the invite up, so carol's later attempt gets invite_exhausted.
    runTask(bob.redeemInvite(invite.token));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"token":")") + invite.token.toUtf8() + "\"}");
    EXPECT_EQ(detailOf([&] { runTask(as<ContactsApiService>("carol").redeemInvite(invite.token)); }),
              QStringLiteral("invite_exhausted"));
    // Bob's own invite then fails for alice with already_contacts, because the redeem above made
    // them contacts.
    const ContactInviteResponse second = runTask(bob.createInvite());
    EXPECT_EQ(detailOf([&] { runTask(alice.redeemInvite(second.token)); }), QStringLiteral("already_contacts"));
    // An invite past its expiry is gone.
    service.state<FakeContacts>().invites.last().expiresAt = QDateTime::currentDateTimeUtc().addSecs(-1);
    // The expired invite is answered as invite_not_found, the same as a token that never existed.
    EXPECT_EQ(detailOf([&] { runTask(as<ContactsApiService>("carol").redeemInvite(second.token)); }),
              QStringLiteral("invite_not_found"));

    EXPECT_EQ(runTask(alice.listContacts()), (QList<ContactEntry>{{"bob", QStringLiteral("Bobby"), false}}));
    // Block and unblock share one path and differ only in method, POST against DELETE.
    runTask(alice.blockContact(QStringLiteral("bob")));
    const FakeRequest blockReq = service.requests().last();
    runTask(alice.unblockContact(QStringLiteral("bob")));
    EXPECT_EQ(blockReq.rawPath, service.requests().last().rawPath);
    EXPECT_EQ(blockReq.method, QByteArray("POST"));
    EXPECT_EQ(service.requests().last().method, QByteArray("DELETE"));
    // Blocking again leaves bob on alice's list, now flagged as blocked.
    runTask(alice.blockContact(QStringLiteral("bob")));
    EXPECT_TRUE(runTask(alice.listContacts()).first().blocked);

    // Bad replies fail the call; a redeem without "contact" fails even with 2xx.
    service.failNext("POST", QStringLiteral("/v1/contacts/invite/redeem"), 200, R"({"mutual_contact_added":true})");
    EXPECT_THROW(runTask(bob.redeemInvite(QStringLiteral("t"))), FormatError);
    // An empty 201 reply to an invite creation and a contact entry missing its other fields also
    // fail as FormatError.
    service.failNext("POST", QStringLiteral("/v1/contacts/invite"), 201, "");
    EXPECT_THROW(runTask(bob.createInvite()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/contacts"), 200, R"([{"account_id":"x"}])");
    EXPECT_THROW(runTask(bob.listContacts()), FormatError);
    // A facade with no login fails with StateError rather than an ApiException.
    EXPECT_THROW(
        runTask(
            ContactsApiService(AuthSessionFacade(std::nullopt), standardRestOptions(service.apiBase())).listContacts()),
        StateError);
}

TEST_F(ContactsAlbumsTest, AlbumsBelongToMembersAndHoldOnlyExistingMedia)
{
    FakeConversation &conv = service.state<FakeConversations>().addGroup({"alice", "bob"});
    auto alice = as<AlbumsApiService>("alice");
    auto carol = as<AlbumsApiService>("carol");

    // Both the call without a title and the one with a null QString send `{}`, and the untitled
    // album reads back with no title.
    const AlbumOut untitled = runTask(alice.createAlbum(conv.conversationId));
    EXPECT_EQ(service.requests().last().body, QByteArray("{}"));
    runTask(alice.createAlbum(conv.conversationId, QString()));
    EXPECT_EQ(service.requests().last().body, QByteArray("{}"));
    const AlbumOut titled = runTask(alice.createAlbum(conv.conversationId, QStringLiteral("제주 🍊")));
    EXPECT_EQ(titled.title, QStringLiteral("제주 🍊"));
    EXPECT_FALSE(service.requests().last().body.contains('='));
    EXPECT_EQ(untitled.title, std::nullopt);

    // Carol is not a member, so both the conversation's album list and the album itself answer as
    // not found.
    EXPECT_EQ(detailOf([&] { runTask(carol.listAlbums(conv.conversationId)); }),
              QStringLiteral("conversation_not_found"));
    EXPECT_EQ(detailOf([&] { runTask(carol.getAlbum(titled.albumId)); }), QStringLiteral("album_not_found"));
    // An item must name media the service holds, so the media is first seeded straight into the
    // fake state, with a slash in its id.
    EXPECT_EQ(detailOf([&] { runTask(alice.addItem(titled.albumId, QStringLiteral("media-404"), 0)); }),
              QStringLiteral("media_not_found"));

    FakeMediaObject media;
    media.mediaId = QStringLiteral("m/1");
    service.state<FakeMedia>().objects.insert(media.mediaId, media);
    const AlbumItemOut item = runTask(alice.addItem(titled.albumId, media.mediaId, 3));
    // The media id goes into the JSON body as written, next to the given sort order.
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"media_id":"m/1","sort_order":3})"));
    // Bob, the other member, reads the item alice added.
    EXPECT_EQ(runTask(as<AlbumsApiService>("bob").getAlbum(titled.albumId)).items,
              (QList<AlbumItemOut>{{item.itemId, "m/1"}}));
    // The three albums are the untitled, the null-titled and the titled one, made in that order;
    // the titled album is third and holds the one item.
    const auto albums = runTask(alice.listAlbums(conv.conversationId));
    ASSERT_EQ(albums.size(), 3);
    EXPECT_EQ(albums[2].itemCount, 1);
    runTask(alice.removeItem(titled.albumId, item.itemId));
    // Removing an item puts both the album id and the item id in the path.
    EXPECT_EQ(service.requests().last().rawPath,
              QStringLiteral("/v1/albums/%1/items/%2").arg(titled.albumId, item.itemId));
    EXPECT_TRUE(runTask(alice.getAlbum(titled.albumId)).items.isEmpty());

    // The `:album` pattern matches any album id; an empty 200 body and a literal `null` both fail
    // as FormatError.
    service.failNext("GET", QStringLiteral("/v1/albums/:album"), 200, "");
    EXPECT_THROW(runTask(alice.getAlbum(titled.albumId)), FormatError);
    service.failNext("POST", QStringLiteral("/v1/albums/:album/items"), 200, "null");
    EXPECT_THROW(runTask(alice.addItem(titled.albumId, media.mediaId, 1)), FormatError);
}

TEST_F(ContactsAlbumsTest, ListAndFamilyProvidersFollowTheActiveLogin)
{
    // A full container registers its own account, which is then made a contact of bob directly in
    // the fake state.
    auto container = makeTestContainer(service);
    AppContainer &c = *container;
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    service.state<FakeContacts>().connect(life.accountId, QStringLiteral("bob"));

    ContactsListNotifier &contacts = contactsListProvider(c);
    EXPECT_EQ(runTask(contacts.future()), (QList<ContactEntry>{{"bob", QStringLiteral("Bobby"), false}}));
    // A failed refresh turns the notifier's value into an error, and the next successful refresh
    // brings a value back, so the error does not stick.
    service.failNext("GET", QStringLiteral("/v1/contacts"), 500);
    runTask(contacts.refresh());
    EXPECT_TRUE(contacts.value().hasError());
    runTask(contacts.refresh());
    EXPECT_TRUE(contacts.value().hasValue());

    FakeConversation &conv = service.state<FakeConversations>().addGroup({life.accountId});
    auto &albums = albumsListProvider(c, conv.conversationId);
    // The family provider gives the same notifier for the same conversation id.
    EXPECT_EQ(&albumsListProvider(c, conv.conversationId), &albums);
    EXPECT_TRUE(runTask(albums.future()).isEmpty());
    const AlbumOut made = runTask(albumsApiServiceProvider(c)->createAlbum(conv.conversationId, QStringLiteral("a")));
    albums.reload(); // the screens invalidate after each change
    EXPECT_EQ(runTask(albums.future()).size(), 1);
    EXPECT_TRUE(runTask(albumDetailProvider(c, made.albumId).future()).items.isEmpty());

    // Another space: the family reloads through the other login, which is no member.
    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    // Switching the active space puts the album list back into loading, and its reload fails with
    // an ApiException because the work login is not a member of the conversation.
    EXPECT_TRUE(albums.value().isLoading());
    EXPECT_THROW(runTask(albums.future()), ApiException);

    // Disposing each provider removes it from the container, which `peek` then reports as null.
    disposeAlbumsListProvider(c, conv.conversationId);
    disposeAlbumDetailProvider(c, made.albumId);
    disposeContactsListProvider(c);
    EXPECT_EQ(c.peek(contactsListProviderKey), nullptr);
}
