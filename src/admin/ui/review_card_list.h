#pragma once
// The review console's list: one card per pack waiting for review, with the
// pack's stickers drawn as a wrap of 48 × 48 cells (a glyph as text, else its
// image, else a placeholder) and the decision buttons "반려" and "승인". A
// click on a button, or Return on the current card's chosen button (Left and
// Right choose), emits `triggered`.
#include "admin/moderation_api_service.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace velto {

// One sticker cell as the card draws it.
struct ReviewSticker {
    QString glyph;    // drawn as text when not empty
    QString imageUrl; // else its image, when there is one
};

// The preview of one pack: loading, failed, or its stickers in order.
struct ReviewPreview {
    enum class State { Loading, Failed, Ready };
    State state = State::Loading;
    QList<ReviewSticker> stickers;
};

class ReviewQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PackIdRole = Qt::UserRole + 1, BusyRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setItems(QList<ReviewQueueItem> items);
    const QList<ReviewQueueItem> &items() const { return m_items; }
    int rowOf(const QString &packId) const;
    void setPreview(const QString &packId, ReviewPreview preview);
    const ReviewPreview &preview(const QString &packId) const;
    void setBusy(const QString &packId, bool busy);
    bool isBusy(const QString &packId) const { return m_busy.contains(packId); }
    bool anyBusy() const { return !m_busy.isEmpty(); }

private:
    void touch(const QString &packId);

    QList<ReviewQueueItem> m_items;
    QHash<QString, ReviewPreview> m_previews;
    QSet<QString> m_busy;
};

class ReviewCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kCell = 48;
    static constexpr int kButtonHeight = 52;
    enum Button { Reject = 0, Approve = 1 };

    // `image` answers the picture of a sticker's URL when it is in (a null image
    // meanwhile, or when it failed: then `failed` says so).
    using ImageLookup = std::function<QImage(const QString &url, bool *failed)>;
    explicit ReviewCardDelegate(ImageLookup image, QObject *parent = nullptr);

    static QRect buttonRect(const QRect &card, int button);
    int chosen() const { return m_chosen; }
    void choose(int button) { m_chosen = button; }
    void setSpin(int degrees) { m_spin = degrees; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void triggered(const QModelIndex &index, int button);

private:
    int height(const QModelIndex &index, int width) const;

    ImageLookup m_image;
    int m_chosen = Approve;
    int m_spin = 0;
};

} // namespace velto
