#pragma once
// A list of conversation messages drawn by the real row delegate in a plain list
// view, for tests of how rows look and what their painted parts do.
#include "conversation/chat_message.h"
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_row_state.h"
#include "conversation/ui/conversation_rows_model.h"

#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QWidget>

namespace velto::test {

// Rows as the conversation's model gives them: the header, then one per message.
inline QStandardItemModel *rowsOf(const QList<ChatMessage> &messages, QObject *parent)
{
    auto *model = new QStandardItemModel(parent);
    auto *header = new QStandardItem;
    header->setData(int(ConversationRowsModel::Header), ConversationRowsModel::KindRole);
    header->setData(QStringLiteral("오늘"), ConversationRowsModel::DayLabelRole);
    header->setData(QStringLiteral("연결됐습니다"), Qt::DisplayRole);
    model->appendRow(header);
    for (const ChatMessage &m : messages) {
        auto *item = new QStandardItem;
        item->setData(int(ConversationRowsModel::Message), ConversationRowsModel::KindRole);
        item->setData(m.seq, ConversationRowsModel::SeqRole);
        item->setData(QVariant::fromValue(m), ConversationRowsModel::MessageRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    return model;
}

// A list of messages in a window of a given width, drawn by the delegate.
struct Harness {
    explicit Harness(const QList<ChatMessage> &messages, int width = 1000)
    {
        window.resize(width, 900);
        view = new QListView(&window);
        view->setGeometry(0, 0, width, 900);
        view->setFrameShape(QFrame::NoFrame);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        delegate = new ConversationDelegate(view);
        delegate->setRowState(&state);
        view->setItemDelegate(delegate);
        model = rowsOf(messages, view);
        view->setModel(model);
        window.show();
        view->doItemsLayout();
    }

    QStyleOptionViewItem option(int row) const
    {
        QStyleOptionViewItem o;
        o.rect = view->visualRect(model->index(row, 0));
        o.widget = view;
        return o;
    }
    ConversationDelegate::RowGeometry geometry(int row) const
    {
        return delegate->geometry(option(row), model->index(row, 0));
    }
    void click(const QPoint &at) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at); }
    // Paints the whole list once, as the screen would.
    void paint()
    {
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        view->viewport()->render(&image);
    }

    QWidget window;
    QListView *view = nullptr;
    QStandardItemModel *model = nullptr;
    ConversationDelegate *delegate = nullptr;
    ConversationRowState state;
};

} // namespace velto::test
