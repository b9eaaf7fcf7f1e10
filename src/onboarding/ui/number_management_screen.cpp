/*
 * Screen for managing the personal or Work telephony number. A CrossFadeStack holds four views:
 * management (itself a stack of a skeleton, an error view and a content widget rebuilt on every
 * list change), tier choice, the issue ceremony and completion; setView switches among them and
 * sets the back button. The number list comes from the numbers provider through m_watch;
 * provisioning and releasing run as detached coroutines on NumbersApiService that reload that
 * list, share the m_busy flag and reach the screen through a QPointer. Colours come from lookFor,
 * chosen by the work flag, and are applied again whenever onLookChanged fires.
 */
#include "onboarding/ui/number_management_screen.h"

#include "core/core_providers.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_fonts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace {

// The colours of one of the screen's two looks.
struct Look {
    // The fields are filled by position in lookFor, so reordering or inserting one shifts every
    // colour after it.
    QColor page, surface, text, textSecondary, emptyIcon;
    QColor buttonFill, buttonText, border, borderStrong;
    QColor check, price, selectedFill, selectedOutline;
    QColor seal, tint, star;
};

Look lookFor(bool work)
{
    const VeltoColors &c = veltoColors();
    const VeltoEmotionTokens &e = veltoEmotion();
    // The work look mixes work tokens from both token sets; the other look uses the standard
    // palette with the life accent for the star.
    if (work)
        return {e.workBackground,   e.workSurface,   e.workText,     c.workTextMuted,
                c.workBorderStrong, c.workButton,    c.workOnButton, c.workBorder,
                c.workBorderStrong, e.workAccent,    e.workAccent,   c.workPanel,
                c.workBorderStrong, c.workHighlight, c.workTint,     e.workAccent};
    return {c.background,   c.surface, c.textPrimary,  c.textSecondary, c.textTertiary, c.accent,
            c.onAccent,     c.border,  c.borderAccent, c.accent,        c.accentStrong, c.accentSubtle,
            c.borderAccent, c.accent,  c.accentSubtle, e.lifeAccent};
}

// A rounded card in the look's surface and outline.
OutlinedBox *lookCard(bool work, QWidget *parent)
{
    return new OutlinedBox(
        12,
        [work] {
            const Look look = lookFor(work);
            return OutlinedBox::Colors{look.surface, look.border};
        },
        parent);
}

void paintFilled(QPushButton *b, const Look &look) { tintFilledButton(b, look.buttonFill, look.buttonText); }
void paintOutlined(QPushButton *b, const Look &look) { tintOutlinedButton(b, look.text, look.borderStrong); }

QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Resizable content follows the viewport width; the area itself takes no focus, and the
    // transparent viewport and content let the page colour show through.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

QFont numberFont()
{
    // The theme's display size with the monospace family, so the digits of a number line up.
    QFont f = VeltoTextStyles::displayMd().font();
    f.setFamily(VeltoFonts::monoFamily());
    return f;
}

} // namespace

NumberTierInfo numberTierInfo(NumberTier tier)
{
    // Each entry gives the title, the description, the monthly price and the number type that
    // provision passes to provisionNumber.
    switch (tier) {
    case NumberTier::Anon070:
        return {QStringLiteral("070 즉시 발급"), QStringLiteral("실명 확인 없음 · 즉시 발급"),
                QStringLiteral("₩4,900/월"), QStringLiteral("070")};
    case NumberTier::Anon050:
        return {QStringLiteral("050 익명 번호"), QStringLiteral("실명 확인 없음 · 즉시 발급"),
                QStringLiteral("₩2,900/월"), QStringLiteral("050")};
    case NumberTier::Verified010:
        return {QStringLiteral("010 검증 번호"), QStringLiteral("PASS 본인확인 · 검증 배지 포함"),
                QStringLiteral("₩9,900/월"), QStringLiteral("010")};
    }
    // Reached only for a value outside the enum; callers then get empty strings, an empty number
    // type included.
    return {};
}

std::vector<NumberTier> numberTiersFor(bool isWork)
{
    // The list order is the order of the tier cards: 010 is offered in both spaces, 070 only in
    // Work and 050 only in the personal space.
    if (isWork)
        return {NumberTier::Anon070, NumberTier::Verified010};
    return {NumberTier::Anon050, NumberTier::Verified010};
}

// ---- SealGraphic

SealGraphic::SealGraphic(bool isWork, qreal size, QWidget *parent) : QWidget(parent), m_work(isWork), m_size(size)
{
    setObjectName(QStringLiteral("sealGraphic"));
    setAccessibleName(QString());
    // Room for the glow around the seal.
    setFixedSize(int(size + 64), int(size + 64));
}

// The 64 px add 32 px on each side: a 140 px seal gives 204 × 204, room for the outermost glow
// ring at r + 28 at scale 1.
QSize SealGraphic::sizeHint() const { return {int(m_size + 64), int(m_size + 64)}; }

// Called on each ceremony frame; opacity is clamped at paint time, scale is not.
void SealGraphic::setProgress(qreal scale, qreal opacity)
{
    m_scale = scale;
    m_opacity = opacity;
    update();
}

void SealGraphic::paintEvent(QPaintEvent *)
{
    const Look look = lookFor(m_work);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(qBound(0.0, m_opacity, 1.0));
    // Drawing around the centre lets the scale grow or shrink the seal, glow and star about the
    // middle of the widget.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(m_scale, m_scale);
    const qreal r = m_size / 2;
    // The glow: the seal colour at 30 % opacity, blur 24, spread 4, as fading rings.
    for (int i = 12; i >= 1; --i) {
        QColor glow = look.seal;
        // Rings go from the largest (i = 12, radius r + 28) to the smallest (i = 1, r + 6), each
        // more opaque: alpha runs from 0.3·(1/13)/3 ≈ 0.008 up to 0.3·(12/13)/3 ≈ 0.092, and the
        // overlapping rings add up towards the seal's edge.
        glow.setAlphaF(0.3 * (1.0 - double(i) / 13.0) / 3.0);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const qreal g = 4 + i * 2;
        p.drawEllipse(QPointF(0, 0), r + g, r + g);
    }
    p.setBrush(look.seal);
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setBrush(look.tint);
    // An inner disc at three quarters of the radius in the tint colour leaves a ring of the seal
    // colour around it.
    p.drawEllipse(QPointF(0, 0), r * 0.75, r * 0.75);
    const qreal star = m_size * 0.38;
    // The star pixmap is rounded up to whole pixels (140 × 0.38 = 53.2 → 54) and drawn into the
    // exact 53.2 square, scaled along with the painter's transform.
    const QPixmap starPixmap = paintLinkIcon(LinkIcon::Star, int(std::ceil(star)), look.star, devicePixelRatioF());
    p.drawPixmap(QRectF(-star / 2, -star / 2, star, star), starPixmap, QRectF(starPixmap.rect()));
}

// ---- TierCard

TierCard::TierCard(NumberTier tier, bool isWork, QWidget *parent)
    : QAbstractButton(parent), m_tier(tier), m_work(isWork), m_anim(new QVariantAnimation(this))
{
    const NumberTierInfo info = numberTierInfo(tier);
    setObjectName(QStringLiteral("tierCard"));
    setText(info.title);
    // The accessible name reads title, description and price, because the card paints its text and
    // has no labels.
    setAccessibleName(info.title + QStringLiteral(", ") + info.description + QStringLiteral(", ") + info.price);
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_anim->setDuration(150);
    // m_selection is the animated 0–1 blend that paintEvent uses, separate from m_selected, the
    // logical state.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_selection = v.toDouble();
        update();
    });
    onLookChanged(this, [this] { update(); });
}

void TierCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("선택됨") : QString());
    m_anim->stop();
    // While hidden or with animations off the blend jumps to its end; otherwise it animates from
    // the current blend, so a reversal mid-way starts where the card is.
    if (animationsDisabled() || !isVisible()) {
        m_selection = selected ? 1 : 0;
        update();
        return;
    }
    m_anim->setStartValue(m_selection);
    m_anim->setEndValue(selected ? 1.0 : 0.0);
    m_anim->start();
}

QSize TierCard::sizeHint() const
{
    const QFontMetrics title(VeltoTextStyles::titleSm().font());
    const QFontMetrics body(VeltoTextStyles::bodySm().font());
    // The height mirrors paintEvent: 16 px top padding, the title line, a 4 px gap, the
    // description line and 16 px bottom padding.
    return {280, 16 + title.height() + 4 + body.height() + 16};
}

void TierCard::keyPressEvent(QKeyEvent *e)
{
    // Enter and Return click as well; Space is left to QAbstractButton.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void TierCard::paintEvent(QPaintEvent *)
{
    const Look look = lookFor(m_work);
    const NumberTierInfo info = numberTierInfo(m_tier);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_selection;
    // The outline grows from 1 to 1.5 px with the blend, and the rect is inset by half of it so
    // the stroke stays inside the widget.
    const qreal outline = 1.0 + 0.5 * t;
    p.setPen(QPen(lerpColor(look.border, look.selectedOutline, t), outline));
    p.setBrush(lerpColor(look.surface, look.selectedFill, t));
    p.drawRoundedRect(QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2), 12, 12);
    // The focus ring is a dotted rounded rect 3 px inside the edge, painted here because the card
    // draws everything itself.
    if (hasFocus()) {
        p.setPen(QPen(look.text, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
    }

    const QFont titleFont = VeltoTextStyles::titleSm().font();
    const QFont bodyFont = VeltoTextStyles::bodySm().font();
    const QFont priceFont = VeltoTextStyles::labelLg().font();
    const QFontMetrics tm(titleFont), bm(bodyFont), pm(priceFont);
    int right = width() - 16;
    if (m_selected) {
        const QPixmap check = paintLinkIcon(LinkIcon::CheckCircle, 20, look.check, devicePixelRatioF());
        p.drawPixmap(right - 20, (height() - 20) / 2, check);
        // The check takes 20 px plus an 8 px gap, pushing the price left.
        right -= 28;
    }
    p.setFont(priceFont);
    p.setPen(look.price);
    const int priceWidth = pm.horizontalAdvance(info.price);
    p.drawText(QRect(right - priceWidth, 0, priceWidth, height()), Qt::AlignVCenter | Qt::AlignRight, info.price);
    // The text keeps 16 px left padding and 12 px before the price; e.g. width 280 with the check
    // gives right = 236, and a 70 px price leaves 236 − 70 − 28 = 138 px. Only the description is
    // elided; the title is not.
    const int textWidth = right - priceWidth - 12 - 16;
    p.setFont(titleFont);
    p.setPen(look.text);
    p.drawText(QRect(16, 16, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, info.title);
    p.setFont(bodyFont);
    p.setPen(look.textSecondary);
    p.drawText(QRect(16, 16 + tm.height() + 4, textWidth, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               bm.elidedText(info.description, Qt::ElideRight, textWidth));
}

// ---- NumberManagementScreen

NumberManagementScreen::NumberManagementScreen(AppContainer &container, NavigatorModel &navigator, bool isWork,
                                               QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_work(isWork)
{
    setObjectName(QStringLiteral("NumberManagementScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new LinkAppBar(isWork ? QStringLiteral("Work 번호 관리") : QStringLiteral("번호 관리"), this);
    connect(m_bar, &LinkAppBar::backClicked, this, &NumberManagementScreen::goBack);
    outer->addWidget(m_bar);
    // The outer views fade over 250 ms; the inner management stack is built with 0, so its states
    // switch without a fade.
    m_views = new CrossFadeStack(250, this);
    outer->addWidget(m_views, 1);
    // The views are built before the provider connection and setView, which touch their widgets.
    buildViews();

    auto &numbers = numbersListProvider(m_c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<TelephonyNumber>>>>(m_c, numbersListProviderKey);
    // Every change of the number list rebuilds the management view.
    connect(&numbers, &ChangeNotifier::changed, this, &NumberManagementScreen::renderManagement);
    // Another space's list is not the earlier list of this one.
    connect(&activeSpaceProvider(m_c), &ChangeNotifier::changed, this, [this] { m_lastList.reset(); });
    setView(View::Management);
    // onLookChanged runs this at once as well as on theme and reparent changes, so it also does
    // the first render of the management view.
    onLookChanged(this, [this] {
        applyLook();
        renderManagement();
    });
}

NumberManagementScreen::~NumberManagementScreen() = default;

void NumberManagementScreen::buildViews()
{
    // Management: loading, error, or the number.
    m_management = new CrossFadeStack(0, m_views);
    // Four skeleton rows stand in while the list loads with no earlier list to show.
    m_loading = new SkeletonList(4, false, QMargins(16, 16, 16, 16), m_management);
    m_errorView = new QWidget(m_management);
    auto *ev = new QVBoxLayout(m_errorView);
    ev->setContentsMargins(24, 24, 24, 24);
    ev->setSpacing(12);
    ev->addStretch(1);
    ev->addWidget(iconLabel(
                      LinkIcon::CloudOff, 40, [] { return veltoColors().danger; }, m_errorView),
                  0, Qt::AlignHCenter);
    m_errorLabel = plainLabel(QString(), m_errorView);
    m_errorLabel->setObjectName(QStringLiteral("numbersError"));
    m_errorLabel->setAlignment(Qt::AlignHCenter);
    ev->addWidget(m_errorLabel);
    m_retry = linkButton(QStringLiteral("다시 시도"), VeltoButtonKind::Outlined, m_errorView, "retryButton");
    // Retry reloads the list provider.
    connect(m_retry, &QPushButton::clicked, this, &NumberManagementScreen::invalidate);
    ev->addWidget(m_retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    m_management->addWidget(m_loading);
    m_management->addWidget(m_errorView);
    m_views->addWidget(m_management);

    // Tier choice.
    auto *tierContent = new QWidget;
    auto *tv = new QVBoxLayout(tierContent);
    tv->setContentsMargins(16, 16, 16, 16);
    tv->setSpacing(12);
    auto *heading = plainLabel(QStringLiteral("번호 유형 선택"), tierContent);
    heading->setObjectName(QStringLiteral("tierHeading"));
    tv->addWidget(heading);
    for (NumberTier tier : numberTiersFor(m_work)) {
        auto *card = new TierCard(tier, m_work, tierContent);
        connect(card, &TierCard::clicked, this, [this, tier] { selectTier(tier); });
        m_tierCards.append(card);
        tv->addWidget(card);
    }
    tv->addStretch(1);
    m_tierButton = linkButton(QStringLiteral("유형을 선택하세요"), VeltoButtonKind::Filled, tierContent, "tierButton");
    // The ring is a child of the button, centred by a layout set on the button itself, and stays
    // hidden until a request runs.
    m_tierRing = new ProgressRing(20, 2, m_tierButton);
    auto *ringCentre = new QHBoxLayout(m_tierButton);
    ringCentre->setContentsMargins(0, 0, 0, 0);
    ringCentre->addWidget(m_tierRing, 0, Qt::AlignCenter);
    m_tierRing->hide();
    connect(m_tierButton, &QPushButton::clicked, this, &NumberManagementScreen::provision);
    tv->addWidget(m_tierButton);
    m_tierView = scrolling(tierContent, m_views);
    m_views->addWidget(m_tierView);

    // The ceremony.
    m_ceremonyView = new QWidget(m_views);
    auto *cv = new QVBoxLayout(m_ceremonyView);
    cv->setContentsMargins(24, 32, 24, 24);
    cv->setSpacing(16);
    m_seal = new SealGraphic(m_work, 140, m_ceremonyView);
    cv->addWidget(m_seal, 0, Qt::AlignHCenter);
    m_ceremonyTitle = plainLabel(
        m_work ? QStringLiteral("당신의 Work 번호가 생겼어요") : QStringLiteral("새 번호가 생겼어요"), m_ceremonyView);
    m_ceremonyTitle->setAlignment(Qt::AlignHCenter);
    m_ceremonyNumber = plainLabel(QString(), m_ceremonyView);
    m_ceremonyNumber->setObjectName(QStringLiteral("ceremonyNumber"));
    m_ceremonyNumber->setAlignment(Qt::AlignHCenter);
    for (QLabel *l : {m_ceremonyTitle, m_ceremonyNumber}) {
        // Each label gets its own opacity effect so startCeremony can fade it; an opacity of 1
        // keeps it visible outside the ceremony.
        auto *fade = new QGraphicsOpacityEffect(l);
        fade->setOpacity(1);
        l->setGraphicsEffect(fade);
        cv->addWidget(l);
    }
    cv->addStretch(1);
    auto *ceremonyButtons = new QHBoxLayout;
    ceremonyButtons->setSpacing(8);
    m_ceremonyCopy =
        linkButton(QStringLiteral("복사"), VeltoButtonKind::Outlined, m_ceremonyView, "ceremonyCopyButton");
    m_ceremonyConfirm =
        linkButton(QStringLiteral("확인"), VeltoButtonKind::Filled, m_ceremonyView, "ceremonyConfirmButton");
    ceremonyButtons->addWidget(m_ceremonyCopy, 1);
    ceremonyButtons->addWidget(m_ceremonyConfirm, 1);
    cv->addLayout(ceremonyButtons);
    connect(m_ceremonyCopy, &QPushButton::clicked, this, [this] {
        if (m_issued)
            copyNumber(*m_issued);
    });
    // Confirming the ceremony moves on to completion.
    connect(m_ceremonyConfirm, &QPushButton::clicked, this, [this] { setView(View::Complete); });
    m_views->addWidget(m_ceremonyView);

    // Completion.
    m_completeView = new QWidget(m_views);
    auto *dv = new QVBoxLayout(m_completeView);
    dv->setContentsMargins(24, 48, 24, 24);
    dv->setSpacing(12);
    dv->addWidget(iconLabel(
                      LinkIcon::CheckCircle, 72, [this] { return lookFor(m_work).check; }, m_completeView),
                  0, Qt::AlignHCenter);
    auto *doneTitle = plainLabel(QStringLiteral("발급 완료"), m_completeView);
    doneTitle->setObjectName(QStringLiteral("completeTitle"));
    doneTitle->setAlignment(Qt::AlignHCenter);
    m_completeNumber = plainLabel(QString(), m_completeView);
    m_completeNumber->setObjectName(QStringLiteral("completeNumber"));
    m_completeNumber->setAlignment(Qt::AlignHCenter);
    auto *doneLine = plainLabel(QStringLiteral("이 번호로 통화와 문자를 받을 수 있습니다."), m_completeView);
    doneLine->setObjectName(QStringLiteral("completeLine"));
    doneLine->setAlignment(Qt::AlignHCenter);
    dv->addWidget(doneTitle);
    dv->addWidget(m_completeNumber);
    dv->addWidget(doneLine);
    dv->addStretch(1);
    m_completeButton = linkButton(QStringLiteral("확인"), VeltoButtonKind::Filled, m_completeView, "completeButton");
    connect(m_completeButton, &QPushButton::clicked, this, [this] {
        // Leaves the screen when the navigator has somewhere to go back to; otherwise the click
        // does nothing.
        if (m_nav.canPop())
            m_nav.pop();
    });
    dv->addWidget(m_completeButton);
    m_views->addWidget(m_completeView);
}

void NumberManagementScreen::applyLook()
{
    const Look look = lookFor(m_work);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look.page);
    setPalette(pal);
    m_bar->setColors(look.surface, look.text);
    styleLabel(m_errorLabel, VeltoTextStyles::bodyMd(), look.text);
    paintOutlined(m_retry, look);
    // The heading is found by object name, as buildViews keeps no pointer to it.
    if (auto *heading = findChild<QLabel *>(QStringLiteral("tierHeading")))
        styleLabel(heading, VeltoTextStyles::titleMd(), look.text);
    for (QPushButton *b : {m_tierButton, m_ceremonyConfirm, m_completeButton})
        paintFilled(b, look);
    paintOutlined(m_ceremonyCopy, look);
    styleLabel(m_ceremonyTitle, VeltoTextStyles::titleLg(), look.text);
    for (QLabel *l : {m_ceremonyNumber, m_completeNumber}) {
        // The number labels take the mono font and a palette colour instead of styleLabel.
        l->setFont(numberFont());
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, look.text);
        l->setPalette(lp);
    }
    if (auto *t = findChild<QLabel *>(QStringLiteral("completeTitle")))
        styleLabel(t, VeltoTextStyles::titleLg(), look.text);
    if (auto *l = findChild<QLabel *>(QStringLiteral("completeLine")))
        styleLabel(l, VeltoTextStyles::bodyMd(), look.textSecondary);
    // The cards read the look in paintEvent, so a repaint is enough.
    for (TierCard *card : m_tierCards)
        card->update();
}

void NumberManagementScreen::setView(View view)
{
    m_view = view;
    // Sub-views always offer back, to management; the management view offers it only when the
    // navigator can pop.
    m_bar->setBackVisible(view != View::Management || m_nav.canPop());
    switch (view) {
    case View::Management:
        m_views->showView(m_management);
        break;
    case View::TierSelect:
        renderTierButton();
        m_views->showView(m_tierView);
        break;
    case View::Ceremony:
        // The ceremony and completion show m_issued, which runProvision sets; copy is disabled
        // when no number is known.
        m_ceremonyNumber->setText(m_issued.value_or(QString()));
        m_ceremonyCopy->setEnabled(m_issued.has_value());
        m_views->showView(m_ceremonyView);
        // Started after showView, so the new view begins in the reset state.
        startCeremony();
        break;
    case View::Complete:
        m_completeNumber->setText(m_issued.value_or(QString()));
        m_views->showView(m_completeView);
        break;
    }
}

void NumberManagementScreen::goBack()
{
    if (m_view != View::Management) {
        setView(View::Management); // the chosen tier stays selected
        return;
    }
    if (m_nav.canPop())
        m_nav.pop();
}

void NumberManagementScreen::startCeremony()
{
    // Entering the ceremony again stops a running animation and restarts from zero.
    if (m_ctrl)
        m_ctrl->stop();
    auto apply = [this](qreal t) {
        QEasingCurve easeIn(QEasingCurve::BezierSpline);
        easeIn.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        // Scale follows the decelerate curve over the whole run, while opacity uses an ease-in
        // curve on the first half only: at t = 0.25 the curve gets 0.5, and from t = 0.5 the seal
        // is fully opaque. The title and number fade in linearly over the full 500 ms.
        m_seal->setProgress(decelerateCurve().valueForProgress(t), easeIn.valueForProgress(qMin(1.0, t * 2)));
        for (QLabel *l : {m_ceremonyTitle, m_ceremonyNumber})
            if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(l->graphicsEffect()))
                fade->setOpacity(t);
    };
    if (animationsDisabled()) {
        apply(1);
        return;
    }
    // Reset to the start so nothing of a previous run shows while the animation waits for the
    // timer.
    apply(0);
    // The controller is made once and reused; its lambda holds a copy of apply, which only
    // captures this.
    if (!m_ctrl) {
        m_ctrl = new QVariantAnimation(this);
        m_ctrl->setStartValue(0.0);
        m_ctrl->setEndValue(1.0);
        m_ctrl->setDuration(500);
        connect(m_ctrl, &QVariantAnimation::valueChanged, this, [apply](const QVariant &v) { apply(v.toDouble()); });
    }
    // After the first frame of the view.
    QPointer<QVariantAnimation> ctrl(m_ctrl);
    QTimer::singleShot(0, this, [ctrl] {
        if (ctrl)
            ctrl->start();
    });
}

void NumberManagementScreen::invalidate()
{
    // Asks the watched provider to reload; the retry button and both coroutines call this after a
    // change on the server.
    if (auto *list = m_watch->get())
        list->reload();
}

void NumberManagementScreen::renderManagement()
{
    auto *list = m_watch->get();
    const AsyncValue<QList<TelephonyNumber>> &value = list->value();
    std::optional<QList<TelephonyNumber>> shown;
    // A loaded value wins; while loading, the last list stays on screen; any other state shows the
    // error view with the text of value.error.
    if (value.hasValue()) {
        m_lastList = *value.value;
        shown = m_lastList;
    } else if (value.isLoading()) {
        shown = m_lastList; // a reload keeps the earlier list until the new one arrives
        if (!shown) {
            // m_managementState names the shown state: "loading", "error", "none" or "number".
            m_managementState = QStringLiteral("loading");
            m_management->showView(m_loading);
            return;
        }
    } else {
        m_managementState = QStringLiteral("error");
        m_errorLabel->setText(QStringLiteral("번호를 불러오지 못했어요: ") + errorText(value.error));
        m_management->showView(m_errorView);
        return;
    }

    QWidget *old = m_managementContent;
    // The old content and its buttons are about to go, so the pointers into it are cleared first;
    // buildNoNumberView or buildNumberView sets the ones of the new content.
    m_issue = m_copy = m_share = m_release = nullptr;
    m_quietToggle = nullptr;
    m_numberLabel = nullptr;
    if (shown->isEmpty()) {
        m_managementState = QStringLiteral("none");
        m_managementContent = buildNoNumberView();
    } else {
        m_managementState = QStringLiteral("number");
        // Only the first number of the list is shown.
        m_managementContent = buildNumberView(shown->first());
    }
    // The new content is shown before the old one is removed, so the stack never falls back to
    // another page; deleteLater lets a handler still running in the old content, such as a button
    // click, finish first.
    m_management->showView(m_managementContent);
    if (old) {
        m_management->removeWidget(old);
        old->deleteLater();
    }
}

QWidget *NumberManagementScreen::buildNoNumberView()
{
    // Colours are applied once at build time; a look change rebuilds this view through
    // renderManagement.
    const Look look = lookFor(m_work);
    auto *view = new QWidget(m_management);
    auto *v = new QVBoxLayout(view);
    v->setContentsMargins(24, 48, 24, 24);
    v->setSpacing(12);
    v->addWidget(iconLabel(
                     LinkIcon::Phone, 72, [this] { return lookFor(m_work).emptyIcon; }, view),
                 0, Qt::AlignHCenter);
    auto *title = plainLabel(m_work ? QStringLiteral("Work 번호가 없습니다") : QStringLiteral("번호가 없습니다"), view);
    title->setAlignment(Qt::AlignHCenter);
    auto *line = plainLabel(m_work ? QStringLiteral("업무용 번호를 만들면 개인 번호를 공유하지 않아도 됩니다.")
                                   : QStringLiteral("익명 번호로 개인 번호를 보호하세요."),
                            view);
    line->setAlignment(Qt::AlignHCenter);
    styleLabel(title, VeltoTextStyles::titleLg(), look.text);
    styleLabel(line, VeltoTextStyles::bodyMd(), look.textSecondary);
    v->addWidget(title);
    v->addWidget(line);
    v->addStretch(1);
    m_issue = linkButton(m_work ? QStringLiteral("Work 번호 발급하기") : QStringLiteral("번호 발급하기"),
                         VeltoButtonKind::Filled, view, "issueButton");
    paintFilled(m_issue, look);
    // Issuing opens the tier choice; m_tier keeps any earlier selection.
    connect(m_issue, &QPushButton::clicked, this, [this] { setView(View::TierSelect); });
    v->addWidget(m_issue);
    return view;
}

QWidget *NumberManagementScreen::buildNumberView(const TelephonyNumber &number)
{
    const Look look = lookFor(m_work);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);

    auto *card = lookCard(m_work, content);
    card->setObjectName(QStringLiteral("numberCard"));
    auto *nv = new QVBoxLayout(card);
    nv->setContentsMargins(16, 16, 16, 16);
    nv->setSpacing(8);
    auto *label = plainLabel(m_work ? QStringLiteral("Work 번호") : QStringLiteral("번호"), card);
    styleLabel(label, VeltoTextStyles::labelMd(), look.textSecondary);
    m_numberLabel = plainLabel(number.number, card);
    m_numberLabel->setObjectName(QStringLiteral("shownNumber"));
    m_numberLabel->setFont(numberFont());
    m_numberLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette np = m_numberLabel->palette();
    np.setColor(QPalette::WindowText, look.text);
    m_numberLabel->setPalette(np);
    nv->addWidget(label);
    nv->addWidget(m_numberLabel);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_copy = linkButton(QStringLiteral("복사"), VeltoButtonKind::Outlined, card, "copyNumberButton");
    m_copy->setIcon(QIcon(paintLinkIcon(LinkIcon::Copy, 16, look.text, devicePixelRatioF())));
    m_share = linkButton(QStringLiteral("공유 (준비 중)"), VeltoButtonKind::Outlined, card, "shareNumberButton");
    // The share button stays disabled, its icon drawn in the disabled text colour.
    m_share->setIcon(QIcon(paintLinkIcon(LinkIcon::Share, 16, veltoColors().textDisabled, devicePixelRatioF())));
    m_share->setEnabled(false);
    paintOutlined(m_copy, look);
    const QString shown = number.number;
    // The number is captured by value, so the handler does not depend on this content's widgets.
    connect(m_copy, &QPushButton::clicked, this, [this, shown] { copyNumber(shown); });
    row->addWidget(m_copy);
    row->addWidget(m_share);
    row->addStretch(1);
    nv->addLayout(row);
    v->addWidget(card);

    auto *settings = lookCard(m_work, content);
    settings->setObjectName(QStringLiteral("settingsCard"));
    auto *sh = new QHBoxLayout(settings);
    sh->setContentsMargins(16, 16, 16, 16);
    auto *texts = new QVBoxLayout;
    auto *quietTitle = plainLabel(QStringLiteral("업무 시간 외 무음"), settings);
    auto *quietLine =
        plainLabel(QStringLiteral("설정한 업무 시간 외에는 이 번호의 수신을 무음으로 처리합니다."), settings);
    styleLabel(quietTitle, VeltoTextStyles::titleSm(), look.text);
    styleLabel(quietLine, VeltoTextStyles::bodySm(), look.textSecondary);
    texts->addWidget(quietTitle);
    texts->addWidget(quietLine);
    sh->addLayout(texts, 1);
    m_quietToggle = new QCheckBox(settings);
    m_quietToggle->setObjectName(QStringLiteral("quietToggle"));
    m_quietToggle->setAccessibleName(QStringLiteral("업무 시간 외 무음"));
    // The toggle starts from m_quiet and writes back to it, so its state survives rebuilds of this
    // view.
    m_quietToggle->setChecked(m_quiet);
    connect(m_quietToggle, &QCheckBox::toggled, this, [this](bool on) { m_quiet = on; });
    sh->addWidget(m_quietToggle, 0, Qt::AlignVCenter);
    v->addWidget(settings);

    m_release = linkButton(QStringLiteral("번호 해제"), VeltoButtonKind::Text, content, "releaseButton");
    tintButtonText(m_release, veltoColors().danger);
    const QString id = number.numberId;
    // The handler carries the id for the API and the number text for the confirmation question.
    connect(m_release, &QPushButton::clicked, this, [this, id, shown] { release(id, shown); });
    v->addWidget(m_release);
    v->addStretch(1);
    // The content is wrapped in a scroll area that becomes the management page, parented to the
    // inner stack.
    return scrolling(content, m_management);
}

void NumberManagementScreen::selectTier(NumberTier tier)
{
    m_tier = tier;
    // Exactly one card ends up selected, matched by tier.
    for (TierCard *card : m_tierCards)
        card->setSelected(card->tier() == tier);
    renderTierButton();
}

void NumberManagementScreen::renderTierButton()
{
    // While busy the text is cleared so the progress ring shows alone; the accessible name keeps
    // the label so the button is never announced empty.
    m_tierButton->setText(m_busy ? QString()
                                 : (m_tier ? QStringLiteral("결제 후 발급하기") : QStringLiteral("유형을 선택하세요")));
    m_tierButton->setAccessibleName(m_tier ? QStringLiteral("결제 후 발급하기") : QStringLiteral("유형을 선택하세요"));
    // Enabled only once a tier is chosen and while no request runs.
    m_tierButton->setEnabled(m_tier.has_value() && !m_busy);
    m_tierRing->setVisible(m_busy);
}

void NumberManagementScreen::copyNumber(const QString &number)
{
    QGuiApplication::clipboard()->setText(number);
    // The toast stays for four seconds.
    VeltoToast::show(this, kCopied, std::chrono::milliseconds(4000));
}

void NumberManagementScreen::provision()
{
    // Ignored without a tier, or while a provision or release runs, as both share m_busy.
    if (!m_tier || m_busy)
        return;
    m_busy = true;
    // Busy is set and shown before the request starts, so a second click finds the button
    // disabled.
    renderTierButton();
    // detach runs the coroutine on its own; the QPointer lets it notice if the screen is destroyed
    // while the request is pending.
    detach(runProvision(QPointer<NumberManagementScreen>(this), numberTierInfo(*m_tier).numberType));
}

QCoro::Task<> NumberManagementScreen::runProvision(QPointer<NumberManagementScreen> self, QString numberType)
{
    try {
        const std::shared_ptr<NumbersApiService> numbers = numbersApiServiceProvider(self->m_c);
        const TelephonyNumber issued = co_await numbers->provisionNumber(numberType);
        if (self) {
            // On success the list is reloaded, the new number kept in m_issued and the ceremony
            // shown.
            self->invalidate();
            self->m_issued = issued.number;
            self->setView(View::Ceremony);
        }
    } catch (...) {
        // Any exception ends in a toast; the tier choice stays open for another try.
        if (self)
            VeltoToast::show(self.data(),
                             QStringLiteral("번호 발급에 실패했어요: ") + errorText(std::current_exception()));
    }
    // Busy is cleared on both paths, which enables the tier button again.
    if (self) {
        self->m_busy = false;
        self->renderTierButton();
    }
}

QString NumberManagementScreen::releaseQuestion(const QString &number)
{
    // The number appears in the question, and the newline puts the warning on its own line.
    return QStringLiteral("%1 번호를 해제할까요?\n해제한 번호로는 더 이상 연락을 받을 수 없어요.").arg(number);
}

void NumberManagementScreen::release(const QString &numberId, const QString &number)
{
    if (m_busy)
        return;
    m_busy = true;
    // m_release can be null after a rebuild; disabling it blocks a second click while the question
    // is open.
    if (m_release)
        m_release->setEnabled(false);
    detach(runRelease(QPointer<NumberManagementScreen>(this), numberId, number));
}

QCoro::Task<> NumberManagementScreen::runRelease(QPointer<NumberManagementScreen> self, QString numberId,
                                                 QString number)
{
    // A paid number goes with one click otherwise: the user confirms which one.
    const bool confirmed = co_await VeltoAlertDialog::askMessage(
        self.data(), QStringLiteral("번호 해제"), releaseQuestion(number), QStringLiteral("취소"),
        QStringLiteral("해제"), VeltoAlertDialog::Tone::Danger);
    // If the screen went while the dialog was open, nothing more is done.
    if (!self)
        co_return;
    // Cancelling restores the flag and the button without calling the API.
    if (!confirmed) {
        self->m_busy = false;
        if (self->m_release)
            self->m_release->setEnabled(true);
        co_return;
    }
    try {
        const std::shared_ptr<NumbersApiService> numbers = numbersApiServiceProvider(self->m_c);
        co_await numbers->releaseNumber(numberId);
        if (self) {
            // m_issued is cleared so a later ceremony or completion view shows no number from
            // before.
            self->invalidate();
            self->m_issued.reset();
        }
    } catch (...) {
        if (self)
            VeltoToast::show(self.data(),
                             QStringLiteral("번호 해제에 실패했어요: ") + errorText(std::current_exception()));
    }
    if (self) {
        self->m_busy = false;
        // Checked again because a rebuild of the content may have replaced or cleared m_release
        // meanwhile.
        if (self->m_release)
            self->m_release->setEnabled(true);
    }
}

} // namespace velto
