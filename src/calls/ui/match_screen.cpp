/*
 * A video or voice matching page: it follows the shared MatchService's state, maps consent,
 * presence pause and phase to one of seven views, and rebuilds its single body widget whenever
 * that view changes. Each build method creates one view and records the controls later updates
 * need; clearParts forgets them before the next build. Actions reach the service as detached
 * coroutines that hold a QPointer to the screen and check it after every await, so a screen gone
 * meanwhile does nothing. Failures end in toasts, dialogs or sheets.
 */
#include "calls/ui/match_screen.h"

#include "calls/call_providers.h"
#include "calls/match_consent.h"
#include "calls/match_service.h"
#include "calls/ui/avatar_blur_widget.h"
#include "calls/ui/call_icons.h"
#include "calls/ui/call_screen.h"
#include "calls/ui/connection_status_bar.h"
#include "calls/ui/consent_gate.h"
#include "calls/ui/device_error_dialog.h"
#include "calls/ui/effect_tray.h"
#include "calls/ui/in_call_control_row.h"
#include "calls/ui/match_ended_summary.h"
#include "calls/ui/match_filter_sheet.h"
#include "calls/ui/match_trust_panel.h"
#include "calls/ui/presence_pause_overlay.h"
#include "calls/ui/presence_sheets.h"
#include "calls/ui/report_sheet.h"
#include "calls/ui/searching_pulse_animation.h"
#include "calls/ui/server_encrypted_banner.h"
#include "calls/ui/skip_gesture_layer.h"
#include "calls/ui/swipe_hint.h"
#include "calls/ui/voice_waveform.h"
#include "core/core_providers.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "platform/media/video_view.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace velto {

namespace {

// Stands in for the peer whenever the service holds no peer handle, in the connected view, its
// refresh and the ended summary.
QString anonymousLabel() { return QStringLiteral("@익명"); }

// The mode string passed to enter and compared with the service's current mode to tell whether a
// match belongs to this screen's kind.
QString modeOf(MatchKind kind) { return kind == MatchKind::video ? QStringLiteral("video") : QStringLiteral("voice"); }

QString kindWord(MatchKind kind)
{
    return kind == MatchKind::video ? QStringLiteral("영상통화") : QStringLiteral("음성통화");
}

// Keeps a widget laid over its parent at the place `where` gives for the parent's size.
class OverlayPlacer : public QObject {
public:
    // Parented to the placed widget so it is deleted with it; the widget must already have a
    // parent, whose events it watches, and is placed once right away.
    OverlayPlacer(QWidget *inner, std::function<QRect(QSize)> where)
        : QObject(inner), m_inner(inner), m_where(std::move(where))
    {
        inner->parentWidget()->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returns false so the parent still handles the event; Show is included because the parent
        // may have been resized while hidden.
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            place();
        return false;
    }

private:
    void place()
    {
        // raise keeps the overlay above siblings created after it, such as the local preview over
        // the remote video.
        m_inner->setGeometry(m_where(m_inner->parentWidget()->size()));
        m_inner->raise();
    }

    QWidget *m_inner;
    std::function<QRect(QSize)> m_where;
};

// Word wrap is turned on so long Korean lines break inside narrow windows instead of widening the
// view.
QLabel *centredText(const QString &text, QWidget *parent, const VeltoTextStyle &style,
                    QColor VeltoColors::*colour = &VeltoColors::textPrimary)
{
    QLabel *label = themedLabel(text, parent, style, colour, Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// A person outline in a circle, for the voice views' avatars.
QLabel *avatarCircle(int size, const QColor &fill, const QColor &ring, const QColor &icon, QWidget *parent)
{
    // Painted, not styled: the avatar blur renders it off screen, circle and all.
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    const qreal dpr = label->devicePixelRatioF();
    QPixmap picture(QSize(size, size) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ring, 2));
        p.setBrush(fill);
        // Inset by 1 px so the 2 px ring stays inside the pixmap; the icon is half the size and
        // offset by a quarter, which centres it: size 96 gives a 48 px icon at (24, 24).
        p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        const QPixmap person = callIconPixmap(CallIcon::person, size / 2, icon, dpr);
        p.drawPixmap(QPointF(size / 4.0, size / 4.0), person);
    }
    label->setPixmap(picture);
    return label;
}

} // namespace

// The counter is held by the service per kind, so it survives view rebuilds and new screens.
int MatchScreen::connectedNotifications(MatchKind kind) const { return m_match->connectedNotifications(int(kind)); }

// After the increment in onMatchState, counts 1 to 3 show the hint and the fourth connection
// onwards hides it.
bool MatchScreen::swipeHintDue() const { return connectedNotifications(m_kind) < 4; }

// Video texts come from CallScreen; voice texts speak of the microphone, with Windows-specific
// steps for a denied permission, and an unknown error falls to the generic text.
QString MatchScreen::deviceErrorText(MatchKind kind, MediaErrorKind error)
{
    if (kind == MatchKind::video)
        return CallScreen::mediaErrorText(error);
    switch (error) {
    case MediaErrorKind::permissionDenied:
        if (devicePlatformName() == QLatin1String("windows"))
            return QStringLiteral("마이크 접근이 거부되었습니다.\nWindows 설정 → 개인 정보 보호 → 마이크에서 ") +
                   withKoreanParticle(kProductName, KoreanParticle::Object) + QStringLiteral(" 허용해 주세요.");
        return QStringLiteral("마이크 접근이 거부되었습니다.\n시스템 설정의 개인 정보 보호(마이크)와 소리 설정에서 "
                              "접근을 허용해 주세요.");
    case MediaErrorKind::deviceNotFound:
        return QStringLiteral("마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요.");
    case MediaErrorKind::unknown:
        break;
    }
    return QStringLiteral("마이크를 열 수 없습니다. 잠시 후 다시 시도해 주세요.");
}

QString MatchScreen::reportFailedText()
{
    return QStringLiteral("신고를 접수하지 못했습니다. 잠시 후 다시 시도해 주세요.");
}

QString MatchScreen::blockFailedText() { return QStringLiteral("차단하지 못했습니다. 잠시 후 다시 시도해 주세요."); }

// m_levels holds 16 rest-level bars shared by the ready and connected waveforms.
MatchScreen::MatchScreen(AppContainer &c, NavigatorModel *nav, MatchKind kind, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_kind(kind), m_match(matchServiceProvider(c)),
      m_store(preferenceStoreProvider(c)), m_levels(16, VoiceWaveform::kRestLevel)
{
    setObjectName(kind == MatchKind::video ? QStringLiteral("VideoMatchScreen") : QStringLiteral("VoiceMatchScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The connection is kept so the destructor can drop it.
    m_listener = connect(&m_match->state(), &ChangeNotifier::changed, this, [this] { onMatchState(); });
    // mediaFailed comes from the shared service, so both kinds of screen hear it.
    connect(m_match.get(), &MatchService::mediaFailed, this, [this](MediaErrorKind error) {
        // Told by the screen of the failed match's kind that shows (the other kind's
        // screen may still fade out beside it).
        const std::optional<QString> &mode = m_match->mode();
        if (isVisible() && (!mode || *mode == modeOf(m_kind)))
            openDeviceErrorDialog(this, deviceErrorText(m_kind, error));
    });
    // Consent is stored per kind, so video and voice each ask once.
    m_consented = hasConsented(*m_store, kind == MatchKind::video);
    // A match of this kind that went on while the tab was away shows as it is: its
    // camera and microphone are live, so the ready view would hide it.
    const MatchState &now = m_match->current();
    if (!now.mode || *now.mode == modeOf(kind))
        m_phase = now.phase;
    // A saved filter change relabels the ready view's chips; fillFilterChips returns early in
    // other views.
    connect(&matchFiltersProvider(c), &ChangeNotifier::changed, this, [this] { fillFilterChips(); });
    if (kind == MatchKind::video) {
        connect(&m_match->videoDevices(), &ChangeNotifier::changed, this, [this] { fillCameras(); });
        // Devices are enumerated in the background; the result arrives through the videoDevices
        // change, which runs fillCameras.
        detach(m_match->enumerateVideoDevices(), QStringLiteral("match.devices"));
    }
    redraw();
}

MatchScreen::~MatchScreen()
{
    // Going away leaves the match as it is; only this screen's hooks go.
    disconnect(m_listener);
}

void MatchScreen::onMatchState()
{
    // The phase is taken from the service on every state change, whichever view is shown.
    m_phase = m_match->current().phase;
    // Counted before the redraw, which shows the swipe hint for the first three.
    if (m_phase == MatchPhase::connected)
        ++m_match->connectedNotifications(int(m_kind));
    redraw();
}

void MatchScreen::clearParts()
{
    m_gate = nullptr;
    m_entryFocus = nullptr;
    m_start = nullptr;
    m_cameras = nullptr;
    m_regionChip = m_languageChip = nullptr;
    m_stop = m_retry = m_later = m_topReport = nullptr;
    m_peer = nullptr;
    m_controls = nullptr;
    m_summary = nullptr;
    m_pause = nullptr;
    m_revealSwitch = nullptr;
    m_avatarBlur = nullptr;
    m_swipeHint = nullptr;
    m_trustMarker = nullptr;
    m_ownWave = nullptr;
}

void MatchScreen::redraw()
{
    // Consent is checked first, then the presence pause (video only), and only then the phase;
    // searching and matched share one view.
    View next = View::ready;
    if (!m_consented)
        next = View::consent;
    else if (m_kind == MatchKind::video && m_match->current().presencePaused)
        next = View::paused; // read from the service, whatever phase is shown
    else
        switch (m_phase) {
        case MatchPhase::idle:
        case MatchPhase::entering:
            next = View::ready;
            break;
        case MatchPhase::searching:
        case MatchPhase::matched:
            next = View::searching;
            break;
        case MatchPhase::waiting:
            next = View::emptyPool;
            break;
        case MatchPhase::connected:
            next = View::connected;
            break;
        case MatchPhase::ended:
            next = View::ended;
            break;
        }
    if (next == View::connected && m_view == View::connected && m_body) {
        // Still the same connected match: what it shows changes in place.
        refreshConnected();
        return;
    }
    // Read before hiding, since hiding the old body takes the focus out of it.
    const bool hadFocus = m_body && m_body->isAncestorOf(focusWidget());
    if (m_body) {
        // A button of the old view may be the one whose click brought us here.
        m_body->hide();
        m_body->deleteLater();
    }
    // Forgets the old body's parts so updates and callbacks see null instead of widgets about to
    // be deleted.
    clearParts();
    m_view = next;
    switch (next) {
    case View::consent:
        m_body = buildConsent();
        break;
    case View::paused:
        m_body = buildPaused();
        break;
    case View::ready:
        m_body = buildReady();
        break;
    case View::searching:
        m_body = buildSearching();
        break;
    case View::emptyPool:
        m_body = buildEmptyPool();
        break;
    case View::connected:
        m_body = buildConnected();
        break;
    case View::ended:
        m_body = buildEnded();
        break;
    }
    // The new body joins the layout while the old one waits for deferred deletion.
    layout()->addWidget(m_body);
    // The view's main control takes the focus the old view held. Not as the view's
    // focus proxy: a view handing its focus on is a Tab stop of its own, ahead of
    // its controls, and Tab would jump from it past every control before that one.
    if (hadFocus)
        (m_entryFocus ? m_entryFocus.data() : m_body)->setFocus();
}

// The page itself takes strong focus because this view sets no m_entryFocus, so redraw focuses the
// page.
QWidget *MatchScreen::buildConsent()
{
    auto *page = new QWidget(this);
    page->setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    QPointer<MatchScreen> self(this);
    m_gate = new ConsentGate(
        m_store, m_kind == MatchKind::video,
        [self] {
            if (!self)
                return;
            self->m_consented = true;
            self->m_phase = MatchPhase::idle;
            self->redraw();
        },
        [self] {
            // Declining leaves the screen when the navigator can pop; otherwise the gate stays.
            if (self && self->m_nav && self->m_nav->canPop())
                self->m_nav->pop();
        },
        page);
    column->addWidget(m_gate, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *MatchScreen::buildReady()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ServerEncryptedBanner(page));
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    if (m_kind == MatchKind::video) {
        auto *preview = new VideoView(content);
        preview->setObjectName(QStringLiteral("readyPreview"));
        preview->setFixedSize(120, 120);
        preview->setRenderer(&m_match->localRenderer());
        preview->setMirrored(true);
        preview->setBackground(veltoColors().surfaceMuted);
        // Clips the 120 px preview to a circle of the same size.
        preview->setMask(QRegion(0, 0, 120, 120, QRegion::Ellipse));
        column->addWidget(preview, 0, Qt::AlignHCenter);
        column->addWidget(centredText(QStringLiteral("성인 확인은 기기 안에서만 이루어집니다"), content,
                                      VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        auto *chooserRow = new QWidget(content);
        auto *row = new QHBoxLayout(chooserRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        m_cameras = new QComboBox(chooserRow);
        m_cameras->setObjectName(QStringLiteral("matchCameraChooser"));
        m_cameras->setAccessibleName(QStringLiteral("카메라 선택"));
        m_cameras->setMaximumWidth(260);
        row->addWidget(m_cameras);
        row->addStretch(1);
        column->addWidget(chooserRow);
        // activated fires on user choices only, so the service gets the chosen item's device id;
        // m_cameras is checked because clearParts may have nulled it.
        connect(m_cameras, &QComboBox::activated, this, [this](int index) {
            if (m_cameras && index >= 0)
                m_match->setSelectedDeviceId(m_cameras->itemData(index).toString());
        });
        fillCameras();
    } else {
        column->addWidget(
            avatarCircle(120, veltoColors().surfaceMuted, veltoColors().border, veltoColors().textSecondary, content),
            0, Qt::AlignHCenter);
        auto *wave = new VoiceWaveform(m_levels, false, WaveformSize::small, content);
        wave->setAccessibleName(QStringLiteral("마이크 입력 시각화"));
        column->addWidget(wave, 0, Qt::AlignHCenter);
    }
    auto *chips = new QHBoxLayout;
    chips->addStretch(1);
    // Iterates over the two members' addresses so one block builds both chips; the object name is
    // picked by comparing addresses.
    for (QPushButton **chip : {&m_regionChip, &m_languageChip}) {
        *chip = new QPushButton(content);
        (*chip)->setObjectName(chip == &m_regionChip ? QStringLiteral("regionChip") : QStringLiteral("languageChip"));
        (*chip)->setFixedHeight(36);
        (*chip)->setAutoDefault(false);
        setButtonVariant(*chip, "outlined");
        // Both chips open the same filter sheet.
        connect(*chip, &QPushButton::clicked, this, [this] { showMatchFilterSheet(this, matchFiltersProvider(m_c)); });
        chips->addWidget(*chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    // Sets the chip text now; later saves update it through the filters change hook.
    fillFilterChips();
    if (m_kind == MatchKind::voice) {
        m_revealSwitch = new QCheckBox(QStringLiteral("아바타 즉시 공개"), content);
        m_revealSwitch->setObjectName(QStringLiteral("revealAvatar"));
        m_revealSwitch->setAccessibleName(m_revealSwitch->text());
        m_revealSwitch->setChecked(m_revealAvatar);
        // The choice is kept on the screen, which passes it to the connected view's avatar blur,
        // and the ready view is rebuilt.
        connect(m_revealSwitch, &QCheckBox::toggled, this, [this](bool on) {
            m_revealAvatar = on;
            redraw();
        });
        column->addWidget(m_revealSwitch, 0, Qt::AlignHCenter);
    }
    m_start = new VeltoBusyButton(QStringLiteral("매칭 시작"), "filled", content);
    m_start->setObjectName(QStringLiteral("matchStart"));
    m_start->setAccessibleName(QStringLiteral("매칭 시작"));
    m_start->setFixedHeight(52);
    // While the phase is entering, a rebuilt ready view shows the start button as busy.
    m_start->setBusy(m_phase == MatchPhase::entering);
    connect(m_start, &QPushButton::clicked, this, [this] { startMatching(); });
    column->addWidget(m_start);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    m_entryFocus = m_start;
    return page;
}

void MatchScreen::fillCameras()
{
    // Returns when no chooser exists, as in the voice screen or any view but ready.
    if (!m_cameras)
        return;
    const QList<MediaDeviceItem> &devices = m_match->videoDevices().value();
    m_cameras->clear();
    for (const MediaDeviceItem &d : devices)
        m_cameras->addItem(d.label, d.deviceId);
    // The service's chosen camera, else the first device; an id missing from the list makes
    // findData return -1, which max clamps to the first item.
    const QString chosen =
        m_match->selectedDeviceId().value_or(devices.isEmpty() ? QString() : devices.first().deviceId);
    m_cameras->setCurrentIndex(std::max(0, m_cameras->findData(chosen)));
    // With fewer than two cameras there is nothing to choose: the chooser takes no room.
    m_cameras->parentWidget()->setVisible(devices.size() >= 2);
}

void MatchScreen::fillFilterChips()
{
    if (!m_regionChip)
        return;
    const MatchFilters &f = matchFiltersProvider(m_c).value();
    const QString all = QStringLiteral("전체");
    m_regionChip->setText(QStringLiteral("지역: ") + f.region.value_or(all) + QStringLiteral(" ▼"));
    m_languageChip->setText(QStringLiteral("언어: ") + f.language.value_or(all) + QStringLiteral(" ▼"));
    for (QPushButton *chip : {m_regionChip, m_languageChip})
        chip->setAccessibleName(chip->text());
}

QWidget *MatchScreen::buildSearching()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ServerEncryptedBanner(page));
    // The status bar is given the current phase, searching or matched.
    outer->addWidget(new ConnectionStatusBar(m_phase, false, page));
    auto *area = new QWidget(page);
    auto *column = new QVBoxLayout(area);
    column->addStretch(1);
    column->addWidget(new SearchingPulseAnimation(area), 0, Qt::AlignHCenter);
    column->addWidget(centredText(QStringLiteral("상대를 찾고 있습니다..."), area, VeltoTextStyles::titleSm()));
    m_stop = veltoButton(VeltoButtonKind::Text, QStringLiteral("중단"), area);
    m_stop->setObjectName(QStringLiteral("matchStop"));
    connect(m_stop, &QPushButton::clicked, this, [this] { stopMatching(); });
    column->addWidget(m_stop, 0, Qt::AlignHCenter);
    column->addStretch(1);
    if (m_kind == MatchKind::video) {
        auto *own = new VideoView(area);
        own->setObjectName(QStringLiteral("searchingPreview"));
        own->setRenderer(&m_match->localRenderer());
        own->setMirrored(true);
        own->setBackground(QColor(0x33, 0x33, 0x33));
        // Pinned 16 px from the top-right corner at 120 by 160: an 800 px wide area puts it at x
        // 664.
        new OverlayPlacer(own, [](QSize outer) { return QRect(outer.width() - 16 - 120, 16, 120, 160); });
    }
    outer->addWidget(area, 1);
    m_entryFocus = m_stop;
    return page;
}

QWidget *MatchScreen::buildEmptyPool()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ServerEncryptedBanner(page));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(24, 0, 24, 0);
    column->addStretch(1);
    column->addWidget(
        centredText(QStringLiteral("현재 매칭 가능한 사용자가 없습니다"), page, VeltoTextStyles::titleSm()));
    column->addWidget(centredText(QStringLiteral("잠시 후 다시 시도하거나, 상대가 입장하면 자동으로 연결됩니다."), page,
                                  VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_retry = new QPushButton(QStringLiteral("다시 시도"), page);
    m_retry->setObjectName(QStringLiteral("matchRetry"));
    m_retry->setAccessibleName(QStringLiteral("다시 시도"));
    setButtonVariant(m_retry, "filled");
    m_retry->setFixedHeight(48);
    // Retrying enters matching again, exactly as the start button does.
    connect(m_retry, &QPushButton::clicked, this, [this] { startMatching(); });
    column->addWidget(m_retry);
    m_later = veltoButton(VeltoButtonKind::Text, QStringLiteral("나중에 하기"), page);
    m_later->setObjectName(QStringLiteral("matchLater"));
    // "나중에 하기" leaves the queue, resets to idle and returns to the ready view.
    connect(m_later, &QPushButton::clicked, this, [this] { stopMatching(); });
    column->addWidget(m_later, 0, Qt::AlignHCenter);
    column->addStretch(1);
    outer->addLayout(column, 1);
    m_entryFocus = m_retry;
    return page;
}

QWidget *MatchScreen::buildConnected()
{
    const MatchState &state = m_match->current();
    const QString handle = state.peerHandle.value_or(anonymousLabel());
    // Made without a parent; the SkipGestureLayer built around it at the end becomes the body.
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ServerEncryptedBanner(page));
    outer->addWidget(new ConnectionStatusBar(m_phase, m_kind == MatchKind::video, page));

    QPointer<MatchScreen> self(this);
    // Every action holds the QPointer, not this, so a callback arriving after the screen is gone
    // does nothing.
    InCallControlRow::Actions actions;
    actions.onToggleMic = [self] {
        if (!self)
            return;
        // The local mic flag is flipped together with the service's toggleMute, and the row and
        // own waveform are refreshed from it.
        self->m_match->toggleMute();
        self->m_micOn = !self->m_micOn;
        // In place: a rebuilt view would blur the peer's avatar and show the hint again.
        self->refreshConnected();
    };
    actions.onSwitchCamera = [self] {
        if (self)
            self->m_match->toggleCamera();
    };
    actions.onReport = [self] {
        if (self)
            self->showReport();
    };
    // Leaving is handed to the service; the view changes only through the following state change.
    actions.onEnd = [self] {
        if (self)
            detach(self->m_match->leave(), QStringLiteral("match.leave"));
    };
    actions.onEffects = [self] {
        // Choosing an effect changes neither the media nor the screen yet.
        if (self)
            showEffectTray(self, [](const Effect &) {});
    };
    actions.onNext = [self] {
        if (!self)
            return;
        // A failed re-entry leaves the service idle and the ready view speaks for itself.
        auto next = [](std::shared_ptr<MatchService> match) -> QCoro::Task<> {
            try {
                co_await match->skip();
            } catch (...) {
            }
        };
        detach(next(self->m_match), QStringLiteral("match.skip"));
    };

    if (m_kind == MatchKind::video) {
        auto *remote = new VideoView(page);
        remote->setObjectName(QStringLiteral("remoteVideo"));
        remote->setRenderer(&m_match->remoteRenderer());
        remote->setBackground(Qt::black);
        auto *top = new QWidget(remote);
        auto *row = new QHBoxLayout(top);
        row->setContentsMargins(16, 0, 16, 0);
        m_trustMarker = new QPushButton(top);
        m_trustMarker->setObjectName(QStringLiteral("matchTrustMarker"));
        m_trustMarker->setAccessibleName(QStringLiteral("연결 신뢰 정보"));
        m_trustMarker->setAutoDefault(false);
        m_trustMarker->setFixedSize(36, 36); // a 12 px mark inside a 12 px touch margin
        m_trustMarker->setStyleSheet(
            QStringLiteral("QPushButton{background:#9E9E9E;border:12px solid transparent;background-clip:content;}"));
        // The trust panel's report action reaches showReport only if the screen still exists.
        connect(m_trustMarker, &QPushButton::clicked, this, [this] {
            QPointer<MatchScreen> guard(this);
            showMatchTrustPanel(this, [guard] {
                if (guard)
                    guard->showReport();
            });
        });
        row->addWidget(m_trustMarker);
        m_peer = new QLabel(handle, top);
        m_peer->setObjectName(QStringLiteral("matchPeer"));
        m_peer->setStyleSheet(QStringLiteral("color:#DDDDDD;"));
        row->addWidget(m_peer, 1);
        m_topReport = new QPushButton(QStringLiteral("신고"), top);
        m_topReport->setObjectName(QStringLiteral("matchTopReport"));
        m_topReport->setAccessibleName(QStringLiteral("이 사용자 신고하기"));
        m_topReport->setAccessibleDescription(QStringLiteral("탭하면 신고 사유 선택 화면이 열립니다"));
        m_topReport->setMinimumSize(44, 44);
        m_topReport->setFlat(true);
        m_topReport->setStyleSheet(QStringLiteral("color:#E53935;"));
        connect(m_topReport, &QPushButton::clicked, this, [this] { showReport(); });
        row->addWidget(m_topReport);
        // The top row covers the remote video's full width, 44 px high, 8 px from the top.
        new OverlayPlacer(top, [](QSize outer) { return QRect(0, 8, outer.width(), 44); });
        auto *own = new VideoView(remote);
        own->setObjectName(QStringLiteral("localVideo"));
        own->setRenderer(&m_match->localRenderer());
        own->setMirrored(true);
        own->setBackground(QColor(0x33, 0x33, 0x33));
        // Pinned 16 px from the bottom-right corner: a 640 by 480 remote area puts it at (524,
        // 324, 100, 140).
        new OverlayPlacer(
            own, [](QSize outer) { return QRect(outer.width() - 16 - 100, outer.height() - 16 - 140, 100, 140); });
        // The hint is told at build time whether it is still due.
        m_swipeHint = new SwipeHint(swipeHintDue(), clockProvider(m_c), remote);
        // Centred and 88 px above the bottom: a 640 by 480 area and a 200 by 40 hint give (220,
        // 352).
        new OverlayPlacer(m_swipeHint, [hint = m_swipeHint](QSize outer) {
            const QSize size = hint->sizeHint();
            return QRect((outer.width() - size.width()) / 2, outer.height() - 88 - size.height(), size.width(),
                         size.height());
        });
        outer->addWidget(remote, 1);
    } else {
        auto *area = new QWidget(page);
        area->setObjectName(QStringLiteral("voiceArea"));
        area->setAttribute(Qt::WA_StyledBackground);
        area->setStyleSheet(QStringLiteral("#voiceArea{background:#1A1209;}"));
        auto *column = new QVBoxLayout(area);
        // Tight enough that the avatar's caption keeps its line in a small window.
        column->setContentsMargins(24, 12, 24, 8);
        column->setSpacing(4);
        // Built without a parent and passed to AvatarBlurWidget together with m_revealAvatar.
        QLabel *peerAvatar =
            avatarCircle(96, QColor(0x33, 0x3A, 0x45), QColor(0x33, 0x3A, 0x45), QColor(255, 255, 255, 153), nullptr);
        m_avatarBlur = new AvatarBlurWidget(peerAvatar, m_revealAvatar, clockProvider(m_c), area);
        m_avatarBlur->setAccessibleName(QStringLiteral("침묵 중입니다"));
        column->addWidget(m_avatarBlur, 0, Qt::AlignHCenter);
        m_peer = new QLabel(handle, area);
        m_peer->setObjectName(QStringLiteral("matchPeer"));
        m_peer->setAlignment(Qt::AlignHCenter);
        m_peer->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
        column->addWidget(m_peer);
        column->addWidget(new VoiceWaveform(m_levels, false, WaveformSize::large, area), 0, Qt::AlignHCenter);
        auto *line = new QFrame(area);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        column->addWidget(
            avatarCircle(48, QColor(0x22, 0x22, 0x22), QColor(0x22, 0x22, 0x22), QColor(255, 255, 255, 138), area), 0,
            Qt::AlignHCenter);
        // The own waveform has its own eight rest-level bars and is active only while the mic is
        // on.
        m_ownWave = new VoiceWaveform(QList<qreal>(8, VoiceWaveform::kRestLevel), m_micOn, WaveformSize::small, area);
        column->addWidget(m_ownWave, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_swipeHint = new SwipeHint(swipeHintDue(), clockProvider(m_c), area);
        // Fixed to its size hint, as it sits in the column layout rather than as an overlay.
        m_swipeHint->setFixedSize(m_swipeHint->sizeHint());
        column->addWidget(m_swipeHint, 0, Qt::AlignHCenter);
        outer->addWidget(area, 1);
    }
    // The control row starts from the screen's m_micOn, not from the service.
    m_controls = new InCallControlRow(m_kind == MatchKind::video ? InCallMode::video : InCallMode::voice, m_micOn,
                                      actions, page);
    outer->addWidget(m_controls);
    m_entryFocus = m_controls->nextButton();
    // No swipe skips: the "다음 >" button does.
    return new SkipGestureLayer(page, false, this);
}

void MatchScreen::refreshConnected()
{
    // Acts only in the connected view; each part is null-checked because video and voice build
    // different ones, m_ownWave being voice only.
    if (m_view != View::connected)
        return;
    if (m_controls)
        m_controls->setMicOn(m_micOn);
    if (m_ownWave)
        m_ownWave->setActive(m_micOn);
    if (m_swipeHint)
        m_swipeHint->setHintVisible(swipeHintDue());
    if (m_peer)
        m_peer->setText(m_match->current().peerHandle.value_or(anonymousLabel()));
}

QWidget *MatchScreen::buildEnded()
{
    const MatchState &state = m_match->current();
    // The duration is measured up to the clock's current time.
    const QDateTime now = clockProvider(m_c)->nowUtc();
    QPointer<MatchScreen> self(this);
    m_summary = new MatchEndedSummary(
        state.durationMs(now), state.peerHandle.value_or(anonymousLabel()),
        [self] {
            if (self)
                self->showReport();
        },
        [self] {
            // Restarting goes straight to entering matching from the summary.
            if (self)
                self->startMatching();
        },
        [self] {
            if (!self)
                return;
            // Closing resets the service and the screen to idle and redraws, which shows the ready
            // view.
            self->m_match->resetToIdle();
            self->m_phase = MatchPhase::idle;
            self->redraw();
        },
        this);
    // The restart button gets the focus when the summary replaces a focused view.
    m_entryFocus = m_summary->restartButton();
    return m_summary;
}

QWidget *MatchScreen::buildPaused()
{
    QPointer<MatchScreen> self(this);
    m_pause = new PresencePauseOverlay(
        [self] {
            if (!self)
                return;
            // Verifying resets to idle and redraws first, then opens the verification page.
            self->m_match->resetToIdle();
            self->m_phase = MatchPhase::idle;
            self->redraw();
            if (self->m_nav)
                self->m_nav->push(QStringLiteral("/profile/verify"));
        },
        [self] {
            if (!self)
                return;
            // Noted before the pause goes: the sheet belongs to this ending.
            const bool repeated = self->presenceDeniedRepeatedly();
            self->m_match->dismissPresencePause();
            // self is checked again after the dismissal before it is used, and the repeat sheet
            // opens only when the denial was already repeated.
            if (self && repeated)
                showPresenceDenyRepeatSheet(self, self->m_nav, [self] {
                    if (self)
                        self->openGuardianConsent();
                });
        },
        this);
    return m_pause;
}

// An escalated service, or three or more denials, counts as repeated: two denials without
// escalation do not.
bool MatchScreen::presenceDeniedRepeatedly() const { return m_match->escalated() || m_match->presenceDenyCount() >= 3; }

void MatchScreen::openGuardianConsent()
{
    // Does nothing without a navigator or when the registry has no guardian consent screen.
    if (!m_nav)
        return;
    // The page lives in onboarding; the registry builds it, given the pushed page's key.
    const std::shared_ptr<ScreenRegistry> registry = screenRegistryProvider(m_c);
    if (!registry->has(ScreenId::GuardianConsentScreen))
        return;
    AppContainer *c = &m_c;
    NavigatorModel *nav = m_nav;
    // The factory copies the container address, navigator and registry, and builds a one-leaf
    // route whose extra carries the page key it is given.
    nav->pushPage([c, nav, registry](quint64 key) -> QWidget * {
        RouteMatch match;
        match.extra = QVariant::fromValue(key);
        MatchedRoute leaf;
        leaf.screen = ScreenId::GuardianConsentScreen;
        match.chain.push_back(leaf);
        return registry->create(*c, *nav, match);
    });
}

void MatchScreen::startMatching()
{
    // The coroutine holds the guarded screen and its own shared_ptr to the service; on success
    // nothing happens here, as the view follows the service through onMatchState.
    auto run = [](QPointer<MatchScreen> self, std::shared_ptr<MatchService> match, QString mode) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await match->enter(mode);
        } catch (...) {
            failure = std::current_exception();
        }
        // A failure reaches handleEnterError only while the screen exists.
        if (failure && self)
            self->handleEnterError(failure);
    };
    detach(run(QPointer<MatchScreen>(this), m_match, modeOf(m_kind)), QStringLiteral("match.enter"));
}

void MatchScreen::stopMatching()
{
    // After leaving, the service is reset and the ready view drawn; with the screen gone the
    // service has left but is not reset.
    auto run = [](QPointer<MatchScreen> self, std::shared_ptr<MatchService> match) -> QCoro::Task<> {
        co_await match->leave();
        if (!self)
            co_return;
        match->resetToIdle();
        self->m_phase = MatchPhase::idle;
        self->redraw();
    };
    detach(run(QPointer<MatchScreen>(this), m_match), QStringLiteral("match.leave"));
}

void MatchScreen::handleEnterError(std::exception_ptr error)
{
    if (!isVisible())
        return; // a screen no longer shown says nothing
    std::optional<int> status;
    QString detail;
    // Only an ApiException yields a status and detail; any other error keeps status empty, fails
    // every check below and ends in the generic toast.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        status = e.status();
        detail = e.detail();
    } catch (...) {
    }
    // The specific 403 details are tested before the generic 403 branch, which would otherwise
    // take them.
    if (status == 403 && detail == QLatin1String("age_verification_required")) {
        showVerifyRequired();
        return;
    }
    if (status == 403 && detail == QLatin1String("presence_check_failed") && presenceDeniedRepeatedly()) {
        QPointer<MatchScreen> self(this);
        showPresenceDenyRepeatSheet(this, m_nav, [self] {
            if (self)
                self->openGuardianConsent();
        });
        return;
    }
    if (status == 403) {
        AppContainer *c = &m_c;
        // An empty detail becomes nullopt; when showPresenceGateSheet returns false, handling
        // falls through to the generic toast.
        const std::optional<QString> code = detail.isEmpty() ? std::nullopt : std::optional<QString>(detail);
        if (showPresenceGateSheet(this, m_nav, code, [c] { openChatModeRequestProvider(*c).set(OpenChatMode::chat); }))
            return;
    }
    // Only video has its own unavailable text; a voice 503 gets the generic toast.
    if (status == 503 && m_kind == MatchKind::video) {
        snack(QStringLiteral("지금은 영상통화를 이용할 수 없습니다. 잠시 후 다시 시도해 주세요."));
        return;
    }
    snack(QStringLiteral("매칭 시작 실패: ") + errorText(error));
}

void MatchScreen::showVerifyRequired()
{
    // kindWord names the call kind the age rule applies to.
    VeltoAlertDialog *dialog = VeltoAlertDialog::openMessage(
        this, QStringLiteral("본인인증이 필요합니다"),
        kindWord(m_kind) + QStringLiteral("는 만 18세 이상만 이용할 수 있어요. 본인인증을 먼저 완료해 주세요."),
        QStringLiteral("나중에"), QStringLiteral("본인인증 하기"), VeltoAlertDialog::Tone::Accent);
    // The navigator pointer is guarded, since confirmation can arrive after it is gone.
    QPointer<NavigatorModel> nav = m_nav;
    connect(dialog, &VeltoAlertDialog::confirmed, this, [nav] {
        if (nav)
            nav->push(QStringLiteral("/profile/verify"));
    });
}

void MatchScreen::showReport()
{
    QPointer<MatchScreen> self(this);
    auto report = [](QPointer<MatchScreen> self, std::shared_ptr<MatchService> match, QString reason,
                     std::optional<QString> text) -> QCoro::Task<> {
        // The report counts as recorded unless report throws.
        bool recorded = true;
        try {
            co_await match->report(reason, text);
        } catch (...) {
            recorded = false;
        }
        if (!self)
            co_return;
        if (recorded)
            self->snack(reportedText());
        else if (match->current().phase != MatchPhase::idle)
            // Not recorded, though the user moved on; a failed re-entry (idle) says nothing.
            self->snack(reportFailedText());
    };
    auto block = [](QPointer<MatchScreen> self, std::shared_ptr<MatchService> match) -> QCoro::Task<> {
        bool recorded = true;
        try {
            co_await match->block();
        } catch (...) {
            recorded = false;
        }
        // Blocking toasts success or failure, but only while the screen exists.
        if (self)
            self->snack(recorded ? blockedText() : blockFailedText());
    };
    // The sheet's callbacks check the screen, then start the report or block with the screen's
    // service pointer.
    showReportSheet(
        this,
        [self, report](const QString &reason, const std::optional<QString> &text) {
            if (self)
                detach(report(self, self->m_match, reason, text), QStringLiteral("match.report"));
        },
        ReportSheet::BlockAction([self, block] {
            if (self)
                detach(block(self, self->m_match), QStringLiteral("match.block"));
        }));
}

void MatchScreen::snack(const QString &text)
{
    // Toasts only while visible, so a screen left behind stays silent.
    if (isVisible())
        VeltoToast::show(this, text);
}

} // namespace velto
