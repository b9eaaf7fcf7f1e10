#pragma once
// A room's polls: the card on which members vote and hosts or the creator close a
// poll, the sheet that lists them, and the sheet that writes a new one. All of them
// change polls only through the room's state, which puts the service's answer in
// the list.
#include "rooms/rooms_api_service.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velto {

class RoomListPane;
class RoomState;

// An option's share of the voters (not of the votes), as a whole percentage with
// halves away from zero, worked out exactly; 0 without voters.
int pollPercent(qint64 votes, qint64 voters);
// The choice a tap on `optionId` makes: on a multi-choice poll it toggles the option
// (an empty result means nothing is sent); otherwise that option alone.
QStringList pollChoiceAfterTap(const PollOut &poll, const QString &optionId);

class PollOptionRow : public QAbstractButton {
    Q_OBJECT
public:
    PollOptionRow(const PollOption &option, qint64 voters, bool selected, QWidget *parent = nullptr);
    QString percentText() const;
    bool isSelectedOption() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    PollOption m_option;
    qint64 m_voters;
    bool m_selected;
};

class PollCard : public QWidget {
    Q_OBJECT
public:
    // The options shown at first and added by each "더 보기": as many as a poll may
    // have when it is made here, so a longer list from the service costs only what
    // the reader asks to see.
    static constexpr int kOptionsShown = 20;

    PollCard(RoomState *state, PollOut poll, QWidget *parent = nullptr);
    const PollOut &poll() const { return m_poll; }
    // The rows shown so far, in the poll's order.
    QList<PollOptionRow *> optionRows() const { return m_rows; }
    // "더 보기", shown while options remain unshown.
    QPushButton *moreButton() const { return m_more; }
    void showMoreOptions();
    QPushButton *closeButton() const { return m_close; } // null unless I may close it
    QLabel *footer() const { return m_footer; }
    void vote(const QString &optionId);
    void askToClose();

private:
    QPointer<RoomState> m_state;
    PollOut m_poll;
    QVBoxLayout *m_options;
    QList<PollOptionRow *> m_rows;
    QPushButton *m_more;
    QPushButton *m_close = nullptr;
    QLabel *m_footer;
};

class PollsSheet : public QWidget {
    Q_OBJECT
public:
    explicit PollsSheet(RoomState *state, QWidget *parent = nullptr);
    // "loading", "error", "empty" or "list".
    QString showing() const;
    QList<PollCard *> cards() const;
    QPushButton *createButton() const { return m_create; }

signals:
    void createRequested();

private:
    void refresh();
    QPointer<RoomState> m_state;
    QPushButton *m_create;
    RoomListPane *m_pane;
};

class CreatePollSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxOptions = 20;
    explicit CreatePollSheet(RoomState *state, QWidget *parent = nullptr);
    QLineEdit *question() const { return m_question; }
    QList<QLineEdit *> options() const { return m_options; }
    QList<QToolButton *> removeButtons() const;
    QPushButton *addButton() const { return m_add; }
    QCheckBox *multiChoice() const { return m_multi; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isSubmitting() const { return m_submitting; }
    void addOption();
    void submit();

signals:
    // The poll was made, or "취소": the sheet may close.
    void done();

private:
    void removeOption(QWidget *row);
    void refreshRows();
    QPointer<RoomState> m_state;
    QLineEdit *m_question;
    QVBoxLayout *m_optionLayout;
    QList<QWidget *> m_optionRows;
    QList<QLineEdit *> m_options;
    QPushButton *m_add;
    QCheckBox *m_multi;
    QPushButton *m_submit;
    QPushButton *m_cancel;
    bool m_submitting = false;
};

} // namespace velto
