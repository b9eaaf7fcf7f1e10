#pragma once
// The bodies of the open-chat portal's video and voice tabs: one view per phase of
// the match service (ready, searching, empty pool, connected, ended), the consent
// gate before the first match of the kind, and the dialogs and snack bars of
// entering, reporting and blocking. The screen drives the service and never leaves
// a match by going away: dropping the body keeps the match running.
#include "calls/call_state.h"
#include "calls/match_records.h"
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace velto {

class AvatarBlurWidget;
class ConsentGate;
class InCallControlRow;
class MatchEndedSummary;
class MatchService;
class PresencePauseOverlay;
class SwipeHint;
class VoiceWaveform;
class NavigatorModel;
class PreferenceStore;
class VeltoBusyButton;

enum class MatchKind { video, voice };

class MatchScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { consent, paused, ready, searching, emptyPool, connected, ended };

    MatchScreen(AppContainer &c, NavigatorModel *nav, MatchKind kind, QWidget *parent = nullptr);
    ~MatchScreen() override;

    MatchKind kind() const { return m_kind; }
    View view() const { return m_view; }
    MatchPhase shownPhase() const { return m_phase; }
    bool micOn() const { return m_micOn; }
    MatchService &service() const { return *m_match; }

    // The parts of the view shown now; null when the view has none.
    ConsentGate *consentGate() const { return m_gate; }
    VeltoBusyButton *startButton() const { return m_start; }
    QComboBox *cameraChooser() const { return m_cameras; }
    QPushButton *regionChip() const { return m_regionChip; }
    QPushButton *languageChip() const { return m_languageChip; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *topReportButton() const { return m_topReport; }
    QLabel *peerLabel() const { return m_peer; }
    InCallControlRow *controlRow() const { return m_controls; }
    MatchEndedSummary *summary() const { return m_summary; }
    PresencePauseOverlay *pauseOverlay() const { return m_pause; }
    QCheckBox *revealSwitch() const { return m_revealSwitch; }
    AvatarBlurWidget *peerAvatar() const { return m_avatarBlur; }
    SwipeHint *swipeHint() const { return m_swipeHint; }
    QPushButton *trustMarker() const { return m_trustMarker; }
    VoiceWaveform *ownWaveform() const { return m_ownWave; }

    // How many state notifications in the connected phase the screens of a kind
    // heard in this process (the swipe hint shows while it is below 4).
    int connectedNotifications(MatchKind kind) const;
    static QString deviceErrorText(MatchKind kind, MediaErrorKind error);
    // The snack bar texts of the screen.
    static QString reportedText() { return QStringLiteral("신고가 접수되었습니다"); }
    static QString reportFailedText();
    static QString blockedText() { return QStringLiteral("차단되었습니다"); }
    static QString blockFailedText();

    void showReport();
    // The guardian consent page of onboarding, through the screen registry.
    void openGuardianConsent();

private:
    void onMatchState();
    void redraw();
    void clearParts();
    QWidget *buildConsent();
    QWidget *buildReady();
    QWidget *buildSearching();
    QWidget *buildEmptyPool();
    QWidget *buildConnected();
    // The connected view's microphone, waveform, hint and handle, without a rebuild.
    void refreshConnected();
    QWidget *buildEnded();
    QWidget *buildPaused();
    bool presenceDeniedRepeatedly() const;
    bool swipeHintDue() const;
    void fillCameras();
    void fillFilterChips();
    void startMatching();
    void stopMatching();
    void handleEnterError(std::exception_ptr error);
    void showVerifyRequired();
    void snack(const QString &text);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    MatchKind m_kind;
    std::shared_ptr<MatchService> m_match;
    std::shared_ptr<PreferenceStore> m_store;
    QMetaObject::Connection m_listener;
    MatchPhase m_phase = MatchPhase::idle;
    View m_view = View::ready;
    bool m_consented = false;
    bool m_micOn = true;
    bool m_revealAvatar = false;
    QList<qreal> m_levels; // no source of audio levels: they rest where they start
    QWidget *m_body = nullptr;
    // The control of the shown view that takes the focus when the view comes in its place.
    QPointer<QWidget> m_entryFocus;

    ConsentGate *m_gate = nullptr;
    VeltoBusyButton *m_start = nullptr;
    QComboBox *m_cameras = nullptr;
    QPushButton *m_regionChip = nullptr;
    QPushButton *m_languageChip = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_topReport = nullptr;
    QLabel *m_peer = nullptr;
    InCallControlRow *m_controls = nullptr;
    MatchEndedSummary *m_summary = nullptr;
    PresencePauseOverlay *m_pause = nullptr;
    QCheckBox *m_revealSwitch = nullptr;
    AvatarBlurWidget *m_avatarBlur = nullptr;
    SwipeHint *m_swipeHint = nullptr;
    QPushButton *m_trustMarker = nullptr;
    VoiceWaveform *m_ownWave = nullptr;
};

class VideoMatchScreen : public MatchScreen {
    Q_OBJECT
public:
    VideoMatchScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr)
        : MatchScreen(c, nav, MatchKind::video, parent)
    {}
};

class VoiceMatchScreen : public MatchScreen {
    Q_OBJECT
public:
    VoiceMatchScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr)
        : MatchScreen(c, nav, MatchKind::voice, parent)
    {}
};

} // namespace velto
