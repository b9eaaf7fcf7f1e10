#pragma once
// Providers of the messaging area over the container.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <memory>

namespace velto {

struct AuthSession;
class MediaApiService;
class MediaCryptoService;
class MediaContentService;
class ConversationsApiService;
class ContactsApiService;
class AlbumsApiService;
class ConversationsListNotifier;
class ContactsListNotifier;
class LocalMessageStore;
class LastMessageCache;
class ConversationDraftStore;
class ChatFoldersNotifier;
class AliasNotifier;
class LocalConvNotifier;
class ReadMarkerStore;
class LinkPreviewService;
class KeyValueStore;
struct AlbumOut;
struct AlbumDetailOut;
template <class T>
struct SpaceScoped;
struct MediaCryptoSlot {
    std::shared_ptr<MediaCryptoService> service;
};

// Kept; bound to the login of the active space as held at the time of building, and
// built anew when the active space, the space-session service or that login changes.
// A space without a login is no error here: the service's calls fail at the bearer.
VELTO_PROVIDER_KEY(mediaApiServiceProvider, SpaceScoped<MediaApiService>);
std::shared_ptr<MediaApiService> mediaApiServiceProvider(AppContainer &c);
// Kept; the media client of the life login whichever space is active, for media that
// belongs to something of the life login (a voice letter, a creator's pack). Built
// again only when the life login changes.
VELTO_PROVIDER_KEY(lifeMediaApiServiceProvider, SpaceScoped<MediaApiService>);
std::shared_ptr<MediaApiService> lifeMediaApiServiceProvider(AppContainer &c);
// Over the current `mediaApiServiceProvider`; rebuilt whenever that one is.
VELTO_PROVIDER_KEY(mediaCryptoServiceProvider, MediaCryptoSlot);
std::shared_ptr<MediaCryptoService> mediaCryptoServiceProvider(AppContainer &c);

// Kept for the app's life: the one media pipeline (download, open, decode, cache,
// temporary files); it reads `mediaCryptoServiceProvider` at each download, so it
// follows the active space.
VELTO_PROVIDER_KEY(mediaContentServiceProvider, MediaContentService);
std::shared_ptr<MediaContentService> mediaContentServiceProvider(AppContainer &c);

// Kept, bound to the active space's login like the media client.
VELTO_PROVIDER_KEY(conversationsApiServiceProvider, SpaceScoped<ConversationsApiService>);
std::shared_ptr<ConversationsApiService> conversationsApiServiceProvider(AppContainer &c);
// A client that acts as `login` whatever space is active later (a conversation keeps
// the login it was opened with); built anew for each caller.
std::shared_ptr<ConversationsApiService> conversationsApiServiceFor(AppContainer &c, const AuthSession &login);
VELTO_PROVIDER_KEY(contactsApiServiceProvider, SpaceScoped<ContactsApiService>);
std::shared_ptr<ContactsApiService> contactsApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(albumsApiServiceProvider, SpaceScoped<AlbumsApiService>);
std::shared_ptr<AlbumsApiService> albumsApiServiceProvider(AppContainer &c);

// Auto-disposed: the screens that show the list dispose it when they close. Each
// load reads the client current at that moment; a space switch alone does not
// reload the list (a refresh, or a new list after disposal, does).
VELTO_PROVIDER_KEY(conversationsListProvider, ConversationsListNotifier);
ConversationsListNotifier &conversationsListProvider(AppContainer &c);
void disposeConversationsListProvider(AppContainer &c);
VELTO_PROVIDER_KEY(contactsListProvider, ContactsListNotifier);
ContactsListNotifier &contactsListProvider(AppContainer &c);
void disposeContactsListProvider(AppContainer &c);

// Families keyed by conversation id and by album id; each member is auto-disposed
// by its screen and reloads when the active space or its login changes.
struct AlbumProviderFamilies;
VELTO_PROVIDER_KEY(albumProviderFamilies, AlbumProviderFamilies);
AsyncProvider<QList<AlbumOut>> &albumsListProvider(AppContainer &c, const QString &conversationId);
void disposeAlbumsListProvider(AppContainer &c, const QString &conversationId);
AsyncProvider<AlbumDetailOut> &albumDetailProvider(AppContainer &c, const QString &albumId);
void disposeAlbumDetailProvider(AppContainer &c, const QString &albumId);

// The small device settings (pinned, muted, archived, folders) as a key-value
// store over the preference store.
VELTO_PROVIDER_KEY(deviceSettingsStoreProvider, KeyValueStore);
std::shared_ptr<KeyValueStore> deviceSettingsStoreProvider(AppContainer &c);

// Kept stores over the local database (core's `localDatabaseProvider`).
VELTO_PROVIDER_KEY(localMessageStoreProvider, LocalMessageStore);
std::shared_ptr<LocalMessageStore> localMessageStoreProvider(AppContainer &c);
VELTO_PROVIDER_KEY(lastMessageCacheProvider, LastMessageCache);
std::shared_ptr<LastMessageCache> lastMessageCacheProvider(AppContainer &c);
VELTO_PROVIDER_KEY(conversationDraftStoreProvider, ConversationDraftStore);
std::shared_ptr<ConversationDraftStore> conversationDraftStoreProvider(AppContainer &c);
VELTO_PROVIDER_KEY(readMarkerStoreProvider, ReadMarkerStore);
std::shared_ptr<ReadMarkerStore> readMarkerStoreProvider(AppContainer &c);

// Kept notifiers: folders and flags over the device settings, aliases over the
// local database. Each loads once when first read.
VELTO_PROVIDER_KEY(chatFoldersProvider, ChatFoldersNotifier);
ChatFoldersNotifier &chatFoldersProvider(AppContainer &c);
VELTO_PROVIDER_KEY(aliasProvider, AliasNotifier);
AliasNotifier &aliasProvider(AppContainer &c);
VELTO_PROVIDER_KEY(localConvProvider, LocalConvNotifier);
LocalConvNotifier &localConvProvider(AppContainer &c);

// Kept: one link preview service for the whole app, so every card shares its
// memory of previews and failed addresses.
VELTO_PROVIDER_KEY(linkPreviewServiceProvider, LinkPreviewService);
std::shared_ptr<LinkPreviewService> linkPreviewServiceProvider(AppContainer &c);

} // namespace velto
