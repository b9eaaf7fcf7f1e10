/*
 * Draws one work-hub tile from a WorkBentoTileData value and turns presses into calls to its tap
 * action. The constructor and setData store the data and rebuild the accessible name in describe.
 * sizeHint works out the height from the text-style fonts, and paintEvent uses the same insets and
 * row heights to draw the icon row, then either a loading bar or the figure and caption. Mouse
 * press and release drive a scale animation and call tap only when the release lands inside the
 * tile; Return, Enter and Space call tap at once. An accessibility factory, installed once per
 * process, presents every tile as a button whose press also goes through tap.
 */
#include "work/ui/work_bento_tile.h"

#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/pressable_accessible.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velto {

namespace {

// Both overrides cast widget() to WorkBentoTile, so this interface must only ever be built for
// WorkBentoTile objects, which the factory's class-name check ensures.
class TileAccessible final : public PressableAccessible {
public:
    explicit TileAccessible(QWidget *w) : PressableAccessible(w, QAccessible::Button) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = PressableAccessible::state();
        // A tile with no tap action is announced as disabled; setTapAction also removes its
        // keyboard focus in that case.
        s.disabled = !static_cast<WorkBentoTile *>(widget())->hasTapAction();
        return s;
    }

protected:
    // An assistive press goes through tap, so it does nothing when no action is set, the same as
    // the keyboard path.
    void press() override { static_cast<WorkBentoTile *>(widget())->tap(); }
};

// Qt passes the object's meta-object class name as the key, which for this class includes the
// namespace. Returning null lets Qt use its other factories or the default widget interface.
QAccessibleInterface *tileAccessibleFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String("velto::WorkBentoTile") && object && object->isWidgetType())
        return new TileAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Figure shown when the data has no value.
const QString kDash = QStringLiteral("—");

} // namespace

WorkBentoTile::WorkBentoTile(WorkBentoTileData data, std::function<void()> onTap,
                             std::shared_ptr<MotionSettings> motion, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_onTap(std::move(onTap)), m_motion(std::move(motion))
{
    // A function-local static runs the lambda only on the first construction, so the factory is
    // installed once however many tiles are built.
    static const bool installed = [] {
        QAccessible::installFactory(tileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Parented to the tile, so it is deleted with it. Each valueChanged step stores the scale and
    // repaints, and paintEvent applies that scale around the centre.
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(150);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Routes the stored action through setTapAction so the focus policy, cursor and accessible
    // name match whether an action was given.
    setTapAction(m_onTap);
    describe();
}

void WorkBentoTile::setData(WorkBentoTileData data)
{
    m_data = std::move(data);
    describe();
    // hero and caption change sizeHint, so the layout must ask again.
    updateGeometry();
    update();
}

void WorkBentoTile::setTapAction(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Without an action the tile takes no keyboard focus and shows the arrow cursor.
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    describe();
}

QString WorkBentoTile::figureText() const
{
    // While loading, paintEvent draws a placeholder bar instead of text.
    if (m_data.loading)
        return {};
    return m_data.value.value_or(kDash);
}

void WorkBentoTile::describe()
{
    // An explicit spokenLabel is used as it is. Otherwise the name is the label, plus ", value"
    // only when a value exists and loading is off: label "Goals" with value "3" gives "Goals, 3",
    // and while loading just "Goals", with the loading text as the description.
    QString spoken = m_data.spokenLabel.value_or(QString());
    if (!m_data.spokenLabel) {
        spoken = m_data.label;
        if (m_data.value && !m_data.loading)
            spoken += QStringLiteral(", ") + *m_data.value;
    }
    setAccessibleName(spoken);
    setAccessibleDescription(m_data.loading ? wt::kLoading : QString());
}

// Lower bound on the sizeHint height.
int WorkBentoTile::leastHeight() const { return m_data.hero ? 116 : 96; }

QSize WorkBentoTile::sizeHint() const
{
    const int inset = m_data.hero ? 20 : 16;
    const QFontMetrics label(VeltoTextStyles::labelMd().font());
    const QFontMetrics figure((m_data.hero ? VeltoTextStyles::displayMd() : VeltoTextStyles::titleLg()).font());
    const QFontMetrics caption(VeltoTextStyles::bodyXs().font());
    // The 22 matches rowH and the 16 the gap before the figure in paintEvent. For a non-hero tile
    // with a 17 px label and 30 px figure: 32 + 22 + 16 + 30 = 100, above the 96 floor; a caption
    // adds 2 plus its line height.
    int h = inset * 2 + std::max(22, label.height()) + 16 + figure.height();
    if (m_data.caption)
        h += 2 + caption.height();
    return {160, std::max(leastHeight(), h)};
}

// The width may shrink to 100 while the height stays the full hint, so text elides rather than the
// tile being cut off vertically.
QSize WorkBentoTile::minimumSizeHint() const { return {100, sizeHint().height()}; }

void WorkBentoTile::tap()
{
    if (!m_onTap)
        return;
    // Light haptic feedback has no desktop counterpart.
    const auto action = m_onTap;
    action();
}

void WorkBentoTile::scaleTo(double target)
{
    // With animations disabled the target is forced to 1.0, so a press never visibly shrinks the
    // tile.
    if (m_motion && m_motion->disableAnimations())
        target = 1.0;
    // Stopping first lets a release interrupt a running press animation; the new one starts from
    // the current scale, not from 0.97.
    m_anim->stop();
    // Nothing to animate, for example a release under reduced motion where the scale stayed 1.0.
    if (qFuzzyCompare(m_scale, target))
        return;
    m_anim->setStartValue(m_scale);
    m_anim->setEndValue(target);
    m_anim->start();
}

void WorkBentoTile::mousePressEvent(QMouseEvent *e)
{
    // Without an action, or for other buttons, m_pressed stays false, so the matching release is
    // passed on instead of tapping.
    if (!m_onTap || e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressed = true;
    scaleTo(0.97);
}

void WorkBentoTile::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    scaleTo(1.0);
    // A release outside the tile restores the scale without tapping, so dragging off cancels the
    // tap.
    if (rect().contains(e->position().toPoint()))
        tap();
}

void WorkBentoTile::keyPressEvent(QKeyEvent *e)
{
    // Keys tap immediately, with no scale animation.
    if (m_onTap && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WorkBentoTile::focusInEvent(QFocusEvent *e)
{
    // Repaints so the focus outline drawn in paintEvent appears or disappears.
    update();
    QWidget::focusInEvent(e);
}

void WorkBentoTile::focusOutEvent(QFocusEvent *e)
{
    update();
    QWidget::focusOutEvent(e);
}

void WorkBentoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Translate to the centre, scale, translate back: a scale of 0.97 shrinks the tile evenly
    // toward its middle, not toward the top-left corner.
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);

    // Half-pixel inset keeps the outline stroke inside the widget's rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hasFocus() ? QPen(wp::teal(), 1.5) : Qt::NoPen);
    p.setBrush(wp::surface());
    p.drawRoundedRect(box, 12, 12);

    const int inset = m_data.hero ? 20 : 16;
    const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Top row: icon, label, seal.
    const double rowH = 22;
    paintVeltoGlyph(p, QRectF(inner.left(), inner.top() + 1, 20, 20), m_data.icon, wp::secondaryText());
    // The label's right edge moves left of the seal, with an 8 px gap, when a seal is shown.
    double labelRight = inner.right();
    if (m_data.seal) {
        const QRectF seal(inner.right() - 22, inner.top(), 22, 22);
        p.setPen(QPen(*m_data.seal, 1.6));
        p.setBrush(wp::page());
        p.drawEllipse(seal.adjusted(0.8, 0.8, -0.8, -0.8));
        paintVeltoGlyph(p, QRectF(seal.center().x() - 6, seal.center().y() - 6, 12, 12), VeltoGlyph::Check,
                        *m_data.seal);
        labelRight = seal.left() - 8;
    }
    p.setFont(VeltoTextStyles::labelMd().font());
    p.setPen(wp::lightText());
    // Starts 28 px in, past the 20 px icon and an 8 px gap, and elides to the width left.
    const QRectF labelBox(inner.left() + 28, inner.top(), labelRight - inner.left() - 28, rowH);
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(m_data.label, Qt::ElideRight, int(labelBox.width())));

    // The same 22 + 16 used in sizeHint, so the figure sits where the height was reserved.
    const double top = inner.top() + rowH + 16;
    if (m_data.loading) {
        const QSizeF bar = m_data.hero ? QSizeF(104, 28) : QSizeF(60, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(wp::raisedSurface());
        p.drawRoundedRect(QRectF(QPointF(inner.left(), top), bar), 4, 4);
        // While loading, the caption is not drawn, although sizeHint still reserves room for it.
        return;
    }
    const QFont figureFont = (m_data.hero ? VeltoTextStyles::displayMd() : VeltoTextStyles::titleLg()).font();
    p.setFont(figureFont);
    p.setPen(wp::primaryText());
    const QFontMetrics fm(figureFont);
    p.drawText(QRectF(inner.left(), top, inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop,
               fm.elidedText(figureText(), Qt::ElideRight, int(inner.width())));
    if (m_data.caption) {
        p.setFont(VeltoTextStyles::bodyXs().font());
        p.setPen(wp::tertiaryText());
        p.drawText(QRectF(inner.left(), top + fm.height() + 2, inner.width(), 20), Qt::AlignLeft | Qt::AlignTop,
                   *m_data.caption);
    }
}

} // namespace velto
