#pragma once
// The moderation queue's list: the rows of one kind with each row's busy mark, and
// the painted card of a row (title with its status badge, subtitle, the evidence
// marker, then the kind's decision buttons or, while busy, a small progress ring).
// A click on a button, or Return on the current card's chosen button (Left and
// Right choose), emits `triggered`.
#include "admin/mod_queue.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

namespace velto {

// What a decision button does.
enum class ModDecision {
    approvePack,      // "decision" "approved"
    rejectPack,       // asks for a reason, then "decision" "rejected"
    dismiss,          // "status" "dismissed"
    uphold,           // "status" "upheld"
    review,           // "status" "reviewed"
    action,           // "status" "actioned" (a match report asks for the hours first)
    recordRoomAction, // asks for the action taken, then "action_taken"
};

struct ModButton {
    ModDecision decision;
    QString label;
    bool filled;
    bool danger;
};

// The kind's buttons from left to right.
QList<ModButton> modButtons(ModQueueKind kind);

class ModQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, BusyRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // A new list replaces the old; busy marks stay with the ids that still hold one.
    void setRows(QList<ModQueueRow> rows);
    const QList<ModQueueRow> &rows() const { return m_rows; }
    int rowOf(const QString &id) const;
    void setBusy(const QString &id, bool busy);
    bool isBusy(const QString &id) const { return m_busy.contains(id); }
    bool anyBusy() const { return !m_busy.isEmpty(); }

private:
    QList<ModQueueRow> m_rows;
    QSet<QString> m_busy;
};

class ModQueueCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSide = 16; // the list's side inset
    static constexpr int kGap = 8;   // between cards
    static constexpr int kPadding = 16;
    static constexpr int kButtonHeight = 40;
    static constexpr int kBusyHeight = 20;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where button `i` of `count` sits in a card drawn in `rect` for `row`.
    static QRect buttonRect(const QRect &rect, const ModQueueRow &row, int i, int count);
    static int cardHeight(const ModQueueRow &row);
    int chosen() const { return m_chosen; }
    void choose(int button) { m_chosen = button; }
    // The ring's turn, for a card that is busy.
    void setSpin(int degrees) { m_spin = degrees; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void triggered(const QModelIndex &index, int button);

private:
    int m_chosen = 0;
    int m_spin = 0;
};

} // namespace velto
