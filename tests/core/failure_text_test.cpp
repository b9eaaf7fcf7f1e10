/*
 * Checks failureText and readFailure, which turn an exception_ptr into display text or into
 * structured facts about the failure. A FailureWords value holds one area's wording. kEveryWord
 * fills every slot, so each case shows which slot was picked. kFewWords sets only offline, other,
 * refused and a prefix, so the same cases show the fallbacks. The refusal and answered helpers
 * build ApiException values with a chosen kind, status, raw body and message; the body is where a
 * JSON detail code is read from.
 */
#include "core/failure_text.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

using K = ApiException::Kind;

// Body and message come in as C strings and become a QByteArray and a UTF-8 QString; an empty body
// means no detail can be read.
std::exception_ptr refusal(K kind, std::optional<int> status, const char *body = "", const char *message = "x")
{
    return std::make_exception_ptr(ApiException(kind, status, QByteArray(body), QString::fromUtf8(message)));
}

// A BadResponse with a status stands for an answer the server did send, the usual shape of a
// refusal.
std::exception_ptr answered(int status, const char *body = "") { return refusal(K::BadResponse, status, body); }

// An area that names every case.
const FailureWords kEveryWord{
    .slow = QStringLiteral("slow"),
    .offline = QStringLiteral("offline"),
    .unusable = QStringLiteral("unusable"),
    .waited = QStringLiteral("waited"),
    .malformed = QStringLiteral("malformed"),
    .other = QStringLiteral("other"),
    .unauthorized = QStringLiteral("401"),
    .forbidden = QStringLiteral("403"),
    .notFound = QStringLiteral("404"),
    .conflict = QStringLiteral("409"),
    .tooLarge = QStringLiteral("413"),
    .tooMany = QStringLiteral("429"),
    .server = QStringLiteral("server %1"),
    .refused = QStringLiteral("refused %1"),
    .statuses = {{410, QStringLiteral("gone")}, {503, QStringLiteral("closed")}},
    .details = {{QStringLiteral("taken"), QStringLiteral("taken at 409"), 409},
                {QStringLiteral("banned"), QStringLiteral("banned")}},
};

// An area that names a few words, like most areas do, and lets the rest fall back.
const FailureWords kFewWords{
    .offline = QStringLiteral("네트워크 오류"),
    .other = QStringLiteral("오류"),
    .refused = QStringLiteral("서버 오류 (%1)"),
    .prefix = QStringLiteral("실패: "),
};

} // namespace

// With every word set, the expected order is as follows. Time-outs read as slow even with a
// status. Lost connection, certificate and cancel read as offline, and BadResponse without status
// as unusable. 401 to 429 use their own slots. The area's statuses table comes before the 5xx
// rule, so 503 gives closed while 502 gives server 502, and any other status goes through refused
// with %1 as the number. A detail row with a status matches only at that status; a row without one
// matches at any status and beats the status slots; a non-string detail is ignored.
TEST(FailureText, EveryCaseByItsOwnWordAndByFallback)
{
    // Both word sets are checked against each row, so one table shows the chosen slot and its
    // fallback side by side.
    const FailureWords &every = kEveryWord;
    const FailureWords &few = kFewWords;
    const struct {
        std::exception_ptr error;
        QString everyText;
        // With kFewWords every transport failure, including BadResponse without status, falls back
        // to offline. Every status goes through refused with the number filled in, and every
        // non-HTTP failure falls back to other. All of these get the prefix in front.
        QString fewText;
        const char *what;
    } cases[] = {
        {refusal(K::ConnectTimeout, std::nullopt), QStringLiteral("slow"), QStringLiteral("실패: 네트워크 오류"),
         "connect time-out"},
        {refusal(K::ReceiveTimeout, 500), QStringLiteral("slow"), QStringLiteral("실패: 네트워크 오류"),
         "a time-out wins over a status"},
        {refusal(K::ConnectionError, std::nullopt), QStringLiteral("offline"), QStringLiteral("실패: 네트워크 오류"),
         "lost connection"},
        {refusal(K::BadCertificate, std::nullopt), QStringLiteral("offline"), QStringLiteral("실패: 네트워크 오류"),
         "certificate"},
        {refusal(K::Cancelled, std::nullopt), QStringLiteral("offline"), QStringLiteral("실패: 네트워크 오류"),
         "cancelled"},
        {refusal(K::BadResponse, std::nullopt), QStringLiteral("unusable"), QStringLiteral("실패: 네트워크 오류"),
         "no status"},
        {answered(401), QStringLiteral("401"), QStringLiteral("실패: 서버 오류 (401)"), "401"},
        {refusal(K::Unknown, 403), QStringLiteral("403"), QStringLiteral("실패: 서버 오류 (403)"),
         "403 of kind unknown"},
        {answered(404), QStringLiteral("404"), QStringLiteral("실패: 서버 오류 (404)"), "404"},
        {answered(409), QStringLiteral("409"), QStringLiteral("실패: 서버 오류 (409)"), "409"},
        {answered(413), QStringLiteral("413"), QStringLiteral("실패: 서버 오류 (413)"), "413"},
        {answered(429), QStringLiteral("429"), QStringLiteral("실패: 서버 오류 (429)"), "429"},
        {answered(502), QStringLiteral("server 502"), QStringLiteral("실패: 서버 오류 (502)"), "5xx"},
        {answered(503), QStringLiteral("closed"), QStringLiteral("실패: 서버 오류 (503)"), "an area's own status"},
        {answered(410), QStringLiteral("gone"), QStringLiteral("실패: 서버 오류 (410)"), "410"},
        {answered(400), QStringLiteral("refused 400"), QStringLiteral("실패: 서버 오류 (400)"), "another status"},
        {answered(409, R"({"detail":"taken"})"), QStringLiteral("taken at 409"),
         QStringLiteral("실패: 서버 오류 (409)"), "a detail at its status"},
        {answered(400, R"({"detail":"taken"})"), QStringLiteral("refused 400"), QStringLiteral("실패: 서버 오류 (400)"),
         "a detail at another status"},
        {answered(404, R"({"detail":"banned"})"), QStringLiteral("banned"), QStringLiteral("실패: 서버 오류 (404)"),
         "a detail at any status"},
        {answered(500, R"({"detail":7})"), QStringLiteral("server 500"), QStringLiteral("실패: 서버 오류 (500)"),
         "a detail that is no text"},
        {std::make_exception_ptr(TimeoutError(QStringLiteral("wait"))), QStringLiteral("waited"),
         QStringLiteral("실패: 오류"), "an asynchronous wait"},
        {std::make_exception_ptr(FormatError(QStringLiteral("bad json"))), QStringLiteral("malformed"),
         QStringLiteral("실패: 오류"), "malformed answer"},
        {std::make_exception_ptr(StateError(QStringLiteral("No access token"))), QStringLiteral("other"),
         QStringLiteral("실패: 오류"), "the client's own failure"},
        {std::make_exception_ptr(42), QStringLiteral("other"), QStringLiteral("실패: 오류"), "not an exception"},
        {nullptr, QStringLiteral("other"), QStringLiteral("실패: 오류"), "no failure at all"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is checked twice, once per word set; the trace label names the row for either
        // failure.
        EXPECT_EQ(failureText(c.error, every), c.everyText);
        EXPECT_EQ(failureText(c.error, few), c.fewText);
    }
}

// The own field lets the failure's own words replace the table. Message takes the exception's
// message even when a detail is present. DetailOrMessage prefers a detail table entry, then the
// raw detail, then the message. When the message is empty, other is used.
TEST(FailureText, OwnWordsComeFromTheServiceBeforeTheTable)
{
    // No prefix is set here, so the expected texts are the bare message or fallback.
    const FailureWords message{.other = QStringLiteral("network"), .own = FailureOwnWords::Message};
    // Only the detail set has a prefix, which is why every detailText starts with it while
    // messageText does not.
    const FailureWords detail{.other = QStringLiteral("network"),
                              .details = {{QStringLiteral("known"), QStringLiteral("알려진 코드")}},
                              .own = FailureOwnWords::DetailOrMessage,
                              .prefix = QStringLiteral("저장 실패: ")};
    const struct {
        std::exception_ptr error;
        QString messageText;
        QString detailText;
    } cases[] = {
        {refusal(K::BadResponse, 409, R"({"detail":"pact_not_active"})", "HTTP 409"), QStringLiteral("HTTP 409"),
         QStringLiteral("저장 실패: pact_not_active")},
        {refusal(K::BadResponse, 409, R"({"detail":"known"})", "HTTP 409"), QStringLiteral("HTTP 409"),
         QStringLiteral("저장 실패: 알려진 코드")},
        {refusal(K::BadResponse, 409, "not json", "refused"), QStringLiteral("refused"),
         QStringLiteral("저장 실패: refused")},
        {refusal(K::ConnectionError, std::nullopt, "", ""), QStringLiteral("network"),
         QStringLiteral("저장 실패: network")},
        {std::make_exception_ptr(StateError(QStringLiteral("gone"))), QStringLiteral("gone"),
         QStringLiteral("저장 실패: gone")},
    };
    // A body that is not JSON yields no detail, so DetailOrMessage falls through to the message,
    // as in the third row.
    for (const auto &c : cases) {
        EXPECT_EQ(failureText(c.error, message), c.messageText);
        EXPECT_EQ(failureText(c.error, detail), c.detailText);
    }
}

// readFailure returns the facts both texts are built from. A 409 answer reads as Refused, with its
// status and the detail decoded from the JSON body, and is marked as coming from the service. A
// std::runtime_error is Other, not from the service, and keeps its own text as the message.
TEST(FailureText, FactsOfOneFailure)
{
    const FailureFacts service = readFailure(answered(409, R"({"detail":"username_taken"})"));
    EXPECT_EQ(service.kind, FailureKind::Refused);
    EXPECT_EQ(service.status, 409);
    EXPECT_EQ(service.detail, QStringLiteral("username_taken"));
    EXPECT_TRUE(service.fromService);
    const FailureFacts own = readFailure(std::make_exception_ptr(std::runtime_error("Connection closed")));
    EXPECT_EQ(own.kind, FailureKind::Other);
    EXPECT_FALSE(own.fromService);
    EXPECT_EQ(own.message, QStringLiteral("Connection closed"));
}
