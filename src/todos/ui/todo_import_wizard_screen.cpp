#include "todos/ui/todo_import_wizard_screen.h"

#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "todos/todo_texts.h"
#include "todos/ui/outline_preview_view.h"
#include "todos/work_todos_api_service.h"
#include "ui/theme/velto_fonts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

namespace velto {

namespace {

constexpr double kPasteFontPx = 13;
constexpr int kFinishMinWidth = 200;

WpPrimaryButton *filledButton(const QString &label, QWidget *parent)
{
    auto *b = new WpPrimaryButton(label, parent);
    b->setAccessibleName(label);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setMinimumWidth(120);
    return b;
}

// Non-blank lines as the paste step counts them (split at line feeds only).
int countOutlineLines(QStringView text)
{
    int lines = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            if (!isBlankOutlineLine(text.sliced(start, i - start)))
                ++lines;
            start = i + 1;
        }
    }
    return lines;
}

// Lines of 1.55 times the font's height, as the paste field is drawn.
void spaceLines(QTextDocument *document)
{
    QTextBlockFormat format;
    format.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(document);
    // One undo step with the edit that needed it.
    cursor.joinPreviousEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
}

} // namespace

TodoImportWizardScreen::TodoImportWizardScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(todo_text::kImportTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new VeltoAppBar(QString(), this);
    m_bar->addBackButton([this] { close(); });
    outer->addWidget(m_bar);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildPastePage());
    m_pages->addWidget(buildPreviewPage());
    m_pages->addWidget(buildDonePage());
    outer->addWidget(m_pages, 1);
    setStep(Step::Paste);
    refreshPaste();
    m_paste->setFocus();
}

TodoImportWizardScreen::~TodoImportWizardScreen() = default;

QWidget *TodoImportWizardScreen::buildPastePage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(wpLabel(todo_text::kImportPasteLead, page, VeltoTextStyles::bodyMd(), wp::primaryText()));
    column->addWidget(wpLabel(todo_text::kImportPasteHelp, page, VeltoTextStyles::bodySm(), wp::secondaryText()));

    m_paste = new QTextEdit(page);
    // Notes apps offer rich text too; only the characters matter here.
    m_paste->setAcceptRichText(false);
    m_paste->setAccessibleName(todo_text::kImportPasteLead);
    m_paste->setPlaceholderText(todo_text::kImportPasteHint);
    m_paste->setFont(VeltoFonts::mono(kPasteFontPx));
    // Tab moves on: pasted tabs still come in, and the buttons stay reachable.
    m_paste->setTabChangesFocus(true);
    m_paste->setStyleSheet(
        QStringLiteral("QTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                       "padding:8px;}QTextEdit:focus{border:1px solid %4;}")
            .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name(), wp::teal().name()));
    column->addWidget(m_paste, 1);
    spaceLines(m_paste->document());
    connect(m_paste->document(), &QTextDocument::contentsChange, this, [this](int, int, int added) {
        // New blocks are spaced once the edit that made them is over; spacing is
        // itself a change of the document, which is not spaced again.
        if (m_spacingLines || added <= 0 || m_spacingQueued)
            return;
        m_spacingQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_spacingQueued = false;
            m_spacingLines = true;
            spaceLines(m_paste->document());
            m_spacingLines = false;
        });
    });

    m_lineCount = wpLabel(QString(), page, VeltoTextStyles::bodySm(), wp::teal());
    column->addWidget(m_lineCount);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_cancel = veltoButton(VeltoButtonKind::Outlined, todo_text::kImportCancel, page,
                           {0, false, wpQuietTint(wp::lightText())});
    m_next = filledButton(todo_text::kImportNext, page);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_next);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(m_next, &QPushButton::clicked, this, [this] { goToPreview(); });
    connect(m_paste, &QTextEdit::textChanged, this, [this] { refreshPaste(); });
    return page;
}

QWidget *TodoImportWizardScreen::buildPreviewPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(wpLabel(todo_text::kImportPreviewTitle, page, VeltoTextStyles::titleSm(), wp::primaryText()));

    m_model = new OutlinePreviewModel(this);
    m_preview = new QListView(page);
    m_preview->setAccessibleName(todo_text::kImportPreviewTitle);
    m_preview->setModel(m_model);
    m_preview->setItemDelegate(new OutlinePreviewDelegate(m_preview));
    m_preview->setResizeMode(QListView::Adjust);
    m_preview->setLayoutMode(QListView::Batched);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_preview->setSelectionMode(QAbstractItemView::SingleSelection);
    m_preview->setStyleSheet(
        QStringLiteral("QListView{background:%1;border:none;border-radius:12px;}").arg(wp::lowSurface().name()));
    column->addWidget(m_preview, 1);

    m_unrecognised = wpLabel(QString(), page, VeltoTextStyles::bodySm(), wp::secondaryText());
    column->addWidget(m_unrecognised);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_back = new WpTextButton(todo_text::kImportBack, page);
    m_previewCancel = veltoButton(VeltoButtonKind::Outlined, todo_text::kImportCancel, page,
                                  {0, false, wpQuietTint(wp::lightText())});
    m_import = filledButton(todo_text::kImportRun, page);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_previewCancel);
    row->addWidget(m_import);
    column->addLayout(row);
    connect(m_back, &QPushButton::clicked, this, [this] { goBack(); });
    connect(m_previewCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(m_import, &QPushButton::clicked, this, [this] { startImport(); });
    return page;
}

QWidget *TodoImportWizardScreen::buildDonePage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    m_imported = wpLabel(QString(), page, VeltoTextStyles::titleMd(), wp::teal(), Qt::AlignHCenter);
    column->addWidget(m_imported);
    auto *below =
        wpLabel(todo_text::kImportDoneBelow, page, VeltoTextStyles::bodyMd(), wp::secondaryText(), Qt::AlignHCenter);
    below->setObjectName(QStringLiteral("importDoneBelow"));
    column->addWidget(below);
    m_failed = wpLabel(QString(), page, VeltoTextStyles::bodyMd(), wp::red(), Qt::AlignHCenter);
    column->addWidget(m_failed);
    m_retry = veltoButton(VeltoButtonKind::Outlined, todo_text::kRetry, page, {0, false, wpQuietTint(wp::lightText())});
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_finish = filledButton(todo_text::kImportFinish, page);
    m_finish->setMinimumWidth(kFinishMinWidth);
    column->addWidget(m_finish, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_importing || m_failedItems.isEmpty())
            return;
        m_importing = true;
        m_retry->setEnabled(false);
        detach(importItems(QPointer<TodoImportWizardScreen>(this), &m_c, m_failedItems),
               QStringLiteral("todos.import"));
    });
    connect(m_finish, &QPushButton::clicked, this, [this] { close(); });
    return page;
}

void TodoImportWizardScreen::setStep(Step step)
{
    m_step = step;
    m_pages->setCurrentIndex(int(step));
    m_bar->setTitle(todo_text::kImportTitle + QStringLiteral("  ") + QString::number(int(step) + 1) +
                    QStringLiteral("/3"));
}

void TodoImportWizardScreen::refreshPaste()
{
    const QString text = m_paste->toPlainText();
    const int lines = countOutlineLines(text);
    m_lineCount->setText(lines > 0 ? QString::number(lines) + todo_text::kImportLinesFound : QString());
    m_lineCount->setVisible(lines > 0);
    m_next->setEnabled(!isBlankOutlineLine(text));
}

void TodoImportWizardScreen::goToPreview()
{
    if (m_step != Step::Paste)
        return;
    const QString text = m_paste->toPlainText();
    QList<ParsedNode> items = parseOutlineText(text);
    if (items.isEmpty()) {
        VeltoToast::show(this, todo_text::kImportNothingFound, std::chrono::milliseconds(4000));
        return;
    }
    // Every non-blank line gives one item at most; the rest were not understood.
    const qsizetype unrecognised = countOutlineLines(text) - items.size();
    m_unrecognised->setText(
        todo_text::kImportUnrecognised +
        (unrecognised > 0 ? QString::number(unrecognised) + todo_text::kImportLinesUnit : todo_text::kImportNone));
    m_items = std::move(items);
    m_model->setNodes(m_items);
    setStep(Step::Preview);
    m_preview->setFocus();
    if (m_model->rowCount() > 0)
        m_preview->setCurrentIndex(m_model->index(0));
}

void TodoImportWizardScreen::goBack()
{
    if (m_step != Step::Preview || m_importing)
        return;
    setStep(Step::Paste);
    m_paste->setFocus();
}

void TodoImportWizardScreen::startImport()
{
    if (m_step != Step::Preview || m_importing || m_items.isEmpty())
        return;
    m_importing = true;
    m_import->setBusy(true);
    m_back->setEnabled(false);
    detach(importItems(QPointer<TodoImportWizardScreen>(this), &m_c, m_items), QStringLiteral("todos.import"));
}

QCoro::Task<> TodoImportWizardScreen::importItems(QPointer<TodoImportWizardScreen> self, AppContainer *c,
                                                  QList<ParsedNode> items)
{
    Outcome outcome;
    // What an item at depth d + 1 attaches to: the item last handled at depth d,
    // or, when that one failed, its own parent. Deeper entries are dropped as each
    // item is handled, so nothing attaches into an earlier branch.
    std::array<std::optional<std::optional<QString>>, 11> attach{};
    const std::shared_ptr<WorkTodosApiService> api = workTodosApiServiceProvider(*c);
    qint64 order = 0;
    for (const ParsedNode &item : items) {
        const int depth = std::clamp(item.depth, 0, int(attach.size()) - 1);
        std::optional<QString> parent;
        if (depth > 0 && attach[depth - 1])
            parent = *attach[depth - 1];
        for (int d = depth; d < int(attach.size()); ++d)
            attach[d].reset();
        CreateTodoOptions options;
        options.origin = QStringLiteral("import");
        options.parentId = parent;
        options.sortOrder = order;
        options.status = item.checked ? TodoStatus::done : TodoStatus::open;
        try {
            const WorkTodo created = co_await api->createTodo(item.title, options);
            attach[depth] = std::optional<QString>(created.id);
            ++order;
            ++outcome.created;
        } catch (...) {
            attach[depth] = parent;
            outcome.failed.append(item);
        }
    }
    // The panel's list reloads even when this screen has gone meanwhile.
    invalidateWorkTodos(*c);
    if (!self)
        co_return;
    self->showOutcome(outcome);
}

void TodoImportWizardScreen::showOutcome(const Outcome &outcome)
{
    m_importing = false;
    m_import->setBusy(false);
    m_back->setEnabled(true);
    m_retry->setEnabled(true);
    m_importedCount += outcome.created;
    m_failedItems = outcome.failed;
    const bool nothing = m_importedCount == 0;
    m_imported->setText(nothing ? todo_text::kImportNothingCreated
                                : QString::number(m_importedCount) + todo_text::kImportDoneCount);
    m_imported->setAccessibleName(m_imported->text());
    styleLabel(m_imported, VeltoTextStyles::titleMd(), nothing ? wp::red() : wp::teal());
    findChild<QLabel *>(QStringLiteral("importDoneBelow"))->setVisible(!nothing);
    m_failed->setText(m_failedItems.isEmpty() ? QString()
                                              : QString::number(m_failedItems.size()) + todo_text::kImportFailedCount);
    m_failed->setVisible(!m_failedItems.isEmpty());
    // Retrying is offered when nothing came in: the whole outline can be sent again
    // without doubling what was already created.
    m_retry->setVisible(nothing && !m_failedItems.isEmpty());
    setStep(Step::Done);
    (nothing && m_retry->isVisible() ? static_cast<QWidget *>(m_retry) : m_finish)->setFocus();
}

void TodoImportWizardScreen::close()
{
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

void TodoImportWizardScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        if (m_step == Step::Preview)
            goBack();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TodoImportWizardScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
