#include "messaging/messaging_providers.h"

#include "core/core_providers.h"
#include "core/login_scope.h"
#include "core/space_scoped.h"
#include "messaging/albums_api_service.h"
#include "messaging/chat_folders.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversation_aliases.h"
#include "messaging/conversation_draft_store.h"
#include "messaging/conversations_api_service.h"
#include "messaging/last_message_cache.h"
#include "messaging/link_preview_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/local_conv_store.h"
#include "messaging/local_message_store.h"
#include "messaging/media_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/media_crypto_service.h"
#include "messaging/messaging_events.h"
#include "messaging/read_markers.h"

#include <QHash>
#include <optional>

namespace velto {

std::shared_ptr<MediaApiService> mediaApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, mediaApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildMediaApiService(space, spaces, mediaRestOptions(c.settings().apiBase()),
                                    storageRestOptions(c.settings().mediaTransfers));
    });
}

std::shared_ptr<MediaApiService> lifeMediaApiServiceProvider(AppContainer &c)
{
    return lifeScoped(c, lifeMediaApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        return std::make_shared<MediaApiService>(std::move(auth), mediaRestOptions(c.settings().apiBase()),
                                                 storageRestOptions(c.settings().mediaTransfers));
    });
}

std::shared_ptr<MediaCryptoService> mediaCryptoServiceProvider(AppContainer &c)
{
    // Follows the media client: a new client (another space or login) gets a new service.
    auto slot = c.get(mediaCryptoServiceProviderKey, [] { return std::make_shared<MediaCryptoSlot>(); });
    const auto media = mediaApiServiceProvider(c);
    if (!slot->service || slot->service->mediaApi() != media)
        slot->service = std::make_shared<MediaCryptoService>(media);
    return slot->service;
}

std::shared_ptr<MediaContentService> mediaContentServiceProvider(AppContainer &c)
{
    return c.get(mediaContentServiceProviderKey, [&c] {
        return std::make_shared<MediaContentService>([&c] { return mediaCryptoServiceProvider(c); },
                                                     c.settings().mediaContent);
    });
}

std::shared_ptr<ConversationsApiService> conversationsApiServiceProvider(AppContainer &c)
{
    return spaceScoped(
        c, conversationsApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
            return buildConversationsApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
        });
}

std::shared_ptr<ConversationsApiService> conversationsApiServiceFor(AppContainer &c, const AuthSession &login)
{
    return std::make_shared<ConversationsApiService>(AuthSessionFacade(login),
                                                     standardRestOptions(c.settings().apiBase()));
}

std::shared_ptr<ContactsApiService> contactsApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, contactsApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildContactsApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<AlbumsApiService> albumsApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, albumsApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildAlbumsApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

ConversationsListNotifier &conversationsListProvider(AppContainer &c)
{
    return *c.get(conversationsListProviderKey, [&c] {
        AppContainer *container = &c;
        auto list = std::make_shared<ConversationsListNotifier>(
            [container] { return conversationsApiServiceProvider(*container); });
        list->follow(*messagingEventsProvider(c), clockProvider(c));
        return list;
    });
}

void disposeConversationsListProvider(AppContainer &c) { c.dispose(conversationsListProviderKey); }

ContactsListNotifier &contactsListProvider(AppContainer &c)
{
    return *c.get(contactsListProviderKey, [&c] {
        AppContainer *container = &c;
        return std::make_shared<ContactsListNotifier>([container] { return contactsApiServiceProvider(*container); });
    });
}

void disposeContactsListProvider(AppContainer &c) { c.dispose(contactsListProviderKey); }

struct AlbumProviderFamilies {
    QHash<QString, std::shared_ptr<AsyncProvider<QList<AlbumOut>>>> lists;
    QHash<QString, std::shared_ptr<AsyncProvider<AlbumDetailOut>>> details;
    std::unique_ptr<LoginFollower> follower;

    void reloadAll()
    {
        for (const auto &p : std::as_const(lists))
            p->reload();
        for (const auto &p : std::as_const(details))
            p->reload();
    }
};

namespace {

AlbumProviderFamilies &albumFamilies(AppContainer &c)
{
    return *c.get(albumProviderFamiliesKey, [&c] {
        auto families = std::make_shared<AlbumProviderFamilies>();
        AlbumProviderFamilies *raw = families.get();
        // The members follow the login: another space or login loads them anew.
        families->follower = std::make_unique<LoginFollower>(c, [raw] { raw->reloadAll(); });
        return families;
    });
}

QCoro::Task<QList<AlbumOut>> loadAlbums(std::shared_ptr<AlbumsApiService> api, QString conversationId)
{
    co_return co_await api->listAlbums(conversationId);
}

QCoro::Task<AlbumDetailOut> loadAlbum(std::shared_ptr<AlbumsApiService> api, QString albumId)
{
    co_return co_await api->getAlbum(albumId);
}

} // namespace

AsyncProvider<QList<AlbumOut>> &albumsListProvider(AppContainer &c, const QString &conversationId)
{
    AlbumProviderFamilies &families = albumFamilies(c);
    auto &slot = families.lists[conversationId];
    if (!slot) {
        AppContainer *container = &c;
        slot = std::make_shared<AsyncProvider<QList<AlbumOut>>>(
            [container, conversationId] { return loadAlbums(albumsApiServiceProvider(*container), conversationId); });
    }
    return *slot;
}

void disposeAlbumsListProvider(AppContainer &c, const QString &conversationId)
{
    if (auto families = c.peek(albumProviderFamiliesKey))
        families->lists.remove(conversationId);
}

AsyncProvider<AlbumDetailOut> &albumDetailProvider(AppContainer &c, const QString &albumId)
{
    AlbumProviderFamilies &families = albumFamilies(c);
    auto &slot = families.details[albumId];
    if (!slot) {
        AppContainer *container = &c;
        slot = std::make_shared<AsyncProvider<AlbumDetailOut>>(
            [container, albumId] { return loadAlbum(albumsApiServiceProvider(*container), albumId); });
    }
    return *slot;
}

void disposeAlbumDetailProvider(AppContainer &c, const QString &albumId)
{
    if (auto families = c.peek(albumProviderFamiliesKey))
        families->details.remove(albumId);
}

std::shared_ptr<KeyValueStore> deviceSettingsStoreProvider(AppContainer &c)
{
    return c.get(deviceSettingsStoreProviderKey, [&c]() -> std::shared_ptr<KeyValueStore> {
        return std::make_shared<PreferenceKeyValueStore>(preferenceStoreProvider(c));
    });
}

std::shared_ptr<LocalMessageStore> localMessageStoreProvider(AppContainer &c)
{
    return c.get(localMessageStoreProviderKey,
                 [&c] { return std::make_shared<LocalMessageStore>(localDatabaseProvider(c)); });
}

std::shared_ptr<LastMessageCache> lastMessageCacheProvider(AppContainer &c)
{
    return c.get(lastMessageCacheProviderKey,
                 [&c] { return std::make_shared<LastMessageCache>(localDatabaseProvider(c)); });
}

std::shared_ptr<ConversationDraftStore> conversationDraftStoreProvider(AppContainer &c)
{
    return c.get(conversationDraftStoreProviderKey,
                 [&c] { return std::make_shared<ConversationDraftStore>(localDatabaseProvider(c)); });
}

std::shared_ptr<ReadMarkerStore> readMarkerStoreProvider(AppContainer &c)
{
    return c.get(readMarkerStoreProviderKey,
                 [&c] { return std::make_shared<ReadMarkerStore>(localDatabaseProvider(c), clockProvider(c)); });
}

ChatFoldersNotifier &chatFoldersProvider(AppContainer &c)
{
    return *c.get(chatFoldersProviderKey, [&c] {
        return std::make_shared<ChatFoldersNotifier>(deviceSettingsStoreProvider(c), clockProvider(c),
                                                     reportTo(failureReporterProvider(c)));
    });
}

AliasNotifier &aliasProvider(AppContainer &c)
{
    return *c.get(aliasProviderKey, [&c] {
        return std::make_shared<AliasNotifier>(localDatabaseProvider(c), reportTo(failureReporterProvider(c)));
    });
}

LocalConvNotifier &localConvProvider(AppContainer &c)
{
    return *c.get(localConvProviderKey, [&c] {
        return std::make_shared<LocalConvNotifier>(std::make_shared<LocalConvStore>(deviceSettingsStoreProvider(c)),
                                                   reportTo(failureReporterProvider(c)));
    });
}

std::shared_ptr<LinkPreviewService> linkPreviewServiceProvider(AppContainer &c)
{
    return c.get(linkPreviewServiceProviderKey, [] { return std::make_shared<LinkPreviewService>(); });
}

} // namespace velto
