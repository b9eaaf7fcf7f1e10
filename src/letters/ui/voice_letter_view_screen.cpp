/*
 * Plays a pool voice letter once and then shows that it was heard. The screen keeps a Phase
 * (closed, loading, ready, alreadyPlayed, error), and refresh maps it onto a stacked widget of
 * three pages and onto the state of the buttons. openLetter starts runListen, which fetches a
 * playback address and vets it through checkPlaybackAddress, then cross-fades the closed card into
 * the player. A 410 answer goes to the heard card; any other failure goes to the error card. The
 * player's signals feed m_playing, m_positionMs and m_totalMs, and completion drops the address.
 * The reply, pass and report actions work in every phase.
 */
#include "letters/ui/voice_letter_view_screen.h"

#include "calls/ui/report_sheet.h"
#include "foundation/api_exception.h"
#include "foundation/build_config.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "letters/ui/paper_boat_water.h"
#include "messaging/web_target.h"
#include "platform/media/audio_player.h"
#include "platform/media/media_providers.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

namespace {

// These are page indexes into m_cards. They hold only because the constructor adds pages in this
// order: reveal, heard, error.
enum ViewCard { RevealPage, HeardCard, ErrorCard };

// Every card gets the same 24 px padding and zero spacing, so callers insert their own gaps with
// addSpacing.
QFrame *voiceViewCard(QWidget *parent, const char *name)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QLatin1String(name));
    card->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    return card;
}

QLabel *centred(const QString &text, QWidget *parent, const VeltoTextStyle &style, QColor VeltoColors::*color)
{
    return themedLabel(text, parent, style, color, Qt::AlignHCenter);
}

} // namespace

bool VoiceLetterViewScreen::isPlayableAddress(const QUrl &address, bool allowPlainHttp)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme();
    return scheme == QLatin1String("https") || (allowPlainHttp && scheme == QLatin1String("http"));
}

// The scheme check runs first and needs no network. Only after it passes is the target checked by
// checkWebTarget, with everyAddress set and loopback following the caller's flag. WebTargetRefused
// becomes false; any other exception reaches the caller.
QCoro::Task<bool> VoiceLetterViewScreen::checkPlaybackAddress(QUrl address, bool allowPlainHttp, bool allowLoopback)
{
    if (!isPlayableAddress(address, allowPlainHttp))
        co_return false;
    try {
        co_await checkWebTarget(address, WebTargetPolicy{.allowLoopback = allowLoopback, .everyAddress = true});
        co_return true;
    } catch (const WebTargetRefused &) {
        co_return false;
    }
}

// m_totalMs starts from the letter's own duration. It is replaced later only if the player reports
// a duration above zero.
VoiceLetterViewScreen::VoiceLetterViewScreen(AppContainer &c, NavigatorModel &nav, PoolVoiceLetter letter,
                                             QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(voiceLettersApiServiceProvider(c)), m_letter(std::move(letter)),
      m_totalMs(m_letter.durationMs), m_player(new AudioPlayer(*mediaSettingsProvider(c), this)),
      m_clarify(new QVariantAnimation(this)), m_cards(new QStackedWidget(this))
{
    setAccessibleName(lt::voiceLetter());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(letterHeader(
        QString(), {}, [this] { m_nav.pop(); }, this));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    outer->addLayout(column, 1);
    column->addWidget(m_cards);

    // The pages must be built in ViewCard order. wireSignals runs last because its closing refresh
    // touches widgets that each builder creates.
    buildRevealPage();
    buildHeardCard();
    buildFailedCard();
    buildActions(column);
    wireSignals();
}

void VoiceLetterViewScreen::buildRevealPage()
{
    // The closed card and the player card share one spot so that opening cross-fades them.
    auto *reveal = new QWidget(m_cards);
    auto *revealGrid = new QGridLayout(reveal);
    revealGrid->setContentsMargins(0, 0, 0, 0);

    // Closed: the arriving boat, the length, the once-only warning and "들어보기".
    QFrame *closed = voiceViewCard(reveal, "closedCard");
    m_closedCard = closed;
    auto *boat = new PaperBoatWater(56, veltoColors().textTertiary, veltoColors().border, lt::boatArrived(), closed);
    closed->layout()->addWidget(boat);
    closed->layout()->setAlignment(boat, Qt::AlignHCenter);
    // The card's layout is the QVBoxLayout made by voiceViewCard, which is why this cast and the
    // later ones hold.
    static_cast<QVBoxLayout *>(closed->layout())->addSpacing(12);
    closed->layout()->addWidget(centred(lt::voiceLetterLength(m_letter.durationMs), closed, VeltoTextStyles::titleSm(),
                                        &VeltoColors::textPrimary));
    static_cast<QVBoxLayout *>(closed->layout())->addSpacing(8);
    closed->layout()->addWidget(
        centred(lt::listenOnce(), closed, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    static_cast<QVBoxLayout *>(closed->layout())->addSpacing(16);
    // This is the only control that calls openLetter; refresh enables it in the closed phase
    // alone.
    m_open = veltoBusyButton(VeltoButtonKind::Filled, lt::listen(), closed, {44});
    connect(m_open, &QPushButton::clicked, this, &VoiceLetterViewScreen::openLetter);
    closed->layout()->addWidget(m_open);
    m_closedFade = new QGraphicsOpacityEffect(closed);
    closed->setGraphicsEffect(m_closedFade);

    // The player: play or pause, the progress and the time.
    QFrame *playerCard = voiceViewCard(reveal, "playerCard");
    m_playerCard = playerCard;
    m_play = new QPushButton(playerCard);
    setButtonVariant(m_play, "outlined");
    m_play->setFixedSize(56, 56);
    connect(m_play, &QPushButton::clicked, this, &VoiceLetterViewScreen::togglePlayback);
    playerCard->layout()->addWidget(m_play);
    playerCard->layout()->setAlignment(m_play, Qt::AlignHCenter);
    static_cast<QVBoxLayout *>(playerCard->layout())->addSpacing(12);
    m_progress = new QProgressBar(playerCard);
    // Progress is kept in thousandths. For example, a 24 s letter at 6 s shows 250.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setAccessibleName(lt::voiceLetter());
    playerCard->layout()->addWidget(m_progress);
    static_cast<QVBoxLayout *>(playerCard->layout())->addSpacing(8);
    m_time = centred(QString(), playerCard, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary);
    playerCard->layout()->addWidget(m_time);
    m_playerFade = new QGraphicsOpacityEffect(playerCard);
    // The player starts fully transparent; either the reveal animation or the reduced-motion path
    // in runListen raises it.
    m_playerFade->setOpacity(0);
    playerCard->setGraphicsEffect(m_playerFade);
    // The player lies below; the fading closed card on top.
    revealGrid->addWidget(playerCard, 0, 0);
    revealGrid->addWidget(closed, 0, 0);
    closed->raise();
    m_cards->addWidget(reveal);
}

void VoiceLetterViewScreen::buildHeardCard()
{
    // Heard: the faded boat; nothing can be played again.
    QFrame *heard = voiceViewCard(m_cards, "heardCard");
    auto *faded = new PaperBoatWater(56, veltoColors().textTertiary, veltoColors().border, lt::boatHeard(), heard);
    faded->setBoatOpacity(0.35);
    faded->setRippleOpacity(0.35);
    heard->layout()->addWidget(faded);
    heard->layout()->setAlignment(faded, Qt::AlignHCenter);
    static_cast<QVBoxLayout *>(heard->layout())->addSpacing(12);
    heard->layout()->addWidget(
        centred(lt::alreadyHeard(), heard, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    static_cast<QVBoxLayout *>(heard->layout())->addSpacing(8);
    heard->layout()->addWidget(
        centred(lt::cannotHearAgain(), heard, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_cards->addWidget(heard);
}

void VoiceLetterViewScreen::buildFailedCard()
{
    // Failed to open: another try starts from the closed card.
    QFrame *failed = voiceViewCard(m_cards, "errorCard");
    failed->layout()->addWidget(
        centred(lt::couldNotOpen(), failed, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    static_cast<QVBoxLayout *>(failed->layout())->addSpacing(12);
    m_retry = veltoButton(VeltoButtonKind::Text, lt::retry(), failed);
    // Retry only returns to the closed card, so a new listen request needs another press of the
    // listen button. The phase check ignores a click that comes after the phase has already moved
    // on.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_phase == Phase::error)
            setPhase(Phase::closed);
    });
    failed->layout()->addWidget(m_retry);
    failed->layout()->setAlignment(m_retry, Qt::AlignHCenter);
    m_cards->addWidget(failed);
}

void VoiceLetterViewScreen::buildActions(QVBoxLayout *column)
{
    column->addStretch(1);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    QLabel *handle = themedLabel(m_letter.senderHandle, this, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary);
    // The accessible name wraps the handle so that a screen reader announces it as an anonymous
    // handle.
    handle->setAccessibleName(lt::anonymousHandle(m_letter.senderHandle));
    chips->addWidget(handle);
    // One label per interest tag, in the letter's order; a letter without tags shows only the
    // handle.
    for (const QString &tag : m_letter.interestTags)
        chips->addWidget(themedLabel(tag, this, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(20);
    column->addWidget(themedLabel(lt::whatToDoVoice(), this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    column->addSpacing(12);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_reply = veltoButton(VeltoButtonKind::Filled, lt::replyAction(), this, {44});
    actions->addWidget(m_reply, 1);
    // The reply route carries the whole letter, because the reply screen quotes it.
    connect(m_reply, &QPushButton::clicked, this, [this] {
        m_nav.push(QStringLiteral("/openchat/voice-letter/reply/") + pathSegment(m_letter.letterId),
                   QVariant::fromValue(m_letter));
    });
    m_pass = veltoButton(VeltoButtonKind::Text, lt::pass(), this, {44});
    actions->addWidget(m_pass, 1);
    // pass pops this screen at once, whatever the current phase.
    connect(m_pass, &QPushButton::clicked, this, &VoiceLetterViewScreen::pass);
    column->addLayout(actions);
    column->addSpacing(12);
    m_reportButton = veltoButton(VeltoButtonKind::Text, lt::report(), this);
    connect(m_reportButton, &QPushButton::clicked, this, &VoiceLetterViewScreen::openReport);
    column->addWidget(m_reportButton, 0, Qt::AlignHCenter);
}

void VoiceLetterViewScreen::wireSignals()
{
    // The closed card fades out over the first 60% of the reveal while the player card
    // clears in over the last 60%.
    m_clarify->setStartValue(0.0);
    m_clarify->setEndValue(1.0);
    m_clarify->setDuration(kClarifyMs);
    connect(m_clarify, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        // At t = 0.3 the closed card's progress is OutQuad(0.5) = 0.75, so its opacity is 0.25;
        // from t = 0.6 onward it is fully transparent. The player stays at 0 until t = 0.4 and
        // reaches 1 at t = 1; for example, t = 0.7 gives InQuad(0.5) = 0.25.
        m_closedFade->setOpacity(1.0 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::min(t / 0.6, 1.0)));
        m_playerFade->setOpacity(t <= 0.4 ? 0.0 : QEasingCurve(QEasingCurve::InQuad).valueForProgress((t - 0.4) / 0.6));
    });
    // When the reveal ends, refresh hides the closed card, which stayed visible only while the
    // animation was running.
    connect(m_clarify, &QVariantAnimation::finished, this, &VoiceLetterViewScreen::refresh);
    // Pausing and playing both reach refresh through this signal, which swaps the play button's
    // glyph and accessible name.
    connect(m_player, &AudioPlayer::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        refresh();
    });
    connect(m_player, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        refresh();
    });
    // A zero or negative duration from the player is ignored, so the letter's own length stays in
    // use.
    connect(m_player, &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0) {
            m_totalMs = ms;
            refresh();
        }
    });
    connect(m_player, &AudioPlayer::completed, this, [this] {
        // Heard to the end: the address is gone for good.
        m_address.reset();
        m_playing = false;
        m_positionMs = 0;
        // After this, togglePlayback returns early because m_address is empty.
        setPhase(Phase::alreadyPlayed);
    });
    bindBackKeys(this, [this] { m_nav.pop(); });
    // The first refresh sets the reveal page, the button states and the full-length time before
    // any phase change.
    refresh();
}

// On the heard or error page, that page is the card. On the reveal page, the player counts as the
// card once the phase is ready, even while the fade is still running.
QWidget *VoiceLetterViewScreen::card() const
{
    if (m_cards->currentIndex() != RevealPage)
        return m_cards->currentWidget();
    return m_phase == Phase::ready ? m_playerCard : m_closedCard;
}

qreal VoiceLetterViewScreen::playerOpacity() const { return m_playerFade->opacity(); }

qreal VoiceLetterViewScreen::closedOpacity() const
{
    // Reports zero whenever the closed card is hidden or another page is showing, instead of the
    // effect's last opacity.
    return m_closedCard->isVisibleTo(m_cards) && m_cards->currentIndex() == RevealPage ? m_closedFade->opacity() : 0.0;
}

// Before playback begins, the full length is shown. Once the letter is playing or has a position,
// the remaining time is shown, never below zero. For example, a total of 24000 at position 9000
// shows 15000.
QString VoiceLetterViewScreen::timeText() const
{
    const bool begun = m_playing || m_positionMs > 0;
    return lt::voiceLength(begun ? std::max<qint64>(0, m_totalMs - m_positionMs) : m_totalMs);
}

void VoiceLetterViewScreen::setPhase(Phase phase)
{
    m_phase = phase;
    refresh();
}

void VoiceLetterViewScreen::refresh()
{
    switch (m_phase) {
    case Phase::closed:
    case Phase::loading:
        m_cards->setCurrentIndex(RevealPage);
        // In the closed and loading phases the closed card is forced fully opaque.
        m_closedFade->setOpacity(1.0);
        break;
    case Phase::ready:
        m_cards->setCurrentIndex(RevealPage);
        break;
    case Phase::alreadyPlayed:
        m_cards->setCurrentIndex(HeardCard);
        break;
    case Phase::error:
        m_cards->setCurrentIndex(ErrorCard);
        break;
    }
    // The closed card stays over the player only while it fades out, and never takes a
    // click meant for the player below.
    const bool revealing = m_clarify->state() == QAbstractAnimation::Running;
    // During the reveal both cards are visible; otherwise only the card for the phase is. The
    // mouse attribute follows the phase, not the animation.
    m_playerCard->setVisible(m_phase == Phase::ready || revealing);
    m_closedCard->setVisible(m_phase != Phase::ready || revealing);
    m_closedCard->setAttribute(Qt::WA_TransparentForMouseEvents, m_phase == Phase::ready);
    // The listen button spins only while loading and is clickable only when closed, so a second
    // listen cannot start while one is running.
    m_open->setBusy(m_phase == Phase::loading);
    m_open->setEnabled(m_phase == Phase::closed);
    m_play->setText(m_playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    m_play->setAccessibleName(m_playing ? lt::pause() : lt::play());
    // A total of zero or less gives 0 instead of a division. The ratio is clamped to 0–1000
    // because the position can pass the reported length. For example, 12000 of 30000 gives 400.
    m_progress->setValue(m_totalMs <= 0 ? 0
                                        : int(std::clamp<qint64>(m_positionMs * 1000 / m_totalMs, 0, qint64(1000))));
    m_time->setText(timeText());
}

void VoiceLetterViewScreen::openLetter()
{
    // Only the closed phase may open the letter; a click in any other phase is ignored.
    if (m_phase != Phase::closed)
        return;
    setPhase(Phase::loading);
    detach(runListen(QPointer(this), m_api, m_letter.letterId));
}

QCoro::Task<> VoiceLetterViewScreen::runListen(QPointer<VoiceLetterViewScreen> self,
                                               std::shared_ptr<VoiceLettersApiService> api, QString letterId)
{
    // failed defaults to the error card. Only an ApiException with status 410 changes it to the
    // heard card. A refused address also falls through to the error card.
    Phase failed = Phase::error;
    try {
        const VoiceLetterListenResult result = co_await api->listen(letterId);
        if (!self)
            co_return;
        // The address comes from outside: only a web stream to a public host is ever
        // opened from it.
        const bool playable =
            co_await checkPlaybackAddress(QUrl(result.playbackUrl, QUrl::StrictMode), VELTO_DEV_BUILD, VELTO_DEV_BUILD);
        if (!self)
            co_return;
        if (playable) {
            // The address is stored only after it has passed both checks.
            self->m_address = result.playbackUrl;
            // Reduced motion swaps the cards at once; otherwise the reveal is under way
            // before the phase changes, so the closed card stays to fade out.
            if (animationsDisabled()) {
                self->m_clarify->stop();
                self->m_playerFade->setOpacity(1.0);
            } else {
                self->m_clarify->start();
            }
            self->setPhase(Phase::ready);
            co_return;
        }
    } catch (const ApiException &e) {
        // A 410 answer shows the heard card instead of the error card.
        if (e.status() == 410)
            failed = Phase::alreadyPlayed;
    } catch (const std::exception &) {
    }
    // Every path that did not reach ready ends here, unless the screen has closed.
    if (self)
        self->setPhase(failed);
}

void VoiceLetterViewScreen::togglePlayback()
{
    // Without an address there is nothing to play: the letter is not open yet, or it was heard to
    // the end.
    if (!m_address)
        return;
    if (m_player->isPlaying()) {
        m_player->pause();
    } else if (m_positionMs > 0) {
        m_player->resume();
    } else {
        // The stream is started only from position zero and is not awaited; the string names the
        // detached task.
        detach(m_player->playStream(QUrl(*m_address)), QStringLiteral("letters.voice.listen"));
    }
}

void VoiceLetterViewScreen::pass()
{
    // Passing never waits for the service.
    detach(
        [](std::shared_ptr<VoiceLettersApiService> api, QString id) -> QCoro::Task<> {
            try {
                co_await api->skip(id);
            } catch (const std::exception &) {
            }
        }(m_api, m_letter.letterId),
        QStringLiteral("letters.voice.skip"));
    // The screen is popped before the skip answer comes back. A failed skip is swallowed, since
    // there is no screen left to report it on.
    m_nav.pop();
}

void VoiceLetterViewScreen::openReport()
{
    // Blocking an anonymous sender would call nothing, so it is not offered.
    showReportSheet(this, [self = QPointer(this)](const QString &reason, const std::optional<QString> &) {
        // The screen may be gone by the time the sheet answers; then no report is sent.
        if (self)
            detach(sendReport(self, self->m_api, self->m_letter.letterId, reason));
    });
}

QCoro::Task<> VoiceLetterViewScreen::sendReport(QPointer<VoiceLetterViewScreen> self,
                                                std::shared_ptr<VoiceLettersApiService> api, QString letterId,
                                                QString reason)
{
    try {
        // The reason alone is sent; a typed text stays here.
        co_await api->report(letterId, reason);
    } catch (const std::exception &) {
        // A failed report shows a toast only if the screen still exists; success shows nothing.
        if (self)
            VeltoToast::show(self, lt::reportFailed(), 4s);
    }
}

} // namespace velto
