/*
 * A fixed-size chip shows the active space and opens a two-row popup menu for picking one. A click
 * or Enter/Return/Space calls toggle(), which flips m_open, turns the arrow with runArrow() and
 * either builds the menu in openMenu() or closes it. The menu items report activation to
 * switchTo(), which closes the menu and emits navigateRequested. The chip's own space changes only
 * through setActiveSpace(), which cross-fades the fill, dot and text colours. An event filter on
 * the popup keeps m_open in step when the popup hides by itself, and hideEvent settles every
 * animation.
 */
#include "ui/widgets/space_toggle_chip.h"

#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velto {

namespace {

void drawChevron(QPainter &p, const QPointF &centre, qreal size, const QColor &color, bool up)
{
    // For a 16-pixel chevron the arms reach 4.8 pixels to each side, the bend sits 2.4 pixels from
    // the centre, and the pen is max(1.5, 16/9) ≈ 1.78 pixels.
    const qreal w = size * 0.3;
    const qreal h = size * 0.15;
    QPen pen(color, std::max<qreal>(1.5, size / 9));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // With up false the ends sit above the centre and the bend below it, so the chevron points
    // down; up flips the vertical sign.
    const qreal dir = up ? -1 : 1;
    QPainterPath path;
    path.moveTo(centre + QPointF(-w, -h * dir));
    path.lineTo(centre + QPointF(0, h * dir));
    path.lineTo(centre + QPointF(w, -h * dir));
    p.drawPath(path);
}

// The menu under the chip: it closes on a click outside (a popup window).
class SpaceMenu : public QWidget {
public:
    explicit SpaceMenu(QWidget *chip) : QWidget(chip, Qt::Popup | Qt::FramelessWindowHint)
    {
        // The popup is deleted once closed, so each opening builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        setAccessibleName(QStringLiteral("공간 선택"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, c.surface);
        // The outline takes the palette's shadow colour at alpha 60 when that shadow is not fully
        // transparent, and the border colour otherwise.
        p.setPen(QPen(c.shadow.alpha() ? QColor(c.shadow.red(), c.shadow.green(), c.shadow.blue(), 60) : c.border, 1));
        p.drawPath(path);
    }
};

} // namespace

// ---- SpaceToggleChip

SpaceToggleChip::SpaceToggleChip(VeltoSpace activeSpace, QWidget *parent)
    : QWidget(parent), m_space(activeSpace), m_fromSpace(activeSpace), m_arrowAnim(new QVariantAnimation(this)),
      m_spaceAnim(new QVariantAnimation(this))
{
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    markAccessibleButton(this, spokenLabel(activeSpace));
    m_arrowAnim->setDuration(kArrowAnimationMs);
    connect(m_arrowAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_arrowTurn = v.toDouble();
        update();
    });
    m_spaceAnim->setDuration(kSpaceAnimationMs);
    m_spaceAnim->setStartValue(0.0);
    m_spaceAnim->setEndValue(1.0);
    connect(m_spaceAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_spaceProgress = v.toDouble();
        update();
    });
    onThemeChanged(this, [this] { update(); });
}

QString SpaceToggleChip::spaceName(VeltoSpace space)
{
    return space == VeltoSpace::Work ? QStringLiteral("Work") : QStringLiteral("Life");
}

QString SpaceToggleChip::spokenLabel(VeltoSpace space)
{
    return QStringLiteral("현재 ") + spaceName(space) + QStringLiteral(" 공간. 탭하여 공간 변경");
}

QColor SpaceToggleChip::fillFor(VeltoSpace space) { return argb(space == VeltoSpace::Work ? 0xFF2C3340 : 0xFFF5EFDF); }
QColor SpaceToggleChip::dotFor(VeltoSpace space) { return argb(space == VeltoSpace::Work ? 0xFF8899BB : 0xFFFFB800); }

// The life fill is a fixed light colour, so its text takes the light palette's colours
// in both themes (the dark palette's light text would vanish on it).
QColor SpaceToggleChip::labelColor(VeltoSpace space)
{
    return space == VeltoSpace::Work ? argb(0xFFE8ECF5) : VeltoColors::light().textPrimary;
}

QColor SpaceToggleChip::arrowColorFor(VeltoSpace space)
{
    return space == VeltoSpace::Work ? argb(0xFFE8ECF5) : VeltoColors::light().textTertiary;
}

QColor SpaceToggleChip::currentFill() const
{
    // Interpolates from the previous space's fill to the current one by m_spaceProgress, the value
    // the space animation writes.
    return lerpColor(fillFor(m_fromSpace), fillFor(m_space), m_spaceProgress);
}

bool SpaceToggleChip::isAnimating() const
{
    return m_arrowAnim->state() == QAbstractAnimation::Running || m_spaceAnim->state() == QAbstractAnimation::Running;
}

SpaceDropdownItem *SpaceToggleChip::menuItem(VeltoSpace space) const
{
    return space == VeltoSpace::Work ? m_workItem.data() : m_lifeItem.data();
}

void SpaceToggleChip::setActiveSpace(VeltoSpace space)
{
    if (space == m_space)
        return;
    m_fromSpace = m_space;
    m_space = space;
    setAccessibleName(spokenLabel(space));
    // A visible chip cross-fades from the old space. A hidden one jumps to progress 1, so it shows
    // the new space at once when next shown.
    if (isVisible()) {
        m_spaceProgress = 0;
        m_spaceAnim->start();
    } else {
        m_spaceProgress = 1;
    }
    update();
}

void SpaceToggleChip::runArrow(bool forward)
{
    // A hidden chip snaps the arrow to its end turn instead of animating.
    if (!isVisible()) {
        m_arrowAnim->stop();
        m_arrowTurn = forward ? 1 : 0;
        update();
        return;
    }
    m_arrowAnim->stop();
    m_arrowAnim->setStartValue(m_arrowTurn);
    m_arrowAnim->setEndValue(forward ? 1.0 : 0.0);
    // The duration scales with the distance left, so reversing from a quarter turn takes a quarter
    // of kArrowAnimationMs. The extra 1 ms keeps the duration above 0 when the arrow is already at
    // its end.
    m_arrowAnim->setDuration(int(kArrowAnimationMs * std::abs((forward ? 1.0 : 0.0) - m_arrowTurn)) + 1);
    m_arrowAnim->start();
}

void SpaceToggleChip::toggle()
{
    m_open = !m_open;
    runArrow(m_open);
    // Opening always builds a fresh menu; closing closes the one still open, if any.
    if (m_open)
        openMenu();
    else if (m_menu)
        m_menu->close();
    update();
}

void SpaceToggleChip::close()
{
    if (!m_open)
        return;
    // Clearing m_open before closing the menu means the resulting Hide finds it false, so
    // eventFilter does not turn the arrow a second time.
    m_open = false;
    runArrow(false);
    if (m_menu)
        m_menu->close();
    update();
}

void SpaceToggleChip::switchTo(VeltoSpace space)
{
    // The menu closes even when the chosen space is already active; only a different space leads
    // to the switch screen.
    close();
    if (space == m_space)
        return;
    // There is no haptic feedback on the desktop; the selection leads to the switch screen.
    qDebug().noquote() << "[SpaceToggleChip] switch to" << spaceName(space) << "requested";
    // The chip's own space is not changed here; it changes only when setActiveSpace() is called.
    emit navigateRequested(kSwitchLocation);
}

void SpaceToggleChip::openMenu()
{
    // A menu that is still open is closed first, so a chip keeps at most one popup.
    if (m_menu)
        m_menu->close();
    auto *menu = new SpaceMenu(this);
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const VeltoColors &c = veltoColors();
    // Each item is marked selected when it matches the active space and carries the marker colour
    // used for its selection bar.
    m_lifeItem = new SpaceDropdownItem(QStringLiteral("Life"), QStringLiteral("개인 · 가족·친구"),
                                       m_space == VeltoSpace::Life, argb(0xFFFFB800), menu);
    auto *divider = new QWidget(menu);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, c.border);
    divider->setPalette(dp);
    m_workItem = new SpaceDropdownItem(QStringLiteral("Work"), QStringLiteral("업무 · 분리된 신원"),
                                       m_space == VeltoSpace::Work, argb(0xFF2C3340), menu);
    column->addWidget(m_lifeItem);
    column->addWidget(divider);
    column->addWidget(m_workItem);
    connect(m_lifeItem, &SpaceDropdownItem::activated, this, [this] { switchTo(VeltoSpace::Life); });
    connect(m_workItem, &SpaceDropdownItem::activated, this, [this] { switchTo(VeltoSpace::Work); });
    // A click outside closes the popup; keep the chip's state in step.
    menu->installEventFilter(this);
    m_menu = menu;

    // Two 44-pixel item rows plus the 1-pixel divider make 89 pixels.
    const int fullHeight = 44 + 1 + 44;
    menu->setFixedWidth(kWidth);
    // The popup is a separate window, so it is placed in global coordinates, 4 pixels below the
    // chip and as wide as the chip.
    menu->move(mapToGlobal(QPoint(0, height() + 4)));
    // Parented to the menu, the height animation is deleted with it; when it runs it grows the
    // popup from 1 to 89 pixels with an OutCubic ease.
    auto *grow = new QVariantAnimation(menu);
    grow->setDuration(kArrowAnimationMs);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    grow->setStartValue(1);
    grow->setEndValue(fullHeight);
    connect(grow, &QVariantAnimation::valueChanged, menu,
            [menu](const QVariant &v) { menu->setFixedHeight(v.toInt()); });
    // A hidden chip gives the popup its full height at once and starts no grow animation.
    menu->setFixedHeight(isVisible() ? 1 : fullHeight);
    menu->show();
    if (isVisible())
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    // Focus goes to the first row so the keyboard can pick a space right away.
    m_lifeItem->setFocus();
}

bool SpaceToggleChip::eventFilter(QObject *watched, QEvent *event)
{
    // Only a hide while m_open is still true, such as one caused by a click outside the popup,
    // gets here, because close() and toggle() clear m_open first.
    if (watched == m_menu && event->type() == QEvent::Hide && m_open) {
        m_open = false;
        runArrow(false);
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void SpaceToggleChip::hideEvent(QHideEvent *e)
{
    // Hiding closes the menu and finishes both animations at their resting ends, so the chip
    // reappears closed and showing its current space.
    close();
    m_arrowAnim->stop();
    m_arrowTurn = 0;
    if (m_spaceAnim->state() == QAbstractAnimation::Running) {
        m_spaceAnim->stop();
        m_spaceProgress = 1;
    }
    QWidget::hideEvent(e);
}

void SpaceToggleChip::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        toggle();
    else
        QWidget::mouseReleaseEvent(e);
}

void SpaceToggleChip::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        toggle();
        return;
    case Qt::Key_Escape:
        // Escape is consumed only while the menu is open; otherwise it passes to the base class.
        if (m_open) {
            close();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

void SpaceToggleChip::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(box, currentFill());
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 2));
        p.drawPath(box);
    }
    // The space animation has no easing curve set, so progress times kSpaceAnimationMs is the time
    // elapsed, and textT reaches 1 after kTextAnimationMs. The text and arrow colours settle on
    // that clock, while the fill and dot use the full progress.
    const qreal textT = std::min<qreal>(1.0, m_spaceProgress * kSpaceAnimationMs / kTextAnimationMs);
    const QColor textColor = lerpColor(labelColor(m_fromSpace), labelColor(m_space), textT);
    const QColor arrowColor = lerpColor(arrowColorFor(m_fromSpace), arrowColorFor(m_space), textT);

    // Dot, 8-pixel gap, name taking the free width, arrow; 8 pixels inside left and right.
    qreal x = 8;
    p.setPen(Qt::NoPen);
    p.setBrush(lerpColor(dotFor(m_fromSpace), dotFor(m_space), m_spaceProgress));
    p.drawEllipse(QRectF(x, (height() - 8) / 2.0, 8, 8));
    x += 16;
    // The arrow takes a 16-pixel slot ending 8 pixels from the right, and the name gets the width
    // from x = 24 up to that slot.
    const qreal arrowLeft = width() - 8 - 16;
    p.setFont(VeltoTextStyles::labelMd().font());
    p.setPen(textColor);
    p.drawText(QRectF(x, 0, arrowLeft - x, height()), Qt::AlignVCenter | Qt::AlignLeft, spaceName(m_space));
    p.save();
    const QPointF arrowCentre(arrowLeft + 8, height() / 2.0);
    p.translate(arrowCentre);
    // The chevron is drawn pointing down and rotated about its centre: turn 0 points down, and
    // turn 1, the open state, points up.
    p.rotate(180 * m_arrowTurn);
    drawChevron(p, QPointF(0, 0), 16, arrowColor, false);
    p.restore();
}

// ---- SpaceDropdownItem

SpaceDropdownItem::SpaceDropdownItem(const QString &title, const QString &subtitle, bool selected, const QColor &marker,
                                     QWidget *parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle), m_selected(selected), m_marker(marker)
{
    // 44 pixels matches the row height that SpaceToggleChip::openMenu counts into the menu height.
    setFixedHeight(44);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    markAccessibleButton(this, title + QStringLiteral(" 공간으로 전환"));
}

void SpaceDropdownItem::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered || hasFocus()) {
        QPainterPath ink;
        ink.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(ink, c.accentOverlay);
    }
    // The selected row gets a 3-pixel bar in its marker colour along the left edge.
    if (m_selected)
        p.fillRect(QRectF(0, 0, 3, height()), m_marker);
    const qreal left = 12;
    // The selected row reserves 18 pixels on the right for the 14-pixel check and a 4-pixel gap.
    const qreal right = width() - 12 - (m_selected ? 14 + 4 : 0);
    QFont titleFont = VeltoTextStyles::labelMd().withWeight(m_selected ? 600 : 500).font();
    QFont subtitleFont = VeltoTextStyles::labelSm().font();
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subtitleFont);
    const qreal total = tm.height() + sm.height();
    // Title and subtitle are stacked as one block and centred vertically in the row.
    const qreal top = (height() - total) / 2;
    p.setFont(titleFont);
    p.setPen(m_selected ? c.textPrimary : c.textSecondary);
    p.drawText(QRectF(left, top, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setFont(subtitleFont);
    p.setPen(c.textTertiary);
    p.drawText(QRectF(left, top + tm.height(), right - left, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_subtitle);
    if (m_selected) {
        // A check mark, 14 pixels, at the row's end.
        QPen pen(c.textSecondary, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // The check's 14-pixel box ends 12 pixels from the right edge, leaving the 4-pixel gap
        // after the text area.
        const QPointF o(width() - 12 - 14, (height() - 14) / 2.0);
        QPainterPath check;
        check.moveTo(o + QPointF(2, 7.5));
        check.lineTo(o + QPointF(5.5, 11));
        check.lineTo(o + QPointF(12, 3.5));
        p.drawPath(check);
    }
}

void SpaceDropdownItem::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a left release inside the row activates it, so a press dragged off the row cancels.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit activated();
    else
        QWidget::mouseReleaseEvent(e);
}

void SpaceDropdownItem::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SpaceDropdownItem::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(e);
}

void SpaceDropdownItem::leaveEvent(QEvent *e)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(e);
}

} // namespace velto
