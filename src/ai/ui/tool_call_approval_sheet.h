#pragma once
// The sheet in which the user runs or denies one tool call of the assistant. It
// stays until the user chooses: a tap outside and a drag do not close it, and
// Escape (or the screen going away) answers the denial.
#include "ai/tools/approval_policy.h"
#include "ai/tools/mcp_tool.h"
#include "foundation/json.h"

#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velto {

// What the sheet shows of one call: the tool as the registry describes it and the
// arguments the model gave.
struct ToolCallApprovalView {
    QString toolName;
    QString description;
    bool inProcess = true; // the tool runs in this program (an MCP tool runs elsewhere)
    bool irreversible = false;
    Json arguments = Json::object();
};

// The user's answer; both false is the denial.
struct ToolCallApprovalAnswer {
    bool approved = false;
    bool remember = false;
    bool operator==(const ToolCallApprovalAnswer &) const = default;
};

class ToolCallApprovalSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArgumentsMaxHeight = 220;

    explicit ToolCallApprovalSheet(const ToolCallApprovalView &view, QWidget *parent = nullptr);

    // The arguments as shown: JSON indented by two spaces per level.
    static QString argumentsText(const Json &arguments);

    QLabel *backendChip() const { return m_backend; }
    QPlainTextEdit *argumentsBox() const { return m_arguments; }
    QLabel *warningLabel() const { return m_warning; }    // null for a tool that can be remembered
    QCheckBox *rememberBox() const { return m_remember; } // null for an irreversible tool
    QPushButton *denyButton() const { return m_deny; }
    QPushButton *runButton() const { return m_run; }

signals:
    void answered(bool approved, bool remember);

private:
    QLabel *m_backend;
    QPlainTextEdit *m_arguments;
    QLabel *m_warning = nullptr;
    QCheckBox *m_remember = nullptr;
    QPushButton *m_deny;
    QPushButton *m_run;
};

// Opens the sheet over the window of `anchor` and waits for the answer. A sheet
// closed without a choice, or a null anchor, answers the denial.
QCoro::Task<ToolCallApprovalAnswer> askToolCallApproval(QWidget *anchor, ToolCallApprovalView view);
// The same for a call the orchestrator asks about.
QCoro::Task<ToolApprovalOutcome> showToolCallApprovalSheet(QWidget *anchor, ToolCall call,
                                                           std::shared_ptr<const McpTool> tool);

} // namespace velto
