#pragma once
// A two-or-more segment switch: a fully rounded track in the muted surface colour
// with the selected segment raised on the surface colour, its label bold in the
// accent colour. The highlight slides to a new selection over 150 ms, at once when
// motion is turned off. Each segment is a button that assistive technology reads
// as its label followed by " 탭", with its checked state; the arrow keys move the
// selection between segments.
#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace velto {

class SegmentControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 150;
    static constexpr int kSegmentHeight = 40;

    explicit SegmentControl(const QStringList &labels, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    // Selects `index` as a tap would (nothing happens for the index already selected).
    void setSelectedIndex(int index);
    QAbstractButton *segment(int index) const { return m_segments.value(index); }
    // Where the highlight stands now, in segments from the left (fractional while it slides).
    qreal highlightPosition() const { return m_position; }
    bool isSliding() const;

signals:
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF trackRect() const;
    QRectF segmentRect(qreal position) const;
    void placeSegments();

    QList<QAbstractButton *> m_segments;
    int m_selected = 0;
    qreal m_position = 0;
    QVariantAnimation *m_slide;
};

} // namespace velto
