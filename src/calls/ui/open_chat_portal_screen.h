#pragma once
// The open-chat hub: a tab bar of three modes over one body. Chat shows the entries
// to letters, voice letters and daily thoughts above the rooms' discovery; video and
// voice show the random match screens. Changing mode cross-fades to a fresh body and
// drops the old one. Other screens ask for a mode through the mode request.
#include "calls/match_consent.h"
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QVariantAnimation;

namespace velto {

class ModeSwitcher;
class NavigatorModel;

class OpenChatPortalScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 150;
    static constexpr int kReducedFadeMs = 80;

    struct Entry {
        QString title;
        QString location;
    };
    // The three large entries and the four shortcuts of the chat mode, in order.
    static const QList<Entry> &entries();
    static const QList<Entry> &shortcuts();

    OpenChatPortalScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    OpenChatMode mode() const { return m_mode; }
    bool videoDisabled() const { return m_videoDisabled; }
    ModeSwitcher *switcher() const { return m_switcher; }
    // The body of the current mode.
    QWidget *body() const { return m_body; }
    // The button of the chat mode that pushes `location`; null outside the chat mode.
    QPushButton *entryButton(const QString &location) const;
    // The running cross-fade's length, or 0 when none runs.
    int fadeMs() const;

    void setMode(OpenChatMode mode);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *buildBody(OpenChatMode mode);
    QWidget *buildChat();
    void readConfig();
    void takeRequest();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    OpenChatMode m_mode = OpenChatMode::chat;
    bool m_videoDisabled = false;
    ModeSwitcher *m_switcher;
    QWidget *m_stage;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_leaving;
    QPointer<QVariantAnimation> m_fade;
};

} // namespace velto
