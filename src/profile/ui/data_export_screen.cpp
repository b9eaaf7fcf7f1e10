/*
 * Runs a one-shot export of the account's data. The button calls exportData, which starts
 * runExport. runExport fetches the export, cuts its pretty text into lines on a QtConcurrent
 * worker and stores both. render then hides the button area and inserts, once, a summary card, a
 * copy button and a line view. A failure leaves an error that render shows as a card under the
 * button, with a retry action only while a token exists. Session changes re-run render, so the
 * button's enabled state follows the token.
 */
#include "profile/ui/data_export_screen.h"

#include "core/core_providers.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>

namespace velto {

namespace {

// Wraps a title and the given widgets into one column inside a quiet card. The widgets are
// reparented into that column, so callers may create them without a parent.
QWidget *quietCard(const QString &title, const QList<QWidget *> &body, QWidget *parent)
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(themedLabel(title, content, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    for (QWidget *w : body) {
        w->setParent(content);
        v->addWidget(w);
    }
    return new VeltoQuietCard(content, std::nullopt, {}, parent);
}

// Gives the raw JSON lines a fixed 13-pixel font by family name.
QFont exportTextFont()
{
    QFont mono(QStringLiteral("FiraCode"));
    mono.setPixelSize(13);
    return mono;
}

} // namespace

DataExportScreen::DataExportScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("DataExportScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, ptext::exportTitle, [this] { m_nav.pop(); }));
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 0);
    outer->addWidget(body.scroll, 1);
    m_column = body.column;
    // The intro label is created without a parent; quietCard reparents it into the card.
    QLabel *intro =
        themedLabel(ptext::exportCardText(), nullptr, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    m_column->addWidget(quietCard(ptext::exportCardTitle, {intro}, body.content));
    m_column->addSpacing(16);
    // m_actions holds the export button and, after a failure, the error card. The result view is
    // later inserted above it and m_actions is hidden.
    m_actions = new QWidget(body.content);
    auto *av = new QVBoxLayout(m_actions);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(12);
    m_button = new QPushButton(ptext::exportButton, m_actions);
    m_button->setObjectName(QStringLiteral("exportButton"));
    setButtonVariant(m_button, "filled");
    m_button->setMinimumHeight(52);
    m_button->setAccessibleName(ptext::exportButton);
    connect(m_button, &QPushButton::clicked, this, &DataExportScreen::exportData);
    av->addWidget(m_button);
    m_column->addWidget(m_actions);
    m_column->addStretch(1);
    // The page background is repainted on each theme change; body is captured by value because the
    // constructor's local goes away.
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });
    // A session change re-runs render, so the button is disabled whenever the token disappears.
    connect(&activeAuthSessionProvider(m_c), &ChangeNotifier::changed, this, &DataExportScreen::render);
    render();
}

// Counts a session as usable only when it has arrived, exists and carries a non-empty access
// token.
std::optional<QString> DataExportScreen::token() const
{
    const AsyncValue<std::optional<AuthSession>> &s = activeAuthSessionProvider(m_c).value();
    if (!s.hasValue() || !s.value->has_value() || (*s.value)->accessToken.isEmpty())
        return std::nullopt;
    return (*s.value)->accessToken;
}

void DataExportScreen::exportData()
{
    const std::optional<QString> t = token();
    // Does nothing without a token, while an export runs, or once a result exists, so each screen
    // exports at most once.
    if (!t || m_exporting || m_result)
        return;
    detach(runExport(QPointer<DataExportScreen>(this), *t), kExportTag);
}

QCoro::Task<> DataExportScreen::runExport(QPointer<DataExportScreen> self, QString token)
{
    // The flag disables the button and switches its text to the exporting label for the whole
    // request.
    self->m_exporting = true;
    self->m_error.reset();
    self->render();
    const AccountDataApi api(self->m_c.settings().apiBase(), token);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(self->m_c);
    std::shared_ptr<const DataExport> result;
    std::optional<TextLines> lines;
    try {
        // If the fetch throws, result stays empty and the failure branch below sets the error
        // message.
        result = std::make_shared<const DataExport>(co_await api.fetchExport());
        // If the screen closed during the fetch, the line cutting is skipped, and the
        // closed-screen check below returns anyway.
        if (self) {
            // A few hundred thousand lines take a while to find: not on the UI thread.
            QFuture<TextLines> cutting = QtConcurrent::run(&TextLines::of, result->pretty);
            lines = co_await cutting;
        }
    } catch (...) {
        // An empty answer is a failure too: a blank screen would say nothing.
        reporter->report(std::current_exception(), {}, kExportTag);
    }
    // A screen closed meanwhile takes nothing.
    if (!self)
        co_return;
    self->m_exporting = false;
    // A result counts only when both the data and its lines exist; if either is missing, the
    // export-failed message is shown.
    if (result && lines) {
        self->m_result = std::move(result);
        self->m_lines = std::move(lines);
    } else {
        self->m_error = ptext::exportFailed;
    }
    self->render();
}

void DataExportScreen::render()
{
    const bool hasToken = token().has_value();
    if (m_result) {
        // Once the result view exists, later renders, such as those from session changes, leave
        // the screen untouched.
        if (m_resultView)
            return;
        // Hiding m_actions hides the button and any error card with it.
        m_actions->hide();
        auto *view = new QWidget(m_actions->parentWidget());
        auto *v = new QVBoxLayout(view);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        struct Line {
            QString label;
            qint64 count;
            QString unit;
        };
        // Each summary line pairs a count with a unit. For example, a devices count of 2 shows as
        // "2대".
        const QList<Line> lines{{QStringLiteral("동의 기록"), m_result->consents, QStringLiteral("건")},
                                {QStringLiteral("기기"), m_result->devices, QStringLiteral("대")},
                                {QStringLiteral("연락처"), m_result->contacts, QStringLiteral("명")},
                                {QStringLiteral("오픈채팅 참여"), m_result->roomMemberships, QStringLiteral("개")}};
        QList<QWidget *> rows;
        m_summary.clear();
        for (const Line &l : lines) {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(themedLabel(l.label, row, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
            h->addStretch(1);
            QLabel *value = themedLabel(QString::number(l.count) + l.unit, row, VeltoTextStyles::labelLg(),
                                        &VeltoColors::textPrimary);
            h->addWidget(value);
            m_summary << value;
            rows << row;
        }
        v->addWidget(quietCard(ptext::exportDone, rows, view));
        v->addSpacing(16);
        auto *rawRow = new QHBoxLayout;
        rawRow->addWidget(themedLabel(ptext::rawJson, view, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
        rawRow->addStretch(1);
        m_copy = new QPushButton(ptext::copy, view);
        m_copy->setIcon(veltoGlyphIcon(VeltoGlyph::Copy, 16, veltoColors().textPrimary, 2.0));
        m_copy->setAccessibleName(ptext::copy);
        setButtonVariant(m_copy, "text");
        connect(m_copy, &QPushButton::clicked, this, &DataExportScreen::copy);
        rawRow->addWidget(m_copy);
        v->addLayout(rawRow);
        v->addSpacing(8);
        m_json = new TextLinesView(view);
        m_json->setObjectName(QStringLiteral("exportJson"));
        m_json->setAccessibleName(ptext::rawJson);
        m_json->setMinimumHeight(320);
        m_json->setFont(exportTextFont());
        // The lines move into the view and the optional is cleared. The view is built only once,
        // so the lines are consumed exactly once.
        m_json->setLines(std::move(*m_lines));
        m_lines.reset();
        v->addWidget(m_json, 1);
        m_resultView = view;
        // The view goes in at m_actions' position, above the hidden actions, and its stretch of 1
        // lets it take the remaining height.
        m_column->insertWidget(m_column->indexOf(m_actions), view, 1);
        emit resultShown();
        return;
    }
    // Without a result, the button is enabled only when no export is running and a token exists.
    m_button->setEnabled(!m_exporting && hasToken);
    m_button->setText(m_exporting ? ptext::exporting : ptext::exportButton);
    if (m_errorCard) {
        // The old card is hidden first because deleteLater removes it only later; a new card is
        // built below if an error remains.
        m_errorCard->hide();
        m_errorCard->deleteLater();
        m_errorCard = nullptr;
    }
    if (m_error) {
        std::optional<QString> action;
        std::function<void()> onAction;
        // Retry is offered only with a token; without one the card carries no action.
        if (hasToken) {
            action = ptext::retry;
            onAction = [this] { exportData(); };
        }
        m_errorCard =
            new VeltoEmptyStateCard(veltoGlyphIcon(VeltoGlyph::Warning, 40, veltoColors().danger, 2.0), std::nullopt,
                                    *m_error, action, onAction, VeltoEmptyVariant::Error, m_actions);
        m_actions->layout()->addWidget(m_errorCard);
    }
}

// Returns the values in summary order: consents, devices, contacts, room memberships. It is empty
// before a result is shown.
QStringList DataExportScreen::summaryValues() const
{
    QStringList out;
    for (QLabel *l : m_summary)
        out << l->text();
    return out;
}

// Copies the whole pretty text rather than the view's lines, and confirms with a toast.
void DataExportScreen::copy()
{
    if (!m_result)
        return;
    QApplication::clipboard()->setText(m_result->pretty);
    VeltoToast::show(this, ptext::exportCopied);
}

} // namespace velto
