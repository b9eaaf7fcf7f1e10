/*
 * Turns the navigator's stacks into widgets. A root QStackedWidget holds one widget per root
 * entry; a shell entry becomes a single AppShell or WorkAppShell, whose content holds one inner
 * stack per branch. sync runs once at construction and again on every stacksChanged. It reuses the
 * cached screen of each page key, builds screens for new keys, and deletes the screens whose keys
 * left every stack. Screens come from createScreen, which tries the navigator's factory, then the
 * screen registry, then a placeholder.
 */
#include "app/ui/navigator_view.h"

#include "app/ui/app_shell.h"
#include "app/ui/placeholder_screen.h"
#include "router/screen_registry.h"

#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

NavigatorView::NavigatorView(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_root(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("NavigatorView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_root);
    connect(&m_nav, &NavigatorModel::stacksChanged, this, &NavigatorView::sync);
    sync();
}

QWidget *NavigatorView::createScreen(const RouteMatch &match, const QString &location)
{
    // The navigator's own factory wins; when it returns null, the registry is asked next.
    if (const auto &factory = m_nav.screenFactory()) {
        if (QWidget *w = factory(match))
            return w;
    }
    if (QWidget *w = screenRegistryProvider(m_c)->create(m_c, m_nav, match))
        return w;
    // A leading underscore is dropped from the name shown on the placeholder, so "_Foo" shows as
    // "Foo".
    QString name = screenName(match.screen());
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    auto *placeholder = new PlaceholderScreen(name, location);
    // The fixed locations below it stay within reach while it is a placeholder.
    if (const RouteDef *def = match.leaf().def) {
        // The root path gives an empty base, so children join as "/child" and not "//child"; path
        // "/me" with child "edit" gives "/me/edit".
        const QString base = match.path == QLatin1String("/") ? QString() : match.path;
        for (const RouteDef &child : def->children) {
            // A pattern with a ':' parameter needs a value the placeholder does not have, so it
            // gets no link.
            if (child.pattern.contains(QLatin1Char(':')))
                continue;
            const QString target = base + QLatin1Char('/') + child.pattern;
            // The link captures the model's address, not this view, and pushes through the model
            // when clicked.
            NavigatorModel *nav = &m_nav;
            placeholder->addLink(target, [nav, target] { nav->push(target); });
        }
        // So do the locations elsewhere that the finished screen will open.
        for (const QString &target : def->opens) {
            NavigatorModel *nav = &m_nav;
            placeholder->addLink(target, [nav, target] { nav->push(target); });
        }
    }
    return placeholder;
}

QWidget *NavigatorView::widgetFor(const NavPage &page)
{
    // The cache is keyed by page key. A screen destroyed elsewhere leaves a null QPointer, and a
    // new screen is then built.
    if (QWidget *w = m_widgets.value(page.key))
        return w;
    QWidget *w = nullptr;
    if (page.pushedPage) {
        w = m_nav.makePushedPage(page.key);
        // A pushed page the navigator cannot build gets an empty widget, so the stack still has a
        // page to show.
        if (!w)
            w = new QWidget;
    } else {
        w = createScreen(page.match, page.location);
    }
    m_widgets.insert(page.key, w);
    return w;
}

QStackedWidget *NavigatorView::branchStack(ShellView *shell, int index)
{
    QStackedWidget *content = shell->content();
    // Inner stacks are created on demand, so inner stack i always belongs to branch i, even for a
    // shell built with fewer.
    while (content->count() <= index)
        content->addWidget(new QStackedWidget(content));
    return static_cast<QStackedWidget *>(content->widget(index));
}

void NavigatorView::sync()
{
    QSet<quint64> live;
    const auto &root = m_nav.rootStack();
    QWidget *top = nullptr;

    for (const RootEntry &entry : root) {
        live.insert(entry.page.key);
        if (entry.shell) {
            // A shell entry with a new key replaces the old shell. Its deletion is deferred, so
            // the screens of pages still on a branch stack can move into the new shell's stacks
            // below before the old one goes.
            if (!m_shell || m_shellKey != entry.page.key) {
                if (m_shell) {
                    m_root->removeWidget(m_shell);
                    m_shell->deleteLater();
                }
                ShellView *shell = *entry.shell == ShellId::Work
                                       ? static_cast<ShellView *>(new WorkAppShell(m_c, m_nav))
                                       : static_cast<ShellView *>(new AppShell(m_c, m_nav));
                // The banner and the wrapper are applied only when a shell is built; factories set
                // later affect only shells built after that.
                if (m_bannerFactory)
                    shell->setBanner(m_bannerFactory(m_c, m_nav));
                if (m_contentWrapperFactory)
                    shell->wrapContent(
                        [this](QWidget *content) { return m_contentWrapperFactory(content, m_c, m_nav); });
                m_shell = shell;
                m_shellKey = entry.page.key;
                m_root->addWidget(shell);
            }
            top = m_shell;
        } else {
            QWidget *w = widgetFor(entry.page);
            // A screen already on the root stack is not added again.
            if (m_root->indexOf(w) < 0)
                m_root->addWidget(w);
            top = w;
        }
    }

    // Once no root entry is a shell, the shell goes and the key resets to 0, so the next shell
    // entry builds a fresh one.
    const bool shellShown = std::any_of(root.begin(), root.end(), [](const RootEntry &e) { return bool(e.shell); });
    if (!shellShown && m_shell) {
        m_root->removeWidget(m_shell);
        m_shell->deleteLater();
        m_shell = nullptr;
        m_shellKey = 0;
    }

    if (m_shell) {
        const int branches = m_shell->branchCount();
        for (int i = 0; i < branches; ++i) {
            const auto &stack = m_nav.branchStack(i);
            QStackedWidget *pages = branchStack(m_shell, i);
            QWidget *branchTop = nullptr;
            for (const NavPage &page : stack) {
                live.insert(page.key);
                QWidget *w = widgetFor(page);
                if (pages->indexOf(w) < 0)
                    pages->addWidget(w);
                branchTop = w;
            }
            // An empty branch stack leaves its inner stack's current widget as it was.
            if (branchTop)
                pages->setCurrentWidget(branchTop);
        }
        const int current = m_nav.currentBranchIndex();
        // A negative branch index leaves both the content page and the rail or bar selection
        // unchanged.
        if (current >= 0) {
            m_shell->content()->setCurrentIndex(current);
            m_shell->setCurrentIndex(current);
        }
    }

    // Screens of pages that left every stack go.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        // Entries whose widget is already destroyed are only erased.
        if (QWidget *w = it.value()) {
            // Only a stacked-widget parent gets the widget removed; the deferred delete also
            // covers screens with other parents.
            if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
                stack->removeWidget(w);
            // Hidden at once, so nothing is drawn between now and the deferred delete.
            w->hide();
            w->deleteLater();
        }
        it = m_widgets.erase(it);
    }

    // top holds the last root entry, because it is overwritten for each entry, so the root shows
    // the top of the root stack.
    if (top)
        m_root->setCurrentWidget(top);
}

QWidget *NavigatorView::currentScreen() const
{
    const NavPage *page = m_nav.currentPage();
    return page ? m_widgets.value(page->key).data() : nullptr;
}

ShellView *NavigatorView::shellView() const { return m_shell; }

QWidget *NavigatorView::screenFor(quint64 pageKey) const { return m_widgets.value(pageKey).data(); }

} // namespace velto
