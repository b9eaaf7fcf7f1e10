#include "messaging/people_providers.h"

#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/mls_api_service.h"
#include "messaging/note_to_self_store.h"

#include <QHash>

namespace velto {

struct GroupMembersFamily {
    QHash<QString, std::shared_ptr<AsyncProvider<QList<ConversationMember>>>> members;
    QList<QMetaObject::Connection> watches;

    ~GroupMembersFamily()
    {
        for (const auto &w : std::as_const(watches))
            QObject::disconnect(w);
    }
    void reloadAll()
    {
        for (const auto &p : std::as_const(members))
            p->reload();
    }
};

namespace {

GroupMembersFamily &membersFamily(AppContainer &c)
{
    return *c.get(groupMembersFamilyKey, [&c] {
        auto family = std::make_shared<GroupMembersFamily>();
        GroupMembersFamily *raw = family.get();
        family->watches.append(
            QObject::connect(&activeSpaceProvider(c), &ChangeNotifier::changed, &c, [raw] { raw->reloadAll(); }));
        family->watches.append(
            QObject::connect(&sessionProvider(c), &ChangeNotifier::changed, &c, [raw] { raw->reloadAll(); }));
        return family;
    });
}

QCoro::Task<QList<ConversationMember>> loadMembers(std::shared_ptr<MlsApiService> api, QString groupId)
{
    co_return co_await api->listMembers(groupId);
}

} // namespace

std::shared_ptr<NoteToSelfStore> noteToSelfStoreProvider(AppContainer &c)
{
    return c.get(noteToSelfStoreProviderKey,
                 [&c] { return std::make_shared<NoteToSelfStore>(localDatabaseProvider(c)); });
}

AsyncProvider<QList<ConversationMember>> &groupMembersProvider(AppContainer &c, const QString &groupId)
{
    auto &slot = membersFamily(c).members[groupId];
    if (!slot) {
        AppContainer *container = &c;
        slot = std::make_shared<AsyncProvider<QList<ConversationMember>>>(
            [container, groupId] { return loadMembers(mlsApiServiceProvider(*container), groupId); });
    }
    return *slot;
}

} // namespace velto
