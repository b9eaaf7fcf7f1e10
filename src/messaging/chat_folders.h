#pragma once
// Chat folders: named sets of conversations that the user makes to filter the chat
// list. They never reach the service. The folders are kept in the preference
// store under "velto.local.folders" as a JSON array; the selection lives in memory
// only and starts empty at every launch.
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "foundation/failure_reporter.h"
#include "foundation/json.h"
#include "foundation/key_value_store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

struct ChatFolder {
    QString id; // "f_" + decimal digits, unique among the folders
    QString name;
    QStringList conversationIds; // a set, in insertion order

    bool operator==(const ChatFolder &) const = default;
    // {"id", "name", "conversationIds"}: all three required, "conversationIds" an
    // array of text. Anything else is a FormatError.
    static ChatFolder fromJson(const Json &json);
    Json toJson() const;
};

struct ChatFoldersState {
    QList<ChatFolder> folders; // in creation order
    std::optional<QString> selectedFolderId;

    bool operator==(const ChatFoldersState &) const = default;
    // The first folder with the selected id; none when nothing is selected or the
    // id names no folder.
    std::optional<ChatFolder> selectedFolder() const;
};

// Holds the folders and the selection. Each change applies at once to the state and
// then writes the whole list; its task completes when the write has (a failed write
// reaches the caller, the state keeps the change).
//
// The folders load once, when the notifier is made. Changes made before that load
// completes are kept: they apply at once to what is shown, are laid over the
// loaded folders when it completes, and are written only then, so nothing stored
// is lost. A stored value that is not a valid folder list reads as no folders and
// is overwritten by the next change; when the store itself cannot be read, changes
// stay in memory and their writes fail rather than overwrite what could not be read.
class ChatFoldersNotifier : public StateHolder<ChatFoldersState> {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("velto.local.folders");

    ChatFoldersNotifier(std::shared_ptr<KeyValueStore> store, std::shared_ptr<Clock> clock, ReportFailure report = {});

    QCoro::Task<> createFolder(QString name);
    // Removes every folder with that id; clears the selection when it was that folder.
    QCoro::Task<> deleteFolder(QString folderId);
    QCoro::Task<> renameFolder(QString folderId, QString name);
    QCoro::Task<> addConversationToFolder(QString conversationId, QString folderId);
    QCoro::Task<> removeConversationFromFolder(QString conversationId, QString folderId);
    // Not stored; none shows all conversations.
    void selectFolder(std::optional<QString> folderId);
    // The ids of the folders holding the conversation, in folder order.
    QStringList folderIdsFor(const QString &conversationId) const;

    bool isLoaded() const { return m_loaded; }
    static QList<ChatFolder> parseFolders(const std::optional<QString> &value);

signals:
    void loadFinished();

private:
    using Change = std::function<void(QList<ChatFolder> &)>;
    QCoro::Task<> change(Change apply);
    QCoro::Task<> load();
    QString freshId() const;

    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<Clock> m_clock;
    ReportFailure m_report;
    bool m_loaded = false;
    std::exception_ptr m_loadError;
    QList<Change> m_beforeLoad; // changes made while loading, laid over what loads
};

} // namespace velto
