#pragma once
// "선물함": the gifts that reached the user, each a card with its name, its arrival
// and its status chip; display only. A gift event from the service reloads the
// list and says so once per event.
#include "commerce/commerce_records.h"
#include "commerce/ui/market_widgets.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>

namespace velto {

class AppContainer;
class NavigatorModel;
struct GiftReceivedEvent;

class GiftListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, ArrivalRole, StatusLabelRole, StatusToneRole };

    using QAbstractListModel::QAbstractListModel;
    void setGifts(QList<ReceivedGift> gifts);
    const QList<ReceivedGift> &gifts() const { return m_gifts; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ReceivedGift> m_gifts;
    QStringList m_arrivals;
};

// 48 × 48 accent-tinted box with the gift-card icon, the name and arrival, the chip.
class GiftCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 80;
    static constexpr int kGap = 12;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class GiftInboxBody : public MarketListBody {
    Q_OBJECT
public:
    static constexpr int kEventNoticeMs = 2000;

    explicit GiftInboxBody(AppContainer &c, QWidget *parent = nullptr);
    ~GiftInboxBody() override;
    GiftListModel *model() const { return m_model; }

protected:
    void retry() override;

private:
    void render();
    void onGiftReceived(const GiftReceivedEvent &event);

    AppContainer &m_c;
    GiftListModel *m_model;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<ReceivedGift>>>> m_watch;
};

class GiftBoxScreen : public QWidget {
    Q_OBJECT
public:
    GiftBoxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);
    GiftInboxBody *body() const { return m_body; }

private:
    GiftInboxBody *m_body;
};

} // namespace velto
