#pragma once
// Shows the router's navigation state: the top of the root stack, and for a shell
// its current branch with one widget stack per branch. A page keeps its screen for
// as long as it stays on a stack, so branch stacks survive a switch of tab, of
// layout and every rebuild of the frame.
#include "router/navigator_model.h"
#include "foundation/app_container.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;

namespace velto {

class ShellView;

class NavigatorView : public QWidget {
    Q_OBJECT
public:
    // Builds the update banner of a shell; none when not set.
    using BannerFactory = std::function<QWidget *(AppContainer &, NavigatorModel &)>;

    NavigatorView(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    void setBannerFactory(BannerFactory factory) { m_bannerFactory = std::move(factory); }
    // Wraps a shell's content (its branch stacks) in a widget of the factory's, such
    // as the listener that opens the call screen for an incoming call; none when not set.
    using ContentWrapperFactory = std::function<QWidget *(QWidget *content, AppContainer &, NavigatorModel &)>;
    void setContentWrapperFactory(ContentWrapperFactory factory) { m_contentWrapperFactory = std::move(factory); }

    NavigatorModel &navigator() const { return m_nav; }
    // The screen of the current location, and the shell around it, if any.
    QWidget *currentScreen() const;
    ShellView *shellView() const;
    // The screen built for a page still on a stack, or null.
    QWidget *screenFor(quint64 pageKey) const;

    // The screen a route shows: the navigator's own factory first, then the frame's.
    QWidget *createScreen(const RouteMatch &match, const QString &location);

private:
    void sync();
    QWidget *widgetFor(const NavPage &page);
    QStackedWidget *branchStack(ShellView *shell, int index);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    BannerFactory m_bannerFactory;
    ContentWrapperFactory m_contentWrapperFactory;
    QStackedWidget *m_root;
    QHash<quint64, QPointer<QWidget>> m_widgets;
    QPointer<ShellView> m_shell;
    quint64 m_shellKey = 0;
};

} // namespace velto
