#pragma once
// The loopback endpoint through which an editor extension on this computer lists
// the member's to-dos and adds one. It listens on 127.0.0.1 at a port the system
// picks and tells the extension where it is, and the bearer token to use, through
// a discovery file that only the user can read. Titles leave it already opened on
// this device; new titles are sealed by the to-do client before they leave.
#include "foundation/app_container.h"
#include "foundation/failure_reporter.h"
#include "todos/ipc_http_request.h"
#include "todos/work_todo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <functional>

class QTcpServer;

namespace velto {

// The discovery file's name, in the application's data folder.
inline const QString kTodoIpcDiscoveryFile = QStringLiteral("vscode_ipc.json");

struct TodoIpcLimits {
    IpcHttpLimits http;
    int headMs = 2'000;     // from the connection until its request head is in
    int arrivalMs = 10'000; // from the connection until its whole request is in
    int lingerMs = 2'000;   // after an early answer, for the client to stop sending and read it
    // Places for connections. Those that have not shown the token hold at most all but
    // one, and a newcomer who finds no place takes the place of the one of them that
    // has waited longest; only when every place serves the token's holder do new
    // connections wait to be taken.
    int maxConnections = 16;
};

class TodoIpcServer : public QObject {
    Q_OBJECT
public:
    using CreateTodo = std::function<QCoro::Task<WorkTodo>(QString title)>;
    using ListTodos = std::function<QCoro::Task<QList<WorkTodo>>()>;

    // `dataDir` holds the discovery file; a failure to write it goes to `report`.
    TodoIpcServer(QString dataDir, ReportFailure report, TodoIpcLimits limits = {});
    // Removes the discovery file if it still names this run, so that a normal quit
    // leaves no token behind.
    ~TodoIpcServer() override;

    // Binds, writes the discovery file and serves; does nothing once started. The
    // bind and the write finish before it returns, so a later start (from another
    // opening of the panel) always finds the one server of the run.
    QCoro::Task<> start(CreateTodo create, ListTodos list);

    bool isStarted() const;
    quint16 port() const;
    QString discoveryFilePath() const;
    int openConnections() const { return m_open; }
    // Open connections that have not (yet) shown the token.
    int unverifiedConnections() const { return int(m_unverified.size()); }

private:
    class Connection;
    friend class Connection;

    void acceptPending();
    bool authorised(const IpcHttpRequestReader &request) const;
    void writeDiscoveryFile();

    QString m_dataDir;
    ReportFailure m_report;
    TodoIpcLimits m_limits;
    QPointer<QTcpServer> m_server;
    QByteArray m_expectedAuthorization; // "Bearer " and the token
    QByteArray m_discovery;             // what this run wrote, to recognise its own file
    CreateTodo m_create;
    ListTodos m_list;
    int m_open = 0;
    QList<Connection *> m_unverified; // oldest first
};

VELTO_PROVIDER_KEY(todoIpcServerProvider, TodoIpcServer);
// Kept for the run: one endpoint, one port and one token per run.
std::shared_ptr<TodoIpcServer> todoIpcServerProvider(AppContainer &c);

// Starts the container's endpoint once; its routes read the to-do client at each
// request, so they follow the work login as it appears or changes.
QCoro::Task<> startTodoIpcServer(AppContainer &c);

} // namespace velto
