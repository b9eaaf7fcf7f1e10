#pragma once
// What the orders screen, the gift box and the gift sheet share: the empty-list
// view, the status chips, the card ground, the small outline icons, and the body
// of a marketplace list (loading, failed, empty, or the list under a pull).
#include "commerce/commerce_format.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractItemModel;
class QAbstractItemDelegate;
class QListView;
class QPainter;
class QPushButton;
class QStackedWidget;

namespace velto {

class VeltoPullToRefresh;

// The colours of a chip's tone: its text and its tint.
struct ToneColors {
    QColor text;
    QColor tint;
};
ToneColors toneColors(StatusTone tone);

// A small label on a tinted box (radius 4, inset 8 by 3), painted in lists and
// shown as a widget in sheets; assistive technology reads its text.
QSizeF statusChipSize(const QString &label);
void paintStatusChip(QPainter &p, const QPointF &topLeft, const QString &label, StatusTone tone);

class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(QString label, StatusTone tone, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    StatusTone tone() const { return m_tone; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    StatusTone m_tone;
};

class OrderStatusChip : public StatusChip {
    Q_OBJECT
public:
    explicit OrderStatusChip(OrderStatus status, QWidget *parent = nullptr)
        : StatusChip(orderStatusLabel(status), orderStatusTone(status), parent)
    {}
};

// The outline icons the marketplace draws itself.
enum class MarketIcon { Box, GiftCard, Image };
void paintMarketIcon(QPainter &p, const QRectF &box, MarketIcon icon, const QColor &color);

// A rounded card on the surface colour with a soft shadow, outlined in the accent
// while focused and tinted under the pointer.
void paintMarketCard(QPainter &p, const QRectF &card, bool hovered, bool focused);

// Centred, inset 32: a box outline of 64, then the title and the subtitle, muted.
class CommerceEmptyState : public QWidget {
    Q_OBJECT
public:
    CommerceEmptyState(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// Escape (and the platform's Back key) anywhere inside `widget` runs `onBack`.
void bindMarketBackKeys(QWidget *widget, std::function<void()> onBack);

// The body of one marketplace list: a skeleton of four cards while the first load
// runs, a failure line with "다시 시도", the empty view, or the list (each row a
// painted card) under a pull that fetches again. A reload keeps what is shown.
class MarketListBody : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };
    struct Look {
        bool skeletonLeadingBox = false;
        QString failed;
        QString emptyTitle;
        QString emptySubtitle;
        QString accessibleName;
    };

    View view() const { return m_view; }
    QListView *list() const { return m_list; }
    QPushButton *retryButton() const { return m_retry; }
    CommerceEmptyState *emptyState() const { return m_empty; }
    VeltoPullToRefresh *pull() const { return m_pull; }

signals:
    void rowOpened(int row);

protected:
    MarketListBody(Look look, QWidget *parent);
    // Shows `model` through `delegate`; both become children of the body.
    void setListParts(QAbstractItemModel *model, QAbstractItemDelegate *delegate);
    void showView(View view);
    // The fetch that "다시 시도" and the pull run (an invalidation of the provider).
    virtual void retry() = 0;

private:
    Look m_look;
    View m_view = View::Loading;
    QStackedWidget *m_stack;
    QPushButton *m_retry;
    CommerceEmptyState *m_empty;
    QListView *m_list;
    VeltoPullToRefresh *m_pull = nullptr;
};

// Keeps a list's scroll position across a reset of its model.
class ScrollKeeper {
public:
    explicit ScrollKeeper(QListView *list);
    ~ScrollKeeper();
    ScrollKeeper(const ScrollKeeper &) = delete;
    ScrollKeeper &operator=(const ScrollKeeper &) = delete;

private:
    QPointer<QListView> m_list;
    int m_value;
};

} // namespace velto
