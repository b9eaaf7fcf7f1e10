#pragma once
// A small modal dialog over the window: a title, a message and its actions in a
// row. It opens without blocking the event loop (`open()`), and the caller awaits
// the action chosen; Escape, the window closing or the widget that asked going
// away answer "none".
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QCoroTask>

class QLabel;
class QPushButton;

namespace velto {

class VeltoDialog : public QDialog {
    Q_OBJECT
public:
    struct Action {
        QString text;
        bool danger = false; // drawn in the danger colour
    };

    VeltoDialog(QWidget *anchor, const QString &title, const QString &message, const QList<Action> &actions);

    // The index of the chosen action, or -1 when the dialog was dismissed.
    static QCoro::Task<int> ask(QWidget *anchor, const QString &title, const QString &message, QList<Action> actions);
    // The dialog open over the window of `anchor`, if any.
    static VeltoDialog *current(QWidget *anchor);

    QPushButton *actionButton(int index) const;
    int chosen() const { return m_chosen; }

private:
    QLabel *m_title;
    QLabel *m_message;
    QList<QPushButton *> m_buttons;
    int m_chosen = -1;
};

} // namespace velto
