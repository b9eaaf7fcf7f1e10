/*
 * Builds the goal-writing form and drives its life: a title with a grapheme counter, one to
 * kMaxRows key-result rows kept in m_rows, an optional quarter, and the send and keep-draft
 * actions. The constructor lays the widgets out, adds the first row and starts offerDraft, which
 * may reveal the kept-draft offer; restoring it runs fill, which rebuilds the rows through
 * removeRow and addRow. Every row change ends in renumber, which keeps labels, spoken names and
 * the visibility of the remove and add buttons in step with the row count. send and keepDraft copy
 * the form's values into detached coroutines, which touch the screen afterwards only through a
 * QPointer that is null once the screen is gone.
 */
#include "work/ui/goal_create_screen.h"

#include "core/core_providers.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/honest_caveat.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/work_providers.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

QString goalFieldSheet()
{
    // Surface background with a muted border that turns teal on focus; shared by the title and
    // every key-result field.
    return QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:10px;}"
                          "QLineEdit:focus{border:1px solid %4;}")
        .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name(), wp::teal().name());
}

// The minus-in-circle of a key result's remove button.
QIcon removeRowIcon()
{
    // A 20×20 transparent pixmap: a circle inset 2 px on each side with a horizontal stroke across
    // its middle, drawn in the muted colour.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(wp::muted(), 1.6));
    p.drawEllipse(QRectF(2, 2, 16, 16));
    p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    return QIcon(pm);
}

} // namespace

const QStringList &GoalCreateScreen::quarters()
{
    // A function-local static, built on first call and shared by the combo box's items and by
    // fill, which maps a draft's quarter back to an index.
    static const QStringList q = {QStringLiteral("2026 Q1"), QStringLiteral("2026 Q2"), QStringLiteral("2026 Q3"),
                                  QStringLiteral("2026 Q4")};
    return q;
}

GoalCreateScreen::GoalCreateScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kCreateTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(wt::kCreateTitle, this);
    // The app bar's back button is reused as the close control: its text is cleared and the close
    // glyph takes its place.
    m_close = bar->addBackButton([this] { close(); });
    m_close->setText(QString());
    m_close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 20, wp::lightText()));
    m_close->setToolTip(wt::kCreateClose);
    m_close->setAccessibleName(wt::kCreateClose);
    m_keep = bar->addAction(QIcon(), wt::kCreateKeepDraft, [this] { keepDraft(); });
    m_keep->setText(wt::kCreateKeepDraft);
    m_keep->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_keep->setStyleSheet(QStringLiteral("QToolButton{color:%1;}").arg(wp::teal().name()));
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    // Resizable with no horizontal bar, so the body follows the viewport's width and only scrolls
    // vertically as rows are added.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("goalCreateBody"));
    body->setStyleSheet(QStringLiteral("#goalCreateBody{background:%1;}").arg(wp::page().name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    // The kept draft, offered back; shown once the store answered with one.
    m_offer = new QFrame(body);
    m_offer->setObjectName(QStringLiteral("draftOffer"));
    m_offer->setStyleSheet(
        QStringLiteral("#draftOffer{background:%1;border-radius:12px;}").arg(wp::lowSurface().name()));
    {
        auto *row = new QHBoxLayout(m_offer);
        row->setContentsMargins(12, 8, 8, 8);
        row->addWidget(wpLabel(wt::kCreateDraftOffer, m_offer, VeltoTextStyles::bodySm(), wp::lightText()), 1);
        m_restore = new QPushButton(wt::kCreateDraftRestore, m_offer);
        m_restore->setAccessibleName(wt::kCreateDraftRestore);
        m_restore->setCursor(Qt::PointingHandCursor);
        m_restore->setFont(VeltoTextStyles::labelMd().font());
        m_restore->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:6px;}"
                                                "QPushButton:focus{border:1px solid %1;border-radius:6px;}")
                                     .arg(wp::teal().name()));
        row->addWidget(m_restore);
        connect(m_restore, &QPushButton::clicked, this, [this] {
            // m_kept is only ever set by offerDraft, so this check covers a press made before any
            // draft was loaded.
            if (m_kept)
                fill(*m_kept);
            m_offer->hide();
        });
    }
    // Hidden until offerDraft finds a kept draft that is not blank.
    m_offer->hide();
    column->addWidget(m_offer);

    column->addWidget(wpLabel(wt::kCreateGoalLabel, body, VeltoTextStyles::labelMd(), wp::lightText()));
    m_title = new QLineEdit(body);
    m_title->setPlaceholderText(wt::kCreateGoalHint);
    m_title->setAccessibleName(wt::kCreateGoalLabel);
    m_title->setStyleSheet(goalFieldSheet());
    // The title is capped at kTitleMax graphemes, the same unit the counter below counts in.
    limitGraphemes(m_title, kTitleMax);
    column->addWidget(m_title);
    m_counter = wpLabel(QString(), body, VeltoTextStyles::bodyXs(), wp::tertiaryText(), Qt::AlignRight);
    column->addWidget(m_counter);

    column->addSpacing(8);
    column->addWidget(wpLabel(wt::kCreateKrLabel, body, VeltoTextStyles::labelMd(), wp::lightText()));
    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(8);
    column->addLayout(m_rowsColumn);
    m_addRow = new QPushButton(veltoGlyphIcon(VeltoGlyph::Plus, 16, wp::teal()), wt::kCreateKrAdd, body);
    m_addRow->setAccessibleName(wt::kCreateKrAdd);
    m_addRow->setCursor(Qt::PointingHandCursor);
    m_addRow->setFont(VeltoTextStyles::labelMd().font());
    m_addRow->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:8px;"
                                           "text-align:left;}QPushButton:focus{border:1px solid %1;border-radius:8px;}")
                                .arg(wp::teal().name()));
    connect(m_addRow, &QPushButton::clicked, this, [this] {
        addRow();
        // addRow does nothing at kMaxRows, but the add button is hidden by then, so last() here is
        // the row just made.
        m_rows.last().field->setFocus();
    });
    column->addWidget(m_addRow, 0, Qt::AlignLeft);

    column->addSpacing(8);
    column->addWidget(wpLabel(wt::kCreateQuarterLabel, body, VeltoTextStyles::labelMd(), wp::lightText()));
    m_quarter = new QComboBox(body);
    m_quarter->addItems(quarters());
    m_quarter->setPlaceholderText(wt::kCreateQuarterHint);
    // Index -1 leaves no quarter chosen and shows the placeholder; form and send only read a
    // quarter when the index is 0 or more.
    m_quarter->setCurrentIndex(-1);
    m_quarter->setAccessibleName(wt::kCreateQuarterLabel);
    m_quarter->setStyleSheet(
        QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                       "padding:8px;}QComboBox:focus{border:1px solid %4;}")
            .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name(), wp::teal().name()));
    column->addWidget(m_quarter);

    column->addSpacing(8);
    column->addWidget(new HonestCaveat(wt::kCreateCaveat, body));
    m_error = wpLabel(QString(), body, VeltoTextStyles::bodySm(), wp::red());
    m_error->hide();
    column->addWidget(m_error);
    m_send = new WpPrimaryButton(wt::kCreateSend, body);
    m_send->setAccessibleName(wt::kCreateSend);
    column->addWidget(m_send);
    column->addWidget(
        wpLabel(wt::kCreateCaption, body, VeltoTextStyles::bodyXs(), wp::tertiaryText(), Qt::AlignHCenter));
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    connect(m_title, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    // The form always starts with one empty row; removeRow never takes the count below one.
    addRow();
    refresh();
    // Started last, after every widget exists, since the coroutine may show m_offer as soon as the
    // store answers.
    detach(offerDraft(QPointer<GoalCreateScreen>(this), &m_c), QStringLiteral("work.goal_draft"));
}

GoalCreateScreen::~GoalCreateScreen() = default;

QCoro::Task<> GoalCreateScreen::offerDraft(QPointer<GoalCreateScreen> self, AppContainer *c)
{
    std::optional<GoalDraft> kept;
    try {
        const std::shared_ptr<GoalDraftStore> store = goalDraftStoreProvider(*c);
        kept = co_await store->load();
    } catch (...) {
        // An unreadable draft is gone; the form simply starts empty.
        failureReporterProvider(*c)->report(std::current_exception(), QString(), QStringLiteral("work.goal_draft"));
    }
    // The load can finish after the screen was destroyed; the QPointer is then null and nothing is
    // touched.
    if (!self)
        co_return;
    // Set on success and on failure alike, so it tells only that the look finished.
    self->m_draftChecked = true;
    if (kept && !kept->isBlank()) {
        self->m_kept = std::move(kept);
        self->m_offer->show();
    }
}

QList<QLineEdit *> GoalCreateScreen::rowFields() const
{
    QList<QLineEdit *> out;
    for (const Row &r : m_rows)
        out << r.field;
    return out;
}

QToolButton *GoalCreateScreen::removeButton(int row) const
{
    // A hidden remove button means the screen has a single row, so it is reported as absent, as is
    // any index outside 0..size-1.
    if (row < 0 || row >= m_rows.size() || m_rows[row].remove->isHidden())
        return nullptr;
    return m_rows[row].remove;
}

void GoalCreateScreen::addRow(const QString &text)
{
    if (m_rows.size() >= kMaxRows)
        return;
    Row r;
    // Row widgets are parented to the body, the add button's parent, so they die with the form.
    r.box = new QWidget(m_addRow->parentWidget());
    auto *line = new QHBoxLayout(r.box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    r.label = wpLabel(QString(), r.box, VeltoTextStyles::labelSm(), wp::secondaryText());
    r.label->setWordWrap(false);
    r.label->setMinimumWidth(36);
    line->addWidget(r.label, 0, Qt::AlignVCenter);
    r.field = new QLineEdit(text, r.box);
    r.field->setStyleSheet(goalFieldSheet());
    line->addWidget(r.field, 1);
    r.remove = new QToolButton(r.box);
    r.remove->setIcon(removeRowIcon());
    r.remove->setAutoRaise(true);
    r.remove->setFocusPolicy(Qt::StrongFocus);
    line->addWidget(r.remove);
    QWidget *box = r.box;
    // The row is found again by its box at click time, because earlier removals shift indices;
    // capturing the index would remove the wrong row.
    connect(r.remove, &QToolButton::clicked, this, [this, box] {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].box == box) {
                removeRow(i);
                return;
            }
    });
    // A row made after the form stands where it shows, before "add", not at the end
    // of the Tab chain after the send button.
    QWidget::setTabOrder(m_rows.isEmpty() ? static_cast<QWidget *>(m_title) : m_rows.last().remove, r.field);
    QWidget::setTabOrder(r.field, r.remove);
    // The row is appended before renumber so the new count decides the remove buttons' visibility;
    // with two rows both remove buttons appear.
    m_rows.append(r);
    m_rowsColumn->addWidget(r.box);
    renumber();
}

void GoalCreateScreen::removeRow(int row)
{
    // Refuses to remove the last remaining row and ignores indices outside the list.
    if (m_rows.size() <= 1 || row < 0 || row >= m_rows.size())
        return;
    const Row gone = m_rows.takeAt(row);
    gone.box->hide();
    // Hidden at once so the layout closes the gap, deleted later because its own remove button may
    // be the one whose click is being handled.
    gone.box->deleteLater();
    renumber();
    // Focus goes to the row that took the removed one's place, or to the new last row: with three
    // rows, removing index 2 leaves two and focuses index 1.
    m_rows[std::min<int>(row, int(m_rows.size()) - 1)].field->setFocus();
}

void GoalCreateScreen::renumber()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Rows are numbered from 1 after the key-result prefix, and the label, field and remove
        // button all take that name, so removing a middle row renames every row after it.
        const QString name = wt::kCreateKrPrefix + QString::number(i + 1);
        m_rows[i].label->setText(name);
        m_rows[i].field->setAccessibleName(name);
        m_rows[i].remove->setAccessibleName(name + wt::kCreateKrRemove);
        m_rows[i].remove->setToolTip(name + wt::kCreateKrRemove);
        m_rows[i].remove->setVisible(m_rows.size() > 1);
    }
    m_addRow->setVisible(m_rows.size() < kMaxRows);
}

void GoalCreateScreen::refresh()
{
    // Counts graphemes rather than UTF-16 units, matching the limit set on the field.
    m_counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(m_title->text())).arg(kTitleMax));
    m_send->setBusy(m_sending);
    // Sending needs a title that is not just whitespace and no send already under way.
    m_send->setEnabled(!m_sending && !m_title->text().trimmed().isEmpty());
}

// Values are untrimmed and blank rows kept, so a kept draft restores the rows exactly as they
// were.
GoalDraft GoalCreateScreen::form() const
{
    GoalDraft d;
    d.title = m_title->text();
    for (const Row &r : m_rows)
        d.keyResults << r.field->text();
    if (m_quarter->currentIndex() >= 0)
        d.quarter = m_quarter->currentText();
    return d;
}

void GoalCreateScreen::fill(const GoalDraft &draft)
{
    m_title->setText(draft.title);
    // Rows are removed from the end down to one, so the first row's widgets are reused.
    while (m_rows.size() > 1)
        removeRow(int(m_rows.size()) - 1);
    // At most kMaxRows key results are taken from the draft; value(0) gives an empty string when
    // the draft has none, leaving one empty row.
    const QStringList rows = draft.keyResults.mid(0, kMaxRows);
    m_rows.first().field->setText(rows.value(0));
    for (int i = 1; i < rows.size(); ++i)
        addRow(rows[i]);
    // A quarter outside today's choices is left unchosen rather than invented.
    m_quarter->setCurrentIndex(draft.quarter ? int(quarters().indexOf(*draft.quarter)) : -1);
    refresh();
}

void GoalCreateScreen::send()
{
    const QString title = m_title->text().trimmed();
    // Repeats refresh's rule so a direct call cannot send an empty title or send twice.
    if (title.isEmpty() || m_sending)
        return;
    QStringList results;
    // Key results are trimmed and blank ones dropped, so the service gets only the filled rows, in
    // order.
    for (const Row &r : m_rows) {
        const QString kr = r.field->text().trimmed();
        if (!kr.isEmpty())
            results << kr;
    }
    std::optional<QString> quarter;
    if (m_quarter->currentIndex() >= 0)
        quarter = m_quarter->currentText();
    // Set before refresh so the button shows busy and is disabled while the request runs.
    m_sending = true;
    m_error->clear();
    m_error->hide();
    refresh();
    // A captureless lambda whose by-value parameters live in the coroutine frame; captures would
    // die with the temporary lambda at its first suspension.
    detach([](QPointer<GoalCreateScreen> self, AppContainer *c, QString title, QStringList results,
              std::optional<QString> quarter) -> QCoro::Task<> {
        bool sent = false;
        try {
            const auto api = workGoalsApiServiceProvider(*c);
            co_await api->createGoal(title, results, quarter);
            sent = true;
        } catch (...) {
        }
        // The draft is cleared only after a successful send; a failure to clear is reported but
        // does not turn the send into a failure.
        if (sent) {
            // Told even when the screen has gone: the list shows the new goal.
            invalidateWorkLoader(*c, myGoalsProviderKey);
            try {
                const std::shared_ptr<GoalDraftStore> drafts = goalDraftStoreProvider(*c);
                co_await drafts->clear();
            } catch (...) {
                failureReporterProvider(*c)->report(std::current_exception(), QString(),
                                                    QStringLiteral("work.goal_draft"));
            }
        }
        // Everything below touches the screen, so it stops here once the screen is destroyed.
        if (!self)
            co_return;
        self->m_sending = false;
        if (sent) {
            self->refresh();
            self->close();
            co_return;
        }
        // A failed send keeps the form as written and shows the failure text, and refresh enables
        // the button again.
        self->m_error->setText(wt::kCreateFailed);
        self->m_error->setAccessibleName(wt::kCreateFailed);
        self->m_error->show();
        self->refresh();
    }(QPointer<GoalCreateScreen>(this), &m_c, title, results, quarter));
}

void GoalCreateScreen::keepDraft()
{
    // The draft is taken by form() when the button is pressed, so later edits do not reach this
    // save.
    detach([](QPointer<GoalCreateScreen> self, AppContainer *c, GoalDraft draft) -> QCoro::Task<> {
        bool kept = false;
        try {
            const std::shared_ptr<GoalDraftStore> drafts = goalDraftStoreProvider(*c);
            co_await drafts->save(draft);
            kept = true;
        } catch (...) {
            failureReporterProvider(*c)->report(std::current_exception(), QString(), QStringLiteral("work.goal_draft"));
        }
        if (!self)
            co_return;
        // Saying "kept" for a draft the device did not keep would lose it silently.
        VeltoToast::show(self, kept ? wt::kCreateDraftKept : wt::kCreateDraftKeepFailed,
                         std::chrono::milliseconds(1500));
    }(QPointer<GoalCreateScreen>(this), &m_c, form()));
}

void GoalCreateScreen::close()
{
    // m_nav is a QPointer, so a navigator that has gone, or one with nothing to pop, leaves the
    // screen where it is.
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

void GoalCreateScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape closes as the close button does; other keys go to QWidget's default handling.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void GoalCreateScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paints the page colour under the whole screen, behind the app bar and scroll area.
    p.fillRect(rect(), wp::page());
}

} // namespace velto
