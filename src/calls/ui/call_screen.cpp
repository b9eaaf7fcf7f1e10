/*
 * Builds the call screen out of a voice layer, a video layer, a red-seal banner and a control row,
 * all positioned by hand in layoutChildren. Every change of the call service's state runs apply.
 * apply swaps the layers, restyles the status row, shows the controls that fit the phase, rebuilds
 * the camera menu and re-lays the children. Once the phase is idle or ended, apply schedules
 * tryClose. tryClose pops the page only when no media error dialog is open and the navigator's top
 * page is this screen. The call itself is placed a turn of the event loop after construction, in
 * openCall.
 */
#include "calls/ui/call_screen.h"

#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "calls/ui/call_icons.h"
#include "calls/ui/call_seal_sheets.h"
#include "calls/ui/device_error_dialog.h"
#include "foundation/task_helper.h"
#include "platform/media/video_view.h"
#include "router/navigator_model.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Control discs are 64 px with 28 px icons, leaving 18 px around each icon. The control band ends
// 40 px above the bottom edge.
constexpr int kControlSize = 64;
constexpr int kControlIcon = 28;
constexpr int kControlsBottom = 40;
constexpr int kControlGap = 64;
// Translucent white (alpha 56) behind the mute control, so it reads as neutral against the screen
// background.
const QColor kNeutral(255, 255, 255, 56);

QString phaseText(CallPhase phase)
{
    switch (phase) {
    case CallPhase::outgoingRinging:
        return QStringLiteral("호출 중…");
    case CallPhase::incomingRinging:
        return QStringLiteral("수신 전화");
    case CallPhase::connecting:
        return QStringLiteral("연결 중…");
    case CallPhase::connected:
        return QStringLiteral("통화 중");
    // Idle and ended both fall through to the closing text after the switch.
    case CallPhase::idle:
    case CallPhase::ended:
        break;
    }
    return QStringLiteral("통화 종료");
}

// Counts as over for closing and for the back key: idle or ended.
bool isOver(CallPhase phase) { return phase == CallPhase::idle || phase == CallPhase::ended; }

// The voice layout's status: the seal's dot, the phase and an information icon.
// A tap opens what the seal verifies; with a red seal there is nothing to open.
class StatusRow : public QAbstractButton {
public:
    explicit StatusRow(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("callStatusRow"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // interactive also decides focusability and the cursor, so a non-interactive row cannot be
    // tabbed to or clicked.
    void set(const QString &text, std::optional<QColor> dot, bool interactive)
    {
        setText(text);
        m_dot = dot;
        m_interactive = interactive;
        setAccessibleName(text);
        setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
        updateGeometry();
        update();
    }
    bool interactive() const { return m_interactive; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // When interactive, the hint reserves the 12 px dot, two 8 px gaps and the 18 px info
        // glyph (46 px). A further 8 px of padding is added below.
        const int extra = m_interactive ? 12 + 8 + 8 + 18 : 0;
        return {fm.horizontalAdvance(text()) + extra + 8, std::max(fm.height(), 24) + 8};
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A non-interactive release only clears the pressed state, so clicked is never emitted.
        if (m_interactive)
            QAbstractButton::mouseReleaseEvent(e);
        else
            setDown(false);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Return and Enter also click, alongside the Space handling of the base class.
        if (m_interactive && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm(font());
        const int textWidth = fm.horizontalAdvance(text());
        // The content is the size hint minus its 8 px padding, so this starts it centred. With a
        // 200 px width and a 150 px hint, drawing begins at x = 29.
        int x = (width() - sizeHint().width() + 8) / 2;
        const int cy = height() / 2;
        if (m_dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*m_dot);
            p.drawEllipse(QPointF(x + 6, cy), 6, 6);
            x += 12 + 8;
        }
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + 8;
        if (m_interactive)
            p.drawPixmap(
                x, cy - 9,
                veltoGlyph(VeltoGlyph::Info, 18, QColor(255, 255, 255, 180), devicePixelRatioF(), GlyphWeight::Bold));
        // A thin rounded outline marks keyboard focus, because the row has no frame of its own.
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 120), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
        }
    }

private:
    std::optional<QColor> m_dot;
    bool m_interactive = true;
};

} // namespace

CallControlButton::CallControlButton(int icon, const QColor &background, const QString &name, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_background(background)
{
    setFixedSize(kControlSize, kControlSize);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    setToolTip(name);
}

void CallControlButton::setIcon(int icon)
{
    m_icon = icon;
    update();
}

void CallControlButton::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

void CallControlButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The pressed disc is drawn 20% darker. The focus ring sits inside the disc's edge.
    p.setBrush(isDown() ? m_background.darker(120) : m_background);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }
    const int o = (kControlSize - kControlIcon) / 2;
    // The stored int is cast back to CallIcon, so it must hold one of that enum's values.
    p.drawPixmap(o, o, callIconPixmap(CallIcon(m_icon), kControlIcon, Qt::white, devicePixelRatioF()));
}

CallScreen::CallScreen(AppContainer &container, NavigatorModel &navigator, Args args, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_args(std::move(args)),
      m_calls(callServiceProvider(container))
{
    setObjectName(QStringLiteral("CallScreen"));
    setAutoFillBackground(true);

    // Voice: avatar, status, institution.
    m_voice = new QWidget(this);
    auto *voiceColumn = new QVBoxLayout(m_voice);
    voiceColumn->addStretch(1);
    auto *avatar = new QLabel(m_voice);
    avatar->setObjectName(QStringLiteral("callAvatar"));
    avatar->setFixedSize(96, 96);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setAccessibleName(QStringLiteral("상대방"));
    {
        // The avatar disc is built at device resolution so it stays sharp on high-DPI screens. The
        // 48 px person glyph at (24, 24) sits centred in the 96 px disc.
        QPixmap disc(QSize(96, 96) * devicePixelRatioF());
        disc.setDevicePixelRatio(devicePixelRatioF());
        disc.fill(Qt::transparent);
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QRectF(0, 0, 96, 96));
        p.drawPixmap(24, 24, callIconPixmap(CallIcon::person, 48, QColor(255, 255, 255, 200), devicePixelRatioF()));
        p.end();
        avatar->setPixmap(disc);
    }
    voiceColumn->addWidget(avatar, 0, Qt::AlignHCenter);
    voiceColumn->addSpacing(24);
    auto *status = new StatusRow(m_voice);
    QFont statusFont = VeltoTextStyles::titleSm().font();
    status->setFont(statusFont);
    // Clicks arrive only while the row is interactive, which apply grants unless the seal is red.
    connect(status, &QAbstractButton::clicked, this, [this] { showCallSealHonestLimits(this); });
    m_statusRow = status;
    voiceColumn->addWidget(status, 0, Qt::AlignHCenter);
    m_institution = new QLabel(m_voice);
    m_institution->setObjectName(QStringLiteral("callInstitution"));
    styleLabel(m_institution, VeltoTextStyles::bodySm(), QColor(255, 255, 255, 200));
    voiceColumn->addWidget(m_institution, 0, Qt::AlignHCenter);
    voiceColumn->addStretch(2);

    // Video: the peer fills the screen, the preview sits in a corner, mirrored.
    m_video = new QWidget(this);
    m_remoteView = new VideoView(m_video);
    m_remoteView->setObjectName(QStringLiteral("remoteVideo"));
    m_remoteView->setAccessibleName(QStringLiteral("상대방 영상"));
    m_remoteView->setRenderer(&m_calls->remoteRenderer());
    m_localView = new VideoView(m_video);
    m_localView->setObjectName(QStringLiteral("localVideo"));
    m_localView->setAccessibleName(QStringLiteral("내 영상"));
    m_localView->setMirrored(true);
    m_localView->setBackground(QColor(30, 30, 30));
    m_localView->setRenderer(&m_calls->localRenderer());
    m_picker = new QToolButton(m_video);
    m_picker->setObjectName(QStringLiteral("cameraPicker"));
    m_picker->setToolTip(QStringLiteral("카메라 선택"));
    m_picker->setAccessibleName(QStringLiteral("카메라 선택"));
    m_picker->setPopupMode(QToolButton::InstantPopup);
    m_picker->setIcon(QIcon(callIconPixmap(CallIcon::camera, 24, Qt::white, devicePixelRatioF())));
    m_picker->setIconSize(QSize(24, 24));
    m_picker->setFixedSize(44, 44);
    m_picker->setAutoRaise(true);
    m_picker->setMenu(new QMenu(m_picker));
    m_picker->hide();

    // The red seal's banner (voice only).
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("sealBanner"));
    m_banner->setAutoFillBackground(true);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 8, 8, 8);
    auto *bannerText = new QLabel(QStringLiteral("발신자 확인 불가 — 직접 확인하세요"), m_banner);
    styleLabel(bannerText, VeltoTextStyles::bodyMd(), Qt::white);
    bannerRow->addWidget(bannerText, 1);
    auto *bannerEnd = new QPushButton(QStringLiteral("종료"), m_banner);
    bannerEnd->setObjectName(QStringLiteral("sealBannerEnd"));
    bannerEnd->setAccessibleName(QStringLiteral("종료"));
    setButtonVariant(bannerEnd, "text");
    bannerEnd->setStyleSheet(QStringLiteral("QPushButton { color: white; }"));
    // The banner's end button hangs up, just like the hang-up control.
    connect(bannerEnd, &QPushButton::clicked, this, [this] { m_calls->hangUp(); });
    bannerRow->addWidget(bannerEnd);
    m_banner->hide();

    // Controls.
    m_controls = new QWidget(this);
    auto *controlRow = new QHBoxLayout(m_controls);
    controlRow->setContentsMargins(24, 0, 24, 0);
    const VeltoColors &colors = veltoColors();
    m_decline = new CallControlButton(int(CallIcon::hangUp), colors.danger, QStringLiteral("거절"), m_controls);
    m_decline->setObjectName(QStringLiteral("declineButton"));
    m_accept = new CallControlButton(int(CallIcon::phone), colors.success, QStringLiteral("수락"), m_controls);
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    m_mute = new CallControlButton(int(CallIcon::mic), kNeutral, QStringLiteral("마이크 끄기"), m_controls);
    m_mute->setObjectName(QStringLiteral("muteButton"));
    m_hangUp = new CallControlButton(int(CallIcon::hangUp), colors.danger, QStringLiteral("통화 종료"), m_controls);
    m_hangUp->setObjectName(QStringLiteral("hangUpButton"));
    // The shown pair sits in the middle: hidden buttons take no room, and the room
    // between the pair is fixed, so only the two outer stretches share the rest.
    controlRow->setSpacing(kControlGap);
    controlRow->addStretch(1);
    // All four buttons share one row. applyControls shows at most one pair at a time: decline with
    // accept, or mute with hang-up.
    for (auto *b : {m_decline, m_accept, m_mute, m_hangUp})
        controlRow->addWidget(b);
    controlRow->addStretch(1);
    connect(m_decline, &QAbstractButton::clicked, this, [this] { m_calls->reject(); });
    connect(m_accept, &QAbstractButton::clicked, this,
            [this] { detach(m_calls->accept(), QStringLiteral("call.accept")); });
    connect(m_mute, &QAbstractButton::clicked, this,
            [this] { detach(m_calls->toggleMute(), QStringLiteral("call.mute")); });
    connect(m_hangUp, &QAbstractButton::clicked, this, [this] { m_calls->hangUp(); });

    // The platform back key, the hardware back key and Escape all go through onBack. The shortcut
    // context keeps them active while focus is on any child.
    for (const QKeySequence &key :
         {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back), QKeySequence(Qt::Key_Escape)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CallScreen::onBack);
    }

    // Both palettes are set from the theme, so the screen and banner colours follow theme changes.
    onThemeChanged(this, [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, veltoColors().callBackground);
        setPalette(p);
        QPalette b = m_banner->palette();
        b.setColor(QPalette::Window, veltoColors().danger);
        m_banner->setPalette(b);
    });

    connect(&m_calls->state(), &ChangeNotifier::changed, this, &CallScreen::apply);
    connect(&m_calls->videoDevices(), &ChangeNotifier::changed, this, &CallScreen::rebuildCameraMenu);

    // After the first frame: the call is placed before the first close check runs.
    QTimer::singleShot(0, this, &CallScreen::openCall);
    // These run straight away so the first frame already reflects the current call state and
    // camera list.
    apply();
    rebuildCameraMenu();
}

CallScreen::~CallScreen()
{
    // Removes the handler that openCall installed, so the service stops calling into this screen.
    m_calls->setOnMediaError(nullptr);
    if (m_dialog)
        m_dialog->deleteLater();
}

QString CallScreen::mediaErrorText(MediaErrorKind kind, const QString &platform)
{
    switch (kind) {
    case MediaErrorKind::permissionDenied:
        // The Windows text names the settings path and the product, joined with the Korean object
        // particle that fits it.
        if (platform == QLatin1String("windows"))
            return QStringLiteral("카메라/마이크 접근이 거부되었습니다.\nWindows 설정 → 개인 정보 보호 → 카메라(또는 "
                                  "마이크)에서 ") +
                   withKoreanParticle(kProductName, KoreanParticle::Object) + QStringLiteral(" 허용해 주세요.");
        // Elsewhere access is granted in the desktop's own privacy and sound settings
        // (or by the device's permissions), which have no one fixed path to name.
        return QStringLiteral("카메라/마이크 접근이 거부되었습니다.\n시스템 설정의 개인 정보 보호(카메라, 마이크)와 "
                              "소리 설정에서 접근을 허용해 주세요.");
    case MediaErrorKind::deviceNotFound:
        return QStringLiteral("카메라 또는 마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요.");
    case MediaErrorKind::unknown:
        break;
    }
    return QStringLiteral("미디어 장치를 열 수 없습니다. 잠시 후 다시 시도해 주세요.");
}

void CallScreen::openCall()
{
    QPointer<CallScreen> self(this);
    // The handler holds only a QPointer, so an error that arrives after the screen is destroyed is
    // dropped.
    m_calls->setOnMediaError([self](MediaErrorKind kind) {
        if (self)
            self->showMediaError(kind);
    });
    // Cameras are listed only for video calls; the picker and its menu depend on that list.
    if (m_args.type == QLatin1String("video"))
        detach(m_calls->enumerateVideoDevices(), QStringLiteral("call.devices"));
    // An empty expected key is treated like no key at all.
    if (m_args.expectedPeerIk && !m_args.expectedPeerIk->isEmpty())
        m_calls->setExpectedPeerIk(m_args.expectedPeerIk);
    // An incoming call only shows here; it is answered through the accept control.
    if (!m_args.incoming)
        detach(m_calls->placeCall(m_args.type, m_args.chatId), QStringLiteral("call.place"));
}

// The cast holds because m_statusRow is always the StatusRow built in the constructor.
QString CallScreen::statusText() const { return static_cast<StatusRow *>(m_statusRow)->text(); }

QWidget *CallScreen::statusRow() const { return m_statusRow; }

QList<QAbstractButton *> CallScreen::controlButtons() const
{
    QList<QAbstractButton *> out;
    // isHidden reflects the button's own visibility flag, so the result is right even before the
    // screen is shown.
    for (auto *b : {m_decline, m_accept, m_mute, m_hangUp})
        if (!b->isHidden())
            out << b;
    return out;
}

void CallScreen::apply()
{
    // Works on a copy, so the state stays consistent through all the updates below.
    const CallState s = m_calls->current();
    const bool red = s.seal == CallSealState::red;
    m_voice->setVisible(!s.isVideo());
    m_video->setVisible(s.isVideo());
    m_banner->setVisible(!s.isVideo() && red);

    std::optional<QColor> dot;
    // A red seal gets no dot and an inert status row. Green and amber get their colours, and any
    // other seal gets white at 54% opacity (alpha 137).
    if (!red) {
        if (s.seal == CallSealState::green)
            dot = QColor(0xFF3E8C5A);
        else if (s.seal == CallSealState::amber)
            dot = QColor(0xFFC9780C);
        else
            dot = QColor(255, 255, 255, int(0.54 * 255));
    }
    m_sealDotShown = dot.has_value();
    m_sealDotColour = dot.value_or(QColor());
    static_cast<StatusRow *>(m_statusRow)->set(phaseText(s.phase), dot, !red);
    // The institution line appears only when the state carries a name and the seal is not red.
    const bool institution = s.institutionName && !red;
    m_institution->setText(institution ? *s.institutionName + QStringLiteral(" · 확인됨") : QString());
    m_institution->setVisible(institution);

    applyControls(s);
    // The camera menu and the layout are refreshed here because video mode and banner visibility
    // both depend on the new state.
    rebuildCameraMenu();
    layoutChildren();
    // Closing is deferred to a later turn so that it runs after this update finishes.
    if (isOver(s.phase))
        QTimer::singleShot(0, this, &CallScreen::tryClose);
}

void CallScreen::applyControls(const CallState &s)
{
    const bool ringing = s.phase == CallPhase::incomingRinging;
    // Outgoing ringing, connecting and connected all show mute and hang-up. In idle or ended, none
    // of the four controls show.
    const bool live =
        s.phase == CallPhase::outgoingRinging || s.phase == CallPhase::connecting || s.phase == CallPhase::connected;
    m_decline->setVisible(ringing);
    m_accept->setVisible(ringing);
    m_mute->setVisible(live);
    m_hangUp->setVisible(live);
    m_mute->setIcon(int(s.muted ? CallIcon::micOff : CallIcon::mic));
    // The label names the action the button will take, so it reads "turn on" while muted.
    m_mute->setAccessibleName(s.muted ? QStringLiteral("마이크 켜기") : QStringLiteral("마이크 끄기"));
    m_mute->setToolTip(m_mute->accessibleName());
}

void CallScreen::rebuildCameraMenu()
{
    const QList<MediaDeviceItem> cameras = m_calls->videoDevices().value();
    // The picker appears only for a video call with at least two cameras to choose between.
    m_picker->setVisible(cameras.size() >= 2 && m_calls->current().isVideo());
    QMenu *menu = m_picker->menu();
    menu->clear();
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding-left: 32px; padding-right: 16px; }"));
    const QFontMetrics fm(menu->font());
    for (const MediaDeviceItem &camera : cameras) {
        // Labels are elided at 240 px. The check mark follows the service's selected device id.
        QAction *a = menu->addAction(fm.elidedText(camera.label, Qt::ElideRight, 240));
        a->setCheckable(true);
        a->setChecked(m_calls->selectedDeviceId() == camera.deviceId);
        a->setData(camera.deviceId);
        const QString id = camera.deviceId;
        connect(a, &QAction::triggered, this, [this, id] {
            // Takes effect the next time media opens, not in the running call.
            m_calls->setSelectedDeviceId(id);
            // Listing the devices again lets the device notifier rebuild this menu with the new
            // check mark.
            detach(m_calls->enumerateVideoDevices(), QStringLiteral("call.devices"));
        });
    }
}

void CallScreen::resizeEvent(QResizeEvent *) { layoutChildren(); }

void CallScreen::layoutChildren()
{
    const int w = width(), h = height();
    const int controlsHeight = kControlSize + kControlsBottom;
    int top = 0;
    // A visible banner takes its own height from the top and pushes the voice layer down.
    if (m_banner->isVisible()) {
        const int bh = m_banner->sizeHint().height();
        m_banner->setGeometry(0, 0, w, bh);
        m_banner->raise();
        top = bh;
    }
    // The voice layer stops above the control band. Its height is clamped at 0 on very short
    // windows.
    m_voice->setGeometry(0, top, w, std::max(0, h - top - controlsHeight));
    m_video->setGeometry(0, 0, w, h);
    m_remoteView->setGeometry(0, 0, w, h);
    // The preview is 110×150 at 16 px from the top right: with a 400 px width it sits at x = 274.
    m_localView->setGeometry(w - 16 - 110, 16, 110, 150);
    m_localView->raise();
    m_picker->move(12, 12);
    m_picker->raise();
    // The control band is raised last so it stays on top of both layers.
    m_controls->setGeometry(0, h - controlsHeight, w, kControlSize);
    m_controls->raise();
}

void CallScreen::showMediaError(MediaErrorKind kind)
{
    // Only one error dialog shows at a time; later errors are dropped while it is open.
    if (m_dialog)
        return;
    QDialog *dialog = openDeviceErrorDialog(this, mediaErrorText(kind));
    // Closing the dialog retries tryClose, because an open dialog blocks closing even after the
    // call has ended.
    connect(dialog, &QDialog::finished, this, [this] {
        m_dialog = nullptr;
        tryClose();
    });
    m_dialog = dialog;
}

void CallScreen::tryClose()
{
    // m_closing stops a second pop when several deferred tryClose calls queue up after the call
    // ends.
    if (m_closing || m_dialog || !isOver(m_calls->current().phase))
        return;
    const NavPage *page = m_nav.currentPage();
    // The screen pops only when it is on top of the navigator and there is a page to return to.
    if (!page || page->match.screen() != ScreenId::CallScreen || !m_nav.canPop())
        return;
    m_closing = true;
    m_nav.pop();
}

void CallScreen::onBack()
{
    // The screen stays open while the call is in progress; the back key works only once the call
    // is over.
    if (!isOver(m_calls->current().phase)) {
        qDebug().noquote() << "[CallScreen] back kept: the call goes on until it ends";
        return;
    }
    tryClose();
}

void CallScreen::mousePressEvent(QMouseEvent *e)
{
    // The mouse back button takes the same path as the back key.
    if (e->button() == Qt::BackButton) {
        e->accept();
        onBack();
        return;
    }
    QWidget::mousePressEvent(e);
}

} // namespace velto
