#pragma once
// The import wizard's preview of a parsed outline: one painted row per item,
// indented by its depth, with a done mark and the title; arrows in a title stand
// out in the accent colour. Titles wrap, so rows measure their own height.
#include "todos/outline_parser.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace velto {

class OutlinePreviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DepthRole = Qt::UserRole + 1, CheckedRole };

    explicit OutlinePreviewModel(QObject *parent = nullptr);

    void setNodes(QList<ParsedNode> nodes);
    const QList<ParsedNode> &nodes() const { return m_nodes; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ParsedNode> m_nodes;
};

class OutlinePreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where each "→" and "->" of `title` starts, with its length: what the row paints
    // in the accent colour.
    static QList<std::pair<qsizetype, qsizetype>> arrowSpans(QStringView title);
};

} // namespace velto
