#include "commerce/ui/segment_control.h"

#include "commerce/ui/commerce_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velto {

namespace {

// One segment: the control paints it; the button carries focus, the click and what
// assistive technology reads.
class SegmentButton : public QAbstractButton {
public:
    SegmentButton(const QString &label, SegmentControl *control) : QAbstractButton(control)
    {
        setText(label);
        setCheckable(true);
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label + market_text::kTabSuffix);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = VeltoTextStyles::labelLg().font(VeltoTextStyles::textScale());
        font.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
        p.setFont(font);
        p.setPen(isChecked() ? c.accent : c.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(c.accent, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
        }
    }
};

} // namespace

SegmentControl::SegmentControl(const QStringList &labels, QWidget *parent)
    : QWidget(parent), m_slide(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The band: 16 by 12 around a track inset 4.
    setFixedHeight(12 + 4 + kSegmentHeight + 4 + 12);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new SegmentButton(labels.at(i), this);
        segment->setChecked(i == 0);
        segment->installEventFilter(this);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { setSelectedIndex(i); });
        m_segments.append(segment);
    }
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toReal();
        update();
    });
    setFocusProxy(m_segments.value(0));
}

void SegmentControl::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    m_segments.at(index)->setChecked(true);
    if (index == m_selected)
        return;
    m_selected = index;
    m_slide->stop();
    if (animationsDisabled()) {
        m_position = index;
        update();
    } else {
        m_slide->setStartValue(m_position);
        m_slide->setEndValue(qreal(index));
        m_slide->start();
    }
    setFocusProxy(m_segments.at(index));
    for (QAbstractButton *segment : std::as_const(m_segments))
        segment->update();
    emit selectedIndexChanged(index);
}

bool SegmentControl::isSliding() const { return m_slide->state() == QAbstractAnimation::Running; }

QRectF SegmentControl::trackRect() const { return QRectF(rect()).adjusted(16, 12, -16, -12); }

QRectF SegmentControl::segmentRect(qreal position) const
{
    const QRectF inner = trackRect().adjusted(4, 4, -4, -4);
    const qreal width = inner.width() / qMax<qsizetype>(1, m_segments.size());
    return {inner.left() + position * width, inner.top(), width, inner.height()};
}

void SegmentControl::placeSegments()
{
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setGeometry(segmentRect(i).toAlignedRect());
}

void SegmentControl::resizeEvent(QResizeEvent *) { placeSegments(); }

bool SegmentControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int at = int(m_segments.indexOf(static_cast<QAbstractButton *>(watched)));
        int to = -1;
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up)
            to = at - 1;
        else if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down)
            to = at + 1;
        if (at >= 0 && to >= 0 && to < m_segments.size()) {
            setSelectedIndex(to);
            m_segments.at(to)->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up ||
            key->key() == Qt::Key_Down)
            return true; // at either end the selection stays
    }
    return QWidget::eventFilter(watched, event);
}

void SegmentControl::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceMuted);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const QRectF highlight = segmentRect(m_position);
    QColor shadow = c.shadow;
    shadow.setAlphaF(0.08);
    p.setBrush(shadow);
    p.drawRoundedRect(highlight.translated(0, 1), highlight.height() / 2, highlight.height() / 2);
    p.setBrush(c.surface);
    p.drawRoundedRect(highlight, highlight.height() / 2, highlight.height() / 2);
}

} // namespace velto
