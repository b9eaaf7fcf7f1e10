#include "platform/media/candidate_intake.h"

#include "foundation/errors.h"

#include <QHostAddress>
#include <QStringList>

namespace velto {

namespace {

constexpr qsizetype kMaxCandidateLength = 2048;

bool isDottedQuad(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isIpv6Literal(const QString &text)
{
    // A zone ("%eth0") names an interface of the peer's machine, which means nothing here.
    if (!text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('%')))
        return false;
    for (QChar c : text)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char(':') || c == QLatin1Char('.')))
            return false;
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

void checkRemoteCandidateLine(const QString &line)
{
    if (line.size() > kMaxCandidateLength)
        throw ArgumentError(QStringLiteral("ICE candidate: longer than %1 characters").arg(kMaxCandidateLength));
    QString body = line;
    if (body.startsWith(QLatin1String("a=")))
        body = body.mid(2);
    if (!body.startsWith(QLatin1String("candidate:")))
        throw ArgumentError(QStringLiteral("not an ICE candidate line"));
    for (QChar c : body)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw ArgumentError(QStringLiteral("ICE candidate: a control character"));
    // candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ...
    const QStringList fields = body.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 8 || fields[6] != QLatin1String("typ"))
        throw ArgumentError(QStringLiteral("ICE candidate: not the fields of a candidate"));
    const QString &address = fields[4];
    if (!isDottedQuad(address) && !isIpv6Literal(address))
        throw ArgumentError(QStringLiteral("ICE candidate: the address is a name, which is not looked up"));
}

bool CandidateBudget::admit(qint64 nowMs)
{
    if (!m_windowOpen || nowMs - m_windowStartMs >= 1000 || nowMs < m_windowStartMs) {
        m_windowOpen = true;
        m_windowStartMs = nowMs;
        m_inWindow = 0;
    }
    if (m_admitted >= kPerCall || m_inWindow >= kPerSecond) {
        ++m_dropped;
        return false;
    }
    ++m_admitted;
    ++m_inWindow;
    return true;
}

QString keepUsableSdpCandidates(const QString &sdp, int *kept)
{
    // Lines end in CRLF (or a bare LF from lenient writers); the ending is kept as it was.
    QString out;
    out.reserve(sdp.size());
    int count = 0;
    qsizetype start = 0;
    while (start < sdp.size()) {
        qsizetype end = sdp.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? sdp.size() : end + 1;
        const QStringView whole = QStringView(sdp).mid(start, end - start);
        QStringView text = whole;
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        bool keep = true;
        if (text.startsWith(QLatin1String("a=candidate:"))) {
            keep = count < CandidateBudget::kPerCall;
            if (keep) {
                try {
                    checkRemoteCandidateLine(text.toString());
                } catch (const ArgumentError &) {
                    keep = false;
                }
            }
            if (keep)
                ++count;
        }
        if (keep)
            out += whole;
        start = end;
    }
    if (kept)
        *kept = count;
    return out;
}

} // namespace velto
