#pragma once
// Paints the rows of an agent thread: a progress row (the state's icon, its text,
// and the percentage while running), and a bot message card. Approval rows are
// cards of their own laid over the row; the delegate only keeps their room.
#include <QStyledItemDelegate>
#include <functional>

namespace velto {

class AgentItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kProgressHeight = 44;
    static constexpr int kInset = 16;

    // The height an approval row needs at a width (0: it shows nothing).
    using ApprovalHeight = std::function<int(const QModelIndex &index, int width)>;
    explicit AgentItemDelegate(ApprovalHeight approvalHeight, QObject *parent = nullptr);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Measures an approval row again.
    void remeasure(const QModelIndex &index) { emit sizeHintChanged(index); }

private:
    int messageHeight(const QModelIndex &index, int width) const;

    ApprovalHeight m_approvalHeight;
};

} // namespace velto
