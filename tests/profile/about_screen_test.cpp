// The About screen: its rows and version line, and the licence page it opens.
#include "profile/profile_providers.h"
#include "profile/ui/about_screen.h"
#include "profile/ui/licence_page.h"
#include "profile/ui/licence_registry.h"
#include "foundation/build_config.h"
#include "foundation/async_value.h"
#include "foundation/errors.h"

#include "run_task.h"
#include "widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QCoroSignal>
#include <QFile>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Counts the registry entries whose package list names the model; after any number of page
// openings the tests expect exactly one.
int modelEntries(const LicenceRegistry &registry)
{
    int n = 0;
    for (const LicenceEntry &e : registry.entries())
        n += e.packages.contains(QStringLiteral("FairFace"));
    return n;
}

} // namespace

TEST(AboutScreen, ShowsTheRowsWithTheBuildsVersion)
{
    // A default container and default options, so the version comes from the real package info and
    // must match the build's version macros.
    AppContainer container;
    AboutScreen screen(container);
    screen.resize(480, 900);
    screen.show();
    // The app version and build number joined by a plus sign.
    const QString version = QStringLiteral(VELTO_APP_VERSION "+" VELTO_APP_BUILD_NUMBER);
    // The version is filled in asynchronously, so the check waits for it before reading any texts.
    ASSERT_TRUE(runUntil([&] { return screen.versionLabel()->text() == version; }));
    const QStringList texts = visibleTexts(&screen);
    const QStringList expected{
        QStringLiteral("VELTO 정보"),
        QStringLiteral("앱 이름"),
        QStringLiteral("VELTO"),
        QStringLiteral("버전"),
        version,
        QStringLiteral("가족을 지키는 조용한 메신저."),
        QStringLiteral("VELTO는 당신을 모릅니다"),
        QStringLiteral(
            "계정 생성에 전화번호·실명·이메일을 수집하지 않습니다. 신원은 기기에서 생성된 암호 키쌍입니다.\n\n"
            "단, 「개인정보보호법」 및 「정보통신망법(PCSA)」에 따라 접속 로그(IP 주소·접속 시간)는 12개월 보관 의무가 있습니다."),
    };
    // Compared as one whole list, so an added, missing or reordered text fails.
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(screen.findChild<QLabel *>(QStringLiteral("aboutTagline"))->font().italic());
    auto *row = qobject_cast<QAbstractButton *>(screen.licencesRow());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("오픈소스 라이선스"));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("오픈소스 라이선스"));
    // The Tab-focus bit must be set so keyboard users can reach the row.
    EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
}

TEST(AboutScreen, VersionShowsADashWhileLoadingAndAfterAFailure)
{
    // The package-info coroutine waits on this notifier's changed signal, so the test decides when
    // loading ends.
    ChangeNotifier gate;
    bool fail = false;
    AppContainer container;
    AboutScreen::Options options;
    options.packageInfo = [&]() -> QCoro::Task<PackageInfo> {
        QPointer<ChangeNotifier> g(&gate);
        co_await qCoro(static_cast<ChangeNotifier *>(g.data()), &ChangeNotifier::changed);
        // fail is read when the gate fires, not when the coroutine starts, so flipping it later
        // still takes effect.
        if (fail)
            throw StateError(QStringLiteral("package information unavailable"));
        co_return PackageInfo{QStringLiteral("2.3.4"), QStringLiteral("56")};
    };
    {
        AboutScreen loading(container, options);
        // A dash is shown before any package info arrives.
        EXPECT_EQ(loading.versionLabel()->text(), QStringLiteral("—"));
        // The emit resumes the waiting load synchronously; runUntil then waits for the label to
        // update.
        emit gate.changed();
        EXPECT_TRUE(runUntil([&] { return loading.versionLabel()->text() == QStringLiteral("2.3.4+56"); }));
    }
    fail = true;
    AboutScreen failing(container, options);
    // The first screen was destroyed at the end of its block, so this emit resumes only the
    // failing screen's load.
    emit gate.changed();
    spin(20);
    // The thrown StateError is absorbed and the dash stays in place.
    EXPECT_EQ(failing.versionLabel()->text(), QStringLiteral("—"));
    EXPECT_EQ(AboutScreen::versionText(std::nullopt), QStringLiteral("—"));
}

TEST(AboutScreen, TheLicenceRowOpensTheListAndAddsTheModelOnlyOnce)
{
    AppContainer container;
    AboutScreen screen(container);
    screen.resize(480, 900);
    screen.show();
    // Activating the window lets the Tab and Return key events reach the focus widget.
    QApplication::setActiveWindow(&screen);
    const QString version = QStringLiteral(VELTO_APP_VERSION "+" VELTO_APP_BUILD_NUMBER);
    ASSERT_TRUE(runUntil([&] { return screen.versionLabel()->text() == version; }));

    // Keyboard: Tab reaches the row, Enter opens the page.
    auto *row = qobject_cast<QAbstractButton *>(screen.licencesRow());
    screen.setFocus();
    // At most ten Tab presses; a row placed further along the focus chain fails the next
    // assertion.
    for (int i = 0; i < 10 && QApplication::focusWidget() != row; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &screen, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    QTest::keyClick(row, Qt::Key_Return);
    LicencePage *page = screen.licencePage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isModal());
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("VELTO"));
    EXPECT_EQ(page->versionLabel()->text(), version);
    // Opening the page registered the model's licence entry once.
    EXPECT_EQ(modelEntries(*licenceRegistryProvider(container)), 1);

    // What the program ships and links, and the model, each with its licence.
    const QStringList packages = page->packages();
    for (const char *p :
         {"VELTO", "Arm NN", "FairFace", "Fira Code", "libsecp256k1", "libsignal-protocol-c", "libsodium", "Linux-PAM",
          "nlohmann/json", "OpenSSL", "Pretendard", "QCoro", "Qt", "QtKeychain"})
        EXPECT_TRUE(packages.contains(QLatin1String(p))) << p;
    const struct {
        const char *package;
        const char *licence;
    } licences[] = {
        {"Qt", "LGPL-3"},
        {"QCoro", "MIT License"},
        {"nlohmann/json", "MIT License"},
        {"libsodium", "ISC License"},
        {"QtKeychain", "BSD 2-Clause"},
        {"Pretendard", "SIL Open Font License, Version 1.1"},
        {"Fira Code", "SIL Open Font License"},
        {"OpenSSL", "Apache License 2.0"},
        {"Arm NN", "MIT License"},
        {"FairFace", "Creative Commons Attribution 4.0 International License (CC BY 4.0)"},
    };
    // For each package listed, its licence text must contain the named licence.
    for (const auto &l : licences) {
        ASSERT_TRUE(page->selectPackage(QLatin1String(l.package))) << l.package;
        EXPECT_TRUE(page->licenceText()->toPlainText().contains(QLatin1String(l.licence))) << l.package;
    }
    // The program's own licence, the full text of LICENSE.
    ASSERT_TRUE(page->selectPackage(QStringLiteral("VELTO")));
    const QString own = page->licenceText()->toPlainText();
    EXPECT_TRUE(own.contains(QStringLiteral("GPL-3.0-or-later")));
    // The LICENSE file one directory above the test source directory.
    QFile licenceFile(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../LICENSE"));
    ASSERT_TRUE(licenceFile.open(QIODevice::ReadOnly));
    // Trimmed so that trailing whitespace in the file does not break the containment check.
    EXPECT_TRUE(own.contains(QString::fromUtf8(licenceFile.readAll()).trimmed()));
    EXPECT_TRUE(own.contains(QStringLiteral("Version 3, 29 June 2007")));
    // The bundled fonts carry their full licence text.
    page->selectPackage(QStringLiteral("Pretendard"));
    EXPECT_TRUE(page->licenceText()->toPlainText().contains(QStringLiteral("Reserved Font Name Pretendard")));
    page->selectPackage(QStringLiteral("FairFace"));
    // The model's text is exactly five lines: a title, a citation, a blank line, one more line,
    // then the licence URL.
    const QStringList modelLines = page->licenceText()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(modelLines.size(), 5);
    EXPECT_EQ(modelLines[0], QStringLiteral("FairFace age-estimation model"));
    EXPECT_TRUE(modelLines[1].endsWith(
        QStringLiteral(" — FairFace: Face Attribute Dataset for Balanced Race, Gender, and Age (WACV 2021).")));
    EXPECT_TRUE(modelLines[2].isEmpty());
    EXPECT_EQ(modelLines[4], QStringLiteral("https://creativecommons.org/licenses/by/4.0/"));

    EXPECT_EQ(page->closeButton()->accessibleName(), QStringLiteral("닫기"));
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    // Closing also releases the page, so licencePage() turns null.
    ASSERT_TRUE(runUntil([&] { return !screen.licencePage(); })); // closed and released

    // A second opening adds nothing.
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(screen.licencePage());
    EXPECT_EQ(modelEntries(*licenceRegistryProvider(container)), 1);
    // Adding the model's licence again is refused with false because the entry is already present.
    EXPECT_FALSE(AboutScreen::addModelLicenceOnce(*licenceRegistryProvider(container)));
    // Closes the reopened page.
    screen.licencePage()->reject();
}
