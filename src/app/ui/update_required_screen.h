#pragma once
// The screen of "/update-required": the running version may no longer be used.
// It names the new version, opens the download page, and cannot be left by going
// back: a back request closes the application instead.
#include "foundation/app_container.h"
#include "core/app_update.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velto {

class UpdateRequiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit UpdateRequiredScreen(AppUpdateNotifier &updates, QWidget *parent = nullptr);
    explicit UpdateRequiredScreen(AppContainer &container, QWidget *parent = nullptr);

    static QString titleText();
    static QString bodyText();

    QLabel *title() const { return m_title; }
    QLabel *body() const { return m_body; }
    // "버전 <latest> — <notes>", hidden without a latest version or notes.
    QLabel *versionLine() const { return m_version; }
    QPushButton *updateButton() const { return m_button; }

    // A back request (the mouse's back button, Alt+Left, the Back key): refused,
    // and the application's window is closed.
    void requestBack();

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    void apply(const AppUpdateState &state);
    void applyTheme();

    QPointer<AppUpdateNotifier> m_updates;
    QLabel *m_mark;
    QWidget *m_divider;
    QLabel *m_title;
    QLabel *m_body;
    QWidget *m_versionGap;
    QLabel *m_version;
    QPushButton *m_button;
};

} // namespace velto
