#pragma once
#include "router/route_matcher.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace velto {

// One page of a stack. `key` is unique for the model's life, so a view can keep
// the widget of a page that is still on a stack across changes.
struct NavPage {
    quint64 key = 0;
    QString location; // the location this page stands for
    RouteMatch match; // its chain ends with this page's own route (`match.leaf()`)
    // A page that no route stands for, pushed by a screen with `pushPage`. Its
    // location is that of the page beneath it, and its match shows `PushedPage`.
    bool pushedPage = false;
};

// An entry of the root stack: a page, or the shell (whose pages live in its branches).
struct RootEntry {
    std::optional<ShellId> shell; // set for a shell entry
    NavPage page;                 // for a page entry; for a shell entry only `key` is set
};

// The router's navigation state without widgets: the root stack, and for a shown
// shell its current branch and one stack per branch. Top-level routes stack on
// the root above the shell. The redirect hook runs before every go, push and
// branch switch, and again on `refresh()`.
class NavigatorModel : public QObject {
    Q_OBJECT
public:
    using Redirect = std::function<std::optional<QString>(const QString &location)>;
    using ScreenFactory = std::function<QWidget *(const RouteMatch &)>;

    // Redirect chains longer than this are taken to be a loop and end on the error page.
    static constexpr int kMaxRedirects = 10;

    explicit NavigatorModel(const RouteTable &table = appRouteTable(), QObject *parent = nullptr);

    void setRedirect(Redirect redirect) { m_redirect = std::move(redirect); }
    // The widget navigator builds each page's screen through this hook.
    void setScreenFactory(ScreenFactory factory) { m_factory = std::move(factory); }
    const ScreenFactory &screenFactory() const { return m_factory; }

    // Starts at `initialLocation` (through the redirect). Until then the stacks are empty.
    void start(const QString &initialLocation = QStringLiteral("/splash"));

    QString currentLocation() const;
    const NavPage *currentPage() const;

    // The new stack is what the location matches.
    void go(const QString &location, const QVariant &extra = {});
    // Puts the location's page on top of the current stack. A push that the redirect
    // turns elsewhere becomes a go, so no gate can be popped to reach what it guards.
    void push(const QString &location, const QVariant &extra = {});
    // Swaps the top page of the current stack for the location's page, which lands
    // where a push would put it; what lay beneath stays. With a single page on the
    // stack, or when the redirect turns it elsewhere, it is a go.
    void replace(const QString &location, const QVariant &extra = {});
    // Removes the top page of the current stack; false when there is nothing to pop.
    bool pop();
    bool canPop() const;
    // Runs the redirect again for the current location.
    void refresh();

    // Builds the screen of a page pushed with `pushPage`, given that page's key.
    using PageMaker = std::function<QWidget *(quint64 key)>;
    // Puts a page that no route stands for on top of the current stack: a screen
    // that belongs to its callers (a consent step that several screens open). The
    // location stays as it is and the redirect does not run. Answers the page's key.
    quint64 pushPage(PageMaker make);
    // Closes the pushed page `key` with `result`, and the pages above it; false
    // when it is no longer on a stack.
    bool closePage(quint64 key, const QVariant &result = {});
    bool isPageOpen(quint64 key) const;
    // The screen of a pushed page (the navigator view calls it); null for an unknown key.
    QWidget *makePushedPage(quint64 key) const;
    // Waits until the pushed page `key` has left every stack: the result it was
    // closed with, or a null QVariant when it was popped, replaced by a go, or the
    // navigator went.
    QCoro::Task<QVariant> waitForPage(quint64 key);
    // `pushPage`, then `waitForPage`.
    QCoro::Task<QVariant> pushPageAndWait(PageMaker make);

    // The shell handle: the shell on the root stack, if any, and its current branch.
    std::optional<ShellId> currentShell() const;
    int currentBranchIndex() const;
    // Shows branch `index` of the current shell with its stack as it was left, or
    // reset to its root route. Does nothing without a shell or for a bad index.
    void goBranch(int index, bool resetToRoot = false);
    // A tab or rail selection: the current branch returns to its root, another one is shown as left.
    void selectBranch(int index) { goBranch(index, index == currentBranchIndex()); }

    const std::vector<RootEntry> &rootStack() const { return m_root; }
    // A branch's stack of the current shell; empty for a branch not yet shown.
    const std::vector<NavPage> &branchStack(int index) const;

signals:
    void locationChanged(const QString &location);
    void stacksChanged();
    // A pushed page left every stack, with the result it was closed with (null when none).
    void pageClosed(quint64 key, const QVariant &result);

private:
    struct ShellState {
        ShellId id = ShellId::Life;
        int current = 0;
        std::vector<std::vector<NavPage>> branches;
    };

    struct Resolved {
        QString location;
        bool redirected = false;
        bool loop = false;
    };
    Resolved resolve(const QString &location) const;
    NavPage makePage(const QString &location, RouteMatch match);
    // Puts the page of a resolved location on top of the stack a push would use.
    void placeOnTop(const QString &target, const QVariant &extra);
    std::vector<NavPage> chainPages(const RouteMatch &match);
    NavPage rootPage(ShellId shell, int branch);
    ShellState *topShell();
    const ShellState *topShell() const;
    void applyGo(const Resolved &target, const QVariant &extra);
    void changed(const QString &before);
    void settlePushedPages();

    const RouteTable &m_table;
    Redirect m_redirect;
    ScreenFactory m_factory;
    std::vector<RootEntry> m_root;
    std::optional<ShellState> m_shell; // the shell on the root stack, when one is
    quint64 m_nextKey = 1;
    std::map<quint64, PageMaker> m_pushed; // pushed pages still on a stack
    std::map<quint64, QVariant> m_results; // results of pushed pages being closed
};

} // namespace velto
