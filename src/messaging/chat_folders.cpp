/*
 * Keeps the chat folders of ChatFoldersNotifier in step with the key-value store. The constructor
 * starts one detached load. Every edit goes through change(), which applies it to the shown state
 * at once and queues it in m_beforeLoad while the load is pending or has failed. change() then
 * waits for loadFinished before writing the full list under kKey. load() replays the queued edits
 * onto what it read, and freshId takes ids from the clock.
 */
#include "messaging/chat_folders.h"

#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"

#include <QCoroSignal>

namespace velto {

ChatFolder ChatFolder::fromJson(const Json &json)
{
    const JsonReader r(json, "ChatFolder");
    ChatFolder folder;
    folder.id = r.reqString("id");
    folder.name = r.reqString("name");
    // A repeated conversation id is dropped and its first place kept; a non-text entry fails the
    // whole folder.
    for (const Json &id : r.reqArray("conversationIds")) {
        if (!id.is_string())
            throw FormatError(QStringLiteral("ChatFolder.conversationIds: expected text"));
        const QString conversationId = qs(id.get<std::string>());
        if (!folder.conversationIds.contains(conversationId))
            folder.conversationIds.append(conversationId);
    }
    return folder;
}

Json ChatFolder::toJson() const
{
    Json ids = Json::array();
    for (const QString &id : conversationIds)
        ids.push_back(ss(id));
    Json j = Json::object();
    j["id"] = ss(id);
    j["name"] = ss(name);
    j["conversationIds"] = std::move(ids);
    return j;
}

std::optional<ChatFolder> ChatFoldersState::selectedFolder() const
{
    if (!selectedFolderId)
        return std::nullopt;
    for (const ChatFolder &f : folders)
        if (f.id == *selectedFolderId)
            return f;
    return std::nullopt;
}

ChatFoldersNotifier::ChatFoldersNotifier(std::shared_ptr<KeyValueStore> store, std::shared_ptr<Clock> clock,
                                         ReportFailure report)
    : m_store(std::move(store)), m_clock(std::move(clock)), m_report(std::move(report))
{
    // Detached because a constructor cannot await; edits learn the outcome through loadFinished,
    // m_loaded and m_loadError instead.
    detach(load(), QStringLiteral("folders.load"));
}

QList<ChatFolder> ChatFoldersNotifier::parseFolders(const std::optional<QString> &value)
{
    if (!value)
        return {};
    try {
        const Json json = parseJson(value->toUtf8(), JsonLimits::storedFile());
        if (!json.is_array())
            return {};
        QList<ChatFolder> folders;
        // One folder that fails to read empties the whole result, since the FormatError leaves the
        // loop; exceptions of other kinds pass on to the caller.
        for (const Json &f : json)
            folders.append(ChatFolder::fromJson(f));
        return folders;
    } catch (const FormatError &) {
        return {};
    }
}

QCoro::Task<> ChatFoldersNotifier::load()
{
    // self tells whether the notifier was destroyed while the read was pending; the store pointer
    // is copied so it stays held across the await.
    QPointer<ChatFoldersNotifier> self(this);
    const auto store = m_store;
    QList<ChatFolder> folders;
    std::exception_ptr error;
    try {
        folders = parseFolders(co_await store->read(kKey));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_loaded = true;
    m_loadError = error;
    if (error && m_report)
        m_report(error, {}, QStringLiteral("folders.load"));
    // On a failed read the shown state and the queued edits stay as they are, so nothing
    // overwrites the unread value; on success each queued edit is replayed in order onto the
    // loaded list, and the selection is kept.
    if (!error) {
        for (const Change &apply : std::as_const(m_beforeLoad))
            apply(folders);
        m_beforeLoad.clear();
        ChatFoldersState next = value();
        next.folders = std::move(folders);
        set(std::move(next));
    }
    // Emitted on success and on failure alike, waking every change() that waits for the load.
    emit loadFinished();
}

QCoro::Task<> ChatFoldersNotifier::change(Change apply)
{
    QPointer<ChatFoldersNotifier> self(this);
    ChatFoldersState next = value();
    apply(next.folders);
    // Example: an edit made before loading adds folder X to the empty list at once; when the store
    // returns [A], the replay in load() gives [A, X], so the early edit both shows now and
    // survives the load.
    if (!m_loaded || m_loadError)
        m_beforeLoad.append(apply);
    set(std::move(next));

    // A loop, so that each wake rechecks both that the load has finished and that the notifier
    // still exists.
    while (self && !self->m_loaded)
        co_await nextEmission(self.data(), &ChatFoldersNotifier::loadFinished);
    if (!self)
        co_return;
    // After a failed load every write fails here rather than overwrite a value that could not be
    // read.
    if (m_loadError)
        std::rethrow_exception(m_loadError);
    // The whole list as it stands now: a later change's write carries this one too.
    Json array = Json::array();
    for (const ChatFolder &f : value().folders)
        array.push_back(f.toJson());
    const auto store = m_store;
    co_await store->write(kKey, QString::fromUtf8(dumpJson(array)));
}

QString ChatFoldersNotifier::freshId() const
{
    // The time of creation in milliseconds; a folder made in the same millisecond as
    // another takes the next free number, so that no two folders share an id.
    qint64 ms = m_clock->nowMs();
    auto taken = [this](const QString &id) {
        for (const ChatFolder &f : value().folders)
            if (f.id == id)
                return true;
        return false;
    };
    // Example: with nowMs 5000 and f_5000 already taken, this returns f_5001.
    while (taken(QStringLiteral("f_%1").arg(ms)))
        ++ms;
    return QStringLiteral("f_%1").arg(ms);
}

QCoro::Task<> ChatFoldersNotifier::createFolder(QString name)
{
    const QString id = freshId();
    return change([id, name](QList<ChatFolder> &folders) {
        // The lambda can run twice, on the shown list and later on the loaded one, and it checks
        // the id against whichever list it is given; mid(2) drops the "f_" to get the number it
        // counts up from.
        QString unique = id;
        // Laid over loaded folders, the id may meet one made in an earlier run.
        for (qint64 n = unique.mid(2).toLongLong();
             std::any_of(folders.begin(), folders.end(), [&](const ChatFolder &f) { return f.id == unique; });)
            unique = QStringLiteral("f_%1").arg(++n);
        folders.append(ChatFolder{unique, name, {}});
    });
}

QCoro::Task<> ChatFoldersNotifier::deleteFolder(QString folderId)
{
    // The selection is not part of the folder list, so it is cleared directly and at once; the
    // list edit itself still goes through change().
    if (value().selectedFolderId == folderId) {
        ChatFoldersState next = value();
        next.selectedFolderId.reset();
        set(std::move(next));
    }
    return change([folderId](QList<ChatFolder> &folders) {
        folders.removeIf([&](const ChatFolder &f) { return f.id == folderId; });
    });
}

QCoro::Task<> ChatFoldersNotifier::renameFolder(QString folderId, QString name)
{
    return change([folderId, name](QList<ChatFolder> &folders) {
        for (ChatFolder &f : folders)
            if (f.id == folderId)
                f.name = name;
    });
}

QCoro::Task<> ChatFoldersNotifier::addConversationToFolder(QString conversationId, QString folderId)
{
    return change([conversationId, folderId](QList<ChatFolder> &folders) {
        for (ChatFolder &f : folders)
            if (f.id == folderId && !f.conversationIds.contains(conversationId))
                f.conversationIds.append(conversationId);
    });
}

QCoro::Task<> ChatFoldersNotifier::removeConversationFromFolder(QString conversationId, QString folderId)
{
    return change([conversationId, folderId](QList<ChatFolder> &folders) {
        for (ChatFolder &f : folders)
            if (f.id == folderId)
                f.conversationIds.removeAll(conversationId);
    });
}

void ChatFoldersNotifier::selectFolder(std::optional<QString> folderId)
{
    ChatFoldersState next = value();
    // Nothing is written, and the id is not checked; an id that names no folder makes
    // selectedFolder() return none.
    next.selectedFolderId = std::move(folderId);
    set(std::move(next));
}

QStringList ChatFoldersNotifier::folderIdsFor(const QString &conversationId) const
{
    QStringList ids;
    for (const ChatFolder &f : value().folders)
        if (f.conversationIds.contains(conversationId) && !ids.contains(f.id))
            ids.append(f.id);
    return ids;
}

} // namespace velto
