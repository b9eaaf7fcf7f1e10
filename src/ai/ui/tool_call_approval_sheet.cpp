/*
 * Builds and shows the sheet for approving one tool call. ToolCallApprovalSheet stacks the tool's
 * name and backend chip, its description, the arguments as indented JSON, and then either an
 * irreversibility warning or a remember check box. Deny and Run buttons at the bottom emit
 * answered. askToolCallApproval opens the sheet held open, packs the two flags into one QVariant
 * and unpacks them after the wait. showToolCallApprovalSheet derives the view from an McpTool and
 * passes the answer on as a ToolApprovalOutcome.
 */
#include "ai/ui/tool_call_approval_sheet.h"

#include "ai/ai_texts.h"
#include "ai/ui/ai_widgets.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// The remember row: a tap anywhere on it toggles the box.
class ApprovalRememberRow : public QWidget {
public:
    // The row keeps only a pointer to the box; the sheet's constructor then makes the box the
    // row's child, so the box lives as long as the row.
    ApprovalRememberRow(QCheckBox *box, QWidget *parent) : QWidget(parent), m_box(box)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Only a left-button release toggles; other buttons do nothing.
        if (e->button() == Qt::LeftButton)
            m_box->toggle();
    }

private:
    QCheckBox *m_box;
};

} // namespace

QString ToolCallApprovalSheet::argumentsText(const Json &arguments)
{
    // Dumps with two spaces per level, keeps non-ASCII characters instead of escaping them, and
    // replaces invalid UTF-8 rather than throwing; {"path":"a"} becomes the three lines {, "path":
    // "a" indented by two, and }.
    return qs(arguments.dump(2, ' ', false, Json::error_handler_t::replace));
}

ToolCallApprovalSheet::ToolCallApprovalSheet(const ToolCallApprovalView &view, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolCallApprovalSheet"));
    setAccessibleName(view.toolName);
    // The selector names this widget's object name, so only the sheet itself takes the background.
    setStyleSheet(QStringLiteral("#toolCallApprovalSheet{background:%1;}").arg(wp::lowSurface().name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(wpLabel(QStringLiteral("🔧"), this, VeltoTextStyles::titleMd(), wp::lightText()), 0);
    auto *name = wpLabel(view.toolName, this, VeltoTextStyles::titleMd(), wp::primaryText());
    name->setAccessibleName(view.toolName);
    head->addWidget(name, 1);
    // The chip reads "on this device" for a tool that runs in this program and "outside server"
    // for any other.
    m_backend = aiChip(view.inProcess ? ai_text::onThisDevice() : ai_text::outsideServer(), wp::secondaryText(), this);
    head->addWidget(m_backend, 0);
    column->addLayout(head);

    // An empty description adds no label at all, so no blank line is left.
    if (!view.description.isEmpty())
        column->addWidget(wpLabel(view.description, this, VeltoTextStyles::bodyMd(), wp::lightText()));

    m_arguments = new QPlainTextEdit(argumentsText(view.arguments), this);
    m_arguments->setReadOnly(true);
    // Read-only but selectable, so the user can copy the arguments; Tab moves focus on instead of
    // staying in the box.
    m_arguments->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_arguments->setAccessibleName(ai_text::toolArguments());
    m_arguments->setTabChangesFocus(true);
    // If this family is missing, the Monospace style hint lets font matching fall back to another
    // fixed-width font; the size follows bodySm.
    QFont mono(QStringLiteral("Fira Code"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(VeltoTextStyles::bodySm().font().pointSizeF());
    m_arguments->setFont(mono);
    m_arguments->setMaximumHeight(kArgumentsMaxHeight);
    m_arguments->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:none;border-radius:8px;"
                                              "padding:6px;}")
                                   .arg(wp::page().name(), wp::primaryText().name()));
    // As tall as the text needs, up to the box's limit; longer texts scroll.
    const int lines = int(m_arguments->document()->lineCount());
    // Height is lineSpacing times the line count plus 20, with at least one line; with a
    // lineSpacing of 18, 5 lines give 110, while 15 lines give 290, which is capped at 220.
    const int wanted = QFontMetrics(mono).lineSpacing() * std::max(1, lines) + 20;
    m_arguments->setFixedHeight(std::min(wanted, kArgumentsMaxHeight));
    column->addWidget(m_arguments);

    // An irreversible tool gets the warning and no remember box, so m_remember stays null and Run
    // always reports remember as false.
    if (view.irreversible) {
        m_warning =
            wpLabel(QStringLiteral("⚠ ") + ai_text::irreversibleWarning(), this, VeltoTextStyles::bodyMd(), wp::red());
        m_warning->setAccessibleName(ai_text::irreversibleWarning());
        column->addWidget(m_warning);
    } else {
        // The box is created on the sheet first and made the row's child once the row exists.
        m_remember = new QCheckBox(this);
        m_remember->setAccessibleName(ai_text::rememberTool());
        auto *row = new ApprovalRememberRow(m_remember, this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        m_remember->setParent(row);
        rowLayout->addWidget(m_remember, 0);
        rowLayout->addWidget(wpLabel(ai_text::rememberTool(), row, VeltoTextStyles::bodyMd(), wp::primaryText()), 1);
        column->addWidget(row);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_deny = wpButton(VeltoButtonKind::Outlined, ai_text::deny(), wp::lightText(), this, 44);
    // Run is red for an irreversible tool and teal otherwise, matching the warning above it.
    m_run = wpButton(VeltoButtonKind::Filled, ai_text::run(), view.irreversible ? wp::red() : wp::teal(), this, 44);
    buttons->addWidget(m_deny, 1);
    buttons->addWidget(m_run, 1);
    column->addLayout(buttons);

    // Deny always answers false, false, which is the denial.
    connect(m_deny, &QPushButton::clicked, this, [this] { emit answered(false, false); });
    connect(m_run, &QPushButton::clicked, this,
            [this] { emit answered(true, m_remember != nullptr && m_remember->isChecked()); });
}

QCoro::Task<ToolCallApprovalAnswer> askToolCallApproval(QWidget *anchor, ToolCallApprovalView view)
{
    if (anchor == nullptr)
        co_return ToolCallApprovalAnswer{};
    auto *content = new ToolCallApprovalSheet(view);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, view.toolName);
    // Held open, per the header, a tap outside or a drag does not close the sheet; only a choice,
    // Escape, or the screen going away ends it.
    sheet->setHeldOpen(true);
    QObject::connect(content, &ToolCallApprovalSheet::answered, sheet, [sheet](bool approved, bool remember) {
        // finish takes one QVariant, so the two flags travel as a two-element list, unpacked
        // below.
        sheet->finish(QVariant::fromValue(QVariantList{approved, remember}));
    });
    const QVariant result = co_await VeltoBottomSheet::wait(sheet);
    // No result, as after Escape, or a list that is not exactly two long, both give the default
    // answer, which is the denial.
    if (!result.isValid())
        co_return ToolCallApprovalAnswer{};
    const QVariantList pair = result.toList();
    if (pair.size() != 2)
        co_return ToolCallApprovalAnswer{};
    co_return ToolCallApprovalAnswer{pair.at(0).toBool(), pair.at(1).toBool()};
}

QCoro::Task<ToolApprovalOutcome> showToolCallApprovalSheet(QWidget *anchor, ToolCall call,
                                                           std::shared_ptr<const McpTool> tool)
{
    // With no tool there is nothing to describe, so the call is denied without showing a sheet.
    if (!tool)
        co_return ToolApprovalOutcome::denial();
    // inProcess comes from the tool's backend, irreversible from its risk tier, and the arguments
    // from the call as the model gave them.
    const ToolCallApprovalView view{tool->name(), tool->description(), tool->backend() == ToolBackend::inProcess,
                                    tool->riskTier() == ToolRiskTier::irreversible, call.args};
    const ToolCallApprovalAnswer answer = co_await askToolCallApproval(anchor, view);
    co_return ToolApprovalOutcome{answer.approved, answer.remember};
}

} // namespace velto
