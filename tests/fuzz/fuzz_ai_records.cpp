// The assistant's record readers on any bytes: what the credential store holds (the
// chats, their index and the MCP entries) reads as a list without ever throwing,
// and the agent bridge's answers read as a value or throw a FormatError.
#include "ai/agent_bridge_service.h"
#include "ai/ai_conversation_store.h"
#include "ai/mcp_server_store.h"
#include "ai/stored_list.h"
#include "foundation/json_list.h"
#include "fuzz_seeds.h"

#include <QByteArray>
#include <cstdlib>
#include <functional>

using namespace velto;

namespace {

std::optional<QString> storedText(const QByteArray &b) { return QString::fromUtf8(b); }

const std::function<void(const QByteArray &)> kAiReaders[] = {
    [](const QByteArray &b) { readStoredList<AiThreadMeta>(storedText(b), &AiThreadMeta::fromJson); },
    [](const QByteArray &b) { readStoredList<AiChatMessage>(storedText(b), &AiChatMessage::fromJson); },
    [](const QByteArray &b) { readStoredList<McpServerConfig>(storedText(b), &McpServerConfig::fromJson); },
    [](const QByteArray &b) { readJsonList<BotThreadDto>(b, "bot threads", &BotThreadDto::fromJson); },
    [](const QByteArray &b) { readJsonList<JobEventDto>(b, "job events", &JobEventDto::fromJson); },
    [](const QByteArray &b) { JobApprovalDto::fromJson(parseJsonObject(b)); },
    [](const QByteArray &b) { ApprovalDecisionResult::fromJson(parseJsonObject(b)); },
};

// Stored readers are let off nothing: they must not throw at all.
constexpr size_t kStoredReaders = 3;

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer calls it by this name
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const size_t which = data[0] % std::size(kAiReaders);
    try {
        kAiReaders[which](body);
    } catch (const FormatError &) {
        if (which < kStoredReaders)
            std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    return {
        bytes(
            "\x00[{\"id\":\"t1\",\"title\":\"x\",\"p\":\"openai\",\"m\":\"m\",\"u\":\"2026-01-01T00:00:00.000\"},{\"id\":2},7]"),
        bytes("\x01[{\"r\":\"u\",\"b\":\"hi\",\"t\":\"s\"},{\"r\":\"a\",\"b\":\"x\",\"p\":\"google\"},{\"b\":false}]"),
        bytes("\x02[1,{\"id\":\"x\"},{\"id\":\"y\",\"kind\":\"loopback\",\"port\":8765.5,\"url\":null}]"),
        bytes("\x03[{\"id\":\"b\",\"kind\":\"publisher\",\"display_label\":\"l\",\"last_event_at\":\"t\"}]"),
        bytes("\x04[{\"event_seq\":7.0,\"job_id\":\"j\",\"event_type\":\"approval_requested\",\"approval_id\":\"a\","
              "\"progress\":3,\"detail_ref\":null}]"),
        bytes(
            "\x05{\"risk_tier\":\"irreversible\",\"summary_label\":\"s\",\"status\":\"pending\",\"requires_step_up\":true}"),
        bytes("\x06{\"approval_status\":\"approved\",\"job_state\":\"running\"}"),
    };
}
