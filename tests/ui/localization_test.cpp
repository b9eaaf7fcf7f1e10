// The text table: lookups, locale resolution and won formatting.
#include "foundation/errors.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/app_localizations_en.h"
#include "ui/l10n/app_localizations_ko.h"
#include "ui/l10n/korean_particles.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "run_task.h"

using namespace velto;

// Only the language part of a name picks the table, so "en", "en_US" and "en-Latn-GB" all give the
// English one, with either separator. An unsupported language or an empty name throws
// ArgumentError instead of falling back.
TEST(AppLocalizations, LookupByLanguageIgnoresCountryAndScript)
{
    EXPECT_TRUE(lookupAppLocalizations(QStringLiteral("en")).languageCode() == QLatin1String("en"));
    EXPECT_TRUE(lookupAppLocalizations(QStringLiteral("en_US")).languageCode() == QLatin1String("en"));
    EXPECT_TRUE(lookupAppLocalizations(QStringLiteral("en-Latn-GB")).languageCode() == QLatin1String("en"));
    EXPECT_TRUE(lookupAppLocalizations(QStringLiteral("ko_KR")).isKorean());
    EXPECT_THROW(lookupAppLocalizations(QStringLiteral("ja")), ArgumentError);
    EXPECT_THROW(lookupAppLocalizations(QString()), ArgumentError);
    // Case does not matter, since "KO" passes; the POSIX "C" locale names no supported language.
    EXPECT_TRUE(isSupportedLocale(QStringLiteral("KO")));
    EXPECT_FALSE(isSupportedLocale(QStringLiteral("C")));
}

// An override that names a supported language wins over the device list. One that does not gives
// Korean rather than falling through to the device: "fr" with "en_US" gives "ko". Without an
// override, only the first device locale is tried, and anything unsupported, missing or "C" gives
// Korean.
TEST(AppLocalizations, ResolvesDeviceLocaleWithKoreanFallback)
{
    struct Case {
        std::optional<QString> overrideLocale;
        QStringList device;
        const char *expected;
    };
    const Case cases[] = {
        {std::nullopt, {QStringLiteral("en_US")}, "en"},
        {std::nullopt, {QStringLiteral("en-GB"), QStringLiteral("ko-KR")}, "en"},
        {std::nullopt, {QStringLiteral("ja")}, "ko"},
        {std::nullopt, {QStringLiteral("ja_JP"), QStringLiteral("en_US")}, "ko"}, // only the first locale counts
        {std::nullopt, {}, "ko"},
        {std::nullopt, {QStringLiteral("C")}, "ko"},
        {std::nullopt, {QStringLiteral("iw_IL")}, "ko"},
        {QStringLiteral("ko"), {QStringLiteral("en_US")}, "ko"},
        {QStringLiteral("en"), {QStringLiteral("ko_KR")}, "en"},
        {QStringLiteral("fr"), {QStringLiteral("en_US")}, "ko"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveLanguage(c.overrideLocale, c.device), QString::fromLatin1(c.expected))
            << c.device.join(',').toStdString();
    // Old codes map to current ones (iw to he, in to id), and the country and encoding suffixes
    // are dropped. "iw_IL" above therefore resolves as Hebrew, which is unsupported, and falls
    // back to Korean.
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("iw")), QStringLiteral("he"));
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("in_ID")), QStringLiteral("id"));
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("en_US.UTF-8")), QStringLiteral("en"));
}

TEST(AppLocalizations, TablesHoldTheSameEntriesInBothLanguages)
{
    const AppLocalizationsKo ko;
    const AppLocalizationsEn en;
    EXPECT_EQ(ko.onboardingProgressStep(2, 4), QStringLiteral("2 / 4단계"));
    EXPECT_EQ(en.onboardingProgressStep(2, 4), QStringLiteral("Step 2 of 4"));
    EXPECT_EQ(ko.onboardingRecoveryWordOrdinal(7), QStringLiteral("7번째"));
    EXPECT_EQ(en.onboardingRecoveryWordOrdinal(7), QStringLiteral("Word 7"));
    EXPECT_EQ(ko.onboardingVerifyAgeLabel(19), QStringLiteral("만 19세"));
    EXPECT_EQ(en.onboardingVerifyAgeLabel(19), QStringLiteral("Age 19"));
    EXPECT_EQ(ko.spaceMarkerSemantic(QStringLiteral("Work")), QStringLiteral("현재 공간: Work. 눌러서 공간 전환"));
    EXPECT_EQ(en.spaceMarkerSemantic(QStringLiteral("Life")), QStringLiteral("Current space: Life. Tap to switch"));
    EXPECT_EQ(ko.settingsAdultContentFilterSemanticLabel(QStringLiteral("꺼짐")),
              QStringLiteral("랜덤 매칭 성인 콘텐츠 허용, 꺼짐"));
    // The argument goes in as given, so the English label carries the untranslated state word
    // unchanged.
    EXPECT_EQ(en.settingsAdultContentFilterSemanticLabel(QStringLiteral("켜짐")),
              QStringLiteral("Allow adult content in random match, 켜짐"));
    // The Korean particle follows the name's last sound: 민지 ends in a vowel and takes 와의, while 민준
    // ends in ㄴ and takes 과의.
    EXPECT_EQ(ko.conversationConnectionInfoLabel(QStringLiteral("민지")), QStringLiteral("민지와의 연결 정보 보기"));
    EXPECT_EQ(ko.conversationConnectionInfoLabel(QStringLiteral("민준")), QStringLiteral("민준과의 연결 정보 보기"));
    EXPECT_EQ(en.conversationConnectionInfoLabel(QStringLiteral("Minji")),
              QStringLiteral("View connection info with Minji"));

    // Both lists name the same seven entries in the same order, so the two tables stay comparable
    // position by position.
    const QStringList koNav = {ko.navMessages(), ko.navOpenChats(), ko.navShop(), ko.navPeople(),
                               ko.navMe(),       ko.navMyGoals(),   ko.navTodo()};
    const QStringList enNav = {en.navMessages(), en.navOpenChats(), en.navShop(), en.navPeople(),
                               en.navMe(),       en.navMyGoals(),   en.navTodo()};
    EXPECT_EQ(koNav, (QStringList{"메시지", "오픈채팅", "상점", "사람", "나", "내 목표", "할 일"}));
    EXPECT_EQ(enNav, (QStringList{"Messages", "Open chats", "Shop", "People", "Me", "My goals", "To-do"}));
    EXPECT_EQ(ko.spaceMarkerLifeDescription(), QStringLiteral("개인 공간"));
    EXPECT_EQ(en.spaceMarkerWorkDescription(), QStringLiteral("Work space · separated"));
    EXPECT_EQ(ko.privateConversationNoticeTitle(), QStringLiteral("VELTO는 이 대화를 알지 못해요."));

    // Both interest lists have 16 entries with matching ends, which suggests callers index them in
    // parallel.
    ASSERT_EQ(ko.matchingInterests().size(), 16);
    ASSERT_EQ(en.matchingInterests().size(), 16);
    EXPECT_EQ(ko.matchingInterests().first(), QStringLiteral("연애"));
    EXPECT_EQ(en.matchingInterests().first(), QStringLiteral("Romance"));
    EXPECT_EQ(ko.matchingInterests().last(), QStringLiteral("기타"));
    EXPECT_EQ(en.matchingInterests().last(), QStringLiteral("Other"));
    // pick returns the argument in the table's own language: the first for Korean, the second for
    // English.
    EXPECT_EQ(ko.pick(QStringLiteral("닫기"), QStringLiteral("Close")), QStringLiteral("닫기"));
    EXPECT_EQ(en.pick(QStringLiteral("닫기"), QStringLiteral("Close")), QStringLiteral("Close"));
}

TEST(AppLocalizations, InstallSwitchesTheTableAndTellsWidgets)
{
    // Counts the LanguageChange events that reach a top-level widget, which is how the test sees
    // that widgets were told.
    struct Listener : QWidget {
        int languageChanges = 0;
        void changeEvent(QEvent *e) override
        {
            if (e->type() == QEvent::LanguageChange)
                ++languageChanges;
            QWidget::changeEvent(e);
        }
    } listener;
    AppLocalizations::install(QStringLiteral("ko"));
    test::spin(10);
    // The baseline is read only after the first install has had time to deliver its own change, so
    // only the second install can raise the count.
    const int before = listener.languageChanges;
    AppLocalizations::install(QStringLiteral("en_US"));
    EXPECT_EQ(AppLocalizations::of().languageCode(), QStringLiteral("en"));
    // The change reaches the widget through the event loop rather than during install, so the test
    // polls until the count rises or the limit passes.
    EXPECT_TRUE(test::runUntil([&] { return listener.languageChanges > before; }, 1000));
    // A failed install leaves the previous table in place.
    EXPECT_THROW(AppLocalizations::install(QStringLiteral("ja")), ArgumentError);
    EXPECT_EQ(AppLocalizations::of().languageCode(), QStringLiteral("en")); // unchanged
    // Korean is restored so that later tests start from the Korean table.
    AppLocalizations::install(QStringLiteral("ko"));
}

TEST(AppLocalizations, InstallBringsTheToolkitsOwnTextsInTheSameLanguage)
{
    // The file dialog's own labels (the photo picker) follow the interface language.
    AppLocalizations::install(QStringLiteral("en"));
    // With English installed, the file dialog's text stays the source text; with Korean, the
    // toolkit's own translation is loaded with the table.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    AppLocalizations::install(QStringLiteral("ko"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("다음에서 찾기:"));
}

TEST(KoreanParticles, FollowTheLastSoundOfNamesAndTheProductName)
{
    struct Case {
        const char *word;
        // One expected form each for object (을/를), direction ((으)로), topic (은/는), with (과/와) and
        // subject (이/가). A final ㄹ takes 로, not 으로.
        const char *object, *direction, *topic, *with, *subject;
    };
    const Case cases[] = {
        {"VELTO", "를", "로", "는", "와", "가"},  // a Latin word read as spoken, ending in a vowel
        {"민지", "를", "로", "는", "와", "가"},   // no final consonant
        {"민준", "을", "으로", "은", "과", "이"}, // a final consonant
        {"서울", "을", "로", "은", "과", "이"},   // ㄹ takes 로
        {"Bob", "을", "으로", "은", "과", "이"},  // a stop after a vowel closes the word
        {"Paul", "을", "로", "은", "과", "이"},
        {"Google", "을", "로", "은", "과", "이"}, // "-le" is an l sound
        {"Mark", "를", "로", "는", "와", "가"},   // a stop after a consonant takes a vowel
        {"SMS", "를", "로", "는", "와", "가"},    // initialisms are read letter by letter
        {"URL", "을", "로", "은", "과", "이"},
        {"PIN", "을", "으로", "은", "과", "이"},
        {"010", "을", "으로", "은", "과", "이"},                    // digits as read in Korean: 영
        {"7", "을", "로", "은", "과", "이"},                        // 칠
        {"2", "를", "로", "는", "와", "가"},                        // 이
        {"ㅋ", "을", "으로", "은", "과", "이"},                     // a lone consonant
        {"'민준' ", "을", "으로", "은", "과", "이"},                // closing marks and spaces do not count
        {"🙂", "을(를)", "(으)로", "은(는)", "과(와)", "이(가)"}, // no sound to go by: both forms
        {"", "을(를)", "(으)로", "은(는)", "과(와)", "이(가)"},
    };
    for (const Case &c : cases) {
        // The expected strings are UTF-8 bytes, so both the word and the forms are converted with
        // fromUtf8.
        const QString word = QString::fromUtf8(c.word);
        SCOPED_TRACE(c.word);
        EXPECT_EQ(koreanParticle(word, KoreanParticle::Object), QString::fromUtf8(c.object));
        EXPECT_EQ(koreanParticle(word, KoreanParticle::Direction), QString::fromUtf8(c.direction));
        EXPECT_EQ(koreanParticle(word, KoreanParticle::Topic), QString::fromUtf8(c.topic));
        EXPECT_EQ(koreanParticle(word, KoreanParticle::With), QString::fromUtf8(c.with));
        EXPECT_EQ(koreanParticle(word, KoreanParticle::Subject), QString::fromUtf8(c.subject));
    }
    // withKoreanParticle joins the word and its particle; the product name is read as ending in a
    // vowel, so it takes 를 and 가.
    EXPECT_EQ(withKoreanParticle(kProductName, KoreanParticle::Object), QStringLiteral("VELTO를"));
    EXPECT_EQ(withKoreanParticle(kProductName, KoreanParticle::Subject), QStringLiteral("VELTO가"));
}

TEST(FormatWon, GroupsDigitsAndDropsTheSign)
{
    // The ₩ sign comes first, then the digits in groups of three split by commas, and any minus
    // sign is dropped. The qint64 minimum prints as 9,223,372,036,854,775,808, one above the
    // maximum, so its magnitude does not fit in a qint64.
    const std::pair<qint64, const char *> cases[] = {
        {0, "₩0"},
        {999, "₩999"},
        {1000, "₩1,000"},
        {1234567, "₩1,234,567"},
        {-5000, "₩5,000"},
        {100000, "₩100,000"},
        {std::numeric_limits<qint64>::min(), "₩9,223,372,036,854,775,808"},
        {std::numeric_limits<qint64>::max(), "₩9,223,372,036,854,775,807"},
    };
    for (const auto &[amount, expected] : cases)
        EXPECT_EQ(formatWon(amount), QString::fromUtf8(expected)) << amount;
}
