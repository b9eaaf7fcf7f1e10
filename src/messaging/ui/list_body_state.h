#pragma once
// The name of what a list screen's body shows, for tests and diagnostics.
#include <QStackedWidget>
#include <QString>

namespace velto {

// "loading", "error" or "empty" for those views, `content` for anything else.
inline QString listBodyState(const QStackedWidget *body, const QWidget *loading, const QWidget *error,
                             const QWidget *empty, const QString &content)
{
    const QWidget *w = body->currentWidget();
    if (w == loading)
        return QStringLiteral("loading");
    if (w == error)
        return QStringLiteral("error");
    return w == empty ? QStringLiteral("empty") : content;
}

} // namespace velto
