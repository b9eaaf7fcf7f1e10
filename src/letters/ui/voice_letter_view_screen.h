#pragma once
// One voice letter of the pool, heard once. Opening asks the service for its
// playback address (handed out once; later it answers 410); the audio is streamed
// from there, never written to a file, and the address is forgotten at the end of
// the playback or when the screen closes. Reply, pass and report stay offered in
// every phase.
#include "letters/voice_letters_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;
class QUrl;

namespace velto {

class AppContainer;
class AudioPlayer;
class NavigatorModel;
class VeltoBusyButton;

class VoiceLetterViewScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { closed, loading, ready, alreadyPlayed, error };
    static constexpr int kClarifyMs = 800;

    VoiceLetterViewScreen(AppContainer &c, NavigatorModel &nav, PoolVoiceLetter letter, QWidget *parent = nullptr);

    // Whether an address the service handed out may be streamed: https, and plain http
    // only in a development build; never a local file or another scheme.
    static bool isPlayableAddress(const QUrl &address, bool allowPlainHttp);
    // The whole check before the player is given an address: its form as above, and
    // the link previews' guard on where it leads: every address its host resolves to
    // public (loopback only where allowed: development builds, whose fake service is
    // on 127.0.0.1), since the player resolves the name again itself.
    static QCoro::Task<bool> checkPlaybackAddress(QUrl address, bool allowPlainHttp, bool allowLoopback);

    Phase phase() const { return m_phase; }
    bool hasPlaybackAddress() const { return m_address.has_value(); }
    bool isPlaying() const { return m_playing; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 totalMs() const { return m_totalMs; }
    // The time under the progress bar: what is left once playing has begun, else the
    // whole length.
    QString timeText() const;
    qreal playerOpacity() const;
    // The closed card's opacity; 0 once it has gone.
    qreal closedOpacity() const;
    AudioPlayer *player() const { return m_player; }

    VeltoBusyButton *openButton() const { return m_open; }
    QPushButton *playButton() const { return m_play; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *replyButton() const { return m_reply; }
    QPushButton *passButton() const { return m_pass; }
    QPushButton *reportButton() const { return m_reportButton; }
    QWidget *card() const;

    void openLetter();
    void togglePlayback();
    void pass();
    void openReport();

private:
    // The parts of the page, top to bottom, and what moves them.
    void buildRevealPage();
    void buildHeardCard();
    void buildFailedCard();
    void buildActions(QVBoxLayout *column);
    void wireSignals();
    static QCoro::Task<> runListen(QPointer<VoiceLetterViewScreen> self, std::shared_ptr<VoiceLettersApiService> api,
                                   QString letterId);
    static QCoro::Task<> sendReport(QPointer<VoiceLetterViewScreen> self, std::shared_ptr<VoiceLettersApiService> api,
                                    QString letterId, QString reason);
    void setPhase(Phase phase);
    void refresh();

    NavigatorModel &m_nav;
    std::shared_ptr<VoiceLettersApiService> m_api;
    PoolVoiceLetter m_letter;
    Phase m_phase = Phase::closed;
    std::optional<QString> m_address;
    bool m_playing = false;
    qint64 m_positionMs = 0;
    qint64 m_totalMs;
    AudioPlayer *m_player;
    QVariantAnimation *m_clarify;
    QStackedWidget *m_cards;
    QGraphicsOpacityEffect *m_playerFade;
    QGraphicsOpacityEffect *m_closedFade;
    QWidget *m_closedCard;
    QWidget *m_playerCard;
    VeltoBusyButton *m_open;
    QPushButton *m_play;
    QProgressBar *m_progress;
    QLabel *m_time;
    QPushButton *m_retry;
    QPushButton *m_reply;
    QPushButton *m_pass;
    QPushButton *m_reportButton;
};

} // namespace velto
