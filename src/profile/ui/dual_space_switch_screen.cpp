/*
 * Switches the app between the Life and Work spaces. Two painted cards call switchTo. switchTo
 * starts runSwitch unless a switch is already running or the space is already active. runSwitch
 * asks the space session service to switch and, on success, sets the active space provider. It
 * then fades the content column out and back in, or just waits when animations are off, announces
 * the move to accessibility, waits again and navigates to the space's message route. restyle
 * derives every text, colour and card state from the active space and m_switching, and runs on
 * each active-space change and theme change.
 */
#include "profile/ui/dual_space_switch_screen.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"
#include "profile/profile_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace velto {

namespace {

QColor accentOf(VeltoSpace space)
{
    return space == VeltoSpace::Work ? veltoEmotion().workAccent : veltoEmotion().lifeAccent;
}

// A button that paints itself. Its text holds the card title, and a small ring beside the title
// shows while its space is being switched.
class SpaceCard : public QAbstractButton {
public:
    SpaceCard(VeltoSpace space, QWidget *parent) : QAbstractButton(parent), m_space(space)
    {
        setText(space == VeltoSpace::Work ? QStringLiteral("WORK") : QStringLiteral("LIFE"));
        setAccessibleName(text() + QStringLiteral(", ") +
                          (space == VeltoSpace::Work ? ptext::workSpace : ptext::lifeSpace));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(96);
        m_ring = new ProgressRing(12, 1.5, this);
        m_ring->hide();
    }
    // The "selected" property is set alongside the field, and update repaints with the new state.
    void setState(bool selected, bool busy)
    {
        m_selected = selected;
        setProperty("selected", selected);
        m_ring->setVisible(busy);
        update();
    }
    QSize sizeHint() const override { return QSize(150, 96); }

protected:
    // A selected card gets a 2 px accent border and an accent tint at alpha 28. An unselected card
    // gets a 1 px border at alpha 51, about 20 %, and no fill.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = accentOf(m_space);
        QColor border = accent;
        if (!m_selected)
            border.setAlpha(51);
        QColor tint = accent;
        tint.setAlpha(m_selected ? 28 : 0);
        p.setPen(QPen(border, m_selected ? 2 : 1));
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        // The focus ring is drawn by hand, dotted and 3 px inside the border, because this card
        // paints everything itself.
        if (hasFocus()) {
            p.setPen(QPen(accent, 1.5, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 10, 10);
        }
        QColor title = m_selected ? accent : veltoColors().textPrimary;
        if (!m_selected)
            title.setAlpha(128);
        QFont f = VeltoTextStyles::titleMd().font();
        p.setFont(f);
        p.setPen(title);
        p.drawText(QRect(16, 18, width() - 32, 26), Qt::AlignLeft | Qt::AlignVCenter, text());
        // The ring sits 8 px right of the title. Its y of 25 plus half its 12 px size gives 31,
        // the middle of the title rect, which spans 18 to 44.
        m_ring->move(16 + QFontMetrics(f).horizontalAdvance(text()) + 8, 25);
        QColor line = m_selected ? accent : veltoColors().textPrimary;
        line.setAlpha(m_selected ? 179 : 128);
        p.setFont(VeltoTextStyles::bodySm().font());
        p.setPen(line);
        p.drawText(QRect(16, 50, width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   m_space == VeltoSpace::Work ? ptext::workSpace : ptext::lifeSpace);
    }

private:
    VeltoSpace m_space;
    bool m_selected = false;
    ProgressRing *m_ring;
};

} // namespace

// Lays out the big space name, a subtitle, a hidden announcement label, the two cards, info lines,
// a note about Life staying, and a close button.
DualSpaceSwitchScreen::DualSpaceSwitchScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("DualSpaceSwitchScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    auto *v = new QVBoxLayout(m_column);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(12);
    m_big = new QLabel(m_column);
    m_big->setTextFormat(Qt::PlainText);
    v->addWidget(m_big);
    m_sub = new QLabel(m_column);
    m_sub->setTextFormat(Qt::PlainText);
    v->addWidget(m_sub);
    m_announce = new QLabel(m_column);
    m_announce->setTextFormat(Qt::PlainText);
    m_announce->setObjectName(QStringLiteral("announcement"));
    v->addWidget(m_announce);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    auto *life = new SpaceCard(VeltoSpace::Life, m_column);
    auto *work = new SpaceCard(VeltoSpace::Work, m_column);
    connect(life, &QAbstractButton::clicked, this, [this] { switchTo(VeltoSpace::Life); });
    connect(work, &QAbstractButton::clicked, this, [this] { switchTo(VeltoSpace::Work); });
    m_lifeCard = life;
    m_workCard = work;
    cards->addWidget(life, 1);
    cards->addWidget(work, 1);
    v->addLayout(cards);
    auto *info = new QVBoxLayout;
    info->setSpacing(6);
    // The loop variable is a reference, so each new label is stored directly into the m_info
    // array.
    for (QLabel *&l : m_info) {
        l = new QLabel(m_column);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        info->addWidget(l);
    }
    v->addLayout(info);
    m_lifeStays = new QLabel(ptext::lifeStays, m_column);
    m_lifeStays->setTextFormat(Qt::PlainText);
    v->addWidget(m_lifeStays);
    v->addStretch(1);
    m_close = new QPushButton(ptext::close, m_column);
    setButtonVariant(m_close, "text");
    m_close->setAccessibleName(ptext::close);
    connect(m_close, &QPushButton::clicked, this, [this] { m_nav.pop(); });
    v->addWidget(m_close, 0, Qt::AlignHCenter);
    // Escape pops the screen like the close button, but only while focus is inside this screen.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_nav.pop(); });
    // The entrance owns an effect on the widget it wraps and the flip needs its own:
    // a widget holds one effect, so the entrance wraps a holder of the faded column.
    auto *holder = new QWidget(this);
    auto *held = new QVBoxLayout(holder);
    held->setContentsMargins(0, 0, 0, 0);
    held->addWidget(m_column);
    outer->addWidget(new CalmPageTransition(holder, this), 1);

    // The fade effect stays disabled outside the flip; contentOpacity then reports 1.0.
    m_fade = new QGraphicsOpacityEffect(m_column);
    m_fade->setOpacity(1.0);
    m_fade->setEnabled(false);
    m_column->setGraphicsEffect(m_fade);
    m_flip = new QVariantAnimation(this);
    m_flip->setDuration(kFlipMs);
    m_flip->setStartValue(0.0);
    m_flip->setEndValue(1.0);
    connect(m_flip, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Out over the first 40 %, back in over the rest.
        const qreal t = value.toReal();
        // For example, t = 0.2 gives 0.5, t = 0.4 gives 0, t = 0.7 gives 0.5 and t = 1 gives full
        // opacity again.
        m_fade->setOpacity(t < 0.4 ? 1.0 - t / 0.4 : (t - 0.4) / 0.6);
    });
    // Every change of the active space, including the one runSwitch sets, restyles the screen.
    connect(&activeSpaceProvider(m_c), &ChangeNotifier::changed, this, &DualSpaceSwitchScreen::restyle);
    onThemeChanged(this, [this] { restyle(); });
}

QWidget *DualSpaceSwitchScreen::spaceCard(VeltoSpace space) const
{
    return space == VeltoSpace::Life ? m_lifeCard : m_workCard;
}

qreal DualSpaceSwitchScreen::contentOpacity() const { return m_fade->isEnabled() ? m_fade->opacity() : 1.0; }

// Work uses its own text colour and surface; Life uses the theme's primary text and background.
void DualSpaceSwitchScreen::restyle()
{
    const VeltoSpace active = activeSpaceProvider(m_c).value();
    const bool work = active == VeltoSpace::Work;
    const QColor accent = accentOf(active);
    const QColor text = work ? veltoEmotion().workText : veltoColors().textPrimary;
    m_big->setText(work ? QStringLiteral("WORK") : QStringLiteral("LIFE"));
    QFont big = VeltoTextStyles::displayXl().font();
    big.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_big->setFont(big);
    QPalette pal = m_big->palette();
    pal.setColor(QPalette::WindowText, accent);
    m_big->setPalette(pal);
    m_sub->setText(work ? ptext::workSpace : ptext::lifeSpace);
    styleLabel(m_sub, VeltoTextStyles::bodyLg(), text);
    styleLabel(m_announce, VeltoTextStyles::bodyMd(), accent);
    m_announce->setText(m_announcement);
    // The announcement label stays hidden until runSwitch sets a message.
    m_announce->setVisible(!m_announcement.isEmpty());
    const QStringList lines = work ? QStringList{ptext::workInfo1, ptext::workInfo2, ptext::workInfo3}
                                   : QStringList{ptext::lifeInfo1, ptext::lifeInfo2, ptext::lifeInfo3};
    QColor dotText = text;
    for (int i = 0; i < 3; ++i) {
        m_info[i]->setText(QStringLiteral("•  ") + lines[i]);
        styleLabel(m_info[i], VeltoTextStyles::bodySm(), dotText);
    }
    QColor faded = text;
    faded.setAlpha(179);
    styleLabel(m_lifeStays, VeltoTextStyles::bodySm(), faded);
    // The Life-stays note shows only in Work.
    m_lifeStays->setVisible(work);
    // Only the card of the currently active space shows the ring during a switch. Once the service
    // succeeds and the provider changes, the ring moves to the new space's card.
    static_cast<SpaceCard *>(m_lifeCard)->setState(!work, m_switching && !work);
    static_cast<SpaceCard *>(m_workCard)->setState(work, m_switching && work);
    update();
}

void DualSpaceSwitchScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background follows the active space; restyle calls update so it repaints after a switch.
    const bool work = activeSpaceProvider(m_c).value() == VeltoSpace::Work;
    p.fillRect(rect(), work ? veltoEmotion().workSurface : veltoColors().background);
}

void DualSpaceSwitchScreen::switchTo(VeltoSpace space)
{
    // Clicking the active space's card, or any card while a switch runs, does nothing.
    if (m_switching || space == activeSpaceProvider(m_c).value())
        return;
    detach(runSwitch(QPointer<DualSpaceSwitchScreen>(this), space), QStringLiteral("space_switch"));
}

QCoro::Task<> DualSpaceSwitchScreen::runSwitch(QPointer<DualSpaceSwitchScreen> self, VeltoSpace space)
{
    self->m_switching = true;
    self->restyle();
    // Whether animations are off is read once, so the choice holds for the whole switch.
    const bool reduced = animationsDisabled();
    // The container and services are taken before the first await, because self may be null
    // afterwards and the code below still needs them.
    AppContainer *c = &self->m_c;
    const std::shared_ptr<SpaceSessionService> spaces = spaceSessionServiceProvider(*c);
    const std::shared_ptr<Clock> clock = clockProvider(*c);
    bool ok = false;
    try {
        co_await spaces->switchTo(space);
        ok = true;
    } catch (...) {
    }
    if (ok) {
        // The service stored the choice: the app follows it even when this screen
        // has been closed meanwhile, so that stored and active space never differ.
        activeSpaceProvider(*c).set(space);
    }
    if (!self)
        co_return;
    if (!ok) {
        // After a failure the switching flag is cleared and the cards are restyled, so another
        // attempt is possible.
        VeltoToast::show(self.data(), ptext::spaceSwitchFailed, std::chrono::milliseconds(2500));
        self->m_switching = false;
        self->restyle();
        co_return;
    }
    if (reduced) {
        // With animations off, a plain delay stands in for the flip.
        co_await clock->delay(kReducedWaitMs);
    } else {
        self->m_fade->setEnabled(true);
        // The wait on finished is set up before start, so the emission cannot be missed.
        auto done = nextEmission(self->m_flip, &QVariantAnimation::finished);
        self->m_flip->start();
        co_await std::move(done);
        if (self) {
            // After the flip the opacity is pinned back to full and the effect is switched off.
            self->m_fade->setOpacity(1.0);
            self->m_fade->setEnabled(false);
        }
    }
    if (!self)
        co_return;
    self->m_switching = false;
    // For example, a switch to Work yields the moved prefix followed by "Work".
    self->m_announcement =
        ptext::movedPrefix + (space == VeltoSpace::Work ? QStringLiteral("Work") : QStringLiteral("Life"));
    self->restyle();
    // Setting the accessible name and sending a NameChanged event lets screen readers speak the
    // new announcement.
    QAccessibleEvent announce(self->m_announce, QAccessible::NameChanged);
    self->m_announce->setAccessibleName(self->m_announcement);
    QAccessible::updateAccessibility(&announce);
    // The pause lets the announcement be read before navigation. If the screen closes during it,
    // no navigation happens.
    co_await clock->delay(kAnnounceWaitMs);
    if (self)
        self->m_nav.go(space == VeltoSpace::Work ? QStringLiteral("/work/messages") : QStringLiteral("/messages"));
}

} // namespace velto
