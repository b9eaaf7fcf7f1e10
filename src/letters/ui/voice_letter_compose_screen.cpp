/*
 * Runs the voice-letter composer. A recorder button delivers a take and, separately, a transcript;
 * the screen keeps one take file at a time and lets the user preview it, tag it and set an
 * audience. Sending starts the boat-drift animation, and a detached coroutine then uploads the
 * file (unless that same path was already uploaded) and throws the letter. On success it navigates
 * to the waiting screen once the drift ends; on failure it rewinds the drift and shows a toast.
 * refresh() derives all visible state from the fields, so each handler changes fields and then
 * calls it.
 */
#include "letters/ui/voice_letter_compose_screen.h"

#include "calls/ui/server_encrypted_banner.h"
#include "conversation/ui/voice_recorder_button.h"
#include "conversation/voice_letter_transcriber.h"
#include "core/failure_text.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "letters/ui/paper_boat_water.h"
#include "messaging/media_api_service.h"
#include "platform/media/audio_player.h"
#include "platform/media/media_providers.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace lt = letters_text;

namespace {

// The crossed-out microphone of the "not available" view; nothing to read aloud.
class MicrophoneOffIcon : public QWidget {
public:
    explicit MicrophoneOffIcon(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintVeltoGlyph(p, QRectF(rect()).adjusted(4, 4, -4, -4), VeltoGlyph::MicrophoneOff,
                        veltoColors().textTertiary);
    }
};

// Korean unless another language was put in force.
bool koreanInForce()
{
    const AppLocalizations *l10n = AppLocalizations::current();
    // Without a localisation object, Korean is assumed.
    return !l10n || l10n->isKorean();
}

// The result of QFile::remove is ignored, so a file that cannot be removed is not reported.
void removeQuietly(const QString &path) { QFile::remove(path); }

// Maps the two listed option texts to the wire codes M and F; any other choice sends no gender
// filter.
std::optional<QString> wireGender(const QString &choice)
{
    if (choice == QStringLiteral("남성"))
        return QStringLiteral("M");
    if (choice == QStringLiteral("여성"))
        return QStringLiteral("F");
    return std::nullopt;
}

} // namespace

VoiceLetterComposeScreen::VoiceLetterComposeScreen(AppContainer &c, NavigatorModel &nav, bool quotaUsed,
                                                   QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(voiceLettersApiServiceProvider(c)), m_media(lifeMediaApiServiceProvider(c)),
      m_transcriber(voiceLetterTranscriberProvider(c)()), m_quotaUsed(quotaUsed), m_pages(new QStackedWidget(this)),
      m_player(new AudioPlayer(*mediaSettingsProvider(c), this)), m_drift(new QVariantAnimation(this))
{
    setAccessibleName(lt::voiceComposeTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);
    auto *composer = new QWidget(m_pages);
    buildComposer(c, composer);
    m_pages->addWidget(composer);
    m_unsupported = new QWidget(m_pages);
    buildUnsupported(m_unsupported);
    m_pages->addWidget(m_unsupported);

    // The drift runs from 0 to 1 over kDriftMs, and every step is fed to setDrift.
    m_drift->setStartValue(0.0);
    m_drift->setEndValue(1.0);
    m_drift->setDuration(kDriftMs);
    connect(m_drift, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setDrift(v.toReal()); });
    // A change in playing state and the end of playback both update the preview button through
    // refresh.
    connect(m_player, &AudioPlayer::playingChanged, this, [this](bool playing) {
        m_previewPlaying = playing;
        refresh();
    });
    connect(m_player, &AudioPlayer::completed, this, [this] {
        m_previewPlaying = false;
        refresh();
    });
    // On the unsupported page the back keys only pop; elsewhere they discard the take first.
    bindBackKeys(this, [this] {
        if (!isUnsupported())
            discard();
        m_nav.pop();
    });
    refresh();
    // The screen is held only by QPointer, so a check that finishes after the screen closes
    // touches nothing.
    detach(checkTranscriber(QPointer(this), m_transcriber));
}

VoiceLetterComposeScreen::~VoiceLetterComposeScreen()
{
    // Stops playback, deletes any take file still recorded and disposes of the transcriber. A take
    // that was sent was already removed by runSend, and m_recording cleared.
    m_player->stop();
    if (m_recording)
        removeQuietly(*m_recording);
    m_transcriber->dispose();
}

void VoiceLetterComposeScreen::buildComposer(AppContainer &c, QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::voiceComposeTitle(), lt::cancel(),
        [this] {
            discard();
            m_nav.pop();
        },
        page));
    outer->addWidget(new ServerEncryptedBanner(page));
    ScrollColumn body = makeScrollColumn(page, QMargins(16, 16, 16, 16), 0);
    outer->addWidget(body.scroll, 1);
    if (m_quotaUsed) {
        m_notice = new QLabel(lt::voiceQuotaNotice(), body.content);
        m_notice->setObjectName(QStringLiteral("quotaNotice"));
        m_notice->setWordWrap(true);
        m_notice->setContentsMargins(16, 12, 16, 12);
        // Restyled on each theme change; the colours are written into the style sheet as ARGB hex.
        onThemeChanged(m_notice, [n = m_notice] {
            styleLabel(n, VeltoTextStyles::bodySm(), veltoColors().warningText);
            n->setStyleSheet(
                QStringLiteral("QLabel#quotaNotice { background: %1; border: 1px solid %2; border-radius: 8px; }")
                    .arg(veltoColors().warningSurface.name(QColor::HexArgb),
                         veltoColors().warningBorder.name(QColor::HexArgb)));
        });
        body.column->addWidget(m_notice);
        body.column->addSpacing(16);
    }
    // Size 72 gives a fixed 187 × 108 emblem.
    m_emblem = new PaperBoatWater(72, veltoColors().textTertiary, veltoColors().border, lt::boatAfloat(), body.content);
    body.column->addWidget(m_emblem, 0, Qt::AlignHCenter);
    body.column->addSpacing(20);

    auto *area = new QFrame(body.content);
    area->setObjectName(QStringLiteral("recorderArea"));
    area->setFrameShape(QFrame::StyledPanel);
    auto *areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(16, 24, 16, 24);
    // Page 0 is the idle recorder and page 1 the recorded take; refresh picks between them by
    // whether m_recording is set.
    m_recorderArea = new QStackedWidget(area);
    areaColumn->addWidget(m_recorderArea);
    body.column->addWidget(area);

    auto *idle = new QWidget(m_recorderArea);
    auto *idleColumn = new QVBoxLayout(idle);
    idleColumn->setSpacing(4);
    VoiceRecorderButton::Options options;
    options.tapToToggle = true;
    options.transcribe = true;
    // With the quota used, the recorder, tag chips and both audience filters are disabled and the
    // hint is empty.
    options.enabled = !m_quotaUsed;
    options.semanticLabel = lt::recordButtonName(koreanInForce());
    m_recorder = new VoiceRecorderButton(c, options, idle);
    idleColumn->addWidget(m_recorder, 0, Qt::AlignHCenter);
    idleColumn->addSpacing(8);
    m_hint = themedLabel(m_quotaUsed ? QString() : lt::recordHint(), idle, VeltoTextStyles::bodySm(),
                         &VeltoColors::textSecondary, Qt::AlignHCenter);
    idleColumn->addWidget(m_hint);
    idleColumn->addWidget(
        themedLabel(lt::atMost30s(), idle, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary, Qt::AlignHCenter));
    m_recorderArea->addWidget(idle);
    // onTranscribed only parks the text and the next onRecorded adopts it, so a transcript
    // attaches to a take only if it arrives first.
    connect(m_recorder, &VoiceRecorderButton::transcribed, this, &VoiceLetterComposeScreen::onTranscribed);
    connect(m_recorder, &VoiceRecorderButton::recorded, this, &VoiceLetterComposeScreen::onRecorded);
    connect(m_recorder, &VoiceRecorderButton::permissionDenied, this,
            [this] { VeltoToast::show(this, lt::microphoneNeeded()); });
    connect(m_recorder, &VoiceRecorderButton::transcriptionUnavailable, this,
            [this] { VeltoToast::show(this, lt::notHeardClearly(koreanInForce())); });

    auto *recorded = new QWidget(m_recorderArea);
    auto *recordedColumn = new QVBoxLayout(recorded);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_preview = new QPushButton(recorded);
    setButtonVariant(m_preview, "outlined");
    m_preview->setFixedSize(44, 44);
    connect(m_preview, &QPushButton::clicked, this, &VoiceLetterComposeScreen::togglePreview);
    row->addWidget(m_preview);
    row->addSpacing(12);
    m_duration = themedLabel(QString(), recorded, VeltoTextStyles::labelSm(), &VeltoColors::textPrimary);
    m_duration->setObjectName(QStringLiteral("takeLength"));
    row->addWidget(m_duration);
    row->addStretch(1);
    recordedColumn->addLayout(row);
    recordedColumn->addSpacing(12);
    m_rerecord = new QPushButton(lt::recordAgain(), recorded);
    setButtonVariant(m_rerecord, "text");
    m_rerecord->setAccessibleName(lt::recordAgain());
    // Record again simply discards the take, which takes the area back to the idle page.
    connect(m_rerecord, &QPushButton::clicked, this, &VoiceLetterComposeScreen::discard);
    recordedColumn->addWidget(m_rerecord, 0, Qt::AlignHCenter);
    m_recorderArea->addWidget(recorded);
    body.column->addSpacing(20);

    // Chip clicks go to toggleTag, and refresh sets each chip's checked state from m_tags.
    m_chips = addTagChips(body.content, body.column, !m_quotaUsed, [this](const QString &tag) { toggleTag(tag); });
    body.column->addSpacing(20);
    auto *divider = new QFrame(body.content);
    divider->setFrameShape(QFrame::HLine);
    body.column->addWidget(divider);
    body.column->addSpacing(16);
    body.column->addWidget(
        themedLabel(lt::audienceLabel(), body.content, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    body.column->addSpacing(12);
    auto *filters = new QHBoxLayout;
    filters->setSpacing(12);
    m_gender = new QComboBox(body.content);
    m_gender->addItems(lt::genderOptions());
    m_gender->setAccessibleName(lt::genderFilterName());
    m_age = new QComboBox(body.content);
    m_age->addItems(lt::ageOptions());
    m_age->setAccessibleName(lt::ageFilterName());
    for (QComboBox *combo : {m_gender, m_age}) {
        combo->setEnabled(!m_quotaUsed);
        filters->addWidget(combo, 1);
    }
    body.column->addLayout(filters);
    body.column->addSpacing(80);
    body.column->addStretch(1);

    m_send = addSendBar(page, outer, lt::letItDrift());
    connect(m_send, &QPushButton::clicked, this, &VoiceLetterComposeScreen::send);
}

void VoiceLetterComposeScreen::buildUnsupported(QWidget *page)
{
    // Read once when the page is built.
    const bool korean = koreanInForce();
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(letterHeader(
        lt::voiceComposeTitle(), lt::cancel(), [this] { m_nav.pop(); }, page));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(24, 24, 24, 24);
    outer->addLayout(column, 1);
    column->addStretch(1);
    column->addWidget(new MicrophoneOffIcon(page), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_unsupportedTitle = themedLabel(lt::sttUnsupportedTitle(korean), page, VeltoTextStyles::titleMd(),
                                     &VeltoColors::textPrimary, Qt::AlignHCenter);
    column->addWidget(m_unsupportedTitle);
    column->addSpacing(8);
    column->addWidget(themedLabel(lt::sttUnsupportedText(korean), page, VeltoTextStyles::bodyMd(),
                                  &VeltoColors::textSecondary, Qt::AlignHCenter));
    column->addStretch(1);
}

QCoro::Task<> VoiceLetterComposeScreen::checkTranscriber(QPointer<VoiceLetterComposeScreen> self,
                                                         std::shared_ptr<VoiceLetterTranscriber> transcriber)
{
    // The self check comes after the await because the screen may close while initialisation runs.
    const bool available = co_await transcriber->initialize();
    if (!self)
        co_return;
    self->m_sttAvailable = available;
    self->m_checking = false;
    self->refresh();
}

// A take must exist, the quota must be unused and no send may be in flight.
bool VoiceLetterComposeScreen::canSend() const { return m_recording && !m_quotaUsed && !m_sending; }

void VoiceLetterComposeScreen::refresh()
{
    // Page 1 is the unsupported page, added second in the constructor.
    m_pages->setCurrentIndex(isUnsupported() ? 1 : 0);
    m_recorderArea->setCurrentIndex(m_recording ? 1 : 0);
    m_duration->setText(QStringLiteral("🎙 ") + lt::voiceLength(m_durationMs));
    m_duration->setAccessibleName(lt::voiceLength(m_durationMs));
    m_preview->setText(m_previewPlaying ? QStringLiteral("⏸") : QStringLiteral("▶"));
    m_preview->setAccessibleName(m_previewPlaying ? lt::pausePreview() : lt::playPreview());
    m_emblem->setLabel(m_sending ? lt::boatSending() : lt::boatAfloat());
    m_send->setEnabled(canSend());
    // Chips are matched to tags by their visible text.
    for (QPushButton *chip : m_chips)
        chip->setChecked(m_tags.contains(chip->text()));
}

void VoiceLetterComposeScreen::onTranscribed(const QString &text) { m_pendingTranscript = text; }

void VoiceLetterComposeScreen::onRecorded(const QString &path, qint64 durationMs)
{
    // A take longer than kMaxTakeMs is rejected. The transcript that came with it is dropped too,
    // so it cannot attach to a later take.
    if (durationMs > kMaxTakeMs) {
        // Too long: the new take goes, the earlier one stays.
        removeQuietly(path);
        m_pendingTranscript.reset();
        VeltoToast::show(this, lt::within30s());
        return;
    }
    // The earlier file is deleted unless the recorder reused the same path, where deleting it
    // would remove the new take.
    if (m_recording && *m_recording != path)
        removeQuietly(*m_recording);
    m_recording = path;
    m_durationMs = durationMs;
    m_previewPlaying = false;
    // Moves the parked transcript over and empties the pending slot; a take that arrived without
    // one gets none.
    m_transcript = std::exchange(m_pendingTranscript, std::nullopt);
    // Stops any preview of the previous take.
    m_player->stop();
    refresh();
}

void VoiceLetterComposeScreen::toggleTag(const QString &tag)
{
    if (m_quotaUsed)
        return;
    // An existing tag is always removed; a new one is ignored once kMaxTags are chosen.
    if (m_tags.contains(tag))
        m_tags.removeAll(tag);
    else if (m_tags.size() < kMaxTags)
        m_tags << tag;
    refresh();
}

void VoiceLetterComposeScreen::togglePreview()
{
    if (!m_recording)
        return;
    // Reads the playing state from the player, not from m_previewPlaying; the button itself is
    // updated by the player's signals.
    if (m_player->isPlaying()) {
        m_player->pause();
        return;
    }
    detach(m_player->play(*m_recording), QStringLiteral("letters.voice.preview"));
}

void VoiceLetterComposeScreen::discard()
{
    m_player->stop();
    if (m_recording)
        removeQuietly(*m_recording);
    m_recording.reset();
    // Clearing the stored upload means the next take is uploaded afresh.
    m_uploaded.reset();
    m_durationMs = 0;
    m_previewPlaying = false;
    m_transcript.reset();
    refresh();
}

void VoiceLetterComposeScreen::setDrift(qreal t)
{
    const QEasingCurve standard(QEasingCurve::InOutCubic);
    const QEasingCurve easeIn(QEasingCurve::InCubic);
    const QEasingCurve easeOut(QEasingCurve::OutCubic);
    // The boat moves 40 right and 40 up in total, stays fully opaque for the first 30% and fades
    // out to 0 by t = 1. At t = 0.5 it is 20 right and 20 up with an opacity of about 0.977, and
    // the ripple expansion is 0.875. setDrift(0) puts everything back at rest.
    const qreal moved = standard.valueForProgress(t);
    m_emblem->setBoatOffset(QPointF(40 * moved, -40 * moved));
    m_emblem->setBoatOpacity(t <= 0.3 ? 1.0 : 1.0 - easeIn.valueForProgress((t - 0.3) / 0.7));
    m_emblem->setRippleExpansion(easeOut.valueForProgress(t));
}

void VoiceLetterComposeScreen::send()
{
    // A press while the drift is still running is ignored.
    if (!canSend() || m_drift->state() == QAbstractAnimation::Running)
        return;
    // With animations off the drift never starts, and sent() navigates at once.
    const bool still = animationsDisabled();
    m_sending = true;
    m_send->setBusy(true);
    refresh();
    if (!still)
        m_drift->start();
    ThrowVoiceLetter draft;
    // The stored upload is reused only when it belongs to the current take's path, so a retry
    // after a failed throw skips the upload.
    if (m_uploaded && m_uploaded->first == *m_recording)
        draft.mediaObjectId = m_uploaded->second;
    draft.durationMs = m_durationMs;
    draft.interestTags = m_tags;
    draft.genderFilter = wireGender(m_gender->currentText());
    // The any-age choice sends no age filter; any other choice is sent as its displayed text.
    if (m_age->currentText() != lt::anyone())
        draft.ageGroupFilter = m_age->currentText();
    draft.transcript = m_transcript;
    // The path and draft are passed by value, so the task does not read them from the screen
    // later.
    detach(runSend(QPointer(this), m_media, m_api, *m_recording, std::move(draft)));
}

QCoro::Task<> VoiceLetterComposeScreen::runSend(QPointer<VoiceLetterComposeScreen> self,
                                                std::shared_ptr<MediaApiService> media,
                                                std::shared_ptr<VoiceLettersApiService> api, QString path,
                                                ThrowVoiceLetter draft)
{
    std::exception_ptr failure;
    try {
        if (draft.mediaObjectId.isEmpty()) {
            QFile file(path);
            // An unreadable file throws StateError before anything is uploaded.
            if (!file.open(QIODevice::ReadOnly))
                throw StateError(QStringLiteral("the recording could not be read"));
            const QByteArray bytes = file.readAll();
            file.close();
            // Not end-to-end: the service keeps the recording to hand it to a listener.
            const MediaInfo uploaded = co_await media->uploadMedia(bytes, false, QStringLiteral("audio/aac"));
            draft.mediaObjectId = uploaded.mediaId;
            // The upload id is stored against the path even if the throw later fails, so a retry
            // can reuse it.
            if (self)
                self->m_uploaded = std::pair{path, uploaded.mediaId};
        }
        const VoiceLetter letter = co_await api->throwLetter(draft);
        // The file is removed once the letter is thrown, even if the screen is already gone.
        removeQuietly(path);
        if (self) {
            self->m_recording.reset();
            self->m_uploaded.reset();
            // m_sending stays true on success, so the send button stays disabled until the screen
            // navigates away.
            self->sent(letter);
        }
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_sending = false;
    self->m_send->setBusy(false);
    // Stops and rewinds the drift so the boat is back at rest for another attempt.
    self->m_drift->stop();
    self->setDrift(0);
    self->refresh();
    // The service refuses a second voice letter of the day with 429.
    VeltoToast::show(self, failureText(failure, {.other = lt::voiceSendFailed(), .tooMany = lt::voiceDailyLimit()}));
}

void VoiceLetterComposeScreen::sent(const VoiceLetter &letter)
{
    // Captures the navigator by pointer and the letter by value, so the lambda keeps nothing local
    // by reference.
    const auto leave = [nav = &m_nav, letter] {
        nav->replace(QStringLiteral("/openchat/voice-letter/waiting"), QVariant::fromValue(letter));
    };
    // While the drift runs, navigation waits for its finished signal through a one-shot
    // connection; otherwise it happens right away.
    if (m_drift->state() == QAbstractAnimation::Running)
        connect(m_drift, &QVariantAnimation::finished, this, leave, Qt::SingleShotConnection);
    else
        leave();
}

} // namespace velto
