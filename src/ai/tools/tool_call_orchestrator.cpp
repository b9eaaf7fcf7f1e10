/*
 * Runs one assistant turn as an async generator. Each cycle sends the growing history to the
 * provider and passes text, thinking and usage pieces on. Meanwhile it collects tool-call starts
 * and argument fragments into an OrchestratorCycle. If calls were taken, it appends an assistant
 * message with their tool uses, runs each call through runOne, and appends one tool message
 * holding all the results. runOne finds the tool, checks its required arguments, applies the
 * approval policy with a per-reply count of remembered runs, and invokes it. The text and thinking
 * budgets are counted across all cycles, not per cycle.
 */
#include "ai/tools/tool_call_orchestrator.h"

#include "foundation/codec.h"
#include "ai/ai_texts.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace velto {

namespace {

// What one request's reply leaves behind for the tool cycle that may follow it.
struct OrchestratorCycle {
    // The reply's answer text, kept for the assistant message that records the calls; thinking is
    // not kept.
    QString text;
    QStringList callOrder;             // ids in order of first arrival, each once
    QHash<QString, QString> callNames; // the latest name each id was given
    QHash<QString, QString> callArgs;  // the joined argument fragments of each id
    QSet<QString> oversized;           // ids whose arguments ran past the bound
    // Stays endTurn unless the vendor sends a Stop.
    StopReason stop = StopReason::endTurn;
};

// The part of `piece` that fits when `kept` units are kept of at most `limit`; a
// surrogate pair is never split.
QString orchestratorFit(const QString &piece, qsizetype kept, qsizetype limit)
{
    // leftWholeChars is given the room left. E.g. with limit 100 and 95 kept, a 10-unit piece
    // yields its first 5 units, or 4 if the fifth would start a surrogate pair.
    return leftWholeChars(piece, limit - kept);
}

} // namespace

QCoro::AsyncGenerator<ChatDelta> ToolCallOrchestrator::run(
    ToolContext context, ProviderCreds creds, std::vector<ai::ChatMessage> history, QString model,
    ToolResultCallback onToolResult, std::shared_ptr<ApprovalPolicy> policy, std::shared_ptr<const AiProvider> provider,
    std::shared_ptr<const ToolRegistry> registry, ToolApprovalRequest requestApproval,
    std::shared_ptr<AbortSignal> abort) const
{
    // A null signal means the run is never aborted; the check is made only between steps.
    const auto aborted = [&abort] { return abort && abort->isAborted(); };
    // `history` is this run's own copy: the working history grows here and nowhere else.
    const std::vector<ToolSpec> specs = registry->toSpecs();
    // Counted across every cycle, so the caps bound the whole run's output, not each reply.
    qsizetype textKept = 0;
    qsizetype thinkingKept = 0;
    for (int cycle = 0; cycle < kCycleLimit; ++cycle) {
        ChatRequest request;
        request.model = model;
        // The whole history is copied into each request, since later cycles append to it.
        request.messages = history;
        if (!specs.empty())
            request.tools = specs;
        request.maxTokens = 2048;
        request.abort = abort;

        OrchestratorCycle state;
        bool cut = false; // the answer ran past what it may keep
        {
            // The reply lives in this block so that a break destroys it, ending its request,
            // before any tool runs.
            QCoro::AsyncGenerator<ChatDelta> reply = provider->stream(std::move(request), creds);
            auto it = co_await reply.begin();
            while (it != reply.end()) {
                ChatDelta &delta = *it;
                if (auto *text = std::get_if<TextDelta>(&delta)) {
                    const QString fits = orchestratorFit(text->text, textKept, kMaxAnswerChars);
                    // Assigned rather than accumulated: a piece that fits whole clears it, and the
                    // loop breaks right after the piece that overflowed.
                    cut = fits.size() < text->text.size();
                    textKept += fits.size();
                    state.text += fits;
                    if (!fits.isEmpty())
                        co_yield TextDelta{fits};
                } else if (auto *thinking = std::get_if<ThinkingDelta>(&delta)) {
                    const QString fits = orchestratorFit(thinking->text, thinkingKept, kMaxThinkingChars);
                    cut = fits.size() < thinking->text.size();
                    thinkingKept += fits.size();
                    if (!fits.isEmpty())
                        co_yield ThinkingDelta{fits};
                } else if (std::holds_alternative<UsageDelta>(delta)) {
                    // Usage passes through untouched and counts against no budget.
                    co_yield std::move(delta);
                } else if (const auto *start = std::get_if<ToolCallStart>(&delta)) {
                    // A new id is taken only while fewer than kMaxCallsPerReply are held. A
                    // repeated start for a taken id renames it but keeps its place. A 17th id is
                    // dropped, and so are its later starts and fragments, since it never enters
                    // callNames.
                    if (!state.callNames.contains(start->id)) {
                        if (state.callOrder.size() < kMaxCallsPerReply) {
                            state.callOrder.append(start->id);
                            state.callNames.insert(start->id, start->name);
                        }
                    } else {
                        state.callNames.insert(start->id, start->name);
                    }
                    // Arguments are set empty only once per taken id, so a repeated start does not
                    // wipe fragments already joined.
                    if (state.callNames.contains(start->id) && !state.callArgs.contains(start->id))
                        state.callArgs.insert(start->id, QString());
                } else if (const auto *fragment = std::get_if<ToolCallDelta>(&delta)) {
                    // Only the calls taken collect arguments, each up to its bound.
                    if (state.callNames.contains(fragment->id) && !state.oversized.contains(fragment->id)) {
                        QString &args = state.callArgs[fragment->id];
                        // The bound is on the joined text. With 65,530 units kept, a 10-unit
                        // fragment makes 65,540 > 65,536, so the call is marked oversized and what
                        // it had is dropped; its later fragments are ignored.
                        if (args.size() + fragment->argumentsFragment.size() > kMaxArgumentChars) {
                            state.oversized.insert(fragment->id);
                            args.clear();
                        } else {
                            args += fragment->argumentsFragment;
                        }
                    }
                } else if (const auto *stop = std::get_if<Stop>(&delta)) {
                    // The vendor's Stop is recorded, not forwarded; the run sends its own Stop at
                    // the end.
                    state.stop = stop->reason;
                } else if (std::holds_alternative<StreamError>(delta)) {
                    // An error after an abort is swallowed, since the abort caused it. Either way
                    // the run ends without a Stop.
                    if (!aborted())
                        co_yield std::move(delta);
                    co_return;
                }
                if (cut)
                    break; // letting the reply go ends its request
                co_await ++it;
            }
        }
        // Checked after the reply ends, so a stream cut short by an abort yields no Stop and runs
        // no tool.
        if (aborted())
            co_return;
        // A cut is reported as maxTokens even when the vendor sent no such stop.
        if (cut) {
            co_yield Stop{StopReason::maxTokens};
            co_return;
        }

        // A reply with no taken calls ends the turn with the vendor's own stop reason.
        if (state.callOrder.isEmpty()) {
            co_yield Stop{state.stop};
            co_return;
        }

        // Any text comes first, then one tool-use block per call in callOrder, each carrying the
        // parsed args.
        ai::ChatMessage asked{ChatRole::assistant, QString(), {}};
        if (!state.text.isEmpty())
            asked.blocks.emplace_back(TextBlock{state.text});
        std::vector<ToolCall> calls;
        calls.reserve(size_t(state.callOrder.size()));
        for (const QString &id : std::as_const(state.callOrder)) {
            // An oversized call still gets a tool-use block here, with empty args because its text
            // was cleared.
            ToolCall call{id, state.callNames.value(id), parseArgs(state.callArgs.value(id))};
            asked.blocks.emplace_back(ToolUseBlock{call.id, call.name, call.args});
            calls.push_back(std::move(call));
        }
        history.push_back(std::move(asked));

        ai::ChatMessage answered{ChatRole::tool, QString(), {}};
        // Shared by every runOne of this reply and made fresh each cycle, so the
        // remembered-allowance count starts again with each reply.
        auto rememberedRuns = std::make_shared<int>(0);
        for (const ToolCall &call : calls) {
            // Checked before each call, so calls not yet started are skipped and no tool message
            // is added.
            if (aborted())
                co_return;
            // An oversized call is refused here without lookup or approval; its result still goes
            // to the callback and to the model.
            const ToolResult result =
                state.oversized.contains(call.id)
                    ? ToolResult(ToolError{ai_text::argumentsTooLong(kMaxArgumentChars)})
                    : co_await runOne(call, registry, context, policy, requestApproval, rememberedRuns);
            if (onToolResult)
                onToolResult(call, result);
            answered.blocks.emplace_back(resultBlock(call, result));
        }
        // Each taken call has exactly one result block, so tool uses and results pair one to one
        // in the next request.
        history.push_back(std::move(answered));
    }
    // The fifth cycle's results are never sent: a run makes at most five requests.
    co_yield Stop{StopReason::endTurn};
}

QCoro::Task<ToolResult> ToolCallOrchestrator::runOne(ToolCall call, std::shared_ptr<const ToolRegistry> registry,
                                                     ToolContext context, std::shared_ptr<ApprovalPolicy> policy,
                                                     ToolApprovalRequest requestApproval,
                                                     std::shared_ptr<int> rememberedRuns)
{
    // Lookup is by exact name, so an empty or misspelled name becomes unknownTool before any
    // check.
    const std::shared_ptr<const McpTool> tool = registry->byName(call.name);
    if (!tool)
        co_return ToolError{ai_text::unknownTool(call.name)};
    // Arguments are checked before approval, so the member is never asked about a call that would
    // be refused anyway.
    if (std::optional<QString> missing = validate(tool->inputSchema(), call.args))
        co_return ToolError{*missing};
    // A remembered allowance covers a few calls of one reply, not any number of them.
    bool unasked = policy->autoAllows(*tool);
    // Allowed readLocal tools never touch the counter. For other tools only the first
    // kRememberedRunsPerReply allowed calls run unasked; the sixth such call in one reply asks
    // again.
    if (unasked && tool->riskTier() != ToolRiskTier::readLocal) {
        unasked = *rememberedRuns < kRememberedRunsPerReply;
        if (unasked)
            ++*rememberedRuns;
    }
    if (!unasked) {
        // With no approval callback the call is denied, so such a run can only use tools the
        // policy allows unasked.
        const ToolApprovalOutcome outcome =
            requestApproval ? co_await requestApproval(tool, call) : ToolApprovalOutcome::denial();
        if (!outcome.approved)
            co_return ToolDenied{ai_text::toolDenied()};
        // Remembering happens only on approval and affects later calls only.
        if (outcome.remember)
            policy->remember(*tool);
    }
    // Exceptions from invoke are not caught here and end the run.
    co_return co_await tool->invoke(std::move(call), std::move(context));
}

std::optional<QString> ToolCallOrchestrator::validate(const Json &inputSchema, const Json &args)
{
    // A schema that is not an object, or has no array "required", checks nothing. Non-string
    // entries in "required" are skipped.
    if (!inputSchema.is_object())
        return std::nullopt;
    const auto required = inputSchema.find("required");
    if (required == inputSchema.end() || !required->is_array())
        return std::nullopt;
    for (const Json &name : *required) {
        if (!name.is_string())
            continue;
        const std::string &key = name.get_ref<const std::string &>();
        const auto value = args.is_object() ? args.find(key) : args.end();
        // When args is not an object, the first required key is reported missing. A null value
        // counts as missing.
        if (!args.is_object() || value == args.end() || value->is_null())
            return ai_text::missingArgument(qs(key));
    }
    return std::nullopt;
}

Json ToolCallOrchestrator::parseArgs(const QString &text)
{
    // Blank text gives {} without parsing. A top-level array or number and a FormatError also give
    // {}, so the call still goes ahead and validate reports any required key.
    if (text.trimmed().isEmpty())
        return Json::object();
    try {
        Json parsed = parseJson(text.toUtf8());
        return parsed.is_object() ? parsed : Json::object();
    } catch (const FormatError &) {
        return Json::object();
    }
}

ToolResultBlock ToolCallOrchestrator::resultBlock(const ToolCall &call, const ToolResult &result)
{
    // Ok and deferred results go as JSON text with the error flag off; errors and denials go as
    // text with it on. A denial always sends the shared denial text, not its own reason.
    if (const auto *ok = std::get_if<ToolOk>(&result))
        return {call.id, QString::fromUtf8(dumpJson(ok->data)), false};
    if (const auto *error = std::get_if<ToolError>(&result))
        return {call.id, error->message, true};
    if (std::holds_alternative<ToolDenied>(result))
        return {call.id, ai_text::toolDenied(), true};
    // Anything left is ToolDeferred; the model is told {"status":"started","job_id":...}.
    Json started = Json::object();
    started["status"] = "started";
    started["job_id"] = ss(std::get<ToolDeferred>(result).jobId);
    return {call.id, QString::fromUtf8(dumpJson(started)), false};
}

std::shared_ptr<ToolCallOrchestrator> toolCallOrchestratorProvider(AppContainer &c)
{
    // Created once per container and shared after that.
    return c.get(toolCallOrchestratorProviderKey, [] { return std::make_shared<ToolCallOrchestrator>(); });
}

} // namespace velto
