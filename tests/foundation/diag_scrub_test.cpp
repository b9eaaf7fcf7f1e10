#include "foundation/scrub.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {
QString run(int n, QChar c = QLatin1Char('a')) { return QString(n, c); }
} // namespace

TEST(ScrubDiagnosticText, CredentialWordTakesTheRestOfItsLineOnly)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("plain failure"), QStringLiteral("plain failure")},
        {QStringLiteral("first line\nlogin with password: hunter2 now\nlast line"),
         QStringLiteral("first line\nlogin with [REDACTED]\nlast line")},
        // Any letter case, in the middle of an identifier, at the end of the text.
        {QStringLiteral("#3 AuthClient::refreshToken(QString) at auth.cpp:12\n#4 main"),
         QStringLiteral("#3 AuthClient::refresh[REDACTED]\n#4 main")},
        {QStringLiteral("#1 readTOKEN()"), QStringLiteral("#1 read[REDACTED]")},
        {QStringLiteral("header Authorization: Bearer x"), QStringLiteral("header [REDACTED]")},
        {QStringLiteral("the Secret; the PassPhrase"), QStringLiteral("the [REDACTED]")},
        {QStringLiteral("recovery words\r\nnext"), QStringLiteral("[REDACTED]\nnext")},
        // A lone carriage return does not end the line early.
        {QStringLiteral("password\rhunter2\nok"), QStringLiteral("[REDACTED]\nok")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(scrubDiagnosticText(c.in), c.out);
    }
}

TEST(ScrubDiagnosticText, TokenLikeRunsFromFortyCharacters)
{
    EXPECT_EQ(scrubDiagnosticText(QStringLiteral("id ") + run(40) + QStringLiteral(" end")),
              QStringLiteral("id [REDACTED] end"));
    const QString kept = QStringLiteral("id ") + run(39) + QStringLiteral(" end");
    EXPECT_EQ(scrubDiagnosticText(kept), kept);

    // Every character of the set joins a run; anything else ends it.
    const QString mixed = QStringLiteral("AZaz09+/=_-AZaz09+/=_-AZaz09+/=_-AZaz09+");
    ASSERT_EQ(mixed.size(), 40);
    EXPECT_EQ(scrubDiagnosticText(QStringLiteral("k=") + mixed), QStringLiteral("[REDACTED]"));
    const QString split = run(20) + QStringLiteral(".") + run(20);
    EXPECT_EQ(scrubDiagnosticText(split), split);
    // Runs on several lines are each replaced; the lines stay.
    EXPECT_EQ(scrubDiagnosticText(run(45, QLatin1Char('Q')) + QStringLiteral("\n") + run(60, QLatin1Char('7'))),
              QStringLiteral("[REDACTED]\n[REDACTED]"));
}
