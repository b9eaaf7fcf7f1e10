#pragma once
// Writing a new quarterly goal: a title, up to five key results and an optional
// quarter, sent to the service where it waits for the manager's co-signature.
// Until then the goal lives only on this device; a kept draft is offered back the
// next time the screen opens and goes once a goal was sent.
#include "foundation/app_container.h"
#include "work/goal_draft_store.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class WpPrimaryButton;

class GoalCreateScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleMax = 120;
    static constexpr int kMaxRows = 5;
    static const QStringList &quarters();

    GoalCreateScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~GoalCreateScreen() override;

    QLineEdit *titleField() const { return m_title; }
    QLabel *counterLabel() const { return m_counter; }
    QList<QLineEdit *> rowFields() const;
    // The remove button of `row`, or null while there is one row only.
    QToolButton *removeButton(int row) const;
    QPushButton *addRowButton() const { return m_addRow; }
    QComboBox *quarterBox() const { return m_quarter; }
    WpPrimaryButton *sendButton() const { return m_send; }
    QToolButton *keepDraftButton() const { return m_keep; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *errorLabel() const { return m_error; }
    // The offer of a kept draft; hidden while there is none.
    QWidget *draftOffer() const { return m_offer; }
    QPushButton *restoreButton() const { return m_restore; }
    bool isSending() const { return m_sending; }
    // Set once the kept draft was looked for (whether or not there was one).
    bool draftChecked() const { return m_draftChecked; }

    // What the form holds now, rows as written.
    GoalDraft form() const;
    void send();
    void keepDraft();
    void addRow(const QString &text = {});
    void removeRow(int row);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    struct Row {
        QWidget *box;
        QLabel *label;
        QLineEdit *field;
        QToolButton *remove;
    };
    void renumber();
    void refresh();
    void fill(const GoalDraft &draft);
    void close();
    static QCoro::Task<> offerDraft(QPointer<GoalCreateScreen> self, AppContainer *c);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QToolButton *m_close;
    QToolButton *m_keep;
    QWidget *m_offer;
    QPushButton *m_restore;
    QLineEdit *m_title;
    QLabel *m_counter;
    QVBoxLayout *m_rowsColumn;
    QList<Row> m_rows;
    QPushButton *m_addRow;
    QComboBox *m_quarter;
    QLabel *m_error;
    WpPrimaryButton *m_send;
    bool m_sending = false;
    bool m_draftChecked = false;
    std::optional<GoalDraft> m_kept;
};

} // namespace velto
