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

// MCP tool servers and the agent's threads.
inline QString mcpTitle() { return QStringLiteral("MCP 도구 서버"); }
inline QString mcpIntroTitle() { return QStringLiteral("내 기기에서, 내 도구로"); }
inline QString mcpIntroBody()
{
    return QStringLiteral(
        "외부 MCP 서버를 연결하면 그 서버의 도구를 AI가 쓸 수 있어요. 연결·호출은 이 기기에서 서버로 바로 "
        "이뤄지고 VELTO을 거치지 않아요. OAuth 토큰은 이 기기의 하드웨어 보안 저장소에만 보관되고, VELTO "
        "서버로는 절대 전송되지 않아요.");
}
// The small print under the intro: the service's own address cannot be registered.
inline QString mcpOwnHostNote(const QString &domain)
{
    return QStringLiteral("VELTO(%1) 주소는 MCP 서버로 등록할 수 없어요.").arg(domain);
}
inline QString mcpEmpty() { return QStringLiteral("아직 연결된 MCP 서버가 없어요."); }
inline QString mcpAddServer() { return QStringLiteral("서버 추가"); }
inline QString mcpRemove() { return QStringLiteral("해제"); }
inline QString mcpOAuthConnected() { return QStringLiteral("OAuth 연결됨 (기기 보관)"); }
inline QString mcpOAuthDisconnect() { return QStringLiteral("연결 해제"); }
inline QString mcpOAuthNotConnected() { return QStringLiteral("OAuth 미연결"); }
inline QString mcpOAuthConnect() { return QStringLiteral("OAuth 연결"); }
inline QString mcpConsentGiven()
{
    return QStringLiteral("동의했어요. 서버가 OAuth를 요구하면 이 기기에서 직접 인증하고, 토큰은 기기에만 보관돼요.");
}
inline QString mcpConsentTitle(const QString &label) { return label + QStringLiteral(" 연결"); }
inline QString mcpConsentBody(const QString &where)
{
    return QStringLiteral("이 기기에서 ") + where +
           QStringLiteral("로 직접 인증해요(PKCE). 토큰은 이 기기의 보안 저장소에만 저장되고 VELTO으로는 전송되지 "
                          "않아요. 연결은 언제든 해제할 수 있어요.");
}
inline QString mcpCancel() { return QStringLiteral("취소"); }
inline QString mcpConsentAccept() { return QStringLiteral("동의하고 연결"); }
inline QString mcpAdded(const QString &label) { return label + QStringLiteral(" 추가됐어요."); }
inline QString mcpAddTitle() { return QStringLiteral("MCP 서버 추가"); }
inline QString mcpKindRemote() { return QStringLiteral("원격 HTTPS"); }
inline QString mcpKindLoopback() { return QStringLiteral("로컬 127.0.0.1"); }
inline QString mcpName() { return QStringLiteral("이름"); }
inline QString mcpNameHint() { return QStringLiteral("My tools"); }
inline QString mcpUrl() { return QStringLiteral("HTTPS 주소"); }
inline QString mcpUrlHint() { return QStringLiteral("https://tools.example.com/mcp"); }
inline QString mcpPort() { return QStringLiteral("포트"); }
inline QString mcpPortHint() { return QStringLiteral("8765"); }
inline QString mcpAdd() { return QStringLiteral("추가"); }
inline QString mcpNameMissing() { return QStringLiteral("이름을 입력해 주세요."); }
inline QString mcpUrlMissing() { return QStringLiteral("HTTPS 주소를 입력해 주세요."); }
inline QString mcpPortMissing() { return QStringLiteral("포트를 입력해 주세요."); }
inline QString mcpNotHttps() { return QStringLiteral("HTTPS 주소여야 해요."); }
inline QString mcpOwnHost() { return QStringLiteral("VELTO 주소는 MCP 서버로 등록할 수 없어요."); }
inline QString mcpBadPort() { return QStringLiteral("1–65535 사이 포트를 입력해 주세요."); }

inline QString agentThreadsTitle() { return QStringLiteral("작업 봇"); }
inline QString agentThreadsFailed() { return QStringLiteral("작업 목록을 불러오지 못했어요."); }
inline QString agentThreadsEmpty() { return QStringLiteral("아직 작업 기록이 없어요"); }
inline QString agentThreadsEmptyBody()
{
    return QStringLiteral("AI가 초안을 만들거나 발행을 준비하면\n여기에서 진행 상황을 확인할 수 있어요.");
}
inline QString agentThreadFallbackTitle() { return QStringLiteral("작업"); }
inline QString agentThreadEmpty() { return QStringLiteral("아직 진행 내역이 없어요"); }
inline QString agentDone() { return QStringLiteral("완료"); }
inline QString agentError() { return QStringLiteral("오류"); }
inline QString agentCancelled() { return QStringLiteral("취소됨"); }
inline QString agentAwaitingApproval() { return QStringLiteral("승인 대기"); }
inline QString agentQueued() { return QStringLiteral("대기 중"); }
inline QString agentRunning() { return QStringLiteral("진행 중"); }
inline QString agentNotice() { return QStringLiteral("알림"); }
inline QString agentApprovalFallback() { return QStringLiteral("승인 요청"); }
inline QString agentDecisionFailed() { return QStringLiteral("결정을 저장하지 못했어요."); }
inline QString agentWorkerLabel() { return QStringLiteral("AI 워커"); }

} // namespace velto::ai_text
