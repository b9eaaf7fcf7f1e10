/*
 * Runs the desktop side of linking to a phone. After the first show, once the stored session has
 * loaded, it loads or makes a device identity key and an in-memory ephemeral key, starts a link on
 * the server, and shows the signed link payload as a QR code and a copy chip. A periodic timer
 * polls the link, and each attempt carries a number: every coroutine returns quietly when its
 * attempt is no longer current or the screen is gone. An approval that carries tokens is written
 * to the credential store as a hand-off record and the success view is held briefly. After that,
 * the session provider reloads and onboarding completes. The card cross-fades between starting,
 * pending, success, expired and error bodies, all switched by setPhase, while a create-account
 * button leads to the sign-up wizard instead.
 */
#include "onboarding/ui/desktop_welcome_screen.h"

#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/device_platform.h"
#include "crypto/crypto_providers.h"
#include "crypto/ffi_keypair_service.h"
#include "foundation/codec.h"
#include "foundation/failure_reporter.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "onboarding/device_link_api_service.h"
#include "onboarding/onboarding_notifier.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/onboarding_state.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_fonts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/velto_connection_emblem.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "ui/widgets/scroll_column.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace {

// Width of the card's painted surface; the widget itself is wider by the shadow room on both
// sides.
constexpr int kCardWidth = 320;
constexpr int kShadowRoom = 16; // around the card, for its shadow
// Colour of the pulsing waiting dot.
const QColor kGold = QColor::fromRgba(0xFFC9A84C);

// The link card: a rounded surface with a soft shadow (offset 0,6, blur 16).
class LinkCard : public QWidget {
public:
    explicit LinkCard(QWidget *content, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("qrLinkCard"));
        auto *v = new QVBoxLayout(this);
        // Margins are 24 px of padding plus room for the shadow: a full 16 px at the sides, 8 px
        // above and 24 px below because the shadow is offset 6 px downward, giving 40, 32, 40 and
        // 48.
        v->setContentsMargins(kShadowRoom + 24, kShadowRoom / 2 + 24, kShadowRoom + 24, kShadowRoom * 3 / 2 + 24);
        v->addWidget(content);
        // 320 + 2 × 16 = 352 px, so the painted surface is exactly kCardWidth wide.
        setFixedWidth(kCardWidth + 2 * kShadowRoom);
        onLookChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same insets as the layout margins minus the padding: 16 px at the sides, 8 px on top
        // and 24 px at the bottom.
        const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom / 2.0, -kShadowRoom, -kShadowRoom * 1.5);
        // The blur, approximated by widening rings of fading shadow below the card.
        QColor shadow = c.shadow;
        const int rings = 8;
        // Rings are drawn from the widest inward. Ring 8 grows by 16 px at 0.12 × 1/8 of the
        // shadow's alpha, and ring 1 grows by 2 px at the full 0.12. Each ring is painted over the
        // wider, fainter ones, so the shadow darkens towards the card.
        for (int i = rings; i >= 1; --i) {
            QColor ring = shadow;
            ring.setAlphaF(shadow.alphaF() * 0.12 * (1.0 - double(i - 1) / rings));
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            const double grow = i * 2.0;
            p.drawRoundedRect(card.translated(0, 6).adjusted(-grow, -grow, grow, grow), 12 + grow, 12 + grow);
        }
        // The surface is painted last, covering the inner part of the shadow.
        p.setBrush(c.surface);
        p.drawRoundedRect(card, 12, 12);
    }
};

// The waiting line: a gold dot that pulses and the waiting text, drawn as one
// decoration that assistive technology does not announce (the QR code's label says
// what to do).
class WaitingLine : public QWidget {
public:
    explicit WaitingLine(QWidget *parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("waitingLine"));
        // An empty accessible name keeps screen readers silent on this decoration.
        setAccessibleName(QString());
        setFocusPolicy(Qt::NoFocus);
        m_anim->setStartValue(0.0);
        m_anim->setEndValue(1.0);
        m_anim->setDuration(3000); // 1500 ms each way
        // A loop count of -1 repeats the pulse until hideEvent stops it.
        m_anim->setLoopCount(-1);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const double t = v.toDouble();
            // Folds each 0..1 cycle into a there-and-back ramp: t = 0.25 gives 0.5, t = 0.5 gives
            // 1, t = 0.75 gives 0.5 again.
            const double there = t < 0.5 ? t * 2 : (1 - t) * 2;
            // Opacity stays between 0.4 and 1.0; at ramp 0.5 the InOutSine curve gives 0.5, so the
            // dot is at 0.7.
            m_opacity = 0.4 + 0.6 * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(there);
            update();
        });
        onLookChanged(this, [this] { update(); });
    }
    bool isPulsing() const { return m_anim->state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(VeltoTextStyles::bodySm().font());
        // Width is the 6 px dot plus the 8 px gap plus the text; height is the text height, but at
        // least the dot's 6 px.
        return {6 + 8 + fm.horizontalAdvance(text()), qMax(fm.height(), 6)};
    }

protected:
    static QString text() { return QStringLiteral("폰의 승인을 기다리는 중…"); }
    void showEvent(QShowEvent *) override
    {
        // With animations turned off, the dot is drawn fully opaque and never pulses.
        if (MotionSettings::instance().disableAnimations()) {
            m_opacity = 1.0;
            return;
        }
        m_anim->start();
    }
    // The animation stops while hidden and starts again on the next show.
    void hideEvent(QHideEvent *) override { m_anim->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = VeltoTextStyles::bodySm().font();
        const QFontMetrics fm(font);
        const int textWidth = fm.horizontalAdvance(text());
        // Centres the dot, the gap and the text as one block within the widget's width.
        const int x0 = (width() - (6 + 8 + textWidth)) / 2;
        QColor dot = kGold;
        dot.setAlphaF(m_opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(x0, (height() - 6) / 2.0, 6, 6));
        p.setFont(font);
        p.setPen(veltoColors().textSecondary);
        // The text starts 14 px after the dot's left edge, the 6 px dot plus the 8 px gap.
        p.drawText(QRect(x0 + 14, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QVariantAnimation *m_anim;
    double m_opacity = 1.0;
};

// The white box the QR code sits in: hairline border, radius 8, inset 16.
class QrBox : public QWidget {
public:
    // A fixed 220 px square; the QR view sits inside it with a 16 px inset.
    explicit QrBox(QWidget *parent) : QWidget(parent) { setFixedSize(220, 220); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(veltoColors().border, 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    }
};

class Placeholder : public QWidget {
public:
    // The same 220 px square as the QR box, so the card keeps its size when the starting body
    // gives way to the pending one.
    explicit Placeholder(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(220, 220);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().surfaceMuted);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QLabel *centred(const QString &text, QWidget *parent)
{
    QLabel *l = plainLabel(text, parent);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

// A column with no margins, centring its items horizontally.
QVBoxLayout *column(QWidget *w, int spacing = 12)
{
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    v->setAlignment(Qt::AlignHCenter);
    return v;
}

} // namespace

DesktopWelcomeScreen::DesktopWelcomeScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_reporter(failureReporterProvider(container)),
      m_clock(clockProvider(container)), m_store(credentialStoreProvider(container)),
      m_api(std::make_shared<DeviceLinkApiService>(standardRestOptions(container.settings().apiBase())))
{
    setObjectName(QStringLiteral("DesktopWelcomeScreen"));
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The top bar: the emblem and the word mark.
    auto *top = new QWidget(this);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(24, 16, 24, 16);
    topRow->setSpacing(10);
    auto *emblem = new VeltoConnectionEmblem(32, top);
    emblem->setAccessibleName(QString());
    auto *wordmark = plainLabel(QStringLiteral("VELTO"), top);
    wordmark->setWordWrap(false);
    topRow->addWidget(emblem);
    topRow->addWidget(wordmark);
    topRow->addStretch(1);
    outer->addWidget(top);

    const ScrollColumn body = makeScrollColumn(this, QMargins(24, 24, 24, 24), 0);
    QScrollArea *scroll = body.scroll;
    QWidget *content = body.content;
    QVBoxLayout *v = body.column;
    v->addStretch(1);
    auto *title = centred(QStringLiteral("조용하고 안전한 메신저"), content);
    auto *subtitle = centred(QStringLiteral("폰에서 ") + withKoreanParticle(kProductName, KoreanParticle::Object) +
                                 QStringLiteral(" 열고 이 화면을 스캔하세요"),
                             content);
    v->addWidget(title);
    v->addSpacing(8);
    v->addWidget(subtitle);
    v->addSpacing(24);

    m_card = new CrossFadeStack(150, content);
    // No pending body is made here; buildPendingBody makes one for each code, because the QR code
    // shows that code.
    m_startingBody = buildStartingBody();
    m_successBody = buildSuccessBody();
    m_expiredBody = buildExpiredBody();
    m_errorBody = buildErrorBody();
    for (QWidget *body : {m_startingBody, m_successBody, m_expiredBody, m_errorBody})
        m_card->addWidget(body);
    m_card->setCurrentWidget(m_startingBody);
    auto *card = new LinkCard(m_card, content);
    v->addWidget(card, 0, Qt::AlignHCenter);
    v->addSpacing(16);

    auto *hint = centred(QStringLiteral("처음이신가요? 휴대폰에서 ") +
                             withKoreanParticle(kProductName, KoreanParticle::Direction) +
                             QStringLiteral(" 가입한 뒤 이 화면의 QR 코드로 연결하거나,\n"
                                            "이 컴퓨터에서 새 계정을 만들 수 있어요."),
                         content);
    hint->setObjectName(QStringLiteral("welcomeHint"));
    // Kept so setPhase can hide the hint once linking succeeds.
    m_hint = hint;
    v->addWidget(hint);
    v->addSpacing(8);
    m_createAccount = new QPushButton(QStringLiteral("새 계정 만들기"), content);
    m_createAccount->setObjectName(QStringLiteral("createAccountButton"));
    m_createAccount->setAccessibleName(m_createAccount->text());
    setButtonVariant(m_createAccount, "text");
    connect(m_createAccount, &QPushButton::clicked, this, &DesktopWelcomeScreen::createAccount);
    v->addWidget(m_createAccount, 0, Qt::AlignHCenter);
    v->addStretch(1);
    outer->addWidget(scroll, 1);

    // Page background, word mark and heading styles, applied again on every look change.
    onLookChanged(this, [this, wordmark, title, subtitle, hint, scroll] {
        const VeltoColors &c = veltoColors();
        paintPageBackground(this, scroll, c.background);
        scroll->widget()->setAutoFillBackground(false);
        styleLabel(wordmark, VeltoTextStyles::titleMd().withLetterSpacing(0.88), c.textPrimary);
        styleLabel(title, VeltoTextStyles::displayMd(), c.textPrimary);
        styleLabel(subtitle, VeltoTextStyles::bodyLg(), c.textSecondary);
        styleLabel(hint, VeltoTextStyles::bodyMd(), c.textTertiary);
    });
}

DesktopWelcomeScreen::~DesktopWelcomeScreen() = default;

QWidget *DesktopWelcomeScreen::buildStartingBody()
{
    auto *body = new QWidget(this);
    auto *v = column(body);
    v->addWidget(new Placeholder(body), 0, Qt::AlignHCenter);
    auto *label = centred(QStringLiteral("준비 중…"), body);
    v->addWidget(label);
    onLookChanged(label, [label] { styleLabel(label, VeltoTextStyles::bodySm(), veltoColors().textSecondary); });
    return body;
}

// Builds the pending body for the current m_code, replacing any earlier one; the old body is
// removed from the stack and deleted later rather than at once.
void DesktopWelcomeScreen::buildPendingBody()
{
    if (m_pendingBody) {
        m_card->removeWidget(m_pendingBody);
        m_pendingBody->deleteLater();
    }
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("qrPendingBody"));
    auto *v = column(body);

    auto *box = new QrBox(body);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    QrCodeStyle style;
    // Black modules on a white ground with a 10 px margin, fixed whatever the theme, at
    // error-correction level L.
    style.level = QrErrorLevel::L;
    style.marginPx = 10;
    style.ground = Qt::white;
    style.module = Qt::black;
    // The QR code encodes the UTF-8 bytes of the whole link code.
    m_qr = new QrCodeView(m_code.toUtf8(), style, kQrSide, box);
    m_qr->setObjectName(QStringLiteral("linkQrCode"));
    m_qr->setAccessibleName(kQrLabel);
    boxLayout->addWidget(m_qr);
    v->addWidget(box, 0, Qt::AlignHCenter);

    auto *waiting = new WaitingLine(body);
    // Kept so isPulsing can ask the waiting line whether its animation runs.
    m_dot = waiting;
    v->addWidget(waiting);

    // The chip may show a shortened code, but copyCode always copies the whole of m_code.
    m_chip = new QPushButton(chipText(m_code), body);
    m_chip->setObjectName(QStringLiteral("linkCodeChip"));
    m_chip->setAccessibleName(QStringLiteral("연결 코드 복사"));
    m_chip->setToolTip(QStringLiteral("연결 코드 복사"));
    m_chip->setAutoDefault(false);
    m_chip->setLayoutDirection(Qt::RightToLeft); // the copy icon after the code
    setButtonVariant(m_chip, "outlined");
    connect(m_chip, &QPushButton::clicked, this, &DesktopWelcomeScreen::copyCode);
    v->addWidget(m_chip, 0, Qt::AlignHCenter);

    auto *deadline = centred(QStringLiteral("5분 안에 스캔해 주세요"), body);
    v->addWidget(deadline);
    onLookChanged(body, [this, deadline] {
        const VeltoColors &c = veltoColors();
        // The button look's style sheet names its own font; the code is monospaced.
        m_chip->setStyleSheet(QStringLiteral("QPushButton { font-family: \"%1\"; font-size: %2px; font-weight: 400; }")
                                  .arg(VeltoFonts::monoFamily())
                                  .arg(qRound(11 * VeltoTextStyles::textScale())));
        // The copy icon is painted again at the widget's device pixel ratio on each look change.
        m_chip->setIcon(QIcon(paintLinkIcon(LinkIcon::Copy, 14, c.textSecondary, devicePixelRatioF())));
        styleLabel(deadline, VeltoTextStyles::bodyXs(), c.textTertiary);
    });
    m_pendingBody = body;
    m_card->addWidget(body);
}

QWidget *DesktopWelcomeScreen::buildSuccessBody()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("linkSuccessBody"));
    body->setAccessibleName(QStringLiteral("연결이 완료됐습니다"));
    auto *v = column(body);
    auto *emblem = new VeltoConnectionEmblem(64, body);
    emblem->setAccessibleName(QString());
    v->addWidget(emblem, 0, Qt::AlignHCenter);
    auto *title = centred(QStringLiteral("연결됐습니다"), body);
    auto *line = centred(QStringLiteral("이 기기에서 ") + withKoreanParticle(kProductName, KoreanParticle::Object) +
                             QStringLiteral(" 사용할 준비가 됐습니다."),
                         body);
    // Starts with the no-space-type line; setPhase sets the real line on success.
    m_successSpace = centred(spaceLine(std::nullopt), body);
    m_successSpace->setObjectName(QStringLiteral("linkSuccessSpace"));
    v->addWidget(title);
    v->addWidget(line);
    v->addWidget(m_successSpace);
    onLookChanged(body, [this, title, line] {
        const VeltoColors &c = veltoColors();
        styleLabel(title, VeltoTextStyles::displayMd(), c.textPrimary);
        styleLabel(line, VeltoTextStyles::bodyMd(), c.textSecondary);
        styleLabel(m_successSpace, VeltoTextStyles::bodySm(), c.textTertiary);
    });
    return body;
}

QWidget *DesktopWelcomeScreen::buildExpiredBody()
{
    auto *body = new QWidget(this);
    auto *v = column(body);
    v->addWidget(iconLabel(
                     LinkIcon::TimerOff, 40, [] { return veltoColors().textTertiary; }, body),
                 0, Qt::AlignHCenter);
    auto *title = centred(QStringLiteral("QR 코드가 만료됐습니다"), body);
    auto *line = centred(QStringLiteral("폰에서 5분 안에 스캔해 주세요."), body);
    m_newQr = new QPushButton(QStringLiteral("새 QR 생성"), body);
    m_newQr->setObjectName(QStringLiteral("newQrButton"));
    m_newQr->setAccessibleName(m_newQr->text());
    setButtonVariant(m_newQr, "outlined");
    // A new QR begins a whole new attempt, with fresh keys and a fresh link.
    connect(m_newQr, &QPushButton::clicked, this, &DesktopWelcomeScreen::startAttempt);
    v->addWidget(title);
    v->addWidget(line);
    v->addWidget(m_newQr, 0, Qt::AlignHCenter);
    onLookChanged(body, [title, line] {
        const VeltoColors &c = veltoColors();
        styleLabel(title, VeltoTextStyles::titleMd(), c.textPrimary);
        styleLabel(line, VeltoTextStyles::bodySm(), c.textSecondary);
    });
    return body;
}

QWidget *DesktopWelcomeScreen::buildErrorBody()
{
    auto *body = new QWidget(this);
    auto *v = column(body);
    auto *title = centred(kErrorMessage, body);
    title->setObjectName(QStringLiteral("linkErrorText"));
    auto *line = centred(QStringLiteral("네트워크 상태를 확인하고 다시 시도하세요."), body);
    m_retry = new QPushButton(QStringLiteral("다시 시도"), body);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAccessibleName(m_retry->text());
    setButtonVariant(m_retry, "text");
    // Retry also starts a fresh attempt rather than resuming the failed one.
    connect(m_retry, &QPushButton::clicked, this, &DesktopWelcomeScreen::startAttempt);
    v->addWidget(title);
    v->addWidget(line);
    v->addWidget(m_retry, 0, Qt::AlignHCenter);
    onLookChanged(body, [title, line] {
        const VeltoColors &c = veltoColors();
        styleLabel(title, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(line, VeltoTextStyles::bodySm(), c.textSecondary);
    });
    return body;
}

QString DesktopWelcomeScreen::chipText(const QString &code)
{
    // A code longer than kChipChars is cut to that many characters plus an ellipsis; a code of
    // that length or shorter is shown whole.
    return code.size() > kChipChars ? code.left(kChipChars) + QStringLiteral("…") : code;
}

QString DesktopWelcomeScreen::spaceLine(const std::optional<QString> &spaceType)
{
    // Only the value "work" gives the Work line; any other value, or none, gives the Life line.
    return spaceType == QStringLiteral("work") ? QStringLiteral("Work 공간으로 연결됐습니다.")
                                               : QStringLiteral("Life 공간으로 연결됐습니다.");
}

bool DesktopWelcomeScreen::isPulsing() const
{
    // m_dot is only ever given a WaitingLine in buildPendingBody, which the cast relies on; it
    // counts as pulsing only while the phase is Pending.
    return m_dot && m_phase == Phase::Pending && static_cast<WaitingLine *>(m_dot)->isPulsing();
}

void DesktopWelcomeScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only the first show starts the flow; later shows leave the current attempt alone.
    if (m_started)
        return;
    m_started = true;
    detach(startWhenSessionKnown(QPointer<DesktopWelcomeScreen>(this)), kTag);
}

QCoro::Task<> DesktopWelcomeScreen::startWhenSessionKnown(QPointer<DesktopWelcomeScreen> self)
{
    // A stored login moves the router off this step as soon as it has loaded; a link
    // is opened only for a desktop that has none.
    try {
        co_await sessionProvider(self->m_c).future();
    } catch (...) {
        // A failed read keeps the user here; linking is the way on.
    }
    // Starts only if the screen is still shown and no attempt has begun, so a retry or new QR made
    // meanwhile is not started twice.
    if (self && !self->isHidden() && self->m_attempt == 0)
        self->startAttempt();
}

void DesktopWelcomeScreen::setPhase(Phase phase)
{
    m_phase = phase;
    switch (phase) {
    case Phase::Starting:
        m_card->showView(m_startingBody);
        break;
    case Phase::Pending:
        m_card->showView(m_pendingBody);
        break;
    case Phase::Success: {
        // The space line is set before the body is shown, then the body is announced as an alert
        // to assistive technology.
        m_successSpace->setText(spaceLine(m_spaceType));
        m_card->showView(m_successBody);
        QAccessibleEvent announce(m_successBody, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
        break;
    }
    case Phase::Expired:
        m_card->showView(m_expiredBody);
        break;
    case Phase::Error:
        m_card->showView(m_errorBody);
        break;
    }
    // Once linked, this desktop has its account: nothing else is offered.
    m_hint->setVisible(phase != Phase::Success);
    m_createAccount->setVisible(phase != Phase::Success);
    emit phaseChanged(phase);
}

void DesktopWelcomeScreen::startAttempt()
{
    // A new number makes every coroutine started for an earlier attempt stale; they compare their
    // own number through current(attempt) after each await.
    ++m_attempt;
    // Both timers are cancelled and all per-attempt state is cleared before the starting body
    // shows.
    m_pollTimer.cancel();
    m_successTimer.cancel();
    m_linkId.reset();
    m_code.clear();
    m_spaceType.reset();
    m_handoffTaken = false;
    setPhase(Phase::Starting);
    detach(runStart(QPointer<DesktopWelcomeScreen>(this), m_attempt), kTag);
}

// Stops polling, reports the error under the screen's tag and shows the error body with its retry
// button.
void DesktopWelcomeScreen::fail(std::exception_ptr error)
{
    m_pollTimer.cancel();
    m_reporter->report(error, {}, kTag);
    setPhase(Phase::Error);
}

QCoro::Task<> DesktopWelcomeScreen::runStart(QPointer<DesktopWelcomeScreen> self, quint64 attempt)
{
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    const std::shared_ptr<DeviceLinkApiService> api = self->m_api;
    try {
        // The device key is made once per screen and reused by later attempts; the ephemeral key
        // is new for each attempt.
        if (!self->m_deviceKey)
            self->m_deviceKey = identityKeypairFactoryProvider(self->m_c)(kDesktopIdentityStorageKey);
        const std::shared_ptr<IdentityKeypairService> deviceKey = self->m_deviceKey;
        // The ephemeral key lives in memory only and goes with this attempt.
        const auto ephemeral = std::make_shared<FfiKeypairService>(FfiKeypairService::defaultStorageKey(),
                                                                   std::make_shared<InMemorySecretStore>(),
                                                                   coreLibProvider(self->m_c).get());

        // A stored device key is loaded; only when load returns false is a new one generated.
        if (!co_await deviceKey->load())
            co_await deviceKey->generateKeypair();
        const QByteArray devicePublic = deviceKey->publicKeyBytes();
        co_await ephemeral->generateKeypair();
        const QString deviceText = base64UrlNoPad(devicePublic);
        const QString ephemeralText = base64UrlNoPad(ephemeral->publicKeyBytes());
        // Each await may outlive the attempt or the screen, so both are checked again after it.
        if (!self || !self->current(attempt))
            co_return;

        const StartLinkResult link = co_await api->startLink(ephemeralText, deviceText, devicePlatformName());
        if (!self || !self->current(attempt))
            co_return;
        // The link id is stored before signing, but polling starts only after enterPending.
        self->m_linkId = link.linkId;
        const QByteArray signature =
            co_await deviceKey->sign(deviceSignatureBytes(link.linkId, link.nonce, devicePublic));
        if (!self || !self->current(attempt))
            co_return;
        self->enterPending(
            LinkTransferPayload{link.linkId, link.nonce, deviceText, base64UrlNoPad(signature)}.encode());
    } catch (...) {
        // Errors of the current attempt show the error body; errors of a stale attempt or a closed
        // screen are only reported.
        if (self && self->current(attempt))
            self->fail(std::current_exception());
        else
            reporter->report(std::current_exception(), {}, kTag);
    }
}

void DesktopWelcomeScreen::enterPending(const QString &code)
{
    m_code = code;
    // The pending body must exist before setPhase shows it.
    buildPendingBody();
    setPhase(Phase::Pending);
    // Polls do not wait for each other; each checks on return that it still counts.
    m_pollTimer = m_clock->periodic(kPollIntervalMs, this, [this] { poll(); });
}

void DesktopWelcomeScreen::poll()
{
    // A tick before a link id exists, or after leaving Pending, starts no request.
    if (!m_linkId || m_phase != Phase::Pending)
        return;
    detach(runPoll(QPointer<DesktopWelcomeScreen>(this), m_attempt, *m_linkId), kTag);
}

QCoro::Task<> DesktopWelcomeScreen::runPoll(QPointer<DesktopWelcomeScreen> self, quint64 attempt, QString linkId)
{
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    const std::shared_ptr<DeviceLinkApiService> api = self->m_api;
    const std::shared_ptr<CredentialStore> store = self->m_store;
    std::optional<LinkStatus> status;
    try {
        status = co_await api->getLink(linkId);
    } catch (...) {
        reporter->report(std::current_exception(), {}, kTag);
        co_return;
    }
    // A poll that returns after its attempt ended, after another poll took the
    // hand-off, or after the screen went writes nothing.
    if (!self || !self->current(attempt) || self->m_phase != Phase::Pending || self->m_handoffTaken || !status)
        co_return;
    if (status->isExpired()) {
        self->m_pollTimer.cancel();
        self->setPhase(Phase::Expired);
        co_return;
    }
    // An unapproved link, or an approval without an access token or space id, waits for a later
    // poll.
    if (!status->isApproved() || !status->accessToken || !status->spaceId)
        co_return;

    // Polling stops before the hand-off write so no later tick starts another request.
    self->m_pollTimer.cancel();
    if (!status->refreshToken) {
        // A login that cannot be renewed is not taken over; the user can link again.
        self->fail(std::make_exception_ptr(FormatError(QStringLiteral("LinkStatus: approved without refresh_token"))));
        co_return;
    }
    // Set before the write's await so any poll returning meanwhile stops at the check above.
    self->m_handoffTaken = true;
    // The hand-off record holds the space id and both tokens as a JSON string under
    // kDesktopHandoffKey.
    Json record = Json::object();
    record["space_id"] = ss(*status->spaceId);
    record["access_token"] = ss(*status->accessToken);
    record["refresh_token"] = ss(*status->refreshToken);
    try {
        co_await store->write(kDesktopHandoffKey, QString::fromUtf8(dumpJson(record)));
    } catch (...) {
        if (self && self->current(attempt))
            self->fail(std::current_exception());
        else
            reporter->report(std::current_exception(), {}, kTag);
        co_return;
    }
    if (!self || !self->current(attempt))
        co_return;
    self->m_spaceType = status->spaceType;
    self->setPhase(Phase::Success);
    // The timer gets a raw pointer as its context, and the callback wraps it in a QPointer again,
    // so takeOver still sees whether the screen is gone.
    DesktopWelcomeScreen *raw = self.data();
    // The success body stays on screen for kSuccessHoldMs before the takeover begins.
    self->m_successTimer = self->m_clock->singleShot(
        kSuccessHoldMs, raw, [raw, attempt] { detach(takeOver(QPointer<DesktopWelcomeScreen>(raw), attempt), kTag); });
}

QCoro::Task<> DesktopWelcomeScreen::takeOver(QPointer<DesktopWelcomeScreen> self, quint64 attempt)
{
    // Copied before the first await, while self is certainly alive.
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    AppContainer *c = &self->m_c;
    SessionProvider &sessions = sessionProvider(*c);
    // The account session takes the hand-off over when it next loads.
    sessions.reload();
    std::optional<AuthSession> login;
    std::exception_ptr failure;
    try {
        login = co_await sessions.future();
    } catch (...) {
        failure = std::current_exception();
    }
    // A takeover for a stale attempt or a closed screen changes nothing on screen.
    if (!self || !self->current(attempt))
        co_return;
    if (!login) {
        // Onboarding stays incomplete, so "다시 시도" links again.
        self->fail(failure
                       ? failure
                       : std::make_exception_ptr(StateError(QStringLiteral("the linked login was not taken over"))));
        co_return;
    }
    // Completing onboarding moves the router on to the messages.
    co_await onboardingProvider(*c).completeOnboarding();
}

void DesktopWelcomeScreen::createAccount()
{
    // Once linked, or once a hand-off has been written, creating an account is ignored.
    if (m_phase == Phase::Success || m_handoffTaken)
        return;
    // The step guard lets the wizard's later routes open only once the step has moved on.
    onboardingProvider(m_c).enterLegalConsent();
    m_nav.go(onboardingStepRoute(OnboardingStep::legalConsent));
}

void DesktopWelcomeScreen::copyCode()
{
    // Copies only while a code is shown; the whole code is copied, not the chip's shortened text,
    // and the toast lasts 2 seconds.
    if (m_phase != Phase::Pending || m_code.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_code);
    VeltoToast::show(this, kCopied, std::chrono::milliseconds(2000));
}

} // namespace velto
