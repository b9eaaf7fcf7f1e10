#pragma once
// Widget tests that must hold for both shells in both layouts.
#include "router/navigator_model.h"
#include "app/ui/app_shell.h"
#include "app/ui/navigator_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace velto::test {

// Goes to `lifeLocation` (in the life shell), then to the work shell's to-dos, and
// shows each in the desktop and the compact layout, calling `check` with the shell
// shown each time.
inline void forEachShellLayout(NavigatorView &view, NavigatorModel &nav, const char *lifeLocation,
                               const std::function<void(ShellView &)> &check)
{
    for (const char *location : {lifeLocation, "/work/todos"}) {
        nav.go(QString::fromLatin1(location));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int width : {1000, 600}) {
            SCOPED_TRACE(std::string(location) + " " + std::to_string(width));
            view.resize(width, 700);
            QCoreApplication::processEvents();
            ShellView *shell = view.shellView();
            ASSERT_TRUE(shell);
            check(*shell);
        }
    }
}

} // namespace velto::test
