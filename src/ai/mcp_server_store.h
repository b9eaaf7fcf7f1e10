#pragma once
// The outside MCP tool servers the user keeps for the work space. They are only
// stored and listed: nothing here contacts a server, and their tools never reach
// the assistant.
#include "ai/stored_list.h"
#include "foundation/credential_store.h"
#include "foundation/failure_reporter.h"
#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

enum class McpServerKind {
    loopback, // on this computer, at 127.0.0.1 and a port
    remote,   // at an HTTPS address
};

struct McpServerConfig {
    QString id;
    QString label;
    McpServerKind kind = McpServerKind::remote;
    std::optional<QString> url;
    std::optional<qint64> port;

    // "id" must be text; every other key is optional but must have its type.
    static McpServerConfig fromJson(const Json &json);
    Json toJson() const;
    // A new entry's id: "mcp_" and the microseconds since the epoch.
    static QString newId(qint64 microsecondsSinceEpoch);
    bool operator==(const McpServerConfig &) const = default;
};

class McpServerStore {
public:
    explicit McpServerStore(std::shared_ptr<CredentialStore> store, std::shared_ptr<FailureReporter> reporter = {});

    static QString storageKey() { return QStringLiteral("mcp_servers::work"); }

    // The readable entries in stored order; unreadable ones are skipped and reported.
    QCoro::Task<QList<McpServerConfig>> list() const;
    // Replaces any entry with the same id and puts this one at the end.
    QCoro::Task<> add(McpServerConfig config) const;
    QCoro::Task<> remove(QString id) const;

private:
    QCoro::Task<StoredList<McpServerConfig>> read() const;
    QCoro::Task<> save(QList<McpServerConfig> entries, bool damaged, std::optional<QString> raw) const;

    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<FailureReporter> m_reporter;
};

// Whether `host` is the service's own domain or one below it. `serviceDomain` is the
// host name of the service's API.
bool isVeltoMcpHost(const QString &host, const QString &serviceDomain);

} // namespace velto
