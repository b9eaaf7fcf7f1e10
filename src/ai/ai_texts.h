#pragma once
// The assistant area's texts, in one table.
#include <QString>

namespace velto::ai_text {

// Vendor streams and key checks: short fixed texts shown as they stand.
inline QString keyInvalid() { return QStringLiteral("키가 올바르지 않아요."); }
inline QString keyForbidden() { return QStringLiteral("이 키에 권한이 없어요."); }
inline QString rateLimited() { return QStringLiteral("잠시 후 다시 시도해 주세요 (요청 한도)."); }
inline QString cannotConnect() { return QStringLiteral("연결할 수 없어요 (네트워크 확인)."); }
inline QString cannotReadReply() { return QStringLiteral("응답을 해석하지 못했어요."); }
inline QString keyEmpty() { return QStringLiteral("키가 비어 있어요."); }
// "연결할 수 없어요 (201)." for a probe answered with an unexpected success status.
inline QString unexpectedStatus(int status) { return QStringLiteral("연결할 수 없어요 (%1).").arg(status); }
inline QString vendorError() { return QStringLiteral("AI 오류"); }
inline QString ollamaNotFound()
{
    return QStringLiteral("Ollama를 찾을 수 없어요. 호스트가 실행 중인지 확인해 주세요.");
}
inline QString ollamaUnexpectedStatus(int status)
{
    return QStringLiteral("Ollama에 연결할 수 없어요 (%1).").arg(status);
}
inline QString ollamaCannotConnect() { return QStringLiteral("Ollama에 연결할 수 없어요."); }

// Stored chats, MCP entries and the agent bridge.
inline QString newThreadTitle() { return QStringLiteral("새 대화"); }
inline QString workSessionNeeded() { return QStringLiteral("Work 세션이 필요해요."); }

} // namespace velto::ai_text
