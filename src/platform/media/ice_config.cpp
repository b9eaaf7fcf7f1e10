#include "platform/media/ice_config.h"

#include <QRegularExpression>
#include <QUrl>

namespace velto {

namespace {

struct ParsedServerUrl {
    QString scheme; // "stun", "turn" or "turns"
    QString hostPort;
    QString query; // with its leading '?', or empty
};

// "scheme:host[:port][?query]" (a "//" after the scheme is allowed).
std::optional<ParsedServerUrl> parseServerUrl(const QString &url)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(stun|turn|turns):(?://)?((?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?)(\?transport=(?:udp|tcp))?$)"));
    const QRegularExpressionMatch m = form.match(url.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    if (!m.captured(3).isEmpty()) {
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
    }
    return ParsedServerUrl{m.captured(1), m.captured(2), m.captured(4)};
}

QString escapeUserPart(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace

EngineIceServers engineIceServers(const QList<IceServer> &servers)
{
    EngineIceServers out;
    for (const IceServer &server : servers) {
        for (const QString &url : server.urls) {
            const auto parsed = parseServerUrl(url);
            if (!parsed)
                continue;
            if (parsed->scheme == QLatin1String("stun")) {
                if (!out.stunServer)
                    out.stunServer = QStringLiteral("stun://") + parsed->hostPort;
                continue;
            }
            if (server.username.isEmpty() || server.credential.isEmpty())
                continue;
            out.turnServers << parsed->scheme + QStringLiteral("://") + escapeUserPart(server.username) +
                                   QLatin1Char(':') + escapeUserPart(server.credential) + QLatin1Char('@') +
                                   parsed->hostPort + parsed->query;
        }
    }
    return out;
}

} // namespace velto
