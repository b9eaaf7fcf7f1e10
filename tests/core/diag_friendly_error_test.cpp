/*
 * Checks that friendlyError maps any exception_ptr to one of seven fixed user-facing texts.
 * HttpFailuresByKindAndStatus runs ApiException values built by api() through a table of kind and
 * optional HTTP status. OtherErrors covers non-HTTP exceptions, a thrown non-exception and a null
 * pointer. Of those, only TimeoutError is expected to get the slow text; the rest get the generic
 * one.
 */
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "core/friendly_error.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {
// EXPECT_EQ compares these constants with friendlyError's output, so each must match character for
// character; kSlow is shared by every time-out kind and by TimeoutError.
const QString kSlow = QStringLiteral("응답이 조금 늦어지고 있어요. 잠시 후 다시 시도해 주세요.");
const QString kUnstable = QStringLiteral("연결이 불안정해요. 잠시 후 다시 시도해 주세요.");
const QString kGeneric = QStringLiteral("문제가 생겼어요. 잠시 후 다시 시도해 주세요.");
const QString kLogin = QStringLiteral("다시 로그인이 필요해요.");
const QString kForbidden = QStringLiteral("이 작업을 할 권한이 없어요.");
const QString kNotFound = QStringLiteral("지금은 찾을 수 없어요.");
const QString kServer = QStringLiteral("잠시 문제가 생겼어요. 곧 해결할게요.");

// Builds an ApiException with an empty body and a fixed message, so only the kind and the status
// can steer the chosen text.
std::exception_ptr api(ApiException::Kind kind, std::optional<int> status = std::nullopt)
{
    return std::make_exception_ptr(ApiException(kind, status, {}, QStringLiteral("x")));
}
} // namespace

// The table fixes the expected precedence. A time-out kind wins even over status 500. Then 401,
// 403, 404 and 5xx decide regardless of kind. Without a status, Cancelled and Unknown read as
// unstable while BadResponse reads as generic. Statuses with no entry of their own, such as 409
// and 400, also get the generic text.
TEST(FriendlyError, HttpFailuresByKindAndStatus)
{
    using K = ApiException::Kind;
    struct Case {
        std::exception_ptr error;
        QString text;
        const char *what;
    } cases[] = {
        {api(K::ConnectTimeout), kSlow, "connect time-out"},
        {api(K::SendTimeout), kSlow, "send time-out"},
        {api(K::ReceiveTimeout), kSlow, "receive time-out"},
        {api(K::ReceiveTimeout, 500), kSlow, "a time-out wins over a status"},
        {api(K::BadCertificate), kUnstable, "bad certificate"},
        {api(K::ConnectionError), kUnstable, "connection error"},
        {api(K::BadResponse), kGeneric, "bad response without status"},
        {api(K::Cancelled), kUnstable, "cancelled without status"},
        {api(K::Unknown), kUnstable, "unknown without status"},
        {api(K::BadResponse, 401), kLogin, "401"},
        {api(K::Unknown, 401), kLogin, "401 of kind unknown"},
        {api(K::BadResponse, 403), kForbidden, "403"},
        {api(K::Cancelled, 404), kNotFound, "404 of kind cancelled"},
        {api(K::BadResponse, 500), kServer, "500"},
        {api(K::BadResponse, 503), kServer, "503"},
        {api(K::BadResponse, 409), kGeneric, "409"},
        {api(K::BadResponse, 400), kGeneric, "400"},
    };
    for (const auto &c : cases) {
        // The loop body is shared by all seventeen rows, so the label is what tells which row
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(friendlyError(c.error), c.text);
    }
}

TEST(FriendlyError, OtherErrors)
{
    EXPECT_EQ(friendlyError(std::make_exception_ptr(TimeoutError(QStringLiteral("wait")))), kSlow);
    EXPECT_EQ(friendlyError(std::make_exception_ptr(StateError(QStringLiteral("bad state")))), kGeneric);
    EXPECT_EQ(friendlyError(std::make_exception_ptr(std::runtime_error("boom"))), kGeneric);
    // A thrown int is no std::exception at all; it and a null pointer must still give the generic
    // text rather than throw.
    EXPECT_EQ(friendlyError(std::make_exception_ptr(42)), kGeneric);
    EXPECT_EQ(friendlyError(nullptr), kGeneric);
}
