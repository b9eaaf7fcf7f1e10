#pragma once
// The assistant's tool layer: what a tool is, the call the model asks for, what a
// tool receives besides it, and the four ways a call ends.
#include "foundation/app_container.h"
#include "foundation/errors.h"
#include "foundation/json.h"

#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace velto {

// In increasing order of what a tool may do; the approval policy compares positions.
enum class ToolRiskTier {
    readLocal,       // reads the member's own data, changes nothing: never asks
    writeReversible, // changes data in a way that can be undone: asks until the namespace is allowed
    irreversible,    // acts outside the application for good: always asks
};

// Where a tool's work runs.
enum class ToolBackend { inProcess };

// The chip the approval sheet shows for a backend ("이 기기").
QString toolBackendLabel(ToolBackend backend);

// One call the model asked for.
struct ToolCall {
    QString id;                 // the vendor's id of the call (its ToolUseBlock's id)
    QString name;               // as the model gave it; empty when the vendor sent none
    Json args = Json::object(); // the parsed arguments; empty when none or not an object
    bool operator==(const ToolCall &) const = default;
};

// What a tool receives besides the call: the application's services, read through
// their providers at the moment of use, so a tool keeps no references of its own.
class ToolContext {
public:
    explicit ToolContext(AppContainer &container) : m_container(&container) {}

    // `provider(container)`: the provider's current value.
    template <class Provider>
    decltype(auto) read(Provider &&provider) const
    {
        return std::forward<Provider>(provider)(container());
    }

private:
    // The container, or a StateError when it was destroyed under a running turn.
    AppContainer &container() const;

    QPointer<AppContainer> m_container;
};

// The tool ran; `data` is what the model is told.
struct ToolOk {
    Json data = Json::object();
    bool operator==(const ToolOk &) const = default;
};
// The call failed, was refused by a check, or named no known tool.
struct ToolError {
    QString message;
    bool operator==(const ToolError &) const = default;
};
// The member denied the call.
struct ToolDenied {
    QString reason;
    bool operator==(const ToolDenied &) const = default;
};
// The service started a job that completes later.
struct ToolDeferred {
    QString jobId;
    bool operator==(const ToolDeferred &) const = default;
};

using ToolResult = std::variant<ToolOk, ToolError, ToolDenied, ToolDeferred>;

// One line for test output and debugging.
QString describeToolResult(const ToolResult &result);

// A tool the model may call. Implementations are stateless constant objects.
class McpTool {
public:
    McpTool(QString name, QString description, Json inputSchema, ToolRiskTier riskTier,
            ToolBackend backend = ToolBackend::inProcess);
    virtual ~McpTool() = default;
    McpTool(const McpTool &) = delete;
    McpTool &operator=(const McpTool &) = delete;

    // "namespace.action"; the namespace is what an allowance remembers.
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    // Sent to the vendor unchanged; only its "required" list is checked before a call.
    const Json &inputSchema() const { return m_inputSchema; }
    ToolRiskTier riskTier() const { return m_riskTier; }
    ToolBackend backend() const { return m_backend; }

    // Runs one call. Expected failures come back as ToolError; anything thrown ends
    // the assistant's turn.
    virtual QCoro::Task<ToolResult> invoke(ToolCall call, ToolContext context) const = 0;

private:
    QString m_name;
    QString m_description;
    Json m_inputSchema;
    ToolRiskTier m_riskTier;
    ToolBackend m_backend;
};

using McpToolList = std::vector<std::shared_ptr<const McpTool>>;

} // namespace velto
