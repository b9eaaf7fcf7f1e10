#include "platform/media/sdp_check.h"

#include "foundation/errors.h"

namespace velto {

namespace {

[[noreturn]] void fail(const QString &why) { throw FormatError(QStringLiteral("SDP: ") + why); }

bool isToken(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

std::optional<int> parseUInt(QStringView s, int max)
{
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    int v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

SdpMediaSection parseMediaLine(QStringView value, int lineNo)
{
    const QList<QStringView> parts = value.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        fail(QStringLiteral("media line %1 has too few fields").arg(lineNo));
    SdpMediaSection m;
    for (QChar c : parts[0])
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            fail(QStringLiteral("media line %1: bad media kind").arg(lineNo));
    if (parts[0].isEmpty())
        fail(QStringLiteral("media line %1: empty media kind").arg(lineNo));
    m.kind = parts[0].toString();
    QStringView port = parts[1];
    if (const qsizetype slash = port.indexOf(QLatin1Char('/')); slash >= 0) {
        if (!parseUInt(port.mid(slash + 1), 65535))
            fail(QStringLiteral("media line %1: bad port count").arg(lineNo));
        port = port.left(slash);
    }
    const auto p = parseUInt(port, 65535);
    if (!p)
        fail(QStringLiteral("media line %1: bad port").arg(lineNo));
    m.port = *p;
    if (!isToken(parts[2]))
        fail(QStringLiteral("media line %1: bad protocol").arg(lineNo));
    m.proto = parts[2].toString();
    const bool rtp = m.proto.contains(QLatin1String("RTP/"));
    for (qsizetype i = 3; i < parts.size(); ++i) {
        if (!isToken(parts[i]))
            fail(QStringLiteral("media line %1: bad format").arg(lineNo));
        if (rtp && !parseUInt(parts[i], 127))
            fail(QStringLiteral("media line %1: bad payload type").arg(lineNo));
        m.formats << parts[i].toString();
    }
    return m;
}

} // namespace

std::optional<int> SdpMediaSection::payloadFor(const QString &encoding) const
{
    for (const QString &f : formats) {
        bool ok = false;
        const int pt = f.toInt(&ok);
        if (!ok)
            continue;
        const QString map = rtpmap.value(pt);
        if (map.section(QLatin1Char('/'), 0, 0).compare(encoding, Qt::CaseInsensitive) == 0)
            return pt;
    }
    return std::nullopt;
}

std::optional<int> SdpSummary::indexOfMid(const QString &mid) const
{
    for (qsizetype i = 0; i < media.size(); ++i)
        if (media[i].mid == mid)
            return int(i);
    return std::nullopt;
}

std::optional<int> SdpSummary::indexOfKind(const QString &kind) const
{
    for (qsizetype i = 0; i < media.size(); ++i)
        if (media[i].kind == kind && !media[i].isRefused())
            return int(i);
    return std::nullopt;
}

SdpSummary parseSdpSummary(const QString &text)
{
    if (text.isEmpty())
        fail(QStringLiteral("empty description"));
    if (text.size() > kMaxSdpLength)
        fail(QStringLiteral("description too long"));
    QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the final line break
    SdpSummary out;
    bool origin = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int lineNo = int(i + 1);
        if (line.size() < 2 || line[1] != QLatin1Char('=') || line[0] < QLatin1Char('a') || line[0] > QLatin1Char('z'))
            fail(QStringLiteral("line %1 is not <letter>=<value>").arg(lineNo));
        for (QChar c : line)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
                fail(QStringLiteral("line %1 holds a control character").arg(lineNo));
        const QChar type = line[0];
        const QStringView value = line.mid(2);
        if (i == 0) {
            if (line != QLatin1String("v=0"))
                fail(QStringLiteral("the first line is not v=0"));
            continue;
        }
        if (type == QLatin1Char('o')) {
            if (!out.media.isEmpty())
                fail(QStringLiteral("origin inside a media section"));
            origin = true;
        } else if (type == QLatin1Char('m')) {
            if (!origin)
                fail(QStringLiteral("media before the origin line"));
            out.media << parseMediaLine(value, lineNo);
        } else if (type == QLatin1Char('a') && !out.media.isEmpty()) {
            SdpMediaSection &m = out.media.back();
            if (value == QLatin1String("bundle-only")) {
                m.bundleOnly = true;
            } else if (value.startsWith(QLatin1String("mid:"))) {
                const QStringView mid = value.mid(4);
                if (!isToken(mid))
                    fail(QStringLiteral("line %1: bad mid").arg(lineNo));
                m.mid = mid.toString();
            } else if (value.startsWith(QLatin1String("rtpmap:"))) {
                const QStringView rest = value.mid(7);
                const qsizetype space = rest.indexOf(QLatin1Char(' '));
                const auto pt = space > 0 ? parseUInt(rest.left(space), 127) : std::nullopt;
                if (!pt || !isToken(rest.mid(space + 1)))
                    fail(QStringLiteral("line %1: bad rtpmap").arg(lineNo));
                m.rtpmap.insert(*pt, rest.mid(space + 1).toString());
            }
        }
    }
    if (!origin)
        fail(QStringLiteral("no origin line"));
    if (out.media.isEmpty())
        fail(QStringLiteral("no media line"));
    return out;
}

void requireSdpMedia(const SdpSummary &summary, const QStringList &kinds)
{
    for (const QString &kind : kinds)
        if (!summary.indexOfKind(kind))
            fail(QStringLiteral("no %1 media").arg(kind));
}

} // namespace velto
