#pragma once
// Loading placeholders of the list family: fixed-colour boxes under one sheen
// (accentSubtle → goldLight → accentSubtle) that slides across the whole
// placeholder every 1100 ms while it is shown.
#include <QColor>
#include <QList>
#include <QWidget>

class QPainter;

namespace velto {

class ShimmerClock;

// Base of the list placeholders: owns the sheen and paints the boxes that
// subclasses list.
class ListShimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1100;
    static constexpr QRgb kBoxFill = 0xFFF7F2E5;

    struct Box {
        QRectF rect;
        qreal radius;
    };
    // The boxes at the widget's current width.
    virtual QList<Box> boxes() const = 0;
    bool isAnimating() const;
    double phase() const;
    // The sheen's horizontal shift in pixels for a phase and painted width.
    static qreal sheenShift(double phase, qreal width);

protected:
    explicit ListShimmer(QWidget *parent);
    void paintEvent(QPaintEvent *) override;

private:
    ShimmerClock *m_clock;
};

class ChatListSkeleton : public ListShimmer {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    explicit ChatListSkeleton(int rowCount, QWidget *parent = nullptr);
    int rowCount() const { return m_rowCount; }
    QList<Box> boxes() const override;
    QSize sizeHint() const override;

private:
    int m_rowCount;
};

class ConversationSkeleton : public ListShimmer {
    Q_OBJECT
public:
    explicit ConversationSkeleton(QWidget *parent = nullptr);
    QList<Box> boxes() const override;
    QSize sizeHint() const override;
};

} // namespace velto
