// Every screen the route table can build, opened in the program's own navigator
// against the fake service, walked as a keyboard user and a screen reader walk it:
// every control that takes focus has a name and a role, Tab from the first control
// reaches every enabled one, and the press or toggle action of every button, chip,
// tab and card does what a click does.
#include "../crypto/native_lib_support.h"
#include "gst_test_media.h"
#include "navigated_person.h"
#include "platform_doubles.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

namespace {

void collectRoutes(const RouteDef &r, QStringList &out)
{
    QStringList segs = r.fullPattern.split(QLatin1Char('/'));
    for (QString &seg : segs)
        if (seg.startsWith(QLatin1Char(':')))
            seg = QStringLiteral("sweep-") + seg.mid(1);
    out << segs.join(QLatin1Char('/'));
    for (const RouteDef &c : r.children)
        collectRoutes(c, out);
}

// A location for every route of the table, its path parameters filled in.
QStringList everyLocation()
{
    QStringList out;
    for (const TopLevelEntry &e : appRouteTable().entries()) {
        if (const auto *r = std::get_if<RouteDef>(&e))
            collectRoutes(*r, out);
        else
            for (const RouteDef &b : std::get<ShellDef>(e).branches)
                collectRoutes(b, out);
    }
    return out;
}

QString describe(QWidget *w)
{
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += QLatin1Char('#') + w->objectName();
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty())
        out += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    if (QWidget *p = w->parentWidget())
        out += QStringLiteral(" in ") + QString::fromLatin1(p->metaObject()->className());
    return out;
}

// Whether Tab is meant to stop at the widget: it takes focus by Tab, stands on the
// screen and answers input, and does not hand its focus to another widget.
bool tabStop(QWidget *w, QWidget *window)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isVisibleTo(window) &&
           w->isEnabled() && w->window() == window;
}

// Whether a parent cuts the control off: every parent up to the scrolling page (or
// the window) holds all of it. A page scrolled away is not cut off; a card too small
// for its button is.
bool clipped(QWidget *w, QWidget *window)
{
    QRect r = w->rect();
    QWidget *at = w;
    for (QWidget *p = w->parentWidget(); p && at != window; p = p->parentWidget()) {
        r.translate(at->pos());
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
            return false;
        if (!p->rect().contains(r))
            return true;
        at = p;
    }
    return false;
}

QList<QWidget *> tabStops(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (tabStop(w, window))
            out << w;
    return out;
}

// Closes what an action opened in front of the window: menus, dialogs, sheets.
class FrontCloser : public QObject {
public:
    explicit FrontCloser(QWidget *window) : m_window(window)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_before.insert(w);
        startTimer(30);
    }
    bool closedAny() const { return m_closed; }

protected:
    void timerEvent(QTimerEvent *) override { closeFronts(); }

public:
    void closeFronts()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || m_before.contains(w) || w == m_window)
                continue;
            m_closed = true;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        }
    }

private:
    QWidget *m_window;
    QSet<QWidget *> m_before;
    bool m_closed = false;
};

class ScreenSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        // Screens with a camera or microphone start the process's one device monitor:
        // the tests' devices are put in place first, as every media test does, so that
        // a later test still finds its own devices listed by it.
        TestMediaDevices::install();
        AppLocalizations::install(QStringLiteral("ko"));
        setAnimationsDisabled(true);
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        TestContainerParts parts;
        parts.authenticator = std::make_shared<ScriptedAuthenticator>();
        joinNavigated(service, person, true, QStringLiteral("/messages"), std::move(parts));
        QApplication::setActiveWindow(person.window.get());
    }
    void TearDown() override
    {
        person.window.reset();
        QCoreApplication::processEvents();
        setAnimationsDisabled(false);
    }
    // Opens `location` afresh and lets its loads land.
    QWidget *open(const QString &location)
    {
        person.nav->go(location);
        QTest::qWait(120);
        QApplication::setActiveWindow(person.window.get());
        return person.view->currentScreen();
    }

    // Opens `location`; a screen that cannot be built is a fault of its own.
    bool openOrSay(const QString &location, QStringList &faults)
    {
        try {
            open(location);
            return true;
        } catch (const std::exception &e) {
            faults << location + QStringLiteral(": opening threw ") + QString::fromUtf8(e.what());
            return false;
        }
    }

    FakeService service;
    NavigatedPerson person;
};

} // namespace

TEST_F(ScreenSweepTest, EveryFocusableControlHasANameAndARoleAndTabReachesIt)
{
    QStringList faults;
    QWidget *window = person.window.get();
    for (const QString &location : everyLocation()) {
        if (!openOrSay(location, faults))
            continue;
        const QList<QWidget *> stops = tabStops(window);
        for (QWidget *w : stops) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
            const QAccessible::Role role = iface ? iface->role() : QAccessible::NoRole;
            if (name.isEmpty())
                faults << location + QStringLiteral(": no name: ") + describe(w);
            if (role == QAccessible::NoRole || role == QAccessible::Client)
                faults << location + QStringLiteral(": no role: ") + describe(w);
            if (clipped(w, window))
                faults << location + QStringLiteral(": cut off by its parent: ") + describe(w);
        }
        if (stops.isEmpty())
            continue;
        QList<QPointer<QWidget>> expected;
        for (QWidget *w : stops)
            expected << w;
        QSet<QWidget *> reached;
        stops.first()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 2 * stops.size() + 4; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            reached.insert(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (const QPointer<QWidget> &w : expected)
            if (w && tabStop(w, window) && !reached.contains(w))
                faults << location + QStringLiteral(": Tab never reaches ") + describe(w);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The press or toggle action of every checkable control (tab, chip, segment, check
// box, selectable card) clicks it: the handlers a click runs run once, as they do for
// the pointer.
TEST_F(ScreenSweepTest, EveryToggleActionDoesWhatAClickDoes)
{
    QStringList faults;
    QWidget *window = person.window.get();
    for (const QString &location : everyLocation()) {
        if (!openOrSay(location, faults))
            continue;
        for (int i = 0;; ++i) {
            QList<QAbstractButton *> buttons;
            for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
                if (b->isCheckable() && b->isVisibleTo(window) && b->isEnabled())
                    buttons << b;
            if (i >= buttons.size())
                break;
            QAbstractButton *b = buttons.at(i);
            const QString what = describe(b);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
            QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
            if (!actions) {
                faults << location + QStringLiteral(": no actions: ") + what;
                continue;
            }
            const QStringList names = actions->actionNames();
            const QString action = names.contains(QAccessibleActionInterface::toggleAction())
                                       ? QAccessibleActionInterface::toggleAction()
                                       : QAccessibleActionInterface::pressAction();
            if (!names.contains(action)) {
                faults << location + QStringLiteral(": neither press nor toggle: ") + what;
                continue;
            }
            QSignalSpy clicked(b, &QAbstractButton::clicked);
            const QString before = person.nav->currentLocation();
            FrontCloser closer(window);
            try {
                actions->doAction(action);
                QTest::qWait(150);
            } catch (const std::exception &e) {
                faults << location + QStringLiteral(": %1 threw %2: ").arg(action, QString::fromUtf8(e.what())) + what;
            }
            closer.closeFronts();
            if (clicked.count() != 1)
                faults << location + QStringLiteral(": %1 clicks it %2 times: ").arg(action).arg(clicked.count()) +
                              what;
            if ((person.nav->currentLocation() != before || closer.closedAny()) && !openOrSay(location, faults))
                break;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
