/*
 * Holds the navigation state as a root stack plus, while a shell is shown, one page stack per
 * shell branch. Each public move reads the current location, sends the target through the redirect
 * hook in `resolve`, and reshapes the stacks with `applyGo` or `placeOnTop`. It then calls
 * `changed`, which emits `stacksChanged`, emits `locationChanged` only when the location differs,
 * and settles pushed pages. Pages from `pushPage` are tracked by key in `m_pushed`. Once such a
 * page leaves every stack, `settlePushedPages` reports it through `pageClosed` with any result
 * `closePage` stored, and `waitForPage` turns that signal into a coroutine result.
 */
#include "router/navigator_model.h"

#include <QDebug>
#include <QPointer>

#include <coroutine>
#include <set>

namespace velto {

namespace {

// Used for a redirect loop: one chain level with no route at the location's path, so even a
// location that has a route shows the error page; the query is not parsed.
RouteMatch errorMatch(const QString &location)
{
    RouteMatch m;
    m.location = location;
    m.path = parseLocation(location).path;
    MatchedRoute error;
    error.path = m.path;
    m.chain.push_back(error);
    return m;
}

} // namespace

NavigatorModel::NavigatorModel(const RouteTable &table, QObject *parent) : QObject(parent), m_table(table) {}

void NavigatorModel::start(const QString &initialLocation) { go(initialLocation); }

const NavigatorModel::ShellState *NavigatorModel::topShell() const
{
    // The shell counts as on top only while the last root entry is the shell entry; with top-level
    // pages above it, moves act on the root stack.
    if (m_shell && !m_root.empty() && m_root.back().shell)
        return &*m_shell;
    return nullptr;
}

NavigatorModel::ShellState *NavigatorModel::topShell()
{
    return const_cast<ShellState *>(std::as_const(*this).topShell());
}

const NavPage *NavigatorModel::currentPage() const
{
    if (m_root.empty())
        return nullptr;
    if (const ShellState *s = topShell()) {
        // Null when the current branch's stack is empty.
        const auto &stack = s->branches[size_t(s->current)];
        return stack.empty() ? nullptr : &stack.back();
    }
    return &m_root.back().page;
}

QString NavigatorModel::currentLocation() const
{
    const NavPage *p = currentPage();
    return p ? p->location : QString();
}

std::optional<ShellId> NavigatorModel::currentShell() const
{
    if (m_shell)
        return m_shell->id;
    return std::nullopt;
}

int NavigatorModel::currentBranchIndex() const { return m_shell ? m_shell->current : -1; }

const std::vector<NavPage> &NavigatorModel::branchStack(int index) const
{
    // A static empty vector, so a reference can be returned for no shell or a bad index.
    static const std::vector<NavPage> none;
    if (!m_shell || index < 0 || size_t(index) >= m_shell->branches.size())
        return none;
    return m_shell->branches[size_t(index)];
}

NavigatorModel::Resolved NavigatorModel::resolve(const QString &location) const
{
    Resolved r{location, false, false};
    if (!m_redirect)
        return r;
    // Runs kMaxRedirects + 1 times: ten redirects followed by a settled answer resolve normally,
    // while an eleventh move counts as a loop.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        const std::optional<QString> next = m_redirect(r.location);
        if (!next || *next == r.location)
            return r;
        r.location = *next;
        r.redirected = true;
    }
    qDebug().noquote() << QStringLiteral("[Router] redirect loop from %1").arg(location);
    // The original location is kept with `loop` set, so `applyGo` shows the error page for what
    // was asked.
    r.location = location;
    r.loop = true;
    return r;
}

NavPage NavigatorModel::makePage(const QString &location, RouteMatch match)
{
    // Keys start at 1 and only grow, so each page made here gets a key no other page has had.
    return NavPage{m_nextKey++, location, std::move(match)};
}

std::vector<NavPage> NavigatorModel::chainPages(const RouteMatch &match)
{
    std::vector<NavPage> pages;
    // One page per chain level, each with the match cut down to its own level. Inner levels take
    // the level's path, and the leaf takes the full location: "/a/b?x=1" gives pages "/a" and
    // "/a/b?x=1".
    for (size_t i = 0; i < match.chain.size(); ++i) {
        const bool leaf = i + 1 == match.chain.size();
        RouteMatch own = match;
        own.chain.resize(i + 1);
        const QString location = leaf ? match.location : match.chain[i].path;
        pages.push_back(makePage(location, std::move(own)));
    }
    return pages;
}

NavPage NavigatorModel::rootPage(ShellId shell, int branch)
{
    const QString location = m_table.shell(shell).branches[size_t(branch)].fullPattern;
    return makePage(location, matchLocation(location, {}, m_table));
}

void NavigatorModel::applyGo(const Resolved &target, const QVariant &extra)
{
    const QString &location = target.location;
    const RouteMatch match =
        target.loop ? errorMatch(location) : matchLocation(location, target.redirected ? QVariant() : extra, m_table);
    std::vector<NavPage> pages = chainPages(match);

    // Pages that stand for the same location keep their key, so their screens survive.
    const auto reuseKeys = [](std::vector<NavPage> &fresh, const std::vector<NavPage> &old) {
        // Keys are reused from the bottom up and stop at the first change. A leaf carrying extra,
        // an error page, or an old pushed page also ends reuse, so those always get fresh screens.
        for (size_t i = 0; i < fresh.size() && i < old.size(); ++i) {
            const bool leaf = i + 1 == fresh.size();
            if (fresh[i].location != old[i].location || (leaf && fresh[i].match.extra.isValid()) ||
                !fresh[i].match.found() || old[i].pushedPage)
                break;
            fresh[i].key = old[i].key;
        }
    };

    if (match.shell) {
        // A new shell state starts with every branch empty and a root stack holding only the shell
        // entry; previous branch stacks are dropped.
        if (!m_shell || m_shell->id != *match.shell || m_root.empty() || !m_root.front().shell) {
            ShellState state;
            state.id = *match.shell;
            state.branches.resize(m_table.shell(*match.shell).branches.size());
            m_shell = std::move(state);
            RootEntry entry;
            entry.shell = *match.shell;
            entry.page.key = m_nextKey++;
            m_root = {entry};
        } else {
            // Same shell: the other branches' stacks are kept as they were.
            m_root.resize(1); // pages stacked above the shell go
        }
        auto &stack = m_shell->branches[size_t(match.branch)];
        // Only the target branch's stack is replaced, and keys are reused against its previous
        // pages.
        reuseKeys(pages, stack);
        stack = std::move(pages);
        m_shell->current = match.branch;
        return;
    }

    std::vector<NavPage> old;
    for (const RootEntry &e : m_root)
        if (!e.shell)
            old.push_back(e.page);
    // When the root holds a shell entry, nothing is reused, so pages leaving a shell get fresh
    // keys.
    if (m_root.size() != old.size())
        old.clear();
    reuseKeys(pages, old);
    // A top-level route drops the shell with all its branch stacks.
    m_shell.reset();
    m_root.clear();
    for (NavPage &p : pages)
        m_root.push_back(RootEntry{std::nullopt, std::move(p)});
}

void NavigatorModel::changed(const QString &before)
{
    // The stacks signal comes first and `pageClosed` last, so a resumed waiter sees the updated
    // stacks.
    emit stacksChanged();
    const QString now = currentLocation();
    if (now != before)
        emit locationChanged(now);
    settlePushedPages();
}

void NavigatorModel::settlePushedPages()
{
    if (m_pushed.empty())
        return;
    // Keys of pushed pages still on the root or on any branch stack.
    std::set<quint64> live;
    for (const RootEntry &e : m_root)
        if (!e.shell && e.page.pushedPage)
            live.insert(e.page.key);
    if (m_shell)
        for (const auto &stack : m_shell->branches)
            for (const NavPage &p : stack)
                if (p.pushedPage)
                    live.insert(p.key);
    std::vector<std::pair<quint64, QVariant>> gone;
    for (auto it = m_pushed.begin(); it != m_pushed.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        QVariant result;
        // Pages that were popped, or removed by a go, have no stored result and report a null
        // QVariant.
        if (auto r = m_results.find(it->first); r != m_results.end()) {
            result = r->second;
            m_results.erase(r);
        }
        gone.emplace_back(it->first, std::move(result));
        // Erased before emitting, so `isPageOpen` is already false when a slot or waiter runs.
        it = m_pushed.erase(it);
    }
    // A `pageClosed` slot may delete the model; emitting stops then, and the remaining closures go
    // unreported.
    QPointer<NavigatorModel> self(this);
    for (const auto &[key, result] : gone) {
        if (!self)
            return;
        emit pageClosed(key, result);
    }
}

quint64 NavigatorModel::pushPage(PageMaker make)
{
    const QString before = currentLocation();
    const NavPage *under = currentPage();
    NavPage page;
    page.key = m_nextKey++;
    page.pushedPage = true;
    // Taking the location of the page beneath keeps `currentLocation()` unchanged, so `changed`
    // emits no `locationChanged`.
    page.location = before;
    page.match.location = before;
    page.match.path = under ? under->match.path : QString();
    MatchedRoute pushed;
    pushed.screen = ScreenId::PushedPage;
    pushed.path = page.match.path;
    page.match.chain.push_back(pushed);
    if (under && under->match.shell) {
        page.match.shell = under->match.shell;
        page.match.branch = under->match.branch;
    }
    // The maker is stored under the page key, so `isPageOpen` and `makePushedPage` know the page
    // from here on.
    m_pushed.emplace(page.key, std::move(make));
    const quint64 key = page.key;
    if (ShellState *s = topShell())
        s->branches[size_t(s->current)].push_back(std::move(page));
    else
        m_root.push_back(RootEntry{std::nullopt, std::move(page)});
    changed(before);
    return key;
}

bool NavigatorModel::isPageOpen(quint64 key) const { return m_pushed.count(key) > 0; }

QWidget *NavigatorModel::makePushedPage(quint64 key) const
{
    const auto it = m_pushed.find(key);
    // Null for an unknown key or an empty maker; otherwise the maker is called with the key.
    return it != m_pushed.end() && it->second ? it->second(key) : nullptr;
}

bool NavigatorModel::closePage(quint64 key, const QVariant &result)
{
    if (!isPageOpen(key))
        return false;
    const QString before = currentLocation();
    // Removes the pushed page and every page above it in that stack. The root stack is searched
    // first, then each branch, and the first hit wins.
    const auto cut = [key](auto &stack, auto pageOf) {
        for (size_t i = 0; i < stack.size(); ++i)
            if (pageOf(stack[i]).key == key && pageOf(stack[i]).pushedPage) {
                stack.resize(i);
                return true;
            }
        return false;
    };
    bool found = cut(m_root, [](const RootEntry &e) -> const NavPage & { return e.page; });
    if (!found && m_shell)
        for (auto &stack : m_shell->branches)
            if (cut(stack, [](const NavPage &p) -> const NavPage & { return p; })) {
                found = true;
                break;
            }
    if (!found)
        return false;
    // Stored before `changed`, so `settlePushedPages` finds the key gone from every stack and
    // pairs it with this result.
    m_results[key] = result;
    changed(before);
    return true;
}

namespace {

// Resumes its coroutine when the page leaves the stacks, or when the navigator goes.
struct PageAwaiter {
    QPointer<NavigatorModel> nav;
    quint64 key;
    QVariant result;
    QMetaObject::Connection closed;
    QMetaObject::Connection destroyed;

    // No suspension when the navigator is gone or the page already closed; `result` stays null
    // then.
    bool await_ready() const { return !nav || !nav->isPageOpen(key); }
    void await_suspend(std::coroutine_handle<> h)
    {
        // Both lambdas capture the awaiter, which lives in the suspended coroutine frame. Each
        // disconnects both connections before resuming, so the handle resumes once.
        closed = QObject::connect(nav.data(), &NavigatorModel::pageClosed, nav.data(),
                                  [this, h](quint64 k, const QVariant &r) {
                                      if (k != key)
                                          return;
                                      result = r;
                                      QObject::disconnect(destroyed);
                                      QObject::disconnect(closed);
                                      h.resume();
                                  });
        // The navigator's destruction resumes the coroutine with a null result.
        destroyed = QObject::connect(nav.data(), &QObject::destroyed, [this, h] {
            QObject::disconnect(closed);
            QObject::disconnect(destroyed);
            h.resume();
        });
    }
    QVariant await_resume() const { return result; }
};

} // namespace

QCoro::Task<QVariant> NavigatorModel::waitForPage(quint64 key)
{
    // A local of the coroutine, so it lives in the frame for as long as the coroutine is
    // suspended.
    PageAwaiter waiter{QPointer<NavigatorModel>(this), key, {}, {}, {}};
    co_return co_await waiter;
}

QCoro::Task<QVariant> NavigatorModel::pushPageAndWait(PageMaker make)
{
    const quint64 key = pushPage(std::move(make));
    return waitForPage(key);
}

void NavigatorModel::go(const QString &location, const QVariant &extra)
{
    const QString before = currentLocation();
    applyGo(resolve(location), extra);
    changed(before);
}

void NavigatorModel::push(const QString &location, const QVariant &extra)
{
    const QString before = currentLocation();
    const Resolved resolved = resolve(location);
    // Before `start` the root stack is empty and a push acts as a go.
    if (resolved.redirected || resolved.loop || m_root.empty()) {
        applyGo(resolved, extra);
        changed(before);
        return;
    }
    placeOnTop(resolved.location, extra);
    changed(before);
}

void NavigatorModel::placeOnTop(const QString &target, const QVariant &extra)
{
    const RouteMatch match = matchLocation(target, extra, m_table);
    // A shell route joins its branch stack only when that same shell is on top. An empty branch
    // first gets its root page, so a pop leads back to the branch root.
    if (ShellState *shell = topShell(); shell && match.shell == shell->id) {
        auto &stack = shell->branches[size_t(match.branch)];
        if (stack.empty())
            stack.push_back(rootPage(shell->id, match.branch));
        stack.push_back(makePage(target, match));
        shell->current = match.branch;
    } else {
        // A top-level route, an unknown location (its error page), or a shell
        // route while that shell is not shown: a page on the root stack.
        m_root.push_back(RootEntry{std::nullopt, makePage(target, match)});
    }
}

void NavigatorModel::replace(const QString &location, const QVariant &extra)
{
    // This is the only page of its stack, so nothing stays beneath and the move is a go.
    if (!canPop()) {
        // The only page of its stack: nothing stays beneath, so this is a go.
        go(location, extra);
        return;
    }
    const QString before = currentLocation();
    const Resolved resolved = resolve(location);
    if (resolved.redirected || resolved.loop) {
        applyGo(resolved, extra);
        changed(before);
        return;
    }
    // The top of the current stack goes first; `placeOnTop` may then place the new page on a
    // different stack, such as a shell branch or the root.
    if (ShellState *s = topShell())
        s->branches[size_t(s->current)].pop_back();
    else
        m_root.pop_back();
    placeOnTop(resolved.location, extra);
    changed(before);
}

bool NavigatorModel::canPop() const
{
    if (const ShellState *s = topShell())
        return s->branches[size_t(s->current)].size() > 1;
    return m_root.size() > 1;
}

bool NavigatorModel::pop()
{
    if (!canPop())
        return false;
    const QString before = currentLocation();
    if (ShellState *s = topShell())
        s->branches[size_t(s->current)].pop_back();
    else
        m_root.pop_back();
    changed(before);
    return true;
}

void NavigatorModel::refresh()
{
    if (m_root.empty())
        return;
    const QString before = currentLocation();
    const Resolved resolved = resolve(before);
    // Acts only when the redirect now moves the current location; the old extra is not carried
    // over.
    if (!resolved.redirected && !resolved.loop)
        return;
    applyGo(resolved, {});
    changed(before);
}

void NavigatorModel::goBranch(int index, bool resetToRoot)
{
    if (!m_shell || index < 0 || size_t(index) >= m_shell->branches.size())
        return;
    const QString before = currentLocation();
    const auto &stack = m_shell->branches[size_t(index)];
    // The branch's root pattern when resetting or never shown, else the location of its top page.
    const QString wanted = resetToRoot || stack.empty() ? m_table.shell(m_shell->id).branches[size_t(index)].fullPattern
                                                        : stack.back().location;
    const Resolved resolved = resolve(wanted);
    if (resolved.redirected || resolved.loop) {
        applyGo(resolved, {});
        changed(before);
        return;
    }
    // Drops the top-level pages stacked above the shell entry at index 0.
    m_root.resize(1); // showing a branch brings the shell to the top
    auto &branch = m_shell->branches[size_t(index)];
    if (branch.empty()) {
        branch.push_back(rootPage(m_shell->id, index));
    } else if (resetToRoot) {
        // The root page keeps its screen; only the pages above it go.
        if (branch.front().location == wanted)
            branch.resize(1);
        else
            branch = {rootPage(m_shell->id, index)};
    }
    m_shell->current = index;
    changed(before);
}

} // namespace velto
