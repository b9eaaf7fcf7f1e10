/*
 * Paints a one-row strip naming the active space, centred, with a description and a double-chevron
 * glyph. A click or Enter/Return/Space becomes a navigateRequested signal for kSwitchLocation.
 * refresh() is the one place that applies the enabled state and the language: height, focus policy
 * and accessible name, then relayout and repaint. followSurface() keeps the fill on the theme's
 * surface colour, either animating between the old and new colour with mix() or jumping when the
 * strip cannot be seen.
 */
#include "ui/widgets/space_marker_strip.h"

#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velto {

namespace {

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Each channel, alpha included, moves linearly from a to b and is rounded; halfway from 0 to
    // 255 gives qRound(127.5) = 128.
    auto channel = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

} // namespace

SpaceMarkerStrip::SpaceMarkerStrip(QWidget *parent)
    : QWidget(parent), m_fill(veltoColors().surface), m_fillAnim(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The accessible name starts empty; refresh() sets it once the strip is enabled.
    markAccessibleButton(this, QString());
    m_fillAnim->setDuration(kColorAnimationMs);
    m_fillAnim->setStartValue(0.0);
    m_fillAnim->setEndValue(1.0);
    connect(m_fillAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = mix(m_fillFrom, m_fillTo, v.toReal());
        update();
    });
    onThemeChanged(this, [this] { followSurface(); });
    refresh();
}

bool SpaceMarkerStrip::isAnimating() const { return m_fillAnim->state() == QAbstractAnimation::Running; }

void SpaceMarkerStrip::followSurface()
{
    const QColor target = veltoColors().surface;
    // While an animation runs, the colour it is heading for is compared instead of the painted
    // one, so a repeated theme signal does not restart it. An unchanged target only repaints.
    if (target == (isAnimating() ? m_fillTo : m_fill)) {
        update();
        return;
    }
    m_fillAnim->stop();
    // Hidden, empty or with animations off: the new colour at once.
    if (!isVisible() || !m_enabled || animationsDisabled()) {
        m_fill = target;
        update();
        return;
    }
    // Starting from the painted colour lets a change that arrives mid-animation continue from the
    // fill as it is now, without a jump.
    m_fillFrom = m_fill;
    m_fillTo = target;
    m_fillAnim->start();
}

void SpaceMarkerStrip::setWorkSpaceEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    refresh();
}

void SpaceMarkerStrip::setActiveSpace(VeltoSpace space)
{
    if (space == m_space)
        return;
    m_space = space;
    refresh();
}

QString SpaceMarkerStrip::spaceName() const
{
    return m_space == VeltoSpace::Work ? QStringLiteral("Work") : QStringLiteral("Life");
}

QString SpaceMarkerStrip::description() const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    return m_space == VeltoSpace::Work ? l10n.spaceMarkerWorkDescription() : l10n.spaceMarkerLifeDescription();
}

QString SpaceMarkerStrip::spokenLabel() const { return AppLocalizations::of().spaceMarkerSemantic(spaceName()); }

QSize SpaceMarkerStrip::sizeHint() const { return m_enabled ? QSize(240, kHeight) : QSize(0, 0); }

void SpaceMarkerStrip::refresh()
{
    // With the work space off the strip takes no room at all.
    setFixedHeight(m_enabled ? kHeight : 0);
    setFocusPolicy(m_enabled ? Qt::StrongFocus : Qt::NoFocus);
    // Without a current localization table no spoken label is built, the same condition under
    // which paintEvent draws nothing.
    setAccessibleName(m_enabled && AppLocalizations::current() ? spokenLabel() : QString());
    updateGeometry();
    update();
}

void SpaceMarkerStrip::changeEvent(QEvent *e)
{
    // A language change rebuilds the accessible name from the new table.
    if (e->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(e);
}

void SpaceMarkerStrip::paintEvent(QPaintEvent *)
{
    if (!m_enabled || !AppLocalizations::current())
        return;
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_fill);

    const QFont nameFont = VeltoTextStyles::labelMd().withWeight(600).font();
    const QFont descFont = VeltoTextStyles::labelSm().font();
    const QString name = spaceName();
    const QString desc = description();
    const qreal nameW = QFontMetricsF(nameFont).horizontalAdvance(name);
    const qreal descW = QFontMetricsF(descFont).horizontalAdvance(desc);
    // The row is dot 8, gap 8, name, gap 6, description, gap 6, chevron 13. A 30-pixel name and a
    // 100-pixel description give 171, so a 240-wide strip starts at x = 34.5.
    const qreal total = 8 + 8 + nameW + 6 + descW + 6 + 13;
    qreal x = (width() - total) / 2;
    const qreal h = height();

    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xFF00788F));
    p.drawEllipse(QRectF(x, (h - 8) / 2, 8, 8));
    x += 16;
    p.setFont(nameFont);
    p.setPen(c.textPrimary);
    p.drawText(QRectF(x, 0, nameW + 1, h), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameW + 6;
    p.setFont(descFont);
    p.setPen(c.textSecondary);
    p.drawText(QRectF(x, 0, descW + 1, h), Qt::AlignVCenter | Qt::AlignLeft, desc);
    x += descW + 6;
    // Unfold-more: a chevron up over a chevron down, 13 pixels.
    QPen pen(c.textTertiary, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The chevrons are 7 pixels wide, and their tips sit 5 pixels above and below the centre of
    // the 13-pixel slot.
    const QPointF centre(x + 6.5, h / 2);
    QPainterPath up;
    up.moveTo(centre + QPointF(-3.5, -1.5));
    up.lineTo(centre + QPointF(0, -5));
    up.lineTo(centre + QPointF(3.5, -1.5));
    QPainterPath down;
    down.moveTo(centre + QPointF(-3.5, 1.5));
    down.lineTo(centre + QPointF(0, 5));
    down.lineTo(centre + QPointF(3.5, 1.5));
    p.drawPath(up);
    p.drawPath(down);
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 2));
        // The outline is inset by one pixel so the 2-pixel focus ring lies fully inside the
        // widget.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void SpaceMarkerStrip::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a left release inside the strip acts, so a press dragged off it cancels. A disabled
    // strip passes the event on.
    if (m_enabled && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit navigateRequested(kSwitchLocation);
    else
        QWidget::mouseReleaseEvent(e);
}

void SpaceMarkerStrip::keyPressEvent(QKeyEvent *e)
{
    // Keyboard activation mirrors the click and, like it, works only while the work space is
    // enabled.
    if (m_enabled && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        emit navigateRequested(kSwitchLocation);
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
