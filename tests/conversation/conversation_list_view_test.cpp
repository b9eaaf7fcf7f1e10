// The conversation rows in the message list view, and how a reload of them reports
// what changed so the view keeps its place.
#include "conversation/ui/conversation_delegate.h"
#include "conversation/ui/conversation_rows_model.h"
#include "ui/widgets/message_list_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

using namespace velto;

// The conversation rows through the real delegate: messages of every length and both
// sides, a width change, and a frame that is saved for a look.
TEST(MessageListView, ConversationRowsTileTheViewAtEveryWidth)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < 2000; ++i) {
        ChatMessage m;
        m.seq = i + 1;
        m.isMine = i % 3 == 0;
        m.text = i % 2 ? QStringLiteral("안녕하세요, 오늘 회의는 세 시에 시작합니다. ").repeated(1 + i % 5)
                       : QStringLiteral("Short English line %1").arg(i);
        setMessageTime(m, QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(i * 600));
        messages << m;
    }
    ConversationRowsModel model(messages);
    ConversationDelegate delegate;
    MessageListView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    for (const QSize size : {QSize(1000, 700), QSize(500, 700), QSize(1280, 800)}) {
        view.resize(size);
        view.show();
        QApplication::processEvents();
        const int first = view.firstVisibleRow(), last = view.lastVisibleRow();
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, view.viewport()->width(), 0);
        for (int r = first; r <= last; ++r)
            EXPECT_EQ(view.rowHeight(r), delegate.sizeHint(option, model.index(r)).height()) << r;
        EXPECT_EQ(view.visualRect(model.index(model.rowCount() - 1)).bottom(), view.viewport()->height() - 1);
    }
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("test_output"));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/conversation_list.png");
    ASSERT_TRUE(view.grab().save(path));
    std::printf("conversation list frame: %s\n", qPrintable(path));
}

// A reload reports what changed, so a view keeps its place: a page of older rows is
// an insertion at the top, new rows an insertion at the end, an edit a change, the
// read mark a change of the own rows it reaches; day labels and the header follow
// their neighbours. Only a list with nothing in common with the shown one resets.
TEST(ConversationRowsModel, AReloadReportsRowsThatCameWentOrChanged)
{
    const auto rows = [](const QList<qint64> &seqs, qint64 edited = -1) {
        QList<ChatMessage> out;
        for (qint64 seq : seqs) {
            ChatMessage m;
            m.seq = seq;
            m.isMine = seq % 2 == 1;
            m.text = seq == edited ? QStringLiteral("고친 글 %1").arg(seq) : QStringLiteral("글 %1").arg(seq);
            setMessageTime(m, QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(seq * 60));
            out << m;
        }
        return out;
    };
    struct Case {
        const char *name;
        QList<ChatMessage> before, after;
        qint64 readBefore, readAfter;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"older page", rows({5, 6, 7}), rows({1, 2, 3, 5, 6, 7}), 0, 0, {"ins 1-3", "chg 0-0", "chg 4-4"}},
        {"new rows", rows({1, 2}), rows({1, 2, 3, 4}), 0, 0, {"ins 3-4"}},
        {"edited", rows({1, 2, 3}), rows({1, 2, 3}, 2), 0, 0, {"chg 2-2"}},
        {"deleted for good", rows({1, 2, 3, 4}), rows({1, 4}), 0, 0, {"rm 2-3", "chg 2-2"}},
        {"mixed",
         rows({2, 4, 6}),
         rows({1, 4, 5, 6, 8}),
         0,
         0,
         {"ins 1-1", "rm 2-2", "ins 3-3", "ins 5-5", "chg 0-0", "chg 2-2", "chg 4-4"}},
        {"read", rows({1, 2, 3, 4, 5}), rows({1, 2, 3, 4, 5}), 1, 4, {"chg 3-3"}},
        {"nothing in common", rows({1, 2}), rows({7, 8}), 0, 0, {"reset"}},
    };
    for (const Case &c : cases) {
        ConversationRowsModel model(QList<ChatMessage>{});
        model.update(c.before, c.readBefore, true);
        QStringList log;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int a, int b) { log << QStringLiteral("ins %1-%2").arg(a).arg(b); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex &, int a, int b) { log << QStringLiteral("rm %1-%2").arg(a).arg(b); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &a, const QModelIndex &b) {
            log << QStringLiteral("chg %1-%2").arg(a.row()).arg(b.row());
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { log << QStringLiteral("reset"); });
        model.update(c.after, c.readAfter, true);
        EXPECT_EQ(log, c.expected) << c.name << ": " << log.join(QStringLiteral(", ")).toStdString();
        ASSERT_EQ(model.rowCount(), c.after.size() + 1) << c.name;
        for (int r = 1; r < model.rowCount(); ++r) {
            EXPECT_EQ(*model.messageAt(r), c.after[r - 1]) << c.name << " row " << r;
            EXPECT_EQ(model.index(r).data(Qt::ToolTipRole).toString().contains(QStringLiteral("읽음")),
                      c.after[r - 1].isMine && c.after[r - 1].seq <= c.readAfter)
                << c.name << " row " << r;
        }
    }
}
