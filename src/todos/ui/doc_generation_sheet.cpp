/*
 * Lets the user choose to-dos, a document format and a title, then asks the work AI service to
 * write a document from them. DocTodoRowsModel holds the to-dos and a set of chosen ids, and
 * starts with the done ones chosen. Clicks, or Space and Enter through the event filter, toggle
 * rows, and each toggle emits selectionChanged, which re-renders the sheet. generate() collects
 * the chosen to-dos and starts runGenerate, which writes m_result or m_errorText back only if the
 * sheet still exists. render() derives every visible state from m_result, m_errorText and
 * m_generating, and showDocGenerationSheet opens the sheet only once a stored key is found.
 */
#include "todos/ui/doc_generation_sheet.h"

#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "router/navigator_model.h"
#include "todos/todo_texts.h"
#include "todos/work_ai_providers.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <cmath>
#include <QVBoxLayout>

namespace velto {

namespace {

// Room after a bounded document for the note that says it was cut.
constexpr qsizetype kDocNoteRoom = 256;

} // namespace

// Selection is keyed by to-do id, so rows that share an id are chosen and cleared together.
DocTodoRowsModel::DocTodoRowsModel(QList<WorkTodo> todos, QObject *parent)
    : QAbstractListModel(parent), m_todos(std::move(todos))
{
    // The finished work is what a report is usually about.
    for (const WorkTodo &t : std::as_const(m_todos))
        if (t.status == TodoStatus::done)
            m_selection.insert(t.id);
}

// A flat list: a valid parent has no children, so only the root reports rows.
int DocTodoRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_todos.size()); }

QVariant DocTodoRowsModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes, and rows past the end of the list, get an empty variant.
    if (!index.isValid() || index.row() >= m_todos.size())
        return {};
    const WorkTodo &t = m_todos.at(index.row());
    const bool done = t.status == TodoStatus::done;
    const bool selected = m_selection.contains(t.id);
    // Done rows are struck through and dimmed. The check state and the accessible description
    // follow the selection, which is why toggle() signals exactly these two roles.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return t.title;
    case Qt::AccessibleDescriptionRole:
        return selected ? todo_text::kAiDocRowSelected : todo_text::kAiDocRowUnselected;
    case Qt::CheckStateRole:
        return selected ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole: {
        QFont font = VeltoTextStyles::bodyMd().font();
        font.setStrikeOut(done);
        return font;
    }
    case Qt::ForegroundRole:
        return done ? wp::tertiaryText() : wp::primaryText();
    case IdRole:
        return t.id;
    case DoneRole:
        return done;
    default:
        return {};
    }
}

// Flips one row: remove() returns false when the id was absent, and only then is it inserted.
// Out-of-range rows are ignored and emit nothing.
void DocTodoRowsModel::toggle(int row)
{
    if (row < 0 || row >= m_todos.size())
        return;
    const QString &id = m_todos.at(row).id;
    if (!m_selection.remove(id))
        m_selection.insert(id);
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole, Qt::AccessibleDescriptionRole});
    // The sheet listens for this signal to refresh its count line.
    emit selectionChanged();
}

// The order here is the chip order, because setFormat checks chip i against formats().at(i).
const QStringList &DocGenerationSheet::formats()
{
    static const QStringList values{QStringLiteral("summary"), QStringLiteral("report"), QStringLiteral("checklist")};
    return values;
}

QString DocGenerationSheet::formatLabel(const QString &format)
{
    if (format == QLatin1String("summary"))
        return todo_text::kAiDocFormatSummary;
    if (format == QLatin1String("checklist"))
        return todo_text::kAiDocFormatChecklist;
    // Any other value, "report" included, gets the report label.
    return todo_text::kAiDocFormatReport;
}

QString DocGenerationSheet::weekTitle(QDate date)
{
    // Counts 7-day blocks from the 1st, not calendar weeks: days 1–7 give week 1, day 15 gives
    // 14/7+1 = 3, and days 29–31 give week 5.
    const int week = (date.day() - 1) / 7 + 1;
    return QString::number(date.year()) + todo_text::kAiDocWeekYear + QString::number(date.month()) +
           todo_text::kAiDocWeekMonth + QString::number(week) + todo_text::kAiDocWeekTail;
}

QString DocGenerationSheet::reasonText(const QString &reason)
{
    // Maps the service's failure reasons to user text; any reason not listed gets the generic
    // failure text.
    if (reason == ai_reason::kNoKey)
        return todo_text::kAiDocNoKey;
    if (reason == ai_reason::kNoConsent)
        return todo_text::kAiDocNoConsent;
    if (reason == ai_reason::kKeyRejected)
        return todo_text::kAiDocKeyRejected;
    if (reason == ai_reason::kRateLimited)
        return todo_text::kAiDocRateLimited;
    if (reason == ai_reason::kNetwork)
        return todo_text::kAiDocNetwork;
    return todo_text::kAiDocFailed;
}

// Builds one scrolling column: heading, format chips, title field, count, to-do list, error line,
// generate button and a result block. The calls at the end of the constructor put it in its start
// state.
DocGenerationSheet::DocGenerationSheet(QList<WorkTodo> todos, std::shared_ptr<WorkMcpService> ai, QDate today,
                                       QWidget *parent)
    : QWidget(parent), m_ai(std::move(ai)), m_model(new DocTodoRowsModel(std::move(todos), this))
{
    setAccessibleName(todo_text::kAiDocHeading);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("docSheetBody"));
    body->setStyleSheet(QStringLiteral("#docSheetBody{background:%1;}").arg(wp::lowSurface().name()));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 8, 20, 24);
    list->setSpacing(10);

    list->addWidget(wpLabel(todo_text::kAiDocHeading, body, VeltoTextStyles::titleMd(), wp::primaryText()));
    list->addWidget(wpLabel(todo_text::kAiDocLead, body, VeltoTextStyles::bodySm(), wp::secondaryText()));

    list->addWidget(wpLabel(todo_text::kAiDocFormat, body, VeltoTextStyles::labelMd(), wp::lightText()));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString &format : formats()) {
        auto *chip = new QPushButton(formatLabel(format), body);
        chip->setAccessibleName(formatLabel(format));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(VeltoTextStyles::labelMd().font());
        chip->setMinimumHeight(36);
        // Chosen: an accent border, a lighter fill and bright text.
        chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:18px;"
                                           "padding:0 14px;}QPushButton:checked{background:%4;color:%5;border:1px "
                                           "solid %6;}QPushButton:focus{border:2px solid %5;}")
                                .arg(wp::surface().name(), wp::secondaryText().name(), wp::raisedSurface().name(),
                                     wp::faded(wp::teal(), 0.35).name(QColor::HexArgb), wp::primaryText().name(),
                                     wp::teal().name()));
        // The lambda captures the format by value, so each chip keeps its own.
        connect(chip, &QPushButton::clicked, this, [this, format] { setFormat(format); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    list->addLayout(chips);

    list->addWidget(wpLabel(todo_text::kAiDocTitle, body, VeltoTextStyles::labelMd(), wp::lightText()));
    // The field starts with today's week title and can be edited freely.
    m_title = new QLineEdit(weekTitle(today), body);
    m_title->setAccessibleName(todo_text::kAiDocTitle);
    m_title->setPlaceholderText(todo_text::kAiDocTitleHint);
    m_title->setFont(VeltoTextStyles::bodyMd().font());
    m_title->setMinimumHeight(40);
    m_title->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                       "padding:0 10px;}QLineEdit:focus{border:1px solid %4;}")
            .arg(wp::surface().name(), wp::primaryText().name(), wp::raisedSurface().name(), wp::teal().name()));
    list->addWidget(m_title);

    m_count = wpLabel(QString(), body, VeltoTextStyles::labelMd(), wp::lightText());
    list->addWidget(m_count);
    m_list = new QListView(body);
    // The list's accessible name is the included heading less its last two characters; render()
    // uses the full heading as the prefix of the count line.
    m_list->setAccessibleName(todo_text::kAiDocIncludedHead.chopped(2));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    // Scroll bars stay off because fitList gives the list the full height of its rows, and the
    // outer scroll area does the scrolling.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Item selection is off: the model's check state is the only selection there is.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(
        QStringLiteral("QListView{background:transparent;color:%1;}QListView::item{padding:6px 2px;}"
                       "QListView::indicator:checked{background:%2;border:1px solid %2;"
                       "border-radius:3px;}QListView::indicator:unchecked{border:1px solid %3;"
                       "border-radius:3px;}QListView:focus{border:1px solid %4;border-radius:6px;}")
            .arg(wp::primaryText().name(), wp::teal().name(), wp::secondaryText().name(), wp::muted().name()));
    // The filter turns Space, Return and Enter on the list into toggles.
    m_list->installEventFilter(this);
    list->addWidget(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { m_model->toggle(index.row()); });
    // A change of selection only re-renders the sheet; a result already shown is kept.
    connect(m_model, &DocTodoRowsModel::selectionChanged, this, [this] { render(); });

    m_error = wpLabel(QString(), body, VeltoTextStyles::bodySm(), wp::red());
    list->addWidget(m_error);

    m_generate = new WpPrimaryButton(todo_text::kAiDocGenerate, body);
    m_generate->setAccessibleName(todo_text::kAiDocGenerate);
    list->addWidget(m_generate);
    connect(m_generate, &QPushButton::clicked, this, [this] { generate(); });

    m_resultBlock = new QWidget(body);
    {
        auto *column = new QVBoxLayout(m_resultBlock);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->addWidget(wpLabel(QStringLiteral("✓ ") + todo_text::kAiDocDone, m_resultBlock, VeltoTextStyles::labelLg(),
                                wp::green()),
                        1);
        m_regenerate =
            wpButton(VeltoButtonKind::Text, todo_text::kAiDocRegenerate, wp::teal().lighter(150), m_resultBlock);
        head->addWidget(m_regenerate);
        column->addLayout(head);
        m_resultView = new QTextEdit(m_resultBlock);
        m_resultView->setAccessibleName(todo_text::kAiDocResultName);
        m_resultView->setReadOnly(true);
        // Plain text only, so the AI output is never read as markup.
        m_resultView->setAcceptRichText(false);
        m_resultView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_resultView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_resultView->setFont(VeltoTextStyles::bodyMd().font());
        m_resultView->setStyleSheet(QStringLiteral("QTextEdit{background:%1;color:%2;border-radius:12px;padding:10px;"
                                                   "border:none;}QTextEdit:focus{border:1px solid %3;}")
                                        .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name()));
        // Whenever the laid-out text changes size, fitResult grows the box to fit it, so the view
        // never needs its own scroll bar.
        connect(m_resultView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitResult(); });
        m_resultView->installEventFilter(this);
        column->addWidget(m_resultView);
        m_copy = new QPushButton(todo_text::kAiDocCopy, m_resultBlock);
        m_copy->setAccessibleName(todo_text::kAiDocCopy);
        m_copy->setIcon(veltoGlyphIcon(VeltoGlyph::Copy, 18, wp::lightText()));
        m_copy->setAutoDefault(false);
        m_copy->setMinimumHeight(44);
        m_copy->setFont(VeltoTextStyles::labelLg().font());
        m_copy->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                             "border-radius:12px;}QPushButton:focus{border:2px solid %1;}")
                                  .arg(wp::lightText().name(), wp::muted().name()));
        column->addWidget(m_copy);
        column->addWidget(wpLabel(todo_text::kAiDocNote, m_resultBlock, VeltoTextStyles::bodyXs(), wp::tertiaryText(),
                                  Qt::AlignHCenter));
    }
    list->addWidget(m_resultBlock);
    list->addStretch(1);
    connect(m_regenerate, &QPushButton::clicked, this, [this] { regenerate(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { copy(); });

    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Checks the chip that matches m_format's starting value; if that value is not in formats(),
    // setFormat leaves every chip unchecked.
    setFormat(m_format);
    fitList();
    render();
}

void DocGenerationSheet::setFormat(const QString &format)
{
    // Unknown formats are ignored, so the current format and chips stay as they are.
    if (!formats().contains(format))
        return;
    m_format = format;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setChecked(formats().at(i) == format);
}

void DocGenerationSheet::generate()
{
    // A second press while a request runs does nothing.
    if (m_generating)
        return;
    QList<WorkTodo> chosen;
    for (const WorkTodo &t : m_model->todos())
        if (m_model->selection().contains(t.id))
            chosen << t;
    // With nothing chosen, only the error is shown and no request starts.
    if (chosen.isEmpty()) {
        m_errorText = todo_text::kAiDocNothingSelected;
        render();
        return;
    }
    // State changes before render(), so the button shows busy and any earlier result is hidden
    // before the request starts.
    m_generating = true;
    m_result.reset();
    m_errorText.clear();
    QString title = m_title->text().trimmed();
    if (title.isEmpty())
        title = todo_text::kAiDocDefaultTitle;
    render();
    // The coroutine gets its own copies of the service pointer, format, chosen to-dos and title,
    // plus a guarded pointer to the sheet; it is started here and not awaited.
    runGenerate(QPointer<DocGenerationSheet>(this), m_ai, m_format, chosen, title);
}

QCoro::Task<> DocGenerationSheet::runGenerate(QPointer<DocGenerationSheet> self, std::shared_ptr<WorkMcpService> ai,
                                              QString format, QList<WorkTodo> todos, QString title)
{
    // The coroutine's own shared_ptr keeps the service alive for the call even if the sheet closes
    // meanwhile.
    const AiResult<QString> outcome = co_await ai->generateWorkDocument(format, todos, title);
    // The sheet may have been destroyed during the await, so self is checked before any member is
    // touched.
    if (!self)
        co_return;
    self->m_generating = false;
    // value() points to the text on success and is null on failure, in which case reason() names
    // the failure.
    if (const QString *text = outcome.value()) {
        // The service bounds the document; the sheet keeps no more than that whatever
        // answers it (the cut note after the text included).
        self->m_result = text->left(WorkMcpService::kMaxDocumentChars + kDocNoteRoom);
        self->m_errorText.clear();
    } else {
        self->m_errorText = reasonText(outcome.reason());
    }
    self->render();
}

// Hides the result and moves focus back to the generate button so the choices can be changed; no
// request is sent here.
void DocGenerationSheet::regenerate()
{
    m_result.reset();
    render();
    m_generate->setFocus();
}

void DocGenerationSheet::copy()
{
    // Without a result there is nothing to copy, and no toast is shown.
    if (!m_result)
        return;
    QGuiApplication::clipboard()->setText(*m_result);
    VeltoToast::show(this, todo_text::kAiDocCopied, std::chrono::seconds(4));
}

void DocGenerationSheet::render()
{
    // With 3 of 8 rows chosen, this gives the heading followed by "3/8)".
    m_count->setText(todo_text::kAiDocIncludedHead + QString::number(m_model->selection().size()) + QLatin1Char('/') +
                     QString::number(m_model->rowCount()) + QLatin1Char(')'));
    m_count->setAccessibleName(m_count->text());
    m_error->setText(m_errorText);
    m_error->setAccessibleName(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    // The generate button shows only while there is no result, and the result block shows only
    // while there is one.
    m_generate->setVisible(!m_result);
    m_generate->setBusy(m_generating);
    m_resultBlock->setVisible(m_result.has_value());
    // The view is refilled only when its text differs, so the frequent render() calls from toggles
    // leave the shown document alone.
    if (m_result && m_resultView->toPlainText() != *m_result) {
        // Long documents read easier with air between the lines. The spacing is set
        // once, on the first block, and every block the text opens takes it over: no
        // pass over the blocks after the text is in.
        QTextDocument *document = m_resultView->document();
        document->clear();
        QTextCursor cursor(document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(spaced);
        cursor.insertText(*m_result);
        fitResult();
    }
}

// Called only from the constructor.
void DocGenerationSheet::fitList()
{
    // The sheet scrolls as one list: the rows take the room they need.
    const int rows = m_model->rowCount();
    // Uniform item sizes let row 0 stand for every row: 6 rows of 32 px give 6 × 32 + 4 = 196 px,
    // and an empty list is 4 px tall.
    const int rowHeight = rows > 0 ? m_list->sizeHintForRow(0) : 0;
    m_list->setFixedHeight(rows * rowHeight + 4);
}

void DocGenerationSheet::fitResult()
{
    // The box shows the whole document at the width it has; the sheet scrolls.
    QTextDocument *doc = m_resultView->document();
    // The text width follows the viewport, so the wrapped height matches the current width.
    doc->setTextWidth(m_resultView->viewport()->width());
    const QMargins frame = m_resultView->contentsMargins();
    // A 301.2 px document with 1 px margins gives 302 + 1 + 1 + 4 = 308 px; the result never goes
    // below 80 px.
    const int height = int(std::ceil(doc->size().height())) + frame.top() + frame.bottom() + 4;
    // The height is set only when it changes; setting it causes a resize, which comes back here
    // through the event filter, and this check ends that loop.
    if (m_resultView->height() != std::max(80, height))
        m_resultView->setFixedHeight(std::max(80, height));
}

bool DocGenerationSheet::eventFilter(QObject *watched, QEvent *event)
{
    // A new width rewraps the text, so the height is refitted.
    if (watched == m_resultView && event->type() == QEvent::Resize)
        fitResult();
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_list->currentIndex().isValid())
                m_model->toggle(m_list->currentIndex().row());
            // These keys are consumed even when no row is current, so the list's own handling of
            // them never runs.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Loads the key first; with no key, a toast whose action opens the AI settings route is shown
// instead of the sheet.
QCoro::Task<> showDocGenerationSheet(QPointer<QWidget> anchor, AppContainer &c, QPointer<NavigatorModel> nav,
                                     QList<WorkTodo> todos)
{
    const std::shared_ptr<WorkMcpService> ai = workMcpServiceProvider(c);
    std::optional<QString> key;
    try {
        // A throwing load leaves key empty, so it takes the same path as a missing key.
        key = co_await ai->loadKey();
    } catch (...) {
        // An unreadable store counts as no key: the settings screen is where to fix it.
    }
    // The load may outlast the anchor widget, and without it there is nowhere to show anything.
    if (!anchor)
        co_return;
    if (!key) {
        VeltoToast::showAction(anchor, todo_text::kAiNoKeySnack, todo_text::kAiSettingsAction, [nav] {
            // The navigator is checked again when the action is pressed, since the toast may
            // outlive it.
            if (nav)
                nav->push(QStringLiteral("/work/todos/ai-settings"));
        });
        co_return;
    }
    // Today is the local date of the clock's UTC time and feeds the default week title.
    const QDate today = clockProvider(c)->nowUtc().toLocalTime().date();
    // The content is created without a parent and passed to the bottom sheet on the next line.
    auto *content = new DocGenerationSheet(std::move(todos), ai, today);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, todo_text::kAiDocHeading);
    sheet->setExtent(0.85, 0.95, 0.5);
    // The coroutine stays suspended until the sheet's wait completes.
    co_await VeltoBottomSheet::wait(sheet);
}

} // namespace velto
