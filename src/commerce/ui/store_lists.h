#pragma once
// The store's lists, model/view with painted delegates: content pack rows (the store
// and the mine tab), weekly cards, sticker pack rows (recommended and legacy) and
// the owned packs with their sticker grids. A list that lives inside a scrolling
// column takes the height of its rows (`StoreListView`).
#include "commerce/content_api_service.h"
#include "commerce/stickers_api_service.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace velto {

class StoreImageLoader;

class ContentPackModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setPacks(QList<ContentPack> packs);
    const QList<ContentPack> &packs() const { return m_packs; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ContentPack> m_packs;
};

class StickerPackModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setPacks(QList<StorePack> packs);
    const QList<StorePack> &packs() const { return m_packs; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Legacy rows do not react to taps.
    void setInteractive(bool interactive) { m_interactive = interactive; }

private:
    QList<StorePack> m_packs;
    bool m_interactive = true;
};

class OwnedPackModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setPacks(QList<OwnedPack> packs);
    const QList<OwnedPack> &packs() const { return m_packs; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<OwnedPack> m_packs;
};

// A content pack row: the store's (64-px cover, description or asset count, price
// chip) or the mine tab's (56-px cover, type and asset count, status badge).
class ContentRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { Store, Mine };
    static constexpr int kStoreHeight = 88;
    static constexpr int kMineHeight = 80;
    ContentRowDelegate(Kind kind, StoreImageLoader *loader, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    Kind m_kind;
    StoreImageLoader *m_loader;
};

// A weekly card: bordered, 112 wide, the 56-px cover, the name in up to two lines and
// the price text.
class WeeklyCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kWidth = 112;
    static constexpr int kHeight = 152;
    static constexpr int kGap = 8;
    WeeklyCardDelegate(StoreImageLoader *loader, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    StoreImageLoader *m_loader;
};

// A sticker pack row: recommended (64-px preview of two glyphs, price chip) or legacy
// (56-px first glyph, "미출시 · n개" or the price and " · 판매 중", the draft badge).
class StickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { Recommended, Legacy };
    static constexpr int kHeight = 84;
    StickerRowDelegate(Kind kind, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QString subtitle(Kind kind, const StorePack &pack);

private:
    Kind m_kind;
};

// An owned pack: its name with the sticker count, then its stickers' grid.
class OwnedPackDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeader = 44;
    OwnedPackDelegate(StoreImageLoader *loader, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    StoreImageLoader *m_loader;
};

// A list that takes the height of its rows inside a scrolling column (no scroll bar
// of its own), or scrolls itself horizontally as a strip.
class StoreListView : public QListView {
    Q_OBJECT
public:
    enum class Shape { Column, Strip };
    explicit StoreListView(Shape shape, QWidget *parent = nullptr);
    void fitToRows();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    Shape m_shape;
};

} // namespace velto
