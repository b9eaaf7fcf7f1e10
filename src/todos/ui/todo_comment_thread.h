#pragma once
// The comments of one to-do under its detail: the list (model/view, painted rows),
// and a one-line field that sends on Enter. The author alone may delete a comment.
#include "foundation/app_container.h"
#include "todos/todo_collab.h"
#include "todos/work_todo_collab_service.h"

#include <QAbstractListModel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace velto {

class Clock;
class ClockTimer;
class VeltoBusyButton;

// "방금", "N분 전", "N시간 전", or "M/D" of the comment's own calendar fields.
QString commentRelativeTime(const QDateTime &createdAt, const QDateTime &now);

class TodoCommentModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CommentRole = Qt::UserRole + 1, TimeRole, MineRole };
    TodoCommentModel(QString myAccountId, std::function<QDateTime()> now, QObject *parent = nullptr);
    void setComments(const QList<TodoComment> &comments);
    const QList<TodoComment> &comments() const { return m_comments; }
    // A comment offers deletion when its author is this account (never with no login).
    bool isMine(const TodoComment &comment) const;
    // Tells the views that the relative times moved on.
    void touchTimes();
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QString m_me;
    std::function<QDateTime()> m_now;
    QList<TodoComment> m_comments;
};

// Where a comment row draws its parts.
struct CommentRowGeometry {
    QRectF avatar;
    QRectF head;
    QRectF body;
    QRectF close; // empty when the row offers no deletion
    double height = 0;
};
CommentRowGeometry commentRowGeometry(const QRect &row, const TodoComment &comment, bool mine);

class TodoCommentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A single-line field whose Enter first commits the input method's unfinished
// syllable, so a Hangul comment is sent whole.
class TodoCommentField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    const QString &preedit() const { return m_preedit; }

signals:
    void sendRequested();

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void commitPreedit();
    QString m_preedit;
};

class TodoCommentThread : public QWidget {
    Q_OBJECT
public:
    TodoCommentThread(AppContainer &c, QString todoId, QString myAccountId, QWidget *parent = nullptr);
    ~TodoCommentThread() override;

    // "loading", "error" or "list".
    QString face() const;
    bool sending() const { return m_sending; }
    TodoCommentModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    TodoCommentField *field() const { return m_field; }
    VeltoBusyButton *sendButton() const { return m_send; }

    void send();
    // Deletes the comment of `row` when it is this account's own; nothing otherwise.
    void deleteAt(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present();
    QCoro::Task<> sendText(QString text);
    QCoro::Task<> deleteComment(QString commentId);

    AppContainer &m_c;
    QString m_todoId;
    QString m_me;
    std::shared_ptr<TodoCommentsLoader> m_loader;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ClockTimer> m_tick;
    bool m_sending = false;
    QStackedWidget *m_faces;
    QLabel *m_failure;
    QListView *m_list;
    TodoCommentModel *m_model;
    TodoCommentField *m_field;
    VeltoBusyButton *m_send;
};

} // namespace velto
