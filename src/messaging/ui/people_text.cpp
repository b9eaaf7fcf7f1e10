/*
 * Turns account ids, user names and search text into the short strings the people screens show,
 * and maps failures to Korean messages through the shared failureText. Each error function builds
 * its word set once, on its first call, and reuses it afterwards.
 */
#include "messaging/ui/people_text.h"

#include "core/failure_text.h"

#include <QTextBoundaryFinder>

namespace velto {

QString peopleShortId(const QString &accountId)
{
    if (accountId.size() <= 12)
        return accountId;
    // Example: a 20-unit id keeps units 0 to 5 and 14 to 19 around one ellipsis character, 13
    // units in all. An id of exactly 12 units is returned unchanged.
    return accountId.left(6) + QChar(0x2026) + accountId.right(6);
}

QString normalizeContactQuery(const QString &query)
{
    QString q = query.trimmed();
    if (q.startsWith(QLatin1Char('@')))
        q = q.mid(1).trimmed();
    return q.toLower();
}

QString contactDisplayName(const QString &accountId, const std::optional<QString> &username)
{
    return username ? *username : peopleShortId(accountId);
}

QString firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary gives the end of the first grapheme, so an emoji written as a surrogate pair
    // or a letter with combining marks comes out whole. The whole text is the fallback when no
    // boundary is reported.
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size());
}

QString initialOf(const QString &displayName)
{
    const QString first = firstGrapheme(displayName);
    return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

namespace {

FailureWords peopleFailureWords(QList<FailureDetailText> details)
{
    return {.offline = QStringLiteral("네트워크 오류. 인터넷 연결을 확인해 주세요."),
            .other = QStringLiteral("오류가 발생했습니다."),
            .unauthorized = QStringLiteral("인증이 필요합니다. 다시 로그인해 주세요."),
            .forbidden = QStringLiteral("권한이 없습니다."),
            .notFound = QStringLiteral("찾을 수 없습니다."),
            .refused = QStringLiteral("서버 오류 (%1)"),
            .details = std::move(details)};
}

} // namespace

QString peopleFriendlyError(const std::exception_ptr &error)
{
    // Built on the first call and shared by every later call; with no detail codes, only the
    // generic words apply.
    static const FailureWords words = peopleFailureWords({});
    return failureText(error, words);
}

QString redeemErrorText(const std::exception_ptr &error)
{
    // Keyed by the detail code the service reports for a refused redeem; built once, on the first
    // call.
    static const FailureWords words = peopleFailureWords({
        {QStringLiteral("invite_not_found"), QStringLiteral("유효하지 않거나 만료된 코드입니다")},
        {QStringLiteral("invite_exhausted"), QStringLiteral("이미 사용된 코드입니다")},
        {QStringLiteral("self_invite"), QStringLiteral("본인의 코드는 사용할 수 없습니다")},
        {QStringLiteral("already_contacts"), QStringLiteral("이미 연락처에 있습니다")},
    });
    return failureText(error, words);
}

} // namespace velto
