#include "care/ui/pact_creation_screen.h"

#include "care/care_format.h"
#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "foundation/api_exception.h"
#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_emotion_tokens.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/fading_snapshot.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace velto {

namespace ct = care_text;

namespace {

// Draws the entering step faded and shifted right. The shift is drawn only, so the
// controls keep their places for the quarter second it lasts.
class PactStepEntryEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    qreal opacity() const { return m_opacity; }
    qreal shift() const { return m_shift; }
    void setFrame(qreal opacity, qreal shift)
    {
        m_opacity = opacity;
        m_shift = shift;
        // The bounding rect depends on the shift, so Qt must recompute it before the next paint.
        updateBoundingRect();
        update();
    }

protected:
    // Widens the painted area on the right by the shift, so the moved pixmap is not clipped.
    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(0, 0, m_shift, 0); }
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // Draws the step's own rendering once into a pixmap, then paints it with the opacity
        // multiplied in and offset by the shift.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->drawPixmap(QPointF(offset) + QPointF(m_shift, 0), pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_shift = 0;
};

} // namespace

namespace {

// Rule ids stored in m_rules, matched by the rule icons and by the catalogue. performSeal checks
// the dnd and sos ids when it builds the request.
constexpr auto kRuleCalls = "velto_calls_only";
constexpr auto kRuleVideo = "money_requires_video";
constexpr auto kRuleDnd = "dnd_breakthrough";
constexpr auto kRuleSos = "sos_enabled";

// The rule's icon, outlined in `color`: a receiver, a camera, a ringing bell, an
// emergency cross.
void paintPactRuleIcon(QPainter &p, const QRectF &box, const QString &ruleId, const QColor &color)
{
    // Calls and video reuse the shared glyphs. The other two icons are drawn by hand below.
    if (ruleId == QLatin1String(kRuleCalls)) {
        paintVeltoGlyph(p, box, VeltoGlyph::CallVoice, color);
        return;
    }
    if (ruleId == QLatin1String(kRuleVideo)) {
        paintVeltoGlyph(p, box, VeltoGlyph::CallVideo, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Insets the drawing 15% left and right and 12% top and bottom. A 20×20 box gives a 14×15.2
    // area.
    const QRectF b = box.adjusted(box.width() * 0.15, box.height() * 0.12, -box.width() * 0.15, -box.height() * 0.12);
    // Bell: two curved flanks joined by a half-circle top, then a small clapper arc and two short
    // strokes on each side for the ring.
    if (ruleId == QLatin1String(kRuleDnd)) {
        QPainterPath bell;
        bell.moveTo(b.left(), b.bottom() - b.height() * 0.2);
        bell.quadTo(b.left() + b.width() * 0.15, b.top() + b.height() * 0.55, b.left() + b.width() * 0.2,
                    b.top() + b.height() * 0.35);
        bell.arcTo(QRectF(b.left() + b.width() * 0.2, b.top(), b.width() * 0.6, b.height() * 0.7), 180, -180);
        bell.quadTo(b.right() - b.width() * 0.15, b.top() + b.height() * 0.55, b.right(),
                    b.bottom() - b.height() * 0.2);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawArc(QRectF(b.center().x() - 3, b.bottom() - b.height() * 0.2 - 1, 6, 6), 180 * 16, 180 * 16);
        p.drawArc(b.adjusted(-4, 0, 4, 0), 30 * 16, 30 * 16);
        p.drawArc(b.adjusted(-4, 0, 4, 0), 120 * 16, 30 * 16);
    } else {
        p.drawRoundedRect(b, 3, 3);
        const QPointF c = b.center();
        const qreal arm = b.width() * 0.25;
        p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }
    p.restore();
}

} // namespace

// Built once. The order here sets the order of the rule cards and of the chosen rules listed on
// the pending step.
const QList<PactRule> &pactRuleCatalogue()
{
    static const QList<PactRule> rules = {
        {QLatin1String(kRuleCalls), ct::kRuleCallsTitle, ct::kRuleCallsBody},
        {QLatin1String(kRuleVideo), ct::kRuleVideoTitle, ct::kRuleVideoBody},
        {QLatin1String(kRuleDnd), ct::kRuleDndTitle, ct::kRuleDndBody},
        {QLatin1String(kRuleSos), ct::kRuleSosTitle, ct::kRuleSosBody},
    };
    return rules;
}

PactSealFrame pactSealFrame(qreal t)
{
    t = std::clamp<qreal>(t, 0, 1);
    const QEasingCurve easeIn(QEasingCurve::InCubic);
    const QEasingCurve easeOut(QEasingCurve::OutCubic);
    PactSealFrame f;
    f.sealScale = 0.7 + 0.3 * decelerateCurve().valueForProgress(t);
    f.sealOpacity = easeIn.valueForProgress(t);
    f.haloScale = 1.0 + 0.4 * easeOut.valueForProgress(std::clamp<qreal>((t - 0.5) / 0.5, 0, 1));
    f.haloOpacity = easeIn.valueForProgress(std::clamp<qreal>((t - 0.5) / 0.25, 0, 1));
    return f;
}

// Without sealing it draws the still seal at full size with the subtle fill and no halo. While
// sealing it uses the frame's scale and opacities and the solid accent fill.
void paintPactSeal(QPainter &p, qreal side, bool sealing, const PactSealFrame &frame)
{
    const VeltoColors &c = veltoColors();
    const VeltoEmotionTokens &emotion = veltoEmotion();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(side / 2, side / 2);
    if (sealing) {
        // The halo: a ring of 140 with its glow, behind the seal.
        p.save();
        p.setOpacity(frame.haloOpacity);
        // The halo ring has radius 70 at scale 1 and 98 at the end, which lies past the seal's
        // radius of 60.
        const qreal halo = 70 * frame.haloScale;
        QColor glow = emotion.sealGlow;
        paintCareGlow(p, centre, halo + 4, emotion.sealGlowBlur * 1.5 / 2, glow);
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, halo, halo);
        p.restore();
    }
    const qreal scale = sealing ? frame.sealScale : 1;
    p.setOpacity(sealing ? frame.sealOpacity : 1);
    const qreal r = 60 * scale;
    if (sealing)
        paintCareGlow(p, centre, r, emotion.sealGlowBlur / 2, emotion.sealGlow);
    p.setPen(QPen(c.accent, 2));
    p.setBrush(sealing ? c.accent : c.accentSubtle);
    p.drawEllipse(centre, r, r);
    const qreal star = 30 * scale;
    paintCareStar(p, QRectF(centre.x() - star, centre.y() - star, 2 * star, 2 * star), sealing,
                  sealing ? c.onAccent : c.accent);
    p.restore();
}

// One selectable card, either a contact (no rule id) or a rule. m_tint, from 0 to 1, drives every
// colour that changes with the check state.
PactChoiceCard::PactChoiceCard(QString title, QString description, QString ruleId, QWidget *parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_description(std::move(description)),
      m_ruleId(std::move(ruleId))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_title);
    setAccessibleDescription(m_description);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        const qreal target = on ? 1.0 : 0.0;
        // A card not yet on screen starts in its state; there is nothing to watch change.
        if (animationsDisabled() || !isVisible()) {
            if (m_tintAnim)
                m_tintAnim->stop();
            m_tint = target;
            update();
            return;
        }
        if (!m_tintAnim) {
            m_tintAnim = new QVariantAnimation(this);
            m_tintAnim->setDuration(kTintMs);
            connect(m_tintAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_tint = v.toReal();
                update();
            });
        }
        // Restarts from the current tint, so toggling again mid-way reverses smoothly instead of
        // jumping.
        m_tintAnim->stop();
        m_tintAnim->setStartValue(m_tint);
        m_tintAnim->setEndValue(target);
        m_tintAnim->start();
    });
}

// Contact cards are 72 tall and rule cards, which have two lines of text, are 84.
QSize PactChoiceCard::sizeHint() const { return {320, m_ruleId.isEmpty() ? 72 : 84}; }

void PactChoiceCard::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset top and bottom leaves a gap between stacked cards.
    const QRectF card = QRectF(rect()).adjusted(0, 2, 0, -2);
    paintCareCardTinted(p, card, m_tint, hasFocus());
    const QRectF lead(card.left() + 14, card.center().y() - 22, 44, 44);
    // A contact card shows the first letter of its title, uppercased, in a circle. A rule card
    // shows its icon on a rounded tile.
    if (m_ruleId.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(lerpColor(c.surfaceMuted, c.accent, m_tint));
        p.drawEllipse(lead);
        p.setPen(lerpColor(c.textPrimary, c.onAccent, m_tint));
        p.setFont(VeltoTextStyles::titleSm().font());
        p.drawText(lead, Qt::AlignCenter, m_title.left(1).toUpper());
    } else {
        const QRectF tile(lead.left(), card.center().y() - 18, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(lerpColor(c.surfaceMuted, c.accent, m_tint));
        p.drawRoundedRect(tile, 8, 8);
        paintPactRuleIcon(p, tile.adjusted(8, 8, -8, -8), m_ruleId, lerpColor(c.textSecondary, c.onAccent, m_tint));
    }
    // The check: filled when chosen; a rule shows an empty circle when not. The two
    // cross-fade with the tint, so the mark turns with the rest of the card.
    const QRectF check(card.right() - 38, card.center().y() - 12, 24, 24);
    if (!m_ruleId.isEmpty() && m_tint < 1) {
        p.setOpacity(1 - m_tint);
        p.setPen(QPen(c.border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(check.adjusted(1, 1, -1, -1));
    }
    if (m_tint > 0) {
        p.setOpacity(m_tint);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(check);
        paintVeltoGlyph(p, check.adjusted(4, 4, -4, -4), VeltoGlyph::Check, c.onAccent);
    }
    p.setOpacity(1);
    const qreal textLeft = lead.right() + 12;
    // The text fills the space between the lead mark and the check, with 12 and 8 pixels of gap.
    const QRectF text(textLeft, card.top() + 10, check.left() - 8 - textLeft, card.height() - 20);
    p.setPen(c.textPrimary);
    p.setFont(VeltoTextStyles::titleSm().font());
    // Without a description (contact cards) the title is a single elided line, centred vertically.
    if (m_description.isEmpty()) {
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(text.width())));
        return;
    }
    p.drawText(QRectF(text.left(), text.top(), text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setPen(c.textSecondary);
    p.setFont(VeltoTextStyles::bodySm().font());
    p.drawText(QRectF(text.left(), text.top() + 24, text.width(), text.height() - 24),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_description);
}

void PactChoiceCard::keyPressEvent(QKeyEvent *e)
{
    // Enter chooses as Space does: the cards stand in a list, not in a dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

PactSealView::PactSealView(QWidget *parent) : QWidget(parent)
{
    // The seal stands in a square of 168; the halo grows past it, so the view leaves
    // room for the grown halo and its glow rather than cut them off.
    setFixedSize(kViewSide, kViewSide);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(ct::kStepCeremony);
}

// Switches from the still seal to the sealing frames. The frames only move once start() runs.
void PactSealView::setSealing(bool sealing)
{
    m_sealing = sealing;
    update();
}

void PactSealView::start()
{
    // With motion off the seal shows its final frame at once.
    if (animationsDisabled()) {
        m_t = 1;
        update();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(kSealMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void PactSealView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPactSeal(p, width(), m_sealing, pactSealFrame(m_t));
}

// Calls and video start chosen, so the rules step opens with two rules ticked.
PactCreationScreen::PactCreationScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_rules({QLatin1String(kRuleCalls), QLatin1String(kRuleVideo)}),
      m_bar(new VeltoAppBar(ct::kStepPartner, this)), m_body(new QVBoxLayout)
{
    setAccessibleName(ct::kStepPartner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_back = m_bar->addBackButton([this] { back(); });
    m_back->setAccessibleName(ct::kBack);
    outer->addWidget(m_bar);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_body, 1);
    // Escape goes through back() whenever focus is inside this screen.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { back(); });

    ContactsListNotifier &contacts = contactsListProvider(m_c);
    // Contact changes redraw the list only on the partner step. Other steps keep their own view.
    connect(&contacts, &ChangeNotifier::changed, this, [this] {
        if (m_step == Step::SelectPartner)
            fillContacts();
    });
    rebuild();
}

PactCreationScreen::~PactCreationScreen() = default;

// Empty until a partner has been chosen.
QString PactCreationScreen::partnerLabel() const
{
    return m_partner ? personLabel(m_partner->username, m_partner->accountId) : QString();
}

void PactCreationScreen::close()
{
    // Does nothing without a navigator or when there is nothing to pop.
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

// The first and last steps leave the screen. The middle steps go back one step and clear any seal
// error.
void PactCreationScreen::back()
{
    switch (m_step) {
    case Step::SelectPartner:
    case Step::Pending:
        close();
        return;
    case Step::SelectRules:
        m_error.reset();
        setStep(Step::SelectPartner);
        return;
    case Step::Ceremony:
        m_error.reset();
        setStep(Step::SelectRules);
        return;
    }
}

void PactCreationScreen::setStep(Step step)
{
    m_step = step;
    rebuild();
}

// Replaces the step view with one built for m_step.
void PactCreationScreen::rebuild()
{
    // Each rebuild raises the generation. seal and performSeal compare it after every await and
    // stop if the step has changed.
    ++m_generation;
    m_inProgress = false;
    // The pointers belong to the old view, which is about to be deleted, so they are cleared
    // before the new step's builder fills them again.
    m_cards.clear();
    m_primary = nullptr;
    m_seal = nullptr;
    m_progress = nullptr;
    m_errorLabel = nullptr;
    m_ceremonyTitle = nullptr;
    m_ceremonyNote = nullptr;
    m_contactArea = nullptr;
    if (m_view) {
        // Must run before the old view is removed and hidden, because it grabs an image of that
        // view.
        fadeOutLeavingStep();
        m_body->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    // Indexed by int(m_step), so the titles must stay in the order of the Step values.
    static const QString titles[] = {ct::kStepPartner, ct::kStepRules, ct::kStepCeremony, ct::kStepPending};
    m_bar->setTitle(titles[int(m_step)]);
    setAccessibleName(titles[int(m_step)]);
    switch (m_step) {
    case Step::SelectPartner:
        m_view = buildPartnerStep();
        break;
    case Step::SelectRules:
        m_view = buildRulesStep();
        break;
    case Step::Ceremony:
        m_view = buildCeremonyStep();
        break;
    case Step::Pending:
        m_view = buildPendingStep();
        break;
    }
    m_body->addWidget(m_view, 1);
    m_view->show();
    // Focus goes to the enabled primary button, or else to the first card.
    if (m_primary && m_primary->isEnabled())
        m_primary->setFocus();
    else if (!m_cards.isEmpty())
        m_cards.first()->setFocus();
    if (animationsDisabled())
        return;
    // The incoming step fades in while sliding in from 5% of its width to the right.
    auto *effect = new PactStepEntryEffect(m_view);
    m_view->setGraphicsEffect(effect);
    // The slide starts at 5% of the screen width: at 400 wide it starts 20 to the right and
    // transparent, and halfway it is 10 to the right at opacity 0.5.
    const qreal from = 0.05 * width();
    effect->setFrame(0, from);
    auto *entry = new QVariantAnimation(m_view);
    entry->setDuration(kStepChangeMs);
    entry->setStartValue(0.0);
    entry->setEndValue(1.0);
    entry->setEasingCurve(decelerateCurve());
    connect(entry, &QVariantAnimation::valueChanged, effect,
            [effect, from](const QVariant &v) { effect->setFrame(v.toReal(), from * (1 - v.toReal())); });
    // Drawing through an effect costs an off-screen pass; drop it once settled.
    connect(entry, &QVariantAnimation::finished, m_view, [view = m_view] { view->setGraphicsEffect(nullptr); });
    entry->start(QAbstractAnimation::DeleteWhenStopped);
}

void PactCreationScreen::fadeOutLeavingStep()
{
    // Drops any snapshot still fading from an earlier change, so at most one lies over the new
    // step.
    delete m_leaving;
    // A hidden or empty view has nothing to show, so no snapshot is made.
    if (animationsDisabled() || !m_view->isVisible() || m_view->size().isEmpty())
        return;
    // A picture of the step left lies over the entering one and fades out.
    auto *layer = new FadingSnapshot(m_view->grab(), m_view->geometry(), this);
    m_leaving = layer;
    auto *exit = new QVariantAnimation(layer);
    exit->setDuration(kStepChangeMs);
    exit->setStartValue(1.0);
    exit->setEndValue(0.0);
    connect(exit, &QVariantAnimation::valueChanged, layer,
            [layer](const QVariant &v) { layer->setOpacity(v.toReal()); });
    connect(exit, &QVariantAnimation::finished, layer, &QObject::deleteLater);
    exit->start(QAbstractAnimation::DeleteWhenStopped);
}

// 0 once the snapshot has finished fading and is gone.
qreal PactCreationScreen::leavingStepOpacity() const { return m_leaving ? m_leaving->opacity() : 0.0; }

// Reads from the entry effect while it exists. After the effect is dropped, the step reads as
// fully shown and unshifted.
qreal PactCreationScreen::stepOpacity() const
{
    const auto *effect = m_view ? dynamic_cast<PactStepEntryEffect *>(m_view->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

qreal PactCreationScreen::stepShift() const
{
    const auto *effect = m_view ? dynamic_cast<PactStepEntryEffect *>(m_view->graphicsEffect()) : nullptr;
    return effect ? effect->shift() : 0.0;
}

QWidget *PactCreationScreen::buildPartnerStep()
{
    auto *view = new QWidget(this);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);
    column->addWidget(themedLabel(ct::kPartnerHeading, view, VeltoTextStyles::titleLg(), &VeltoColors::textPrimary));
    column->addWidget(themedLabel(ct::kPartnerNote, view, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    column->addSpacing(8);
    m_contactArea = new QVBoxLayout;
    m_contactArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contactArea, 1);
    m_primary = veltoButton(VeltoButtonKind::Filled, ct::kChooseContact, view, {48});
    // The button is disabled without a partner, and the check here ignores a click that comes
    // anyway.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_partner)
            setStep(Step::SelectRules);
    });
    column->addWidget(m_primary);
    fillContacts();
    return view;
}

// Rebuilds the contact area from the contacts provider: a skeleton while loading, a retry box on
// error, a note when nothing is left, or the card list. It does nothing when the partner step has
// no contact area.
void PactCreationScreen::fillContacts()
{
    if (!m_contactArea)
        return;
    // Cleared before the old cards are deleted, so a click handler never walks cards that are
    // going away.
    m_cards.clear();
    while (QLayoutItem *item = m_contactArea->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto updateButton = [this] {
        if (!m_primary)
            return;
        m_primary->setEnabled(m_partner.has_value());
        m_primary->setText(m_partner ? partnerLabel() + ct::kPactWithSuffix : ct::kChooseContact);
        m_primary->setAccessibleName(m_primary->text());
    };
    updateButton();
    // During buildPartnerStep, m_view still points at the old view, so the host is taken from the
    // primary button's parent, which is the view under construction.
    QWidget *host = m_view ? m_view : this;
    if (m_step == Step::SelectPartner && m_primary)
        host = m_primary->parentWidget();
    const AsyncValue<QList<ContactEntry>> &state = contactsListProvider(m_c).value();
    if (state.isLoading()) {
        m_contactArea->addWidget(new ChatListSkeleton(6, host), 1);
        return;
    }
    // Retry only invalidates the provider. The list is redrawn from the changed handler connected
    // in the constructor.
    if (state.hasError()) {
        auto *box = new QWidget(host);
        auto *col = new QVBoxLayout(box);
        col->addStretch(1);
        col->addWidget(themedLabel(ct::kContactsUnavailable, box, VeltoTextStyles::bodyMd(),
                                   &VeltoColors::textSecondary, Qt::AlignHCenter));
        auto *retry = new QPushButton(ct::kRetry, box);
        setButtonVariant(retry, "outlined");
        retry->setAccessibleName(ct::kRetry);
        connect(retry, &QPushButton::clicked, this, [this] { contactsListProvider(m_c).invalidate(); });
        col->addWidget(retry, 0, Qt::AlignHCenter);
        col->addStretch(1);
        m_contactArea->addWidget(box, 1);
        return;
    }
    // Blocked contacts are left out, and a list with only blocked contacts shows the no-contacts
    // note.
    QList<ContactEntry> shown;
    for (const ContactEntry &e : *state.value)
        if (!e.blocked)
            shown.append(e);
    if (shown.isEmpty()) {
        m_contactArea->addWidget(
            themedLabel(ct::kNoContacts, host, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter),
            1);
        return;
    }
    auto *scroll = new QScrollArea(host);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    for (const ContactEntry &e : shown) {
        // An empty description and an empty rule id make this a contact card: letter circle,
        // single-line title.
        auto *card = new PactChoiceCard(personLabel(e.username, e.accountId), QString(), QString(), list);
        // Restores the tick on rebuild by matching the remembered partner's account id.
        card->setChecked(m_partner && m_partner->accountId == e.accountId);
        // Only one contact can be chosen: after a click, every card is re-ticked by comparing its
        // stored accountId with the new partner's.
        connect(card, &QAbstractButton::clicked, this, [this, e, updateButton] {
            m_partner = e;
            for (PactChoiceCard *other : std::as_const(m_cards))
                other->setChecked(m_partner->accountId == other->property("accountId").toString());
            updateButton();
        });
        card->setProperty("accountId", e.accountId);
        m_cards.append(card);
        col->addWidget(card);
    }
    col->addStretch(1);
    scroll->setWidget(list);
    m_contactArea->addWidget(scroll, 1);
}

QWidget *PactCreationScreen::buildRulesStep()
{
    auto *view = new QWidget(this);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);
    column->addWidget(themedLabel(partnerLabel() + ct::kRulesHeadingSuffix, view, VeltoTextStyles::titleLg(),
                                  &VeltoColors::textPrimary));
    column->addWidget(themedLabel(ct::kRulesNote, view, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    column->addSpacing(8);
    auto *scroll = new QScrollArea(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The button label counts the chosen rules: two rules give "2" followed by the suffix. With
    // none the button is disabled.
    m_primary = veltoButton(VeltoButtonKind::Filled, QString(), view, {48});
    const auto updateButton = [this] {
        m_primary->setText(QString::number(m_rules.size()) + ct::kRulesButtonSuffix);
        m_primary->setAccessibleName(m_primary->text());
        m_primary->setEnabled(!m_rules.isEmpty());
    };
    for (const PactRule &rule : pactRuleCatalogue()) {
        auto *card = new PactChoiceCard(rule.title, rule.description, rule.id, list);
        card->setChecked(m_rules.contains(rule.id));
        // Tracks the ticked rules in m_rules. An id is appended only if it is absent, so it never
        // appears twice.
        connect(card, &QAbstractButton::toggled, this, [this, id = rule.id, updateButton](bool on) {
            if (on && !m_rules.contains(id))
                m_rules.append(id);
            else if (!on)
                m_rules.removeAll(id);
            updateButton();
        });
        m_cards.append(card);
        col->addWidget(card);
    }
    col->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    updateButton();
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_rules.isEmpty())
            setStep(Step::Ceremony);
    });
    column->addWidget(m_primary);
    return view;
}

QWidget *PactCreationScreen::buildCeremonyStep()
{
    auto *view = new QWidget(this);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 24, 20, 20);
    column->setSpacing(12);
    m_seal = new PactSealView(view);
    column->addWidget(m_seal, 0, Qt::AlignHCenter);
    m_ceremonyTitle = themedLabel(ct::ceremonyHeading(partnerLabel(), int(m_rules.size())), view,
                                  VeltoTextStyles::titleLg(), &VeltoColors::textPrimary, Qt::AlignHCenter);
    m_ceremonyNote =
        themedLabel(ct::kCeremonyNote, view, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter);
    column->addWidget(m_ceremonyTitle);
    column->addWidget(m_ceremonyNote);
    m_errorLabel = themedLabel(QString(), view, VeltoTextStyles::bodyMd(), &VeltoColors::danger, Qt::AlignHCenter);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    m_progress = new QProgressBar(view);
    // A range of 0–0 makes the bar an indeterminate busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(200);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(ct::kSending);
    m_progress->hide();
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_primary = veltoButton(VeltoButtonKind::Filled, ct::kSeal, view, {48});
    // The task is detached and holds the screen through a QPointer, so it can notice if the screen
    // is destroyed mid-flight.
    connect(m_primary, &QPushButton::clicked, this, [this] { detach(seal(QPointer(this))); });
    column->addWidget(m_primary);
    return view;
}

QCoro::Task<> PactCreationScreen::seal(QPointer<PactCreationScreen> self)
{
    // Runs only on the ceremony step and only while the seal button exists. The button is removed
    // below, so a second press cannot start a second seal.
    if (!self || !self->m_primary || self->m_step != Step::Ceremony)
        co_return;
    const int generation = self->m_generation;
    self->m_inProgress = true;
    self->m_seal->setSealing(true);
    self->m_seal->start();
    self->m_ceremonyTitle->setText(ct::kSending);
    self->m_ceremonyNote->setText(self->partnerLabel() + ct::kSendingToSuffix);
    self->m_primary->hide();
    self->m_primary->deleteLater();
    self->m_primary = nullptr;
    self->m_progress->show();
    self->m_progress->setFocus();
    // Waits out the seal animation before sending, so the request goes only after the ceremony has
    // played.
    const std::shared_ptr<Clock> clock = clockProvider(self->m_c);
    co_await clock->delay(PactSealView::kSealMs);
    // A ceremony left during its wait sends nothing.
    if (!self || self->m_generation != generation)
        co_return;
    co_await performSeal(self);
    if (!self || self->m_generation != generation)
        co_return;
    self->m_inProgress = false;
    // On failure the progress bar hides and the error label shown by performSeal stays. Back
    // returns to the rules step.
    if (self->m_progress)
        self->m_progress->hide();
}

// Sends the create request built from the partner and the dnd and sos rules. On success it moves
// to Pending. On failure it fills m_error and the error label, but only while the same step is
// still shown.
QCoro::Task<> PactCreationScreen::performSeal(QPointer<PactCreationScreen> self)
{
    if (!self || !self->m_partner)
        co_return;
    const int generation = self->m_generation;
    self->m_error.reset();
    CreatePactRequest request;
    request.partnerAccountId = self->m_partner->accountId;
    request.allowDndBreakthrough = self->m_rules.contains(QLatin1String(kRuleDnd));
    request.sosEnabled = self->m_rules.contains(QLatin1String(kRuleSos));
    // The container is watched separately, because the screen may be gone when the request returns
    // while the container is not.
    QPointer<AppContainer> c(&self->m_c);
    const std::shared_ptr<PactsApiService> api = pactsApiServiceProvider(*c);
    QString failure;
    try {
        const PactResponse created = co_await api->createPact(request);
        // The list learns of the pact even when this screen has gone.
        if (c)
            invalidatePactsList(*c);
        if (!self || self->m_generation != generation)
            co_return;
        self->m_created = created;
        self->setStep(Step::Pending);
        co_return;
    } catch (const ApiException &e) {
        // A service error is turned into a care word. Any other exception falls back to the fixed
        // seal-failed line.
        failure = careServiceWord(e);
    } catch (...) {
        // Nothing of such a failure (no login, an answer that does not read) is worth
        // showing as it stands; the ceremony stops with a fixed line.
        failure = ct::kSealFailed;
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_error = failure;
    self->m_errorLabel->setText(ct::kErrorPrefix + failure);
    self->m_errorLabel->show();
}

QWidget *PactCreationScreen::buildPendingStep()
{
    auto *view = new QWidget(this);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 32, 20, 20);
    column->setSpacing(12);
    auto *disc = new QLabel(view);
    {
        // The sealed disc is painted once into a 120 pixmap: a 48-radius accent circle with its
        // glow and a filled star.
        QPixmap pixmap(120, 120);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paintCareGlow(p, QPointF(60, 60), 48, veltoEmotion().sealGlowBlur / 2, veltoEmotion().sealGlow);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().accent);
        p.drawEllipse(QPointF(60, 60), 48, 48);
        paintCareStar(p, QRectF(36, 36, 48, 48), true, veltoColors().onAccent);
        p.end();
        disc->setPixmap(pixmap);
    }
    column->addWidget(disc, 0, Qt::AlignHCenter);
    column->addWidget(
        themedLabel(ct::kSentTitle, view, VeltoTextStyles::titleLg(), &VeltoColors::textPrimary, Qt::AlignHCenter));
    column->addWidget(
        themedLabel(ct::kSentNote, view, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    // Shown only when the service returned the created pact: its id shortened, with an ellipsis.
    if (m_created)
        column->addWidget(themedLabel(ct::kPactIdPrefix + shortLabel(m_created->pactId) + ct::kEllipsis, view,
                                      VeltoTextStyles::labelSm(), &VeltoColors::textSecondary, Qt::AlignHCenter));
    auto *box = new QFrame(view);
    box->setObjectName(QStringLiteral("pactRulesBox"));
    onThemeChanged(box, [box] {
        box->setStyleSheet(QStringLiteral("#pactRulesBox { border: 1px solid %1; border-radius: 12px; }")
                               .arg(cssColor(veltoColors().border)));
    });
    auto *rules = new QVBoxLayout(box);
    rules->setContentsMargins(16, 12, 16, 12);
    rules->addWidget(themedLabel(ct::chosenRulesHeading(int(m_rules.size())), box, VeltoTextStyles::labelMd(),
                                 &VeltoColors::textSecondary));
    // Lists the chosen rules in catalogue order, not in the order they were ticked.
    for (const PactRule &rule : pactRuleCatalogue())
        if (m_rules.contains(rule.id))
            rules->addWidget(themedLabel(QStringLiteral("✓ ") + rule.title, box, VeltoTextStyles::bodyMd(),
                                         &VeltoColors::textPrimary));
    column->addWidget(box);
    column->addStretch(1);
    m_primary = veltoButton(VeltoButtonKind::Filled, ct::kDone, view, {48});
    connect(m_primary, &QPushButton::clicked, this, [this] { close(); });
    column->addWidget(m_primary);
    return view;
}

} // namespace velto
