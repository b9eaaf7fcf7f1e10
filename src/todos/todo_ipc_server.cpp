#include "todos/todo_ipc_server.h"

#include "core/core_providers.h"
#include "foundation/json.h"
#include "foundation/private_file.h"
#include "foundation/task_helper.h"
#include "todos/outline_parser.h"
#include "todos/todo_texts.h"
#include "todos/work_todos_api_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <sodium.h>

namespace velto {

namespace {

constexpr int kTokenBytes = 32;
constexpr qint64 kReadSlice = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Internal Server Error";
    }
}

QByteArray ipcResponse(int status, const std::optional<Json> &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    const QByteArray payload = body ? dumpJson(*body) : QByteArray();
    if (body)
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(payload.size()) + "\r\nConnection: close\r\n\r\n";
    return out + payload;
}

Json ipcError(const QString &text) { return Json{{"error", ss(text)}}; }

QString ipcErrorText(int status)
{
    switch (status) {
    case 408:
        return todo_text::kIpcTimeout;
    case 413:
    case 431:
        return todo_text::kIpcTooLarge;
    case 501:
        return todo_text::kIpcNotImplemented;
    default:
        return todo_text::kIpcBadRequest;
    }
}

Json ipcListForm(const WorkTodo &todo)
{
    Json j = Json::object();
    j["id"] = ss(todo.id);
    j["title"] = ss(todo.title);
    j["status"] = ss(todoStatusWire(todo.status));
    j["sort_order"] = todo.sortOrder;
    j["parent_id"] = todo.parentId ? Json(ss(*todo.parentId)) : Json(nullptr);
    return j;
}

Json ipcShortForm(const WorkTodo &todo)
{
    Json j = Json::object();
    j["id"] = ss(todo.id);
    j["title"] = ss(todo.title);
    j["status"] = ss(todoStatusWire(todo.status));
    return j;
}

// The title of a create request: absent and null count as empty; anything but a
// JSON object with a text title is a failure of the request.
QString ipcTitleOf(const QByteArray &body)
{
    const Json json = parseJsonObject(body, "to-do request");
    const auto it = json.find("title");
    if (it == json.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw FormatError(QStringLiteral("to-do request: title is not text"));
    return trimOutlineSpace(qs(it->get<std::string>()));
}

} // namespace

// One accepted connection: reads one request under the bounds, answers it once
// and closes. It goes away with its socket, or with the server.
class TodoIpcServer::Connection : public QObject {
public:
    Connection(TodoIpcServer *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket), m_reader(server->m_limits.http)
    {
        m_socket->setParent(this);
        // Qt buffers no more than one slice ahead of what the reader has taken.
        m_socket->setReadBufferSize(kReadSlice);
        ++server->m_open;
        server->m_unverified.append(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadable);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                deleteLater();
        });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (m_answered) {
                m_socket->abort(); // the linger ran out
                deleteLater();
            } else
                answer(408, ipcError(ipcErrorText(408)));
        });
        m_deadline.start(server->m_limits.arrivalMs);
        // A connection that says nothing would only hold a place.
        m_headDeadline.setSingleShot(true);
        connect(&m_headDeadline, &QTimer::timeout, this, [this] {
            if (!m_reader.headRead())
                answer(408, ipcError(ipcErrorText(408)));
        });
        m_headDeadline.start(server->m_limits.headMs);
        onReadable();
    }

    ~Connection() override
    {
        if (!m_server)
            return;
        --m_server->m_open;
        m_server->m_unverified.removeOne(this);
        if (m_server->m_server) {
            m_server->m_server->resumeAccepting();
            // Those that waited while every place was taken.
            QTimer::singleShot(0, m_server.data(), [server = m_server] {
                if (server)
                    server->acceptPending();
            });
        }
    }

    void answer(int status, const std::optional<Json> &body)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_socket->write(ipcResponse(status, body));
        if (m_reader.state() == IpcHttpRequestReader::State::Complete) {
            m_deadline.stop();
            m_socket->disconnectFromHost();
            return;
        }
        // Closing with unread bytes would reset the connection and could take the
        // answer with it: the rest is read and dropped until the client closes.
        m_deadline.start(m_server ? m_server->m_limits.lingerMs : 0);
    }

private:
    void onReadable()
    {
        while (m_socket->bytesAvailable() > 0) {
            const QByteArray slice = m_socket->read(kReadSlice);
            if (m_answered || m_serving)
                continue; // dropped: nothing after the request is read
            m_reader.feed(slice);
            if (!m_server)
                return;
            if (m_reader.headRead() && !m_authChecked) {
                m_authChecked = true;
                m_headDeadline.stop();
                if (!m_server->authorised(m_reader)) {
                    answer(401, std::nullopt);
                    continue;
                }
                m_server->m_unverified.removeOne(this);
            }
            if (m_reader.state() == IpcHttpRequestReader::State::Failed) {
                answer(m_reader.failureStatus(), ipcError(ipcErrorText(m_reader.failureStatus())));
            } else if (m_reader.state() == IpcHttpRequestReader::State::Complete) {
                m_serving = true;
                m_deadline.stop();
                detach(serve(QPointer<Connection>(this), m_reader.method(), m_reader.path(), m_reader.body(),
                             m_server->m_create, m_server->m_list),
                       QStringLiteral("todos.ipc"));
            }
        }
    }

    // The callbacks come by value: a request in flight keeps what it needs when
    // the server goes away meanwhile; its answer is then dropped.
    static QCoro::Task<> serve(QPointer<Connection> self, QByteArray method, QByteArray path, QByteArray body,
                               CreateTodo create, ListTodos list)
    {
        int status = 200;
        Json reply;
        if (method == "GET" && path == "/ipc/status") {
            reply = Json{{"status", "ok"}, {"version", "1"}};
        } else if (path == "/ipc/todos" && (method == "GET" || method == "POST")) {
            try {
                if (method == "GET") {
                    const QList<WorkTodo> todos = co_await list();
                    reply = Json::array();
                    for (const WorkTodo &todo : todos)
                        reply.push_back(ipcListForm(todo));
                } else if (const QString title = ipcTitleOf(body); title.isEmpty()) {
                    status = 400;
                    reply = ipcError(todo_text::kIpcTitleRequired);
                } else {
                    const WorkTodo created = co_await create(title);
                    reply = ipcShortForm(created);
                }
            } catch (...) {
                // Neither the reason nor the title goes into the log or the answer.
                qDebug().noquote() << "[TodoIpcServer] a to-do request failed:"
                                   << errorTypeName(std::current_exception());
                status = 500;
                reply = ipcError(todo_text::kIpcInternal);
            }
        } else {
            status = 404;
            reply = ipcError(todo_text::kIpcNotFound);
        }
        if (self)
            self->answer(status, reply);
    }

    QPointer<TodoIpcServer> m_server;
    QTcpSocket *m_socket;
    IpcHttpRequestReader m_reader;
    QTimer m_deadline;
    QTimer m_headDeadline;
    bool m_authChecked = false;
    bool m_answered = false;
    bool m_serving = false;
};

TodoIpcServer::TodoIpcServer(QString dataDir, ReportFailure report, TodoIpcLimits limits)
    : m_dataDir(std::move(dataDir)), m_report(std::move(report)), m_limits(limits)
{}

TodoIpcServer::~TodoIpcServer()
{
    if (!m_discovery.isEmpty()) {
        // Another run may have written its own file since: that one stays.
        QFile file(discoveryFilePath());
        if (file.open(QIODevice::ReadOnly) && file.read(m_discovery.size() + 1) == m_discovery) {
            file.close();
            QFile::remove(discoveryFilePath());
        }
        sodium_memzero(m_discovery.data(), size_t(m_discovery.size()));
    }
    if (!m_expectedAuthorization.isEmpty())
        sodium_memzero(m_expectedAuthorization.data(), size_t(m_expectedAuthorization.size()));
}

bool TodoIpcServer::isStarted() const { return m_server != nullptr; }

quint16 TodoIpcServer::port() const { return m_server ? m_server->serverPort() : 0; }

QString TodoIpcServer::discoveryFilePath() const { return m_dataDir + QLatin1Char('/') + kTodoIpcDiscoveryFile; }

QCoro::Task<> TodoIpcServer::start(CreateTodo create, ListTodos list)
{
    if (m_server)
        co_return;
    if (sodium_init() < 0)
        throw StateError(QStringLiteral("libsodium failed to initialise"));
    QByteArray token(kTokenBytes, Qt::Uninitialized);
    randombytes_buf(token.data(), size_t(token.size()));

    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        const QString reason = server->errorString();
        delete server;
        sodium_memzero(token.data(), size_t(token.size()));
        throw StateError(QStringLiteral("the to-do endpoint could not bind: ") + reason);
    }
    m_server = server;
    m_create = std::move(create);
    m_list = std::move(list);
    const QByteArray encoded = token.toBase64(QByteArray::Base64UrlEncoding);
    sodium_memzero(token.data(), size_t(token.size()));
    m_expectedAuthorization = "Bearer " + encoded;
    Json discovery = Json::object();
    discovery["port"] = server->serverPort();
    discovery["token"] = encoded.toStdString();
    discovery["pid"] = QCoreApplication::applicationPid();
    discovery["version"] = "1";
    m_discovery = dumpJson(discovery);
    writeDiscoveryFile();
    connect(server, &QTcpServer::newConnection, this, &TodoIpcServer::acceptPending);
    acceptPending();
}

void TodoIpcServer::writeDiscoveryFile()
{
    std::optional<QString> failure = ensurePrivateFolder(m_dataDir);
    if (!failure)
        failure = replacePrivateFile(discoveryFilePath(), m_discovery);
    if (!failure)
        return;
    // The endpoint keeps serving; only no extension can find it.
    sodium_memzero(m_discovery.data(), size_t(m_discovery.size()));
    m_discovery.clear();
    if (m_report)
        m_report(
            std::make_exception_ptr(StateError(QStringLiteral("the to-do endpoint's discovery file: ") + *failure)),
            QString(), QStringLiteral("todos.ipc_discovery"));
}

void TodoIpcServer::acceptPending()
{
    // One place is always kept for a connection that shows the token: the others may
    // be held by connections that have not, and a newcomer who finds no place takes
    // the place of the one of those that has waited longest. When every place serves
    // the token's holder, further connections wait in the system's queue until one ends.
    const int forUnverified = std::max(1, m_limits.maxConnections - 1);
    while (m_server && m_server->hasPendingConnections()) {
        if (m_open >= m_limits.maxConnections || m_unverified.size() >= forUnverified) {
            if (m_unverified.isEmpty())
                break;
            Connection *oldest = m_unverified.first();
            delete oldest; // its socket goes with it, unanswered
        }
        new Connection(this, m_server->nextPendingConnection());
    }
    if (m_server && m_open >= m_limits.maxConnections && m_unverified.isEmpty())
        m_server->pauseAccepting();
}

bool TodoIpcServer::authorised(const IpcHttpRequestReader &request) const
{
    // Two headers would leave open which one a proxy or the extension meant.
    const QList<QByteArray> values = request.headerValues("authorization");
    if (values.size() != 1 || values[0].size() != m_expectedAuthorization.size())
        return false;
    return sodium_memcmp(values[0].constData(), m_expectedAuthorization.constData(),
                         size_t(m_expectedAuthorization.size())) == 0;
}

std::shared_ptr<TodoIpcServer> todoIpcServerProvider(AppContainer &c)
{
    return c.get(todoIpcServerProviderKey, [&c] {
        QString dir = c.settings().dataDir;
        if (dir.isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return std::make_shared<TodoIpcServer>(dir, reportTo(failureReporterProvider(c)));
    });
}

namespace {

QCoro::Task<WorkTodo> ipcCreateThrough(std::shared_ptr<WorkTodosApiService> api, QString title)
{
    co_return co_await api->createTodo(std::move(title));
}

QCoro::Task<QList<WorkTodo>> ipcListThrough(std::shared_ptr<WorkTodosApiService> api)
{
    co_return co_await api->listTodos();
}

} // namespace

QCoro::Task<> startTodoIpcServer(AppContainer &c)
{
    const std::shared_ptr<TodoIpcServer> server = todoIpcServerProvider(c);
    if (server->isStarted())
        co_return;
    // The server lives in the container, so the container outlives every call of these.
    AppContainer *container = &c;
    co_await server->start(
        [container](QString title) {
            return ipcCreateThrough(workTodosApiServiceProvider(*container), std::move(title));
        },
        [container] { return ipcListThrough(workTodosApiServiceProvider(*container)); });
}

} // namespace velto
