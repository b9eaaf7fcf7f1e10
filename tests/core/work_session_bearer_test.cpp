/*
 * Exercises workSessionBearer, which makes a RestClient bearer from the work login a
 * WorkSessionSource returns. The source is called again on each use, so a changed login gives a
 * new bearer. An empty source, no login and an empty token all throw StateError with one fixed
 * message.
 */
#include "core/work_session_bearer.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

// The fourth field is the access token the bearer is made from; the other fields are fixed.
AuthSession workLogin(const QString &token)
{
    return {QStringLiteral("acct"), QStringLiteral("dev"), QStringLiteral("space-w"), token, QStringLiteral("r")};
}

} // namespace

TEST(WorkSessionBearerTest, BearerOfTheLoginReadAtEachCall)
{
    std::optional<AuthSession> current = workLogin(QStringLiteral("first"));
    // The source captures current by reference, so reassigning it changes what the next call sees.
    const WorkSessionSource source = [&current] { return current; };
    EXPECT_EQ(workSessionBearer(source), RestClient::bearer(QStringLiteral("first")));
    current = workLogin(QStringLiteral("second"));
    EXPECT_EQ(workSessionBearer(source), RestClient::bearer(QStringLiteral("second")));
}

TEST(WorkSessionBearerTest, NoLoginOrNoTokenIsAStateErrorWithTheWorkSessionText)
{
    const std::vector<std::pair<const char *, WorkSessionSource>> cases = {
        {"no source", WorkSessionSource()},
        {"no work login", [] { return std::optional<AuthSession>(); }},
        {"a login without a token", [] { return std::optional<AuthSession>(workLogin(QString())); }},
    };
    // Each case must throw StateError; reaching ADD_FAILURE means a bearer was wrongly made.
    for (const auto &[what, source] : cases) {
        try {
            (void)workSessionBearer(source);
            ADD_FAILURE() << what << ": a bearer was made";
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Work 세션이 필요해요.")) << what;
        }
    }
}
