/*
 * Shows this member's work to-dos as an outline list or a three-column board, with a quick-capture
 * row, an AI tag suggestion strip, a strip of reviews colleagues asked of this member, and a menu
 * to settings and other screens. present() is the single place that picks what shows: a preset
 * chooser page until the to-do preferences are initialized, then one of five faces from the list
 * provider's state, the view preference and the width. Every change the panel sends goes through
 * run(), whose busy flag lets only one change run at a time and which invalidates the list on
 * success. The first show starts a one-time sequence that loads preferences, starts the local
 * endpoint and subscribes to sync events.
 */
#include "todos/ui/work_todos_panel_screen.h"

#include "foundation/codec.h"
#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "todos/todo_events.h"
#include "todos/todo_ipc_server.h"
#include "todos/todo_prefs.h"
#include "todos/todo_review_book.h"
#include "todos/todo_texts.h"
#include "todos/work_todo_collab_service.h"
#include "todos/work_ai_providers.h"
#include "todos/ui/doc_generation_sheet.h"
#include "todos/ui/todo_list_models.h"
#include "todos/ui/todo_preset_screen.h"
#include "todos/ui/todo_prefs_sheet.h"
#include "todos/work_todos_api_service.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/ui_providers.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

QListView *todoListView(QWidget *parent, const QString &name)
{
    // Shared setup for the outline view and each board column, so all lists scroll per pixel,
    // allow one selection and never scroll sideways.
    auto *view = new QListView(parent);
    view->setAccessibleName(name);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setResizeMode(QListView::Adjust);
    view->setStyleSheet(QStringLiteral("QListView{background:%1;border:none;}").arg(wp::page().name()));
    return view;
}

// Used by the outline's check mark: done goes back to open, and every other status, archived
// included, becomes done.
TodoStatus toggledStatus(TodoStatus s) { return s == TodoStatus::done ? TodoStatus::open : TodoStatus::done; }

TodoStatus cycledStatus(TodoStatus s)
{
    // Used by board clicks: open → in progress → done → open; archived also restarts at open.
    switch (s) {
    case TodoStatus::open:
        return TodoStatus::inProgress;
    case TodoStatus::inProgress:
        return TodoStatus::done;
    case TodoStatus::done:
    case TodoStatus::archived:
        break;
    }
    return TodoStatus::open;
}

// The changes the panel makes, as plain coroutines: their arguments live in their
// own frames, never in a closure that may be gone when they resume.
QCoro::Task<> createTodoChange(std::shared_ptr<WorkTodosApiService> api, QString title)
{
    co_await api->createTodo(title);
}

QCoro::Task<> patchTodoChange(std::shared_ptr<WorkTodosApiService> api, QString id, TodoStatus status)
{
    co_await api->patchTodo(id, status);
}

} // namespace

WorkTodosPanelScreen::WorkTodosPanelScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(tx::kPanelTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    m_menu = new QMenu(this);
    m_menu->setAccessibleName(tx::kMenu);
    m_page = buildPage();
    m_pages->addWidget(m_page);

    // Preference changes and list changes both lead to present(); a resize does too, through
    // resizeEvent.
    connect(&todoPrefsProvider(c), &ChangeNotifier::changed, this, [this] { present(); });
    AsyncProvider<QList<WorkTodo>> &loader = workTodosProvider(c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<WorkTodo>>>>(c, workTodosProviderKey);
    connect(&loader, &ChangeNotifier::changed, this, [this] { present(); });
    present();
    // Each review book change rebuilds the asked-reviews strip; overlapping rebuilds are sorted
    // out by refreshAsked's round counter.
    connect(todoReviewBookProvider(c).get(), &ChangeNotifier::changed, this,
            [this] { detach(refreshAsked(), QStringLiteral("todo.review")); });
    detach(refreshAsked(), QStringLiteral("todo.review"));
}

// Rebuilds the asked-reviews strip: one button per notice, titled from the colleague's to-do when
// it can be opened.
QCoro::Task<> WorkTodosPanelScreen::refreshAsked()
{
    QPointer<WorkTodosPanelScreen> self(this);
    const std::shared_ptr<WorkTodoCollabService> collab = workTodoCollabServiceProvider(m_c);
    // Each call takes a new round number; a call whose round is no longer the latest stops at its
    // next resume. Two quick changes give rounds 1 and 2, and round 1 returns on seeing 2.
    const quint64 round = ++m_askedRound;
    QList<std::pair<QString, QString>> rows; // to-do id, title
    for (const TodoReviewNotice &notice : collab->askedReviews()) {
        std::optional<WorkTodo> todo;
        try {
            // Records are opened one after another; a failure only swaps in the unopened title for
            // that row.
            todo = co_await collab->openNoticeTodo(notice);
        } catch (const std::exception &) {
        }
        if (!self || self->m_askedRound != round)
            co_return; // a later change redraws the row
        rows.append({notice.todoId, todo ? todo->title : kTodoUnopened});
    }
    // Old buttons are cleared only after all awaits finish, so the strip never shows a half-built
    // set.
    for (QPushButton *b : std::exchange(self->m_askedButtons, {})) {
        b->hide();
        b->deleteLater();
    }
    for (const auto &[id, title] : rows) {
        auto *b = new QPushButton(tx::kAskedReviewLead + title, self->m_asked);
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;text-align:left;"
                                        "padding:4px 0;}QPushButton:focus{text-decoration:underline;}")
                             .arg(wp::teal().name()));
        const QString todoId = id;
        // The id is copied into the lambda so each button opens its own to-do's detail route.
        connect(b, &QPushButton::clicked, self, [self, todoId] {
            if (self && self->m_nav)
                self->m_nav->push(QStringLiteral("/work/todos/") + pathSegment(todoId));
        });
        self->m_askedList->addWidget(b);
        self->m_askedButtons << b;
    }
    // With no notices the whole strip, heading included, stays hidden.
    self->m_asked->setVisible(!rows.isEmpty());
}

WorkTodosPanelScreen::~WorkTodosPanelScreen() = default;

QWidget *WorkTodosPanelScreen::buildPage()
{
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(tx::kPanelTitle, page);
    bar->addAction(veltoGlyphIcon(VeltoGlyph::Flag, 22, wp::lightText()), tx::kMyGoals, [this] {
        if (m_nav)
            m_nav->push(QStringLiteral("/work/me"));
    });
    m_menuButton =
        bar->addAction(veltoGlyphIcon(VeltoGlyph::More, 22, wp::lightText()), tx::kMenu, [this] { openMenu(); });
    column->addWidget(bar);

    // Built in page order from top to bottom: capture row, suggestion strip, notices, then the
    // faces that take the remaining height.
    buildMenu();
    buildCaptureRow(page, column);
    buildSuggestion(page, column);
    buildNotices(page, column);
    buildFaces(page, column);
    return page;
}

void WorkTodosPanelScreen::buildMenu()
{
    // Each action carries a short data tag that names it apart from its display text.
    m_menu->addAction(tx::kMenuSettings, this, [this] { showTodoPrefsSheet(this, m_c); })
        ->setData(QStringLiteral("settings"));
    m_menu
        ->addAction(tx::kMenuImport, this,
                    [this] {
                        if (m_nav)
                            m_nav->push(QStringLiteral("/work/todos/import"));
                    })
        ->setData(QStringLiteral("import"));
    m_menu
        ->addAction(tx::kMenuAi, this,
                    [this] {
                        if (m_nav)
                            m_nav->push(QStringLiteral("/work/todos/ai-settings"));
                    })
        ->setData(QStringLiteral("ai"));
    m_menu
        ->addAction(tx::kMenuDoc, this,
                    [this] {
                        // Only with a delivered, non-empty list; the sheet works on that list.
                        if (!m_lastList || m_lastList->isEmpty())
                            return;
                        detach(showDocGenerationSheet(this, m_c, m_nav, *m_lastList));
                    })
        ->setData(QStringLiteral("doc"));
    // Publishing has no other way in from the work space.
    m_menu
        ->addAction(tx::kMenuPublish, this,
                    [this] {
                        if (m_nav)
                            m_nav->push(QStringLiteral("/work/publish"));
                    })
        ->setData(QStringLiteral("publish"));
}

void WorkTodosPanelScreen::buildCaptureRow(QWidget *page, QVBoxLayout *column)
{
    m_captureRow = new QWidget(page);
    m_captureRow->setObjectName(QStringLiteral("todoCapture"));
    m_captureRow->setAttribute(Qt::WA_StyledBackground);
    // The row's bottom border uses the surface colour to set it off from the list below.
    m_captureRow->setStyleSheet(QStringLiteral("#todoCapture{background:%1;border-bottom:1px solid %2;}")
                                    .arg(wp::lowSurface().name(), wp::surface().name()));
    {
        auto *row = new QHBoxLayout(m_captureRow);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        QLabel *sign = wpLabel(tx::kCaptureSign, m_captureRow, VeltoTextStyles::titleMd(), wp::teal());
        sign->setWordWrap(false);
        sign->setAccessibleName(QString());
        row->addWidget(sign);
        m_capture = new QLineEdit(m_captureRow);
        m_capture->setPlaceholderText(tx::kCaptureHint);
        m_capture->setAccessibleName(tx::kCaptureHint);
        m_capture->setFrame(false);
        m_capture->setFont(VeltoTextStyles::bodyLg().font());
        m_capture->setStyleSheet(
            QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;}").arg(wp::primaryText().name()));
        m_capture->setAttribute(Qt::WA_InputMethodEnabled);
        // Enter in the field is the only way to add a to-do from this row.
        connect(m_capture, &QLineEdit::returnPressed, this, [this] { capture(); });
        row->addWidget(m_capture, 1);
    }
    column->addWidget(m_captureRow);
}

void WorkTodosPanelScreen::buildSuggestion(QWidget *page, QVBoxLayout *column)
{
    m_suggestion = new QWidget(page);
    {
        auto *row = new QHBoxLayout(m_suggestion);
        row->setContentsMargins(16, 6, 8, 6);
        row->setSpacing(4);
        QLabel *sign = wpLabel(tx::kSuggestSign, m_suggestion, VeltoTextStyles::bodySm(), wp::teal());
        sign->setWordWrap(false);
        row->addWidget(sign);
        m_suggestionText = wpLabel(QString(), m_suggestion, VeltoTextStyles::bodySm(), wp::lightText());
        m_suggestionText->setWordWrap(false);
        // Ignored width keeps a long suggestion from widening the row; showSuggestion elides the
        // text to the label's width instead.
        m_suggestionText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_suggestionText, 1);
        auto *accept = new QToolButton(m_suggestion);
        accept->setText(tx::kSuggestAccept);
        accept->setAccessibleName(tx::kSuggestAcceptName);
        accept->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;padding:4px;}"
                                             "QToolButton:focus{border:1px solid %1;border-radius:6px;}")
                                  .arg(wp::teal().name()));
        // Accepting and closing both only hide the strip; neither changes the to-do just created.
        connect(accept, &QToolButton::clicked, this, [this] { hideSuggestion(); });
        row->addWidget(accept);
        auto *close = new QToolButton(m_suggestion);
        close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 14, wp::secondaryText()));
        close->setAccessibleName(tx::kSuggestClose);
        close->setToolTip(tx::kSuggestClose);
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { hideSuggestion(); });
        row->addWidget(close);
    }
    // The opacity effect is installed once here; showSuggestion and hideSuggestion fade it without
    // checking for it.
    m_suggestion->setGraphicsEffect(new QGraphicsOpacityEffect(m_suggestion));
    m_suggestion->hide();
    column->addWidget(m_suggestion);
}

void WorkTodosPanelScreen::buildNotices(QWidget *page, QVBoxLayout *column)
{
    m_narrow = new QWidget(page);
    {
        auto *row = new QHBoxLayout(m_narrow);
        row->setContentsMargins(16, 8, 16, 8);
        auto *icon = new QLabel(m_narrow);
        icon->setPixmap(veltoGlyph(VeltoGlyph::Info, 16, wp::secondaryText(), devicePixelRatioF()));
        row->addWidget(icon);
        QLabel *text = wpLabel(tx::kNarrowBoard, m_narrow, VeltoTextStyles::bodySm(), wp::secondaryText());
        text->setAccessibleName(tx::kNarrowBoard);
        row->addWidget(text, 1);
    }
    // Hidden until present() finds the board asked for but too narrow to show.
    m_narrow->hide();
    column->addWidget(m_narrow);

    // Reviews colleagues asked of this member: the way to their to-dos, which are
    // not in this member's list.
    m_asked = new QWidget(page);
    m_asked->setAccessibleName(tx::kAskedReviews);
    m_askedList = new QVBoxLayout(m_asked);
    m_askedList->setContentsMargins(16, 4, 16, 4);
    m_askedList->setSpacing(4);
    m_askedList->addWidget(wpLabel(tx::kAskedReviews, m_asked, VeltoTextStyles::labelSm(), wp::secondaryText()));
    m_asked->hide();
    column->addWidget(m_asked);
}

void WorkTodosPanelScreen::buildFaces(QWidget *page, QVBoxLayout *column)
{
    m_faces = new QStackedWidget(page);
    column->addWidget(m_faces, 1);
    // Three placeholder rows of height 72 while the list first loads.
    m_loading = new WpSkeletonList(3, 72, m_faces);
    m_loading->setAccessibleName(tx::kLoading);
    m_error = new QWidget(m_faces);
    {
        auto *errorColumn = new QVBoxLayout(m_error);
        errorColumn->addStretch(1);
        errorColumn->addWidget(
            wpLabel(tx::kLoadFailed, m_error, VeltoTextStyles::bodyMd(), wp::lightText(), Qt::AlignHCenter));
        m_retry = new WpTextButton(tx::kRetry, m_error);
        errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
        errorColumn->addStretch(1);
        // Retry invalidates the list; present() swaps faces when the reload reports.
        connect(m_retry, &QPushButton::clicked, this, [this] { invalidateWorkTodos(m_c); });
    }
    m_empty = new QWidget(m_faces);
    {
        auto *emptyColumn = new QVBoxLayout(m_empty);
        emptyColumn->addStretch(1);
        emptyColumn->addWidget(new VeltoEmptyStateCard(veltoGlyphIcon(VeltoGlyph::Check, 48, wp::secondaryText()),
                                                       tx::kEmptyTitle, tx::kEmptyLine, std::nullopt, {},
                                                       VeltoEmptyVariant::Empty, m_empty));
        emptyColumn->addStretch(1);
    }
    m_outline = todoListView(m_faces, tx::kOutlineName);
    m_outlineModel = new TodoOutlineModel(this);
    m_outline->setModel(m_outlineModel);
    m_outline->setItemDelegate(new TodoOutlineDelegate(m_outline));
    // The viewport gets the filter for clicks on the check mark and title; the view itself gets it
    // for key presses.
    layOutTodoRowsInBatches(m_outline);
    m_outline->viewport()->installEventFilter(this);
    m_outline->installEventFilter(this);
    m_board = buildBoard();
    // face() and present() compare widgets rather than indices, so this order only sets the
    // stack's own numbering.
    for (QWidget *w : {m_loading, m_error, m_empty, static_cast<QWidget *>(m_outline), m_board})
        m_faces->addWidget(w);
}

QWidget *WorkTodosPanelScreen::buildBoard()
{
    auto *board = new QWidget(m_faces);
    board->setAccessibleName(tx::kBoardName);
    auto *row = new QHBoxLayout(board);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto *column = new QWidget(board);
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        QLabel *header = wpLabel(QString(), column, VeltoTextStyles::labelLg(), wp::lightText());
        header->setContentsMargins(8, 4, 8, 0);
        stack->addWidget(header);
        auto *divider = new QFrame(column);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(wp::raisedSurface().name()));
        stack->addWidget(divider);
        // Named with the open label only to start with; showList renames each column after its
        // header.
        QListView *view = todoListView(column, todoStatusLabel(TodoStatus::open));
        layOutTodoRowsInBatches(view);
        auto *model = new TodoColumnModel(this);
        view->setModel(model);
        view->setItemDelegate(new TodoCardDelegate(view));
        view->installEventFilter(this);
        connect(view, &QListView::clicked, this, [this, model](const QModelIndex &index) {
            if (index.isValid())
                cycleStatus(model->todos().value(index.row()));
        });
        stack->addWidget(view, 1);
        row->addWidget(column, 1);
        m_columns << view;
        m_columnModels << model;
        m_columnHeaders << header;
    }
    return board;
}

// QList::value gives nullptr for a column outside 0 to 2.
QListView *WorkTodosPanelScreen::boardColumn(int column) const { return m_columns.value(column); }
TodoColumnModel *WorkTodosPanelScreen::boardModel(int column) const { return m_columnModels.value(column); }
QLabel *WorkTodosPanelScreen::boardHeader(int column) const { return m_columnHeaders.value(column); }

QString WorkTodosPanelScreen::face() const
{
    // While the preset chooser page is up, it is reported instead of any face.
    if (m_pages->currentWidget() != m_page)
        return QStringLiteral("chooser");
    QWidget *w = m_faces->currentWidget();
    if (w == m_loading)
        return QStringLiteral("loading");
    if (w == m_error)
        return QStringLiteral("error");
    if (w == m_empty)
        return QStringLiteral("empty");
    if (w == m_board)
        return QStringLiteral("board");
    return QStringLiteral("outline");
}

void WorkTodosPanelScreen::present()
{
    const TodoPrefs &prefs = todoPrefsProvider(m_c).value();
    // Until the preferences are initialized, only the chooser shows; it is created once and calls
    // present() back through a QPointer when done.
    if (!prefs.initialized) {
        if (!m_preset) {
            QPointer<WorkTodosPanelScreen> self(this);
            m_preset = new TodoPresetScreen(
                m_c,
                [self] {
                    if (self)
                        self->present();
                },
                m_pages);
            m_pages->addWidget(m_preset);
        }
        m_pages->setCurrentWidget(m_preset);
        return;
    }
    // Reached on the first present() after the chooser finishes: the chooser is removed and focus
    // moves to capture if start-up already ran.
    if (m_preset) {
        // The chooser is done for good on this device.
        m_pages->setCurrentWidget(m_page);
        m_preset->hide();
        m_preset->deleteLater();
        m_preset = nullptr;
        if (m_started)
            m_capture->setFocus();
    }
    m_pages->setCurrentWidget(m_page);

    const bool kanban = prefs.view == TodoViewMode::kanban;
    // Before the faces are shown their width is not yet laid out, so the panel's own width decides
    // instead.
    const bool wide = m_faces->width() >= kBoardMinWidth || (!m_faces->isVisible() && width() >= kBoardMinWidth);
    const bool board = kanban && wide;
    // The board has no capture row; to-dos are only added from the outline.
    m_captureRow->setVisible(!board);

    const AsyncValue<QList<WorkTodo>> &v = workTodosProvider(m_c).value();
    // m_lastList keeps the latest delivered list for the document sheet, even when the rows are
    // not redrawn.
    if (v.hasValue() && v.value) {
        // A resize or a settings change with the same list keeps the rows as they are.
        const bool same = m_lastList && *m_lastList == *v.value && m_shownBoard == board &&
                          m_faces->currentWidget() == (board ? m_board : static_cast<QWidget *>(m_outline));
        m_lastList = *v.value;
        m_shownBoard = board;
        if (!same)
            showList(*v.value, board);
    } else if (v.hasError()) {
        m_faces->setCurrentWidget(m_error);
    } else if (m_faces->currentWidget() == m_loading) {
        m_faces->setCurrentWidget(m_loading);
    }
    // The strip tells why the board is not there; it stands only over to-dos.
    m_narrow->setVisible(kanban && !wide && m_faces->currentWidget() == m_outline);
}

void WorkTodosPanelScreen::showList(const QList<WorkTodo> &todos, bool board)
{
    // An empty list shows the empty card in both modes.
    if (todos.isEmpty()) {
        m_faces->setCurrentWidget(m_empty);
        return;
    }
    if (!board) {
        m_outlineModel->setTodos(todos);
        m_faces->setCurrentWidget(m_outline);
        return;
    }
    const QList<KanbanColumn> columns = TodoOutline::board(todos);
    for (int i = 0; i < columns.size() && i < m_columns.size(); ++i) {
        m_columnModels[i]->setTodos(columns[i].todos);
        // The header shows the column's label with its count, e.g. a label followed by " (4)" for
        // four to-dos; the view takes the same text as its accessible name.
        m_columnHeaders[i]->setText(columns[i].label + QStringLiteral(" (") + QString::number(columns[i].count) +
                                    QStringLiteral(")"));
        m_columns[i]->setAccessibleName(m_columnHeaders[i]->text());
    }
    m_faces->setCurrentWidget(m_board);
}

void WorkTodosPanelScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // m_started makes the start-up sequence run once per panel, however often it is shown again.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, and only while the panel is still there.
    QPointer<WorkTodosPanelScreen> self(this);
    // A zero-delay timer defers start-up until the event loop runs again after this first show.
    QTimer::singleShot(0, this, [self] {
        if (self)
            detach(self->startUp());
    });
}

QCoro::Task<> WorkTodosPanelScreen::startUp()
{
    QPointer<WorkTodosPanelScreen> self(this);
    // A failing step ends the sequence and goes to the report of uncaught errors.
    todoPrefsProvider(m_c).load();
    // m_startup records each finished step in order: prefs, endpoint, sync, focus; a step that
    // throws leaves the later names out.
    m_startup << QStringLiteral("prefs");
    co_await startEndpoint();
    if (!self)
        co_return;
    const std::shared_ptr<TodoEvents> events = todoEventsProvider(self->m_c);
    // Every sync event reloads the list; the panel as context ends the connection with the panel.
    connect(events.get(), &TodoEvents::todoSyncStream, self, [self] {
        if (self)
            invalidateWorkTodos(self->m_c);
    });
    self->m_startup << QStringLiteral("sync");
    self->m_capture->setFocus();
    self->m_startup << QStringLiteral("focus");
}

QCoro::Task<> WorkTodosPanelScreen::startEndpoint()
{
    // Once per run however often the panel opens: the editor keeps one port and token.
    QCoro::Task<> starting = startTodoIpcServer(m_c);
    co_await std::move(starting);
    // Recorded only after the server start has finished.
    m_startup << QStringLiteral("endpoint");
}

QCoro::Task<bool> WorkTodosPanelScreen::run(std::function<QCoro::Task<>()> change)
{
    // A second change while one runs returns false at once, with no toast.
    if (m_busy)
        co_return false;
    QPointer<WorkTodosPanelScreen> self(this);
    // The container may go while the change is under way (the application closes).
    QPointer<AppContainer> c(&m_c);
    m_busy = true;
    bool ok = false;
    QString failure;
    try {
        // Only std::exception failures are caught, and their what() text is appended to the toast.
        co_await change();
        ok = true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // A late success still reloads the list, for whoever shows it.
    if (ok && c)
        invalidateWorkTodos(*c);
    if (!self)
        co_return ok;
    if (!ok)
        VeltoToast::show(self, tx::kChangeFailed + failure, std::chrono::milliseconds(4000));
    // The flag is cleared only while the panel exists; a panel destroyed mid-change is never used
    // again.
    self->m_busy = false;
    co_return ok;
}

void WorkTodosPanelScreen::capture()
{
    // Surrounding spaces are dropped; a blank field sends nothing.
    const QString text = m_capture->text().trimmed();
    if (text.isEmpty())
        return;
    detach(captureText(text));
}

QCoro::Task<> WorkTodosPanelScreen::captureText(QString text)
{
    QPointer<WorkTodosPanelScreen> self(this);
    const std::shared_ptr<WorkTodosApiService> api = workTodosApiServiceProvider(m_c);
    // The lambda holds its own copies of api and text, and createTodoChange copies them again into
    // its frame.
    std::function<QCoro::Task<>()> change = [api, text] { return createTodoChange(api, text); };
    const bool created = co_await run(std::move(change));
    if (!self)
        co_return;
    // The text stays when nothing was created (refused or failed), so it is not lost.
    if (!created)
        co_return;
    // Cleared only if the field still holds what was sent, so text typed meanwhile is kept.
    if (self->m_capture->text().trimmed() == text)
        self->m_capture->clear();
    self->m_capture->setFocus();
    detach(self->maybeSuggestTags(text));
}

QCoro::Task<> WorkTodosPanelScreen::maybeSuggestTags(QString text)
{
    // No second suggestion for the same text as the last one shown.
    if (m_suggestedFor == text)
        co_return;
    QPointer<WorkTodosPanelScreen> self(this);
    AppContainer &c = m_c;
    const std::shared_ptr<WorkMcpService> ai = workMcpServiceProvider(c);
    const std::shared_ptr<Clock> clock = clockProvider(c);
    // No key or no consent: nothing is asked, and no title leaves the device.
    if (!(co_await ai->loadKey()) || !self)
        co_return;
    if (!(co_await ai->hasConsent()) || !self)
        co_return;
    // A fixed 1500 ms pause before asking, after the key and consent checks.
    co_await clock->delay(1500);
    if (!self)
        co_return;
    // Whatever categories are at hand now; a load started here is not waited for.
    QStringList categories;
    const AsyncValue<QList<WorkTodoCategory>> &known = workTodoCategoriesProvider(c).value();
    if (known.hasValue() && known.value)
        for (const WorkTodoCategory &category : *known.value)
            categories << category.name;
    const AiResult<AiTagSuggestion> result = co_await ai->suggestTags(categories, {}, text);
    // Nothing is shown when the screen went away or the result carries no value.
    if (!self || !result.value())
        co_return;
    self->m_suggestedFor = text;
    self->showSuggestion(result.value()->category, result.value()->tags);
}

// Both status changes go through run(), so a click while another change runs is dropped.
void WorkTodosPanelScreen::toggle(const WorkTodo &todo) { detach(sendStatus(todo.id, toggledStatus(todo.status))); }

void WorkTodosPanelScreen::cycleStatus(const WorkTodo &todo) { detach(sendStatus(todo.id, cycledStatus(todo.status))); }

QCoro::Task<> WorkTodosPanelScreen::sendStatus(QString id, TodoStatus status)
{
    const std::shared_ptr<WorkTodosApiService> api = workTodosApiServiceProvider(m_c);
    std::function<QCoro::Task<>()> change = [api, id, status] { return patchTodoChange(api, id, status); };
    co_await run(std::move(change));
}

void WorkTodosPanelScreen::openDocument()
{
    // Only with a delivered, non-empty list; the sheet works on that list.
    if (!m_lastList || m_lastList->isEmpty())
        return;
    detach(showDocGenerationSheet(QPointer<QWidget>(this), m_c, m_nav, *m_lastList));
}

void WorkTodosPanelScreen::openDetail(const WorkTodo &todo)
{
    if (m_nav)
        m_nav->push(QStringLiteral("/work/todos/") + pathSegment(todo.id));
}

void WorkTodosPanelScreen::showSuggestion(const QString &category, const QStringList &tags)
{
    // A suggestion with neither category nor tags hides the strip instead of showing an empty
    // line.
    if (category.isEmpty() && tags.isEmpty()) {
        hideSuggestion();
        return;
    }
    QString line = tx::kSuggestLead + category;
    if (!tags.isEmpty())
        line += QStringLiteral(" · ") + tags.mid(0, 2).join(QStringLiteral(", "));
    m_suggestionText->setText(
        m_suggestionText->fontMetrics().elidedText(line, Qt::ElideRight, std::max(80, m_suggestionText->width())));
    m_suggestionText->setAccessibleName(line);
    m_suggestionText->setToolTip(line);
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_suggestion->graphicsEffect());
    m_suggestion->show();
    if (motionSettingsProvider(m_c)->disableAnimations()) {
        effect->setOpacity(1);
        return;
    }
    auto *fade = new QPropertyAnimation(effect, "opacity", m_suggestion);
    fade->setDuration(200);
    // A fade interrupted part-way, such as a hide at opacity 0.4, restarts from that opacity; a
    // fully opaque strip restarts from 0.
    fade->setStartValue(effect->opacity() < 1 ? effect->opacity() : 0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkTodosPanelScreen::hideSuggestion()
{
    // An already hidden strip needs no fade.
    if (!m_suggestion->isVisible())
        return;
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_suggestion->graphicsEffect());
    if (motionSettingsProvider(m_c)->disableAnimations()) {
        m_suggestion->hide();
        return;
    }
    auto *fade = new QPropertyAnimation(effect, "opacity", m_suggestion);
    fade->setDuration(200);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    QPointer<QWidget> row(m_suggestion);
    // The row is hidden only when the fade ends, and only if it still exists.
    connect(fade, &QPropertyAnimation::finished, m_suggestion, [row] {
        if (row)
            row->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkTodosPanelScreen::openMenu()
{
    // The menu opens under the menu button's bottom-left corner, or at the panel's top-left when
    // there is no button.
    const QPoint at =
        m_menuButton ? m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())) : mapToGlobal(QPoint());
    m_menu->popup(at);
}

void WorkTodosPanelScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A width change can switch between board and outline, so the whole choice is made again.
    present();
}

void WorkTodosPanelScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Menu) {
        openMenu();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WorkTodosPanelScreen::moveBoardFocus(int column, int step)
{
    // Moving past the first or last column does nothing.
    const int target = column + step;
    if (target < 0 || target >= m_columns.size())
        return;
    QListView *from = m_columns[column];
    QListView *to = m_columns[target];
    // The row is kept across columns and clamped: row 5 moved into a column of three rows lands on
    // row 2; with no current index it starts at row 0.
    const int row = from->currentIndex().isValid() ? from->currentIndex().row() : 0;
    const int rows = to->model()->rowCount();
    to->setFocus(Qt::TabFocusReason);
    if (rows > 0)
        to->setCurrentIndex(to->model()->index(std::min(row, rows - 1), 0));
}

bool WorkTodosPanelScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks are handled on release over the viewport, where indexAt takes viewport positions.
    if (watched == m_outline->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_outline->indexAt(me->position().toPoint());
        if (index.isValid() && me->button() == Qt::LeftButton) {
            const TodoOutlineModel::Row &r = m_outlineModel->rows()[index.row()];
            if (r.kind != TodoOutlineModel::Kind::Header) {
                // Header rows have no check mark or title to hit, so only to-do rows are tested.
                const OutlineRowGeometry g = outlineRowGeometry(m_outline->visualRect(index), r);
                // The mark answers a little around itself, as a finger would need.
                if (g.check.adjusted(-8, -8, 8, 8).contains(me->position()))
                    toggle(r.todo);
                else if (g.title.contains(me->position()))
                    openDetail(r.todo);
            }
        }
        // Returning false lets the view still handle the release, such as changing the selection.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        if (watched == m_outline) {
            const QModelIndex index = m_outline->currentIndex();
            const bool onTodo =
                index.isValid() && m_outlineModel->rows()[index.row()].kind != TodoOutlineModel::Kind::Header;
            // Space toggles and Enter opens the detail, and only on a to-do row; on a header row
            // the key passes on.
            if (ke->key() == Qt::Key_Space && onTodo) {
                toggle(m_outlineModel->rows()[index.row()].todo);
                return true;
            }
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && onTodo) {
                openDetail(m_outlineModel->rows()[index.row()].todo);
                return true;
            }
        }
        // The watched object is looked up among the board columns; anything that is not one gives
        // -1.
        const int column = m_columns.indexOf(static_cast<QListView *>(watched));
        if (column >= 0) {
            if (ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Right) {
                moveBoardFocus(column, ke->key() == Qt::Key_Left ? -1 : 1);
                return true;
            }
            const QModelIndex index = m_columns[column]->currentIndex();
            // Enter on a board card cycles its status, the same as a click.
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && index.isValid()) {
                cycleStatus(m_columnModels[column]->todos().value(index.row()));
                return true;
            }
        }
        // The menu key works from any watched list as well as from the panel itself.
        if (ke->key() == Qt::Key_Menu) {
            openMenu();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WorkTodosPanelScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The panel paints its page colour under every child itself.
    p.fillRect(rect(), wp::page());
}

} // namespace velto
