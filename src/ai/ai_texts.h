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

// Tools, their approval and the orchestrator.
inline QString backendInProcess() { return QStringLiteral("이 기기"); }
inline QString unknownTool(const QString &name) { return QStringLiteral("알 수 없는 도구예요: ") + name; }
inline QString missingArgument(const QString &name) { return QStringLiteral("필수 값이 빠졌어요: ") + name; }
inline QString toolDenied() { return QStringLiteral("사용자가 실행을 거부했어요."); }
inline QString todoListDescription() { return QStringLiteral("내 할 일 목록을 읽어요 (읽기 전용)."); }
inline QString todoCreateDescription() { return QStringLiteral("새 할 일을 추가해요."); }
inline QString publishIntentDescription()
{
    return QStringLiteral("숏폼을 발행 초안으로 만들어요. 외부 발행은 되돌릴 수 없어요.");
}
inline QString todoListFailed() { return QStringLiteral("할 일을 불러오지 못했어요."); }
inline QString todoTitleEmpty() { return QStringLiteral("제목이 비어 있어요."); }
inline QString todoCreateFailed() { return QStringLiteral("할 일을 추가하지 못했어요."); }
inline QString publishPlatformMissing() { return QStringLiteral("플랫폼을 하나 이상 골라 주세요."); }
inline QString publishFailed() { return QStringLiteral("발행 초안을 만들지 못했어요."); }
inline QString publishServerFailed() { return QStringLiteral("발행 초안을 만들지 못했어요 (서버 확인)."); }
// An argument of the wrong JSON type: the model reads it and can send the call again.
inline QString todoTitleNotText() { return QStringLiteral("제목은 글자로 보내 주세요."); }
inline QString publishPlatformNotList() { return QStringLiteral("플랫폼은 글자 목록으로 보내 주세요."); }
inline QString publishScheduleNotText() { return QStringLiteral("예약 시각은 ISO8601 글자로 보내 주세요."); }

} // namespace velto::ai_text
