#pragma once
// Bringing an outline from a notes app into the work to-dos in three steps: paste
// the text, check what was recognised, import. Every item becomes a sealed to-do
// under its nearest imported ancestor, in the outline's order.
#include "foundation/app_container.h"
#include "todos/outline_parser.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace velto {

class NavigatorModel;
class OutlinePreviewModel;
class VeltoAppBar;
class WpPrimaryButton;

class TodoImportWizardScreen : public QWidget {
    Q_OBJECT
public:
    enum class Step { Paste = 0, Preview = 1, Done = 2 };

    TodoImportWizardScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~TodoImportWizardScreen() override;

    Step step() const { return m_step; }
    VeltoAppBar *appBar() const { return m_bar; }
    QTextEdit *pasteField() const { return m_paste; }
    QLabel *lineCountLabel() const { return m_lineCount; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *cancelButton() const { return m_cancel; }
    QListView *previewList() const { return m_preview; }
    OutlinePreviewModel *previewModel() const { return m_model; }
    QLabel *unrecognisedLabel() const { return m_unrecognised; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *previewCancelButton() const { return m_previewCancel; }
    WpPrimaryButton *importButton() const { return m_import; }
    QLabel *importedLabel() const { return m_imported; }
    QLabel *failedLabel() const { return m_failed; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *finishButton() const { return m_finish; }
    bool isImporting() const { return m_importing; }
    int importedCount() const { return m_importedCount; }

    void goToPreview();
    void goBack();
    void startImport();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    struct Outcome {
        int created = 0;
        QList<ParsedNode> failed;
    };
    QWidget *buildPastePage();
    QWidget *buildPreviewPage();
    QWidget *buildDonePage();
    void setStep(Step step);
    void refreshPaste();
    void showOutcome(const Outcome &outcome);
    void close();
    static QCoro::Task<> importItems(QPointer<TodoImportWizardScreen> self, AppContainer *c, QList<ParsedNode> items);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    Step m_step = Step::Paste;
    QList<ParsedNode> m_items;
    QList<ParsedNode> m_failedItems;
    bool m_importing = false;
    bool m_spacingLines = false;
    bool m_spacingQueued = false;
    int m_importedCount = 0;

    VeltoAppBar *m_bar;
    QStackedWidget *m_pages;
    QTextEdit *m_paste = nullptr;
    QLabel *m_lineCount = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_next = nullptr;
    QListView *m_preview = nullptr;
    OutlinePreviewModel *m_model = nullptr;
    QLabel *m_unrecognised = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_previewCancel = nullptr;
    WpPrimaryButton *m_import = nullptr;
    QLabel *m_imported = nullptr;
    QLabel *m_failed = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_finish = nullptr;
};

} // namespace velto
