/*
 * Holds every user-facing Korean string of the assistant area as inline functions returning
 * QString, grouped by screen. The vendor-call texts are re-exported so vendor errors read the same
 * here as in other areas. Texts that insert the product name, a display name or a host attach
 * their Korean particle through withKoreanParticle rather than a fixed suffix, since the
 * particle's form depends on whether the word ends in a consonant. Parameters carry only the
 * runtime parts, joined by concatenation or QString::arg.
 */
#pragma once
// The assistant area's texts, in one table.
#include "core/vendor_call.h"
#include "core/work_session_bearer.h"
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::ai_text {

// Vendor streams and key checks: the vendor calls' own fixed texts.
using vendor_text::cannotConnect;
using vendor_text::insecureVendor;
using vendor_text::keyEmpty;
using vendor_text::keyForbidden;
using vendor_text::keyInvalid;
using vendor_text::rateLimited;
using vendor_text::unexpectedStatus;
// Says the reply could not be interpreted.
inline QString cannotReadReply() { return QStringLiteral("응답을 해석하지 못했어요."); }
// A bare label with no detail.
inline QString vendorError() { return QStringLiteral("AI 오류"); }
inline QString ollamaNotFound()
{
    // These local-host texts are separate from the shared vendor ones. This one asks the user to
    // check that the host is running.
    return QStringLiteral("Ollama를 찾을 수 없어요. 호스트가 실행 중인지 확인해 주세요.");
}
inline QString ollamaUnexpectedStatus(int status)
{
    // The status number goes in the parentheses: 404 gives "(404).".
    return QStringLiteral("Ollama에 연결할 수 없어요 (%1).").arg(status);
}
// The same wording without a status number.
inline QString ollamaCannotConnect() { return QStringLiteral("Ollama에 연결할 수 없어요."); }

// Stored chats, MCP entries and the agent bridge.
inline QString newThreadTitle() { return QStringLiteral("새 대화"); }
// Delegates to the shared work-session text so the wording matches other areas.
inline QString workSessionNeeded() { return workSessionNeededText(); }

// MCP tool servers and the agent's threads.
inline QString mcpTitle() { return QStringLiteral("MCP 도구 서버"); }
// The intro heading, roughly "on my device, with my tools".
inline QString mcpIntroTitle() { return QStringLiteral("내 기기에서, 내 도구로"); }
inline QString mcpIntroBody()
{
    // Built in three pieces so the product name can take the object particle. It states that
    // connections and calls go straight from this device to the server, and that tokens are kept
    // only in the device's secure hardware storage.
    return QStringLiteral(
               "외부 MCP 서버를 연결하면 그 서버의 도구를 AI가 쓸 수 있어요. 연결·호출은 이 기기에서 서버로 바로 "
               "이뤄지고 ") +
           withKoreanParticle(kProductName, KoreanParticle::Object) +
           QStringLiteral(" 거치지 않아요. OAuth 토큰은 이 기기의 하드웨어 보안 저장소에만 보관되고, VELTO "
                          "서버로는 절대 전송되지 않아요.");
}
// The small print under the intro: the service's own address cannot be registered.
inline QString mcpOwnHostNote(const QString &domain)
{
    // The domain fills the parentheses. The fixed particle after them needs no withKoreanParticle.
    return QStringLiteral("VELTO(%1) 주소는 MCP 서버로 등록할 수 없어요.").arg(domain);
}
// The empty-list text.
inline QString mcpEmpty() { return QStringLiteral("아직 연결된 MCP 서버가 없어요."); }
inline QString mcpAddServer() { return QStringLiteral("서버 추가"); }
inline QString mcpRemove() { return QStringLiteral("해제"); }
// Paired with mcpOAuthNotConnected: the connected state, noting that the token is kept on the
// device.
inline QString mcpOAuthConnected() { return QStringLiteral("OAuth 연결됨 (기기 보관)"); }
inline QString mcpOAuthDisconnect() { return QStringLiteral("연결 해제"); }
inline QString mcpOAuthNotConnected() { return QStringLiteral("OAuth 미연결"); }
inline QString mcpOAuthConnect() { return QStringLiteral("OAuth 연결"); }
inline QString mcpConsentGiven()
{
    // Confirms consent and repeats that the token stays on the device.
    return QStringLiteral("동의했어요. 서버가 OAuth를 요구하면 이 기기에서 직접 인증하고, 토큰은 기기에만 보관돼요.");
}
// The label followed by the word for "connect".
inline QString mcpConsentTitle(const QString &label) { return label + QStringLiteral(" 연결"); }
inline QString mcpConsentBody(const QString &where)
{
    // Both the place and the product name take the direction particle. The product name's is
    // followed by a literal '는', forming '로는' or '으로는'.
    return QStringLiteral("이 기기에서 ") + withKoreanParticle(where, KoreanParticle::Direction) +
           QStringLiteral(" 직접 인증해요(PKCE). 토큰은 이 기기의 보안 저장소에만 저장되고 ") +
           withKoreanParticle(kProductName, KoreanParticle::Direction) +
           QStringLiteral("는 전송되지 않아요. 연결은 언제든 해제할 수 있어요.");
}
// The same wording as cancel() further down.
inline QString mcpCancel() { return QStringLiteral("취소"); }
inline QString mcpConsentAccept() { return QStringLiteral("동의하고 연결"); }
// The label followed by "was added".
inline QString mcpAdded(const QString &label) { return label + QStringLiteral(" 추가됐어요."); }
inline QString mcpAddTitle() { return QStringLiteral("MCP 서버 추가"); }
// The two kinds of server the add form offers: a remote HTTPS server or one on the loopback
// address.
inline QString mcpKindRemote() { return QStringLiteral("원격 HTTPS"); }
inline QString mcpKindLoopback() { return QStringLiteral("로컬 127.0.0.1"); }
inline QString mcpName() { return QStringLiteral("이름"); }
// The hints are example values rather than real entries.
inline QString mcpNameHint() { return QStringLiteral("My tools"); }
inline QString mcpUrl() { return QStringLiteral("HTTPS 주소"); }
inline QString mcpUrlHint() { return QStringLiteral("https://tools.example.com/mcp"); }
inline QString mcpPort() { return QStringLiteral("포트"); }
inline QString mcpPortHint() { return QStringLiteral("8765"); }
inline QString mcpAdd() { return QStringLiteral("추가"); }
inline QString mcpNameMissing() { return QStringLiteral("이름을 입력해 주세요."); }
inline QString mcpUrlMissing() { return QStringLiteral("HTTPS 주소를 입력해 주세요."); }
inline QString mcpPortMissing() { return QStringLiteral("포트를 입력해 주세요."); }
// Rejects an address that is not HTTPS.
inline QString mcpNotHttps() { return QStringLiteral("HTTPS 주소여야 해요."); }
// The same rule as mcpOwnHostNote, without the domain.
inline QString mcpOwnHost() { return QStringLiteral("VELTO 주소는 MCP 서버로 등록할 수 없어요."); }
// The range 1 to 65535 is the range of valid TCP ports. It is written with an en dash.
inline QString mcpBadPort() { return QStringLiteral("1–65535 사이 포트를 입력해 주세요."); }

// The same wording as agentEntry in the chat list.
inline QString agentThreadsTitle() { return QStringLiteral("작업 봇"); }
inline QString agentThreadsFailed() { return QStringLiteral("작업 목록을 불러오지 못했어요."); }
inline QString agentThreadsEmpty() { return QStringLiteral("아직 작업 기록이 없어요"); }
inline QString agentThreadsEmptyBody()
{
    // The embedded newline splits the empty-state body over two lines.
    return QStringLiteral("AI가 초안을 만들거나 발행을 준비하면\n여기에서 진행 상황을 확인할 수 있어요.");
}
inline QString agentThreadFallbackTitle() { return QStringLiteral("작업"); }
inline QString agentThreadEmpty() { return QStringLiteral("아직 진행 내역이 없어요"); }
// The thread status labels: done, error, cancelled, awaiting approval, queued, running, notice.
inline QString agentDone() { return QStringLiteral("완료"); }
inline QString agentError() { return QStringLiteral("오류"); }
inline QString agentCancelled() { return QStringLiteral("취소됨"); }
inline QString agentAwaitingApproval() { return QStringLiteral("승인 대기"); }
inline QString agentQueued() { return QStringLiteral("대기 중"); }
inline QString agentRunning() { return QStringLiteral("진행 중"); }
inline QString agentNotice() { return QStringLiteral("알림"); }
// The title used when an approval has none of its own.
inline QString agentApprovalFallback() { return QStringLiteral("승인 요청"); }
inline QString agentDecisionFailed() { return QStringLiteral("결정을 저장하지 못했어요."); }
inline QString agentWorkerLabel() { return QStringLiteral("AI 워커"); }

// ---- The assistant's screens: consent, providers, approvals, chat list, chat ----
// The consent sheet; D is the provider's display name.
inline QString consentVendorTitle(const QString &d) { return d + QStringLiteral(" 연결"); }
// The local variant reads "start" where the vendor variant reads "connect".
inline QString consentLocalTitle(const QString &d) { return d + QStringLiteral(" 시작하기"); }
inline QString consentVendorFirst(const QString &d)
{
    // Says the conversation goes straight to that vendor's servers.
    return QStringLiteral("회원님이 보내는 대화 내용을 ") + d + QStringLiteral(" 서버로 직접 보내요.");
}
inline QString consentVendorSecond()
{
    // The product name takes the topic particle, so the form depends on its last syllable.
    return withKoreanParticle(kProductName, KoreanParticle::Topic) +
           QStringLiteral(" 이 내용도, 회원님의 키도 받지 않아요. 기기에서 바로 전송돼요.");
}
// The possessive '의' has one form, so plain concatenation is enough here.
inline QString consentVendorThird(const QString &d) { return d + QStringLiteral("의 개인정보 처리방침이 적용돼요."); }
inline QString consentVendorNote(const QString &d)
{
    // Both names take the topic particle.
    return withKoreanParticle(d, KoreanParticle::Topic) + QStringLiteral(" 볼 수 있지만 ") +
           withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 받지 않아요.");
}
inline QString consentLocalFirst()
{
    // Processing stays on the device or the chosen local host.
    return QStringLiteral("이 대화는 회원님 기기(또는 지정한 로컬 호스트) 안에서만 처리돼요.");
}
inline QString consentLocalSecond()
{
    // Repeats that nothing is sent anywhere, naming the product literally.
    return QStringLiteral("어디에도 전송되지 않아요. VELTO도, 외부 회사도 받지 않아요.");
}
inline QString consentLocalNote() { return QStringLiteral("이 기기 안에서만 처리돼요."); }
// A model host that is not on this computer: the conversation leaves it.
inline QString consentRemoteFirst(const QString &host)
{
    // The remote host takes the direction particle.
    return QStringLiteral("이 대화는 지정한 호스트 ") + withKoreanParticle(host, KoreanParticle::Direction) +
           QStringLiteral(" 전송돼 그곳에서 처리돼요.");
}
inline QString consentRemoteSecond()
{
    // Says the host's operator can see the content even though the product does not.
    return withKoreanParticle(kProductName, KoreanParticle::Topic) +
           QStringLiteral(" 받지 않지만, 그 호스트를 운영하는 쪽은 볼 수 있어요.");
}
// '에서' does not vary, so the host is simply concatenated.
inline QString consentRemoteNote(const QString &host) { return host + QStringLiteral("에서 처리돼요."); }
inline QString plainHttpWarning()
{
    // Warns that unencrypted http traffic can be read on the network.
    return QStringLiteral("이 호스트는 암호화되지 않은 http로 연결돼요. 오가는 내용을 네트워크에서 볼 수 있어요.");
}
// The vendor and local confirm buttons differ, just as their titles do.
inline QString consentVendorConfirm() { return QStringLiteral("동의하고 연결"); }
inline QString consentLocalConfirm() { return QStringLiteral("시작"); }
inline QString cancel() { return QStringLiteral("취소"); }

// The providers screen.
inline QString providersTitle() { return QStringLiteral("AI 연결"); }
inline QString providersIntroTitle() { return QStringLiteral("회원님의 키로, 회원님의 AI"); }
inline QString providersIntroBody()
{
    // The product name is joined in with the topic particle. The two adjacent literals in the last
    // piece form one string. It says keys stay on this device and are not synced.
    return QStringLiteral("각 AI 제공자에서 발급한 키를 넣으면, 회원님 기기에서 그 AI로 바로 연결돼요. ") +
           withKoreanParticle(kProductName, KoreanParticle::Topic) +
           QStringLiteral(" 키도 대화도 받지 "
                          "않아요. 키는 이 기기에만 저장되고 다른 기기로 동기화되지 않아요.");
}
// The three status labels on a provider row: connected, needs a key, needs a local host.
inline QString providerConnected() { return QStringLiteral("연결됨"); }
inline QString providerNeedsKey() { return QStringLiteral("키 필요"); }
inline QString providerNeedsHost() { return QStringLiteral("로컬 호스트 필요"); }
inline QString disconnect() { return QStringLiteral("해제"); }
inline QString connect() { return QStringLiteral("연결"); }
// The display name followed by "connected".
inline QString connectedToast(const QString &d) { return d + QStringLiteral(" 연결됐어요."); }
inline QString connectKeyInstruction(const QString &d)
{
    // Asks for the API key issued in that vendor's console.
    return d + QStringLiteral(" 콘솔에서 발급한 API 키를 붙여넣으세요.");
}
// Asks for the local host's address.
inline QString connectHostInstruction() { return QStringLiteral("Ollama 호스트 주소를 입력하세요."); }
// Empty-field messages for the key and the host.
inline QString enterKey() { return QStringLiteral("키를 입력해 주세요."); }
inline QString enterHost() { return QStringLiteral("호스트를 입력해 주세요."); }
// The label of the connection test.
inline QString connectionTest() { return QStringLiteral("연결 테스트"); }

// The tool-call approval sheet.
inline QString onThisDevice() { return QStringLiteral("이 기기"); }
inline QString outsideServer() { return QStringLiteral("외부 서버"); }
// The warning names external publishing as the irreversible action.
inline QString irreversibleWarning() { return QStringLiteral("되돌릴 수 없는 작업이에요 (외부 발행)."); }
// The opt-in to allow this tool automatically from then on.
inline QString rememberTool() { return QStringLiteral("이 도구는 다음부터 자동 허용"); }
inline QString deny() { return QStringLiteral("거부"); }
inline QString run() { return QStringLiteral("실행"); }
// The heading above a call's arguments.
inline QString toolArguments() { return QStringLiteral("인수"); }

// The agent's approval card.
inline QString approvalNeeded() { return QStringLiteral("승인이 필요해요"); }
// Says the step will proceed after identity verification.
inline QString stepUpLine() { return QStringLiteral("본인 확인 후 진행돼요"); }
// The three risk tiers, from irreversible through external to on-device.
inline QString tierIrreversible() { return QStringLiteral("되돌릴 수 없음"); }
inline QString tierExternal() { return QStringLiteral("외부 작업"); }
inline QString tierLocal() { return QStringLiteral("기기 내 작업"); }
inline QString approve() { return QStringLiteral("승인"); }
inline QString reject() { return QStringLiteral("거절"); }
// The settled states of an approval card.
inline QString approved() { return QStringLiteral("승인됨"); }
inline QString rejected() { return QStringLiteral("거절됨"); }
inline QString expired() { return QStringLiteral("만료됨"); }
inline QString stepUpTitle() { return QStringLiteral("추가 인증이 필요해요"); }
// The step-up dialog's body repeats that the action cannot be undone.
inline QString stepUpBody() { return QStringLiteral("되돌릴 수 없는 작업이에요. 계속하려면 본인 확인을 해주세요."); }
inline QString confirm() { return QStringLiteral("확인"); }
inline QString stepUpReason() { return QStringLiteral("에이전트 작업을 승인하려면 본인 확인이 필요해요."); }
// While the card's approval is being fetched, and when fetching it failed.
inline QString approvalLoading() { return QStringLiteral("승인 정보를 불러오는 중이에요"); }
inline QString approvalLoadFailed() { return QStringLiteral("승인 정보를 불러오지 못했어요."); }
inline QString retry() { return QStringLiteral("다시 시도"); }

// The chat list and the honesty footer.
inline QString chatListTitle() { return QStringLiteral("AI 대화"); }
// The entry points from the chat list to the agent threads and the MCP servers. They reuse those
// screens' titles word for word.
inline QString agentEntry() { return QStringLiteral("작업 봇"); }
inline QString mcpEntry() { return QStringLiteral("MCP 도구 서버"); }
inline QString noAiTitle() { return QStringLiteral("아직 연결된 AI가 없어요"); }
inline QString noAiBody()
{
    // The newline puts the product sentence on its own line.
    return QStringLiteral("회원님의 키로 AI를 연결하면, 기기에서 바로 대화할 수 있어요.\n") +
           withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 키도 대화도 받지 않아요.");
}
inline QString connectAi() { return QStringLiteral("AI 연결하기"); }
// Points to the + button at the lower right.
inline QString noThreads() { return QStringLiteral("오른쪽 아래 + 로 새 대화를 시작하세요"); }
inline QString newChat() { return QStringLiteral("새 대화"); }
// The heading of the provider picker for a new chat.
inline QString pickProviderTitle() { return QStringLiteral("어떤 AI로 시작할까요?"); }
inline QString deleteThread() { return QStringLiteral("대화 삭제"); }
inline QString footerLocal()
{
    // The footer parts are joined by middle dots.
    return QStringLiteral("이 대화는 이 기기 안에서만 처리돼요 · 어디에도 전송되지 않아요");
}
inline QString footerVendor(const QString &label)
{
    // The label takes the subject particle, meaning that vendor is the one reading the chat.
    return QStringLiteral("이 대화는 ") + withKoreanParticle(label, KoreanParticle::Subject) +
           QStringLiteral(" 읽어요 · 열쇠는 이 기기에만 · ") + withKoreanParticle(kProductName, KoreanParticle::Topic) +
           QStringLiteral(" 받지 않아요");
}
inline QString footerRemote(const QString &host)
{
    // The host takes the direction particle, as in consentRemoteFirst.
    return QStringLiteral("이 대화는 ") + withKoreanParticle(host, KoreanParticle::Direction) +
           QStringLiteral(" 전송돼요 · 그 호스트가 읽어요 · ") +
           withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 받지 않아요");
}
// Starts with its own separator so it can be appended to a footer.
inline QString footerPlainHttp() { return QStringLiteral(" · 암호화되지 않은 http"); }

// The chat screen.
inline QString chatFallbackTitle() { return QStringLiteral("AI 대화"); }
// Shown when the chat's thread is missing.
inline QString threadNotFound() { return QStringLiteral("대화를 찾을 수 없어요"); }
inline QString composerHint() { return QStringLiteral("AI에게 물어보기"); }
inline QString send() { return QStringLiteral("보내기"); }
inline QString stop() { return QStringLiteral("정지"); }
// The title of the model picker.
inline QString switchModelTitle() { return QStringLiteral("모델 바꾸기"); }
inline QString needsConnection(const QString &d)
{
    // Points the user to the top of the screen to reconnect.
    return d + QStringLiteral(" 연결이 필요해요. 상단에서 다시 연결해 주세요.");
}
inline QString maxTokensSuffix()
{
    // Begins with a blank line and a line starting with '> ', which sets the note apart from the
    // answer it is appended to.
    return QStringLiteral("\n\n> ⚠️ 길이 제한으로 일부만 생성됐어요.");
}
// The same sentence as refused(): one form is appended to an answer, the other stands alone.
inline QString refusalSuffix() { return QStringLiteral("\n\n> AI가 이 요청에는 답하지 않았어요."); }
inline QString refused() { return QStringLiteral("AI가 이 요청에는 답하지 않았어요."); }
// The answer broke off on an error: what came is kept, marked as cut off.
inline QString cutOffSuffix() { return QStringLiteral("\n\n> ⚠️ 오류로 답변이 중간에 끊겼어요."); }
// Asks the user to try again.
inline QString turnFailed() { return QStringLiteral("답변을 받는 중 문제가 생겼어요. 다시 시도해 주세요."); }
inline QString keyStoreFailed()
{
    // Says the device's key storage could not be opened and asks the user to send again shortly.
    return QStringLiteral("이 기기의 키 저장소를 열지 못했어요. 잠시 후 다시 보내 주세요.");
}
// Says the chat was not saved and shows only on this screen.
inline QString storeFailed() { return QStringLiteral("대화를 이 기기에 저장하지 못했어요. 이번 화면에서만 보여요."); }
inline QString providerSwitched(const QString &d)
{
    // The display name takes the subject particle. The text says earlier messages are passed on
    // too.
    return QStringLiteral("이제부터 ") + withKoreanParticle(d, KoreanParticle::Subject) +
           QStringLiteral(" 이 대화를 읽어요. 지금까지 내용도 함께 전달돼요.");
}
// Tool outcome lines, marked by a leading emoji: ran, started, denied.
inline QString toolOk(const QString &n) { return QStringLiteral("🔧 ") + n + QStringLiteral(" 실행됨"); }
inline QString toolDeferred(const QString &n) { return QStringLiteral("🔧 ") + n + QStringLiteral(" 시작됨"); }
inline QString toolDenied(const QString &n) { return QStringLiteral("🚫 ") + n + QStringLiteral(" 거부됨"); }
inline QString toolError(const QString &n, const QString &m)
{
    // The tool name, a colon, then the message.
    return QStringLiteral("⚠️ ") + n + QStringLiteral(": ") + m;
}
// A single ellipsis character.
inline QString ellipsis() { return QStringLiteral("…"); }
// Who said a message, for assistive technology.
inline QString roleUser() { return QStringLiteral("내 질문"); }
// Role names for assistive technology.
inline QString roleAssistant() { return QStringLiteral("AI 답변"); }
inline QString roleThinking() { return QStringLiteral("AI 생각"); }
inline QString roleTool() { return QStringLiteral("도구"); }
// ---- end of the assistant's screens ----

// Tools, their approval and the orchestrator.
inline QString backendInProcess() { return QStringLiteral("이 기기"); }
// The name comes after the colon.
inline QString unknownTool(const QString &name) { return QStringLiteral("알 수 없는 도구예요: ") + name; }
inline QString missingArgument(const QString &name) { return QStringLiteral("필수 값이 빠졌어요: ") + name; }
// A call whose arguments ran past what one call may carry; the model reads it.
inline QString argumentsTooLong(qsizetype limit)
{
    // The limit fills the parentheses: 4000 gives "(최대 4000자)".
    return QStringLiteral("도구 인자가 너무 길어요 (최대 %1자). 더 짧게 나눠 요청해 주세요.").arg(limit);
}
// Takes no name, unlike toolDenied(n) above, and says the user refused the run.
inline QString toolDenied() { return QStringLiteral("사용자가 실행을 거부했어요."); }
// The tool descriptions. The listing one marks itself read-only, and the publishing one warns that
// external publishing cannot be undone.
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
// The server variant adds a hint to check the server.
inline QString publishServerFailed() { return QStringLiteral("발행 초안을 만들지 못했어요 (서버 확인)."); }
// An argument of the wrong JSON type: the model reads it and can send the call again.
inline QString todoTitleNotText() { return QStringLiteral("제목은 글자로 보내 주세요."); }
// Asks for a list of text values.
inline QString publishPlatformNotList() { return QStringLiteral("플랫폼은 글자 목록으로 보내 주세요."); }
// Asks for the schedule time as ISO 8601 text.
inline QString publishScheduleNotText() { return QStringLiteral("예약 시각은 ISO8601 글자로 보내 주세요."); }

} // namespace velto::ai_text
