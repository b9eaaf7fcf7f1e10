#pragma once
// Providers of the people, notes and group screens.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QList>
#include <QString>
#include <memory>

namespace velto {

class NoteToSelfStore;
struct ConversationMember;
struct GroupMembersFamily;

// Kept: the notes over the local database.
VELTO_PROVIDER_KEY(noteToSelfStoreProvider, NoteToSelfStore);
std::shared_ptr<NoteToSelfStore> noteToSelfStoreProvider(AppContainer &c);

// The members of a group conversation by its id, kept for the life of the
// application; each member reloads when the active space or its login changes.
VELTO_PROVIDER_KEY(groupMembersFamily, GroupMembersFamily);
AsyncProvider<QList<ConversationMember>> &groupMembersProvider(AppContainer &c, const QString &groupId);

} // namespace velto
