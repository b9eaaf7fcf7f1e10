#pragma once
// Loading placeholders of the card family: each shimmers with a sheen across its own
// boxes (surfaceMuted → border → surfaceMuted) and stands still when the platform
// asks for no animations.
#include <QMargins>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace velto {

class ShimmerClock;

// Paints one placeholder box at the sheen's phase `value` (or still, when `still`).
void paintShimmerBox(QPainter &p, const QRectF &box, qreal radius, double value, bool still);

class ShimmerBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1200;

    ShimmerBox(std::optional<int> width, int height, qreal radius, QWidget *parent = nullptr);
    bool isAnimating() const;
    const ShimmerClock *clock() const { return m_clock; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_radius;
    ShimmerClock *m_clock;
};

class SkeletonLine : public ShimmerBox {
    Q_OBJECT
public:
    SkeletonLine(std::optional<int> width, int height, QWidget *parent = nullptr);
};

struct SkeletonCardShape {
    int lineCount = 3;
    bool leadingBox = false;
    int leadingSize = 56;
    bool framed = true;
    QMargins innerPadding{16, 16, 16, 16};

    struct Line {
        std::optional<qreal> width; // absent: full width
        qreal height;
    };
    // The line placeholders, top to bottom.
    std::vector<Line> lines() const;
    int contentHeight() const;
    int height() const;
};

class SkeletonCard : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonCard(const SkeletonCardShape &shape, QWidget *parent = nullptr);
    static void paintCard(QPainter &p, const QRectF &rect, const SkeletonCardShape &shape, double value, bool still);
    const SkeletonCardShape &shape() const { return m_shape; }
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SkeletonCardShape m_shape;
    ShimmerClock *m_clock;
};

class SkeletonList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardGap = 12;
    SkeletonList(int cardCount, bool leadingBox, QMargins outerPadding = QMargins(16, 16, 16, 16),
                 QWidget *parent = nullptr);
    int cardCount() const { return m_cardCount; }
    SkeletonCardShape cardShape() const;
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_cardCount;
    bool m_leadingBox;
    QMargins m_padding;
    ShimmerClock *m_clock;
};

// The text with which assistive technology announces a loading placeholder.
QString loadingAnnouncement();

} // namespace velto
