#pragma once
// The work space's to-do panel: one-line capture, the outline or the three-column
// board, ticks and status moves, the first-run preset chooser, a one-line tag
// suggestion after a capture, and the menu to the view settings, the outline
// import, the AI settings and the work document.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "todos/work_todo.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class TodoColumnModel;
class TodoOutlineModel;
class TodoPresetScreen;

class WorkTodosPanelScreen : public QWidget {
    Q_OBJECT
public:
    // Below this width of the list area the board shows as the outline.
    static constexpr int kBoardMinWidth = 600;

    WorkTodosPanelScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~WorkTodosPanelScreen() override;

    // "chooser", "loading", "error", "empty", "outline" or "board".
    QString face() const;
    bool busy() const { return m_busy; }
    // What start-up did so far, in order ("prefs", "endpoint", "sync", "focus").
    const QStringList &startupSteps() const { return m_startup; }

    QLineEdit *captureField() const { return m_capture; }
    QWidget *captureRow() const { return m_captureRow; }
    QWidget *narrowStrip() const { return m_narrow; }
    QWidget *suggestionRow() const { return m_suggestion; }
    QLabel *suggestionLabel() const { return m_suggestionText; }
    QPushButton *retryButton() const { return m_retry; }
    QListView *outlineView() const { return m_outline; }
    TodoOutlineModel *outlineModel() const { return m_outlineModel; }
    QListView *boardColumn(int column) const;
    TodoColumnModel *boardModel(int column) const;
    QLabel *boardHeader(int column) const;
    TodoPresetScreen *presetScreen() const { return m_preset; }
    // The reviews colleagues asked of this member, one button each to the to-do's detail.
    QWidget *askedReviewsRow() const { return m_asked; }
    const QList<QPushButton *> &askedReviewButtons() const { return m_askedButtons; }
    QMenu *menu() const { return m_menu; }
    QToolButton *menuButton() const { return m_menuButton; }

    // The capture field's submission.
    void capture();
    void toggle(const WorkTodo &todo);
    void cycleStatus(const WorkTodo &todo);
    void openDetail(const WorkTodo &todo);
    // Shows a suggestion as the row reads it, fading in; "" category hides it.
    void showSuggestion(const QString &category, const QStringList &tags);
    void hideSuggestion();
    void openMenu();
    // The work document sheet over the last delivered list; nothing without one.
    void openDocument();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildPage();
    void buildMenu();
    void buildCaptureRow(QWidget *page, QVBoxLayout *column);
    void buildSuggestion(QWidget *page, QVBoxLayout *column);
    void buildNotices(QWidget *page, QVBoxLayout *column);
    void buildFaces(QWidget *page, QVBoxLayout *column);
    QWidget *buildBoard();
    void present();
    void showList(const QList<WorkTodo> &todos, bool board);
    QCoro::Task<> startUp();
    // The editor extension's loopback endpoint, once per run.
    QCoro::Task<> startEndpoint();
    // The one door of every change: refused while another runs; on success the list
    // reloads; a failure shows its snack bar. Answers whether the change succeeded.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> change);
    QCoro::Task<> captureText(QString text);
    QCoro::Task<> sendStatus(QString id, TodoStatus status);
    QCoro::Task<> maybeSuggestTags(QString text);
    void moveBoardFocus(int column, int step);
    QCoro::Task<> refreshAsked();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<WorkTodo>>>> m_watch;
    bool m_busy = false;
    bool m_started = false;
    QStringList m_startup;
    // The list the loader last delivered, kept through reloads and failures.
    std::optional<QList<WorkTodo>> m_lastList;
    // The captured text the shown suggestion was made for.
    std::optional<QString> m_suggestedFor;
    bool m_shownBoard = false;

    QStackedWidget *m_pages;
    QWidget *m_page;
    TodoPresetScreen *m_preset = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu;
    QWidget *m_captureRow;
    QLineEdit *m_capture;
    QWidget *m_suggestion;
    QLabel *m_suggestionText;
    QWidget *m_narrow;
    QWidget *m_asked;
    QVBoxLayout *m_askedList;
    QList<QPushButton *> m_askedButtons;
    quint64 m_askedRound = 0;
    QStackedWidget *m_faces;
    QWidget *m_loading;
    QWidget *m_error;
    QPushButton *m_retry;
    QWidget *m_empty;
    QListView *m_outline;
    TodoOutlineModel *m_outlineModel;
    QWidget *m_board;
    QList<QListView *> m_columns;
    QList<TodoColumnModel *> m_columnModels;
    QList<QLabel *> m_columnHeaders;
};

} // namespace velto
