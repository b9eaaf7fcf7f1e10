/*
 * Keeps the user's MCP server entries as one JSON array under a single credential-store key, and
 * checks whether a host name falls under the service's domain. Every change reads the whole list,
 * edits it in memory and writes the whole array back, so add and remove each do one read and one
 * write. A list that read as damaged has its old text passed to keepDamagedAside before the write.
 * Entries are told apart only by id.
 */
#include "ai/mcp_server_store.h"

#include <algorithm>

namespace velto {

McpServerConfig McpServerConfig::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("McpServerConfig: expected an object"));
    const JsonReader r(json, "McpServerConfig");
    McpServerConfig c;
    c.id = r.reqString("id");
    // A missing label falls back to the id, so toJson always writes a label.
    c.label = r.stringOr("label", c.id);
    // Any kind other than exactly "loopback", including a missing key, becomes remote.
    c.kind = r.stringOr("kind", {}) == QLatin1String("loopback") ? McpServerKind::loopback : McpServerKind::remote;
    c.url = r.optString("url");
    c.port = r.optNumberAsInt("port");
    return c;
}

Json McpServerConfig::toJson() const
{
    Json out = Json::object();
    out["id"] = ss(id);
    out["label"] = ss(label);
    out["kind"] = kind == McpServerKind::loopback ? "loopback" : "remote";
    // url and port are written only when set, so an entry read without them is written back
    // without those keys.
    if (url)
        out["url"] = ss(*url);
    if (port)
        out["port"] = *port;
    return out;
}

QString McpServerConfig::newId(qint64 microsecondsSinceEpoch)
{
    // For example, 42 gives "mcp_42". Two ids made in the same microsecond are equal, and add
    // would then replace the first entry with the second.
    return QStringLiteral("mcp_%1").arg(microsecondsSinceEpoch);
}

McpServerStore::McpServerStore(std::shared_ptr<CredentialStore> store, std::shared_ptr<FailureReporter> reporter)
    : m_store(std::move(store)), m_reporter(std::move(reporter))
{}

QCoro::Task<StoredList<McpServerConfig>> McpServerStore::read() const
{
    StoredList<McpServerConfig> list =
        readStoredList<McpServerConfig>(co_await m_store->read(storageKey()), &McpServerConfig::fromJson);
    reportStoredList(m_reporter, storageKey(), list);
    co_return list;
}

QCoro::Task<> McpServerStore::save(QList<McpServerConfig> entries, bool damaged, std::optional<QString> raw) const
{
    // The damaged flag and raw text come from the read that this write follows, so the old text is
    // set aside before it is overwritten.
    co_await keepDamagedAside(*m_store, storageKey(), damaged, std::move(raw));
    Json array = Json::array();
    for (const McpServerConfig &c : entries)
        array.push_back(c.toJson());
    co_await m_store->write(storageKey(), QString::fromUtf8(dumpJson(array)));
}

QCoro::Task<QList<McpServerConfig>> McpServerStore::list() const
{
    QList<McpServerConfig> entries = (co_await read()).items;
    co_return entries;
}

QCoro::Task<> McpServerStore::add(McpServerConfig config) const
{
    const StoredList<McpServerConfig> read = co_await this->read();
    QList<McpServerConfig> entries = read.items;
    // Dropping any entry with the same id before appending turns add into replace-and-move-to-end:
    // ids [a, b, c] plus a new b give [a, c, b].
    entries.removeIf([&config](const McpServerConfig &c) { return c.id == config.id; });
    entries.append(std::move(config));
    // Only the readable items are written, so unreadable entries leave the key; their text reaches
    // the store only through keepDamagedAside.
    co_await save(entries, read.damaged(), read.raw);
}

QCoro::Task<> McpServerStore::remove(QString id) const
{
    const StoredList<McpServerConfig> read = co_await this->read();
    QList<McpServerConfig> entries = read.items;
    // An id that is not in the list still causes a full rewrite.
    entries.removeIf([&id](const McpServerConfig &c) { return c.id == id; });
    co_await save(entries, read.damaged(), read.raw);
}

bool isVeltoMcpHost(const QString &host, const QString &serviceDomain)
{
    // A name with its root dot ("example.com.") is the same host as without it.
    const auto bare = [](QString name) {
        name = name.toLower();
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        return name;
    };
    const QString h = bare(host);
    const QString domain = bare(serviceDomain);
    // An empty domain matches nothing, and a host shorter than the domain can neither equal it nor
    // end with it.
    if (domain.isEmpty() || h.size() < domain.size())
        return false;
    // The leading dot keeps "notexample.com" from matching "example.com". "API.Example.com." is
    // lowered and stripped to "api.example.com", which ends with ".example.com" and matches.
    return h == domain || h.endsWith(QLatin1Char('.') + domain);
}

} // namespace velto
