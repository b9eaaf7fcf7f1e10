#pragma once
// The full-screen view of the one current call: it places an outgoing call when it
// opens for one, shows the phase and the caller seal of a voice call or both videos
// of a video call, offers answer, decline, mute and hang-up, lets the user pick a
// camera, reports camera and microphone failures, and closes itself once the call
// is over. While a call is in progress the back key keeps the screen: leaving it
// would leave camera and microphone running with no control.
#include "core/device_platform.h"
#include "calls/call_state.h"
#include "foundation/app_container.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <QDialog>
class QLabel;
class QToolButton;

namespace velto {

class CallService;
class NavigatorModel;
class VideoView;

// A round call control: a white icon on a coloured disc.
class CallControlButton : public QAbstractButton {
    Q_OBJECT
public:
    CallControlButton(int icon, const QColor &background, const QString &name, QWidget *parent = nullptr);
    void setIcon(int icon);
    void setBackground(const QColor &colour);
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_icon;
    QColor m_background;
};

class CallScreen : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString chatId;
        QString type = QStringLiteral("voice");
        bool incoming = false;
        std::optional<QString> expectedPeerIk;
    };

    CallScreen(AppContainer &container, NavigatorModel &navigator, Args args, QWidget *parent = nullptr);
    ~CallScreen() override;

    const Args &args() const { return m_args; }

    // What a test (and assistive technology) reaches.
    QString statusText() const;
    bool sealDotShown() const { return m_sealDotShown; }
    QColor sealDotColour() const { return m_sealDotColour; }
    QWidget *statusRow() const;
    QWidget *sealBanner() const { return m_banner; }
    QLabel *institutionLabel() const { return m_institution; }
    QWidget *voiceLayout() const { return m_voice; }
    QWidget *videoLayout() const { return m_video; }
    VideoView *remoteView() const { return m_remoteView; }
    VideoView *localView() const { return m_localView; }
    QToolButton *cameraPicker() const { return m_picker; }
    QList<QAbstractButton *> controlButtons() const;
    QDialog *mediaErrorDialog() const { return m_dialog; }

    // The device error's text for a platform as `devicePlatformName` names it (this one by default).
    static QString mediaErrorText(MediaErrorKind kind, const QString &platform = devicePlatformName());

protected:
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void openCall();
    void apply();
    void applyControls(const CallState &s);
    void layoutChildren();
    void rebuildCameraMenu();
    void showMediaError(MediaErrorKind kind);
    void tryClose();
    void onBack();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    Args m_args;
    std::shared_ptr<CallService> m_calls;

    QWidget *m_voice;
    QWidget *m_statusRow;
    QLabel *m_institution;
    QWidget *m_video;
    VideoView *m_remoteView;
    VideoView *m_localView;
    QToolButton *m_picker;
    QWidget *m_banner;
    QWidget *m_controls;
    CallControlButton *m_decline;
    CallControlButton *m_accept;
    CallControlButton *m_mute;
    CallControlButton *m_hangUp;
    QPointer<QDialog> m_dialog;
    bool m_sealDotShown = false;
    QColor m_sealDotColour;
    bool m_closing = false;
};

} // namespace velto
