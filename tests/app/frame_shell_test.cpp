#include "router/navigator_model.h"
#include "app/ui/app_shell.h"
#include "app/ui/navigator_view.h"
#include "app/ui/placeholder_screen.h"
#include "foundation/app_container.h"
#include "core/core_providers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/space_marker_strip.h"
#include "ui/widgets/space_toggle_chip.h"
#include "ui/theme/velto_theme.h"

#include "run_task.h"
#include "shell_layouts.h"
#include "utf8.h"

#include <QAccessible>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::s;

namespace {

QString screenClassOf(QWidget *w)
{
    auto *p = qobject_cast<PlaceholderScreen *>(w);
    return p ? p->screenClass() : (w ? w->objectName() : QString());
}

// A navigator without redirect in a shown view of a given width.
struct ShellFixture {
    AppContainer container;
    NavigatorModel nav;
    NavigatorView view{container, nav};

    explicit ShellFixture(const QString &start, int width = 1000)
    {
        nav.start(start);
        view.resize(width, 700);
        view.show();
        QCoreApplication::processEvents();
    }
    ShellView *shell() const { return view.shellView(); }
    void resize(int width)
    {
        view.resize(width, 700);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(FrameShell, LayoutFollowsTheWidthAndKeepsTheStacks)
{
    ShellFixture f(QStringLiteral("/messages/chat/c1"), 719);
    ASSERT_TRUE(f.shell());
    QWidget *conversation = f.view.currentScreen();
    EXPECT_EQ(screenClassOf(conversation), QStringLiteral("ConversationScreen"));

    struct Case {
        int width;
        bool desktop;
    };
    for (const Case &c : {Case{719, false}, Case{720, true}, Case{1200, true}, Case{500, false}}) {
        f.resize(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(f.shell()->isDesktopLayout(), c.desktop);
        EXPECT_EQ(f.shell()->rail()->isVisibleTo(&f.view), c.desktop);
        EXPECT_EQ(f.shell()->bottomBar()->isVisibleTo(&f.view), !c.desktop);
        EXPECT_EQ(f.shell()->markerStrip()->isVisibleTo(&f.view), !c.desktop);
        // The branch and its stack stay as they were: the same conversation widget.
        EXPECT_EQ(f.view.currentScreen(), conversation);
        EXPECT_TRUE(conversation->isVisible());
    }
}

TEST(FrameShell, AWrapperAroundTheContentStandsBetweenBannerAndBarInBothShellsAndLayouts)
{
    AppContainer container;
    NavigatorModel nav;
    NavigatorView view(container, nav);
    int built = 0;
    view.setContentWrapperFactory([&built](QWidget *content, AppContainer &, NavigatorModel &) {
        ++built;
        auto *frame = new QWidget;
        frame->setObjectName(QStringLiteral("contentWrapper"));
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        return frame;
    });
    nav.start(QStringLiteral("/messages/chat/c1"));
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();

    velto::test::forEachShellLayout(view, nav, "/messages/chat/c1", [&](ShellView &shell) {
        QWidget *frame = shell.contentFrame();
        EXPECT_EQ(frame->objectName(), QStringLiteral("contentWrapper"));
        EXPECT_EQ(shell.content()->parentWidget(), frame);
        EXPECT_LE(shell.bannerSlot()->geometry().bottom(), frame->geometry().top());
        if (!shell.isDesktopLayout()) {
            EXPECT_LE(frame->geometry().bottom(), shell.bottomBar()->geometry().top());
        }
        EXPECT_GT(frame->height(), 400);
        // The screens still show inside it.
        ASSERT_TRUE(view.currentScreen());
        EXPECT_TRUE(view.currentScreen()->isVisible());
        EXPECT_TRUE(frame->isAncestorOf(view.currentScreen()));
    });
    EXPECT_EQ(built, 2); // once per shell built
}

TEST(FrameShell, TappingTheCurrentTabReturnsToTheBranchRoot)
{
    for (bool desktop : {true, false}) {
        SCOPED_TRACE(desktop);
        ShellFixture f(QStringLiteral("/messages/chat/c1"), desktop ? 1000 : 600);
        const auto items = [&] { return desktop ? f.shell()->railItems() : f.shell()->barItems(); };
        QWidget *conversation = f.view.currentScreen();
        const quint64 rootKey = f.nav.branchStack(0).front().key;
        QWidget *list = f.view.screenFor(rootKey);
        ASSERT_TRUE(list);

        // Another tab and back: the conversation is still open.
        QTest::mouseClick(items()[1], Qt::LeftButton);
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/openchat"));
        EXPECT_TRUE(items()[1]->isChecked());
        EXPECT_FALSE(items()[0]->isChecked());
        EXPECT_EQ(screenClassOf(f.view.currentScreen()), QStringLiteral("OpenChatPortalScreen"));
        QTest::mouseClick(items()[0], Qt::LeftButton);
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/messages/chat/c1"));
        EXPECT_EQ(f.view.currentScreen(), conversation);
        EXPECT_TRUE(items()[0]->isChecked());

        // The current tab again: back to the list, which keeps its screen.
        QTest::mouseClick(items()[0], Qt::LeftButton);
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/messages"));
        EXPECT_EQ(f.view.currentScreen(), list);
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(items()[0]->isChecked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(f.view.screenFor(f.nav.branchStack(0).back().key), list);
    }
}

TEST(FrameShell, LabelsFollowTheTextTableExceptOnTheLifeRail)
{
    const QString before =
        AppLocalizations::current() ? AppLocalizations::current()->languageCode() : QStringLiteral("ko");
    AppLocalizations::install(QStringLiteral("en"));
    {
        ShellFixture life(QStringLiteral("/messages"));
        EXPECT_EQ(life.shell()->railLabels(), (QStringList{s("메시지"), s("오픈채팅"), s("상점"), s("사람"), s("나")}));
        EXPECT_EQ(life.shell()->barItems()[2]->text(), QStringLiteral("Shop"));
        EXPECT_EQ(life.shell()->railItems()[2]->text(), s("상점"));
        // The work space off: no chip on the life rail.
        EXPECT_FALSE(life.shell()->spaceChip()->isVisibleTo(&life.view));
        workSpaceEnabledProvider(life.container).set(true);
        EXPECT_TRUE(life.shell()->spaceChip()->isVisibleTo(&life.view));

        ShellFixture work(QStringLiteral("/work/todos"));
        ASSERT_EQ(work.shell()->shellId(), ShellId::Work);
        const QStringList english{QStringLiteral("Messages"), QStringLiteral("My goals"), QStringLiteral("To-do"),
                                  QStringLiteral("Me")};
        EXPECT_EQ(work.shell()->railLabels(), english);
        EXPECT_EQ(work.shell()->barLabels(), english);
        EXPECT_TRUE(work.shell()->railItems()[2]->isChecked());
        EXPECT_TRUE(work.shell()->spaceChip()->isVisibleTo(&work.view));

        AppLocalizations::install(QStringLiteral("ko"));
        QCoreApplication::processEvents();
        EXPECT_EQ(life.shell()->barItems()[2]->text(), s("상점"));
        EXPECT_EQ(work.shell()->railItems()[1]->text(), s("내 목표"));
    }
    AppLocalizations::install(before);
}

TEST(FrameShell, TopLevelRoutesStackAboveTheShellAndUnknownLocationsShowTheErrorPage)
{
    ShellFixture f(QStringLiteral("/messages"));
    ShellView *shell = f.shell();
    f.nav.push(QStringLiteral("/wallet"));
    EXPECT_EQ(screenClassOf(f.view.currentScreen()), QStringLiteral("WalletScreen"));
    EXPECT_FALSE(shell->isVisible());
    f.nav.pop();
    EXPECT_EQ(f.shell(), shell);
    EXPECT_TRUE(shell->isVisible());

    f.nav.go(QStringLiteral("/no/such/place"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.shell(), nullptr);
    auto *page = qobject_cast<PlaceholderScreen *>(f.view.currentScreen());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->screenClass(), QStringLiteral("RouterErrorPage"));
    EXPECT_TRUE(page->isVisible());
}

TEST(FrameShell, ItemsShowTheirIconPairAndAreAnnouncedAsButtons)
{
    const QColor workIdle = QColor::fromRgba(0xFF8890A8);
    struct Case {
        const char *location;
        int width;
        QStringList icons;
    };
    const QStringList life{QStringLiteral("chat_bubble"), QStringLiteral("forum"), QStringLiteral("storefront"),
                           QStringLiteral("people"), QStringLiteral("account_circle")};
    const QStringList work{QStringLiteral("chat_bubble"), QStringLiteral("flag"), QStringLiteral("checklist"),
                           QStringLiteral("account_circle")};
    for (const Case &c : {Case{"/messages", 1000, life}, Case{"/messages", 600, life},
                          Case{"/work/messages", 1000, work}, Case{"/work/messages", 600, work}}) {
        SCOPED_TRACE(std::string(c.location) + " " + std::to_string(c.width));
        ShellFixture f(QString::fromLatin1(c.location), c.width);
        const bool isWork = f.shell()->shellId() == ShellId::Work;
        const bool desktop = f.shell()->isDesktopLayout();
        const auto items = desktop ? f.shell()->railItems() : f.shell()->barItems();
        ASSERT_EQ(items.size(), c.icons.size());
        const QColor accent = isWork ? veltoEmotion().workAccent : veltoColors().accent;
        const QColor idle = isWork ? workIdle : (desktop ? veltoColors().textSecondary : veltoColors().textTertiary);
        EXPECT_EQ(items[0]->iconSize(), desktop ? 20 : (isWork ? 22 : 24));

        const auto expectSelected = [&](int selected) {
            for (ShellNavItem *item : items) {
                const bool on = item->index() == selected;
                const QString name = c.icons[item->index()];
                EXPECT_EQ(item->isChecked(), on);
                EXPECT_EQ(item->iconPath(),
                          shellIconPath(name + (on ? QStringLiteral("_filled") : QStringLiteral("_outlined"))));
                EXPECT_EQ(item->iconColor(), on ? accent : idle);
                const QPixmap icon = shellIconPixmap(item->iconPath(), item->iconSize(), item->iconColor());
                EXPECT_FALSE(icon.isNull()) << item->iconPath().toStdString();

                QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(item);
                ASSERT_TRUE(a11y);
                EXPECT_EQ(a11y->role(), QAccessible::Button);
                EXPECT_EQ(a11y->text(QAccessible::Name), item->text());
                EXPECT_FALSE(item->text().isEmpty());
                EXPECT_EQ(bool(a11y->state().checked), on);
            }
        };
        expectSelected(0);
        QTest::mouseClick(items[2], Qt::LeftButton);
        QCoreApplication::processEvents();
        expectSelected(2);
    }
}

TEST(FrameShell, IconsAreDrawnInOneColourWithFilledPairsHeavierThanOutlines)
{
    const auto coverage = [](const QString &path) {
        const QImage img = shellIconPixmap(path, 24, QColor(Qt::red)).toImage();
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                if (px.alpha() > 0) {
                    EXPECT_EQ(px.rgb(), QColor(Qt::red).rgb()) << path.toStdString(); // tinted, nothing else
                }
                sum += px.alphaF();
            }
        return sum;
    };
    for (const char *name : {"chat_bubble", "forum", "storefront", "people", "account_circle", "flag", "checklist"}) {
        SCOPED_TRACE(name);
        const double outlined = coverage(shellIconPath(QString::fromLatin1(name) + QStringLiteral("_outlined")));
        const double filled = coverage(shellIconPath(QString::fromLatin1(name) + QStringLiteral("_filled")));
        EXPECT_GT(outlined, 20);
        EXPECT_GT(filled, outlined);
    }
    EXPECT_TRUE(shellIconPixmap(shellIconPath(QStringLiteral("no_such_icon")), 24, Qt::black).isNull());
}

TEST(FrameShell, RailAndBarAreKeyboardOperable)
{
    for (bool desktop : {true, false}) {
        SCOPED_TRACE(desktop);
        ShellFixture f(QStringLiteral("/messages"), desktop ? 1000 : 600);
        const auto items = desktop ? f.shell()->railItems() : f.shell()->barItems();
        const Qt::Key next = desktop ? Qt::Key_Down : Qt::Key_Right;
        const Qt::Key previous = desktop ? Qt::Key_Up : Qt::Key_Left;
        EXPECT_EQ(items[0]->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        items[0]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(items[0], next);
        EXPECT_EQ(f.view.focusWidget(), items[1]);
        QTest::keyClick(items[1], next);
        QTest::keyClick(items[2], previous);
        EXPECT_EQ(f.view.focusWidget(), items[1]);
        QTest::keyClick(items[0], previous); // the first stays first
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/messages"));

        QTest::keyClick(items[1], Qt::Key_Return);
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/openchat"));
        EXPECT_TRUE(items[1]->isChecked());
        QTest::keyClick(items[2], Qt::Key_Space);
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/store"));
        EXPECT_TRUE(items[2]->isChecked());
        EXPECT_FALSE(items[1]->isChecked());
        QTest::keyClick(items[3], Qt::Key_Enter);
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/people"));
    }
}

TEST(FrameShell, TheSpaceChipAndStripGoToTheSpaceSwitchInPlaceOfTheCurrentStack)
{
    for (const int width : {1000, 600}) {
        SCOPED_TRACE(width);
        ShellFixture f(QStringLiteral("/messages/chat/c1"), width);
        workSpaceEnabledProvider(f.container).set(true);
        QCoreApplication::processEvents();
        if (f.shell()->isDesktopLayout()) {
            SpaceToggleChip *chip = f.shell()->spaceChip();
            chip->toggle();
            chip->switchTo(VeltoSpace::Work);
        } else {
            QTest::mouseClick(f.shell()->markerStrip(), Qt::LeftButton);
        }
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/profile/space-switch"));
        // The conversation is not underneath: the location's own stack is.
        f.nav.pop();
        EXPECT_EQ(f.nav.currentLocation(), QStringLiteral("/profile"));
    }
}
