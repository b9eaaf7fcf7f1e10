/*
 * Exercises the pure update helpers without a network: semverCompare, computeUpdateStatus,
 * isUpdateBannerVisible over a preference store, the banner and required-screen text builders, and
 * the filtering in updateDownloadUrl. Each table pins the edge behaviour the notifier relies on.
 */
#include "core/app_update.h"

#include <gtest/gtest.h>

using namespace velto;

// Versions are compared piece by piece as numbers. Blanks around the text are ignored, and a piece
// that is absent or not a number counts as 0.
TEST(SemverCompare, Table)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    } cases[] = {
        {"1.2.0", "1.10.0", -1}, // numeric, not text order
        {"1.10.0", "1.2.0", 1},
        {"1.2", "1.2.0", 0},      // a missing piece counts as 0
        {"1.2.3+45", "1.2.3", 0}, // build suffix ignored
        {"1.2.3+45", "1.2.3+99", 0},
        {"  2.0.0 ", "1.9.9", 1},
        {"1.0.0-beta", "1.0.0", 0}, // a piece that is not a number counts as 0
        {"1.0.0", "1.0.1-rc1", 0},
        {"1.0.0", "1.0.1", -1},
        {"", "0.0.0", 0},
        {"garbage", "0", 0},
        {"1.0.0.1", "1.0.0", 1},
        {"2", "10", -1},
        {"9223372036854775807", "-9223372036854775807", 1}, // no overflow in the answer
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = semverCompare(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // (r > 0) - (r < 0) reduces any result to -1, 0 or 1, so only the sign is pinned. For
        // example, 7 becomes 1 - 0 = 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

// Arguments are running version, force flag, latest, minimum. The force flag or a minimum above
// the running version gives Force. A newer latest gives Soft, and an equal or older latest gives
// None.
TEST(ComputeUpdateStatus, ForceMinimumAndLatest)
{
    const QString cur = QStringLiteral("1.4.0");
    EXPECT_EQ(computeUpdateStatus(cur, true, cur, cur), AppUpdateStatus::Force);
    EXPECT_EQ(computeUpdateStatus(cur, false, QStringLiteral("1.5.0"), QStringLiteral("1.4.1")),
              AppUpdateStatus::Force);
    EXPECT_EQ(computeUpdateStatus(cur, false, QStringLiteral("1.5.0"), QStringLiteral("1.4.0")), AppUpdateStatus::Soft);
    EXPECT_EQ(computeUpdateStatus(cur, false, cur, QStringLiteral("1.0")), AppUpdateStatus::None);
    EXPECT_EQ(computeUpdateStatus(cur, false, QStringLiteral("1.3.9"), QStringLiteral("1.0")), AppUpdateStatus::None);
}

// A dismissal dated today hides the banner whatever version it names. Otherwise the dismiss count
// matters only for the offered version, and a count of 3 hides it while 2 does not.
TEST(UpdateBannerVisibility, DismissalRules)
{
    const QString today = QStringLiteral("2026-03-04");
    const QString v = QStringLiteral("2.0.0");
    InMemoryPreferenceStore p;
    EXPECT_TRUE(isUpdateBannerVisible(p, v, today)); // never dismissed

    p.setString(app_update_keys::softDismissDate, today);
    p.setString(app_update_keys::softDismissVersion, QStringLiteral("1.9.0"));
    EXPECT_FALSE(isUpdateBannerVisible(p, v, today)); // dismissed today, whatever the version

    p.setString(app_update_keys::softDismissDate, QStringLiteral("2026-03-03"));
    p.setInt(app_update_keys::softDismissCount, 3);
    EXPECT_TRUE(isUpdateBannerVisible(p, v, today)); // another version's count does not matter

    p.setString(app_update_keys::softDismissVersion, v);
    p.setInt(app_update_keys::softDismissCount, 2);
    EXPECT_TRUE(isUpdateBannerVisible(p, v, today));
    p.setInt(app_update_keys::softDismissCount, 3);
    EXPECT_FALSE(isUpdateBannerVisible(p, v, today));
}

// The headline uses the notes after a dash when there are any and falls back to a fixed text
// otherwise. The required-version line names the version followed by the full notes.
TEST(UpdateTexts, BannerAndRequiredScreen)
{
    AppUpdateState s;
    s.status = AppUpdateStatus::Soft;
    s.latest = QStringLiteral("2.0.0");
    EXPECT_EQ(updateBannerHeadline(s), QStringLiteral("새 버전이 있어요"));
    EXPECT_EQ(updateBannerSubline(s), QStringLiteral("설치 파일을 내려받아 덮어쓰기 설치하면 돼요."));
    EXPECT_EQ(updateRequiredVersionLine(s), QString());

    // A null notes string behaves the same as the default, giving the fixed headline.
    s.notes = QString();
    EXPECT_EQ(updateBannerHeadline(s), QStringLiteral("새 버전이 있어요"));

    const QString twenty = QStringLiteral("가나다라마바사아자차카타파하123456");
    // Confirms the sample is exactly 20 UTF-16 units, the longest notes the headline keeps uncut.
    ASSERT_EQ(twenty.size(), 20);
    s.notes = twenty;
    EXPECT_EQ(updateBannerHeadline(s), QStringLiteral("새 버전 — ") + twenty);
    EXPECT_EQ(updateBannerSubline(s), QString());
    s.notes = twenty + QStringLiteral("!");
    // A 21st character cuts the headline to 20 characters plus an ellipsis, while the
    // required-version line keeps the notes whole.
    EXPECT_EQ(updateBannerHeadline(s), QStringLiteral("새 버전 — ") + twenty + QStringLiteral("…"));
    EXPECT_EQ(updateRequiredVersionLine(s), QStringLiteral("버전 2.0.0 — ") + twenty + QStringLiteral("!"));

    // A character outside the basic plane counts once and is never split.
    s.notes = QString(19, QLatin1Char('a')) + QStringLiteral("😀😀");
    // 19 letters plus two surrogate-pair characters make 21 characters, so the cut keeps 20: the
    // letters and the first emoji whole, then the ellipsis.
    EXPECT_EQ(updateBannerHeadline(s),
              QStringLiteral("새 버전 — ") + QString(19, QLatin1Char('a')) + QStringLiteral("😀…"));
}

TEST(UpdateDownloadUrl, OnlyWebAddresses)
{
    AppUpdateState s;
    EXPECT_FALSE(updateDownloadUrl(s));
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://download.example/velto.msi", true},
        {"http://download.example/x", true},
        {"", false},
        {"not a url", false},
        {"https://", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"ms-settings:windowsupdate", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        s.downloadUrl = QString::fromLatin1(c.url);
        EXPECT_EQ(updateDownloadUrl(s).has_value(), c.opens);
    }
}
