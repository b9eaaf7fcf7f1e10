#include "conversation/ui/message_text.h"

#include "conversation/message_kinds.h"

#include <algorithm>
#include <QRegularExpression>
#include <QUrl>

namespace velto {

namespace {

const QRegularExpression &urlPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(https?://[^\s<>"]+)"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &mentionPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(@(?:all|전체|[^\s@]+))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &spoilerPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\|\|(.+?)\|\|)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

void addPlain(MessageText &out, const QString &text)
{
    if (text.isEmpty())
        return;
    out.runs.append({TextRun::Plain, int(out.shown.size()), int(text.size())});
    out.shown += text;
}

} // namespace

std::optional<QString> firstUrl(const QString &text)
{
    const QRegularExpressionMatch m = urlPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString url = m.captured(0);
    static const QString trailing = QStringLiteral(".,;:)]}>\"'");
    while (!url.isEmpty() && trailing.contains(url.back()))
        url.chop(1);
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

QString linkDomain(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString host = url.host();
    // Only a leading "www." goes: one inside the name ("awww.example") is part of it.
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

MessageText parseMessageText(const QString &text)
{
    MessageText out;
    if (text.contains(QLatin1Char('@')) && mentionPattern().match(text).hasMatch()) {
        int at = 0;
        for (auto it = mentionPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            addPlain(out, text.mid(at, m.capturedStart() - at));
            out.runs.append({TextRun::Mention, int(out.shown.size()), int(m.capturedLength())});
            out.shown += m.captured(0);
            at = int(m.capturedEnd());
        }
        addPlain(out, text.mid(at));
        return out;
    }
    if (!text.contains(QLatin1String("||"))) {
        addPlain(out, text);
        return out;
    }
    int at = 0;
    for (auto it = spoilerPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        addPlain(out, text.mid(at, m.capturedStart() - at));
        const QString inner = m.captured(1);
        out.runs.append({TextRun::Spoiler, int(out.shown.size()), int(inner.size()), out.spoilerCount++});
        out.shown += inner;
        at = int(m.capturedEnd());
    }
    addPlain(out, text.mid(at));
    return out;
}

MessageText parseBubbleText(const QString &text, int limit)
{
    // A spoiler shows one character of the five it is typed with, at the least: a
    // start five times the limit holds everything the bubble can show.
    const qsizetype read = qsizetype(limit) * 5 + 4;
    const bool partial = text.size() > read;
    MessageText out = parseMessageText(partial ? text.left(read) : text);
    out.cut = partial;
    if (partial && !out.runs.isEmpty() && out.runs.back().kind == TextRun::Plain) {
        // A spoiler opened before the cut and closed after it would show as plain
        // words after its bars: end the shown text before the bars.
        const TextRun &tail = out.runs.back();
        const bool mentions = std::any_of(out.runs.cbegin(), out.runs.cend(),
                                          [](const TextRun &r) { return r.kind == TextRun::Mention; });
        const qsizetype bars = out.shown.indexOf(QLatin1String("||"), tail.start);
        if (!mentions && bars >= 0) {
            out.shown.truncate(bars);
            out.runs.back().length = int(bars) - tail.start;
            if (out.runs.back().length == 0)
                out.runs.removeLast();
        }
    }
    if (out.shown.size() > limit) {
        int end = limit;
        if (end > 0 && out.shown.at(end - 1).isHighSurrogate())
            --end;
        out.shown.truncate(end);
        out.cut = true;
        while (!out.runs.isEmpty() && out.runs.back().start >= end)
            out.runs.removeLast();
        if (!out.runs.isEmpty())
            out.runs.back().length = std::min(out.runs.back().length, end - out.runs.back().start);
        out.spoilerCount = 0;
        for (const TextRun &run : out.runs)
            if (run.kind == TextRun::Spoiler)
                ++out.spoilerCount;
    }
    return out;
}

QStringList readerParagraphs(const QString &text, int paragraph)
{
    const MessageText parsed = parseMessageText(text);
    QString shown = parsed.shown;
    for (const TextRun &run : parsed.runs)
        if (run.kind == TextRun::Spoiler)
            for (int i = run.start; i < run.start + run.length; ++i)
                if (!shown.at(i).isSpace())
                    shown[i] = QChar(0x2591);
    QStringList out;
    for (const QStringView line : QStringView(shown).split(QLatin1Char('\n'))) {
        QStringView rest = line;
        while (rest.size() > paragraph) {
            qsizetype at = rest.left(paragraph).lastIndexOf(QLatin1Char(' '));
            if (at <= 0)
                at = paragraph;
            if (rest.at(at - 1).isHighSurrogate())
                --at;
            out.append(rest.left(at).toString());
            rest = rest.mid(at);
            if (rest.startsWith(QLatin1Char(' ')))
                rest = rest.mid(1);
        }
        out.append(rest.toString());
    }
    return out;
}

BubbleKind bubbleKind(const ChatMessage &m)
{
    if (m.isDeleted)
        return BubbleKind::Deleted;
    if (!m.content.isEmpty())
        return BubbleKind::Content;
    return m.isMine ? BubbleKind::SentText : BubbleKind::ReceivedText;
}

QString spokenMessageText(const ChatMessage &m)
{
    QString s;
    switch (bubbleKind(m)) {
    case BubbleKind::Deleted:
        return QStringLiteral("삭제된 메시지");
    case BubbleKind::Content: {
        const MessageKind &kind = *m.content.kind();
        s = kind.spoken ? kind.spoken(m) : lastMessagePreview(m);
        break;
    }
    case BubbleKind::SentText:
    case BubbleKind::ReceivedText: {
        const MessageText parsed = parseMessageText(m.text);
        for (const TextRun &run : parsed.runs)
            s += run.kind == TextRun::Spoiler ? QStringLiteral("(가려진 내용)")
                                              : parsed.shown.mid(run.start, run.length);
        if (m.replyPreview)
            s = QStringLiteral("답장: %1, %2").arg(*m.replyPreview, s);
        if (const auto url = firstUrl(m.text))
            s += QStringLiteral(", 링크 ") + linkDomain(*url);
        break;
    }
    }
    for (const ReactionSummary &r : m.reactions)
        if (r.count > 0)
            s += QStringLiteral(", 반응 %1 %2").arg(r.emoji).arg(r.count);
    return s;
}

} // namespace velto
