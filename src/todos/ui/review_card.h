#pragma once
// One review request of a to-do: its state, memo and reason, and, for the reviewer
// alone while it is pending, the decision (approve, or reject with an optional
// reason). Both buttons stay disabled while a decision is on its way.
#include "foundation/app_container.h"
#include "todos/todo_collab.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QCoroTask>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velto {

// The reason asked before a rejection: a multi-line field (Hangul input with its
// unfinished syllable), "취소" and "반려하기". Escape closes it with no.
class ReviewReasonDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReviewReasonDialog(QWidget *parent);
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    QPlainTextEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

class ReviewCard : public QFrame {
    Q_OBJECT
public:
    // `myAccountId` is the work login's account (empty without one); `onChanged` runs
    // after a decision succeeded.
    ReviewCard(AppContainer &c, QString todoId, TodoReview review, QString myAccountId, std::function<void()> onChanged,
               QWidget *parent = nullptr);

    const TodoReview &review() const { return m_review; }
    bool running() const { return m_running; }
    QLabel *statusLabel() const { return m_status; }
    // Null when the card offers no decision.
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *rejectButton() const { return m_reject; }
    // The reason dialog while it is open.
    ReviewReasonDialog *reasonDialog() const { return m_dialog; }

    void approve();
    void reject();

private:
    QCoro::Task<> decide(bool approve, std::optional<QString> reason);
    void setRunning(bool running);

    AppContainer &m_c;
    QString m_todoId;
    TodoReview m_review;
    std::function<void()> m_onChanged;
    bool m_running = false;
    QLabel *m_status;
    QPushButton *m_approve = nullptr;
    QPushButton *m_reject = nullptr;
    QPointer<ReviewReasonDialog> m_dialog;
};

} // namespace velto
