#include "conversation/chat_message.h"

#include <QDateTime>
#include <QTimeZone>

namespace velto {

ChatMessage messageFromDecoded(const DecodedEnvelope &d)
{
    ChatMessage m;
    m.text = d.text;
    m.content = d.content;
    m.replySeq = d.replySeq;
    m.replyPreview = d.replyPreview;
    m.sharesReading = d.sharesReading;
    return m;
}

QString formatTime(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const int h = local.time().hour();
    const int m = local.time().minute();
    const int twelve = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1 %2:%3")
        .arg(h < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(twelve)
        .arg(m, 2, 10, QLatin1Char('0'));
}

QDateTime parseSentTime(const QString &iso)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(iso, Qt::ISODate);
    return t;
}

QString formatTime(const QString &iso) { return formatTime(parseSentTime(iso)); }

void setMessageTime(ChatMessage &message, const QDateTime &time)
{
    message.time = formatTime(time);
    message.sentAt = time;
}

void setMessageTime(ChatMessage &message, const QString &iso) { setMessageTime(message, parseSentTime(iso)); }

QString mimeForPath(const QString &path)
{
    const QString p = path.toLower();
    if (p.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (p.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    if (p.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    if (p.endsWith(QLatin1String(".heic")))
        return QStringLiteral("image/heic");
    return QStringLiteral("image/jpeg");
}

QString generateClientId(qint64 nowMicros) { return QStringLiteral("c") + QString::number(nowMicros, 16); }

} // namespace velto
