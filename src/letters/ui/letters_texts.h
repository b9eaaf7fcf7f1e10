/*
 * Holds every user-facing text of the letter, daily-thought, sent-box and voice-letter screens, as
 * inline functions grouped by screen, together with the length limit that the fields and counters
 * share. Most return fixed Korean text. A few build accessible names from a handle, tag or status,
 * and a few take a flag that picks Korean or English. Texts containing \n carry their own line
 * break.
 */
#pragma once
// The texts of the letter and daily-thought screens, in one table.
#include "ui/l10n/korean_particles.h"

#include <QString>
#include <QStringList>

namespace velto::letters_text {

// A character outside the Basic Multilingual Plane counts as two units. LetterTextEdit and its
// counter measure with QString::size, so they count the same way.
inline constexpr int kMaxLetterLength = 140; // UTF-16 code units

inline QString cancel() { return QStringLiteral("취소"); }
// counter(5) gives "5/140"; the number after the slash always follows kMaxLetterLength.
inline QString counter(int n) { return QStringLiteral("%1/%2").arg(n).arg(kMaxLetterLength); }

// Composing a glass letter.
inline QString composeTitle() { return QStringLiteral("편지 쓰기"); }
inline QString pendingNotice() { return QStringLiteral("먼저 보낸 편지에 회신이 오면 새 편지를 띄울 수 있어요."); }
inline QString letterHint() { return QStringLiteral("오늘 전하고 싶은 말이 있나요?"); }
// The 140 in this accessible name is written out, so it does not follow kMaxLetterLength; the same
// holds for replyFieldName and thoughtFieldName.
inline QString letterFieldName() { return QStringLiteral("편지 내용 입력, 최대 140자"); }
inline QString tagsLabel() { return QStringLiteral("관심사 태그 (선택)"); }
// tagChipName("#일상") gives "#일상 태그", the name a screen reader speaks for the chip.
inline QString tagChipName(const QString &tag) { return tag + QStringLiteral(" 태그"); }
inline QString audienceLabel() { return QStringLiteral("누구에게 닿을까요? (선택)"); }
inline QString genderFilterName() { return QStringLiteral("성별"); }
inline QString ageFilterName() { return QStringLiteral("나이"); }
inline QString floatLetter() { return QStringLiteral("편지 띄우기"); }
inline QString sendFailed() { return QStringLiteral("편지를 보내지 못했어요. 잠시 후 다시 시도해 보세요."); }
inline QString anyone() { return QStringLiteral("무관"); }
// The order here sets each chip's place in addTagChips, four to a row: the first four tags form
// row 0 and the other three row 1.
inline QStringList letterTags()
{
    return {QStringLiteral("#일상"), QStringLiteral("#고민"), QStringLiteral("#음악"), QStringLiteral("#산책"),
            QStringLiteral("#감사"), QStringLiteral("#위로"), QStringLiteral("#설렘")};
}
// anyone() leads both option lists, so the two filters share one first entry and one string.
inline QStringList genderOptions() { return {anyone(), QStringLiteral("남성"), QStringLiteral("여성")}; }
inline QStringList ageOptions()
{
    return {anyone(), QStringLiteral("10대"), QStringLiteral("20대"), QStringLiteral("30대"), QStringLiteral("40대+")};
}

// Waiting, expired and empty.
inline QString myLetter() { return QStringLiteral("내 편지"); }
inline QString envelopeAfloat() { return QStringLiteral("바다 위에 떠 있는 편지 봉투"); }
inline QString letterAtSea() { return QStringLiteral("편지가 바다 위에 있어요."); }
inline QString willTellYou() { return QStringLiteral("누군가 발견하면\n알려드릴게요."); }
inline QString hasDeadline() { return QStringLiteral("열람 기한 있음"); }
// Handles end in digits ("별빛-03"), read as Korean numerals: 영, 삼 take 과, 이 takes 와.
inline QString toConversationWith(const QString &handle)
{
    // withKoreanParticle picks the form of the With particle to attach to handle, and the rest of
    // the label follows it.
    return withKoreanParticle(handle, KoreanParticle::With) + QStringLiteral("의 연결방으로");
}
inline QString cancelLetter() { return QStringLiteral("편지 취소"); }
inline QString replyArrived() { return QStringLiteral("회신이 왔어요."); }
inline QString cancelFailed() { return QStringLiteral("편지를 취소하지 못했어요. 잠시 후 다시 시도해 보세요."); }
inline QString letterFaded() { return QStringLiteral("편지가 빛바랬어요."); }
inline QString noAnswerButNew() { return QStringLiteral("답이 오지 않았지만,\n새 편지를 써볼 수 있어요."); }
inline QString writeNewLetter() { return QStringLiteral("새 편지 쓰기"); }
inline QString noLetterYet() { return QStringLiteral("아직 편지가 없어요."); }
inline QString firstLetter() { return QStringLiteral("첫 편지를 써보면\n어떨까요?"); }
inline QString writeLetter() { return QStringLiteral("편지 쓰기"); }

// Inbox and view.
inline QString inboxTitle() { return QStringLiteral("받은 편지"); }
inline QString poolFailed() { return QStringLiteral("편지를 불러오지 못했어요."); }
inline QString allRead() { return QStringLiteral("오늘 받은 편지를 모두 읽었어요."); }
inline QString maybeTomorrow() { return QStringLiteral("내일 또 도착할 수도 있어요."); }
inline QString unopenedLetter() { return QStringLiteral("아직 열지 않은 편지"); }
// letterCardName("별빛-03", false) gives "별빛-03의 텍스트 편지. 미열람, 열람 기한 있음"; with read true the ending
// is "열람됨" instead.
inline QString letterCardName(const QString &handle, bool read)
{
    return handle + QStringLiteral("의 텍스트 편지. ") +
           (read ? QStringLiteral("열람됨") : QStringLiteral("미열람, 열람 기한 있음"));
}
// The prefix makes a screen reader say that the handle is anonymous before reading it.
inline QString anonymousHandle(const QString &handle) { return QStringLiteral("익명 핸들 ") + handle; }
inline QString whatToDo() { return QStringLiteral("이 편지에 어떻게 할까요?"); }
inline QString clearing() { return QStringLiteral("편지가 또렷해지고 있어요…"); }
inline QString resonate() { return QStringLiteral("공명"); }
inline QString replyAction() { return QStringLiteral("회신하기"); }
inline QString pass() { return QStringLiteral("넘기기"); }
inline QString report() { return QStringLiteral("신고"); }
inline QString reportFailed() { return QStringLiteral("신고하지 못했어요. 잠시 후 다시 시도해 주세요."); }
// The glass letters' resonance stays on this device: the service has no call for it.
inline QString resonanceKept() { return QStringLiteral("공명을 표시했어요."); }

// Replying to a glass letter.
inline QString replyTitle() { return QStringLiteral("회신하기"); }
inline QString replyHint() { return QStringLiteral("마음에 닿은 말이 있다면 전해보세요."); }
inline QString replyFieldName() { return QStringLiteral("회신 내용 입력, 최대 140자"); }
inline QString sendReply() { return QStringLiteral("회신 보내기"); }
inline QString replySent() { return QStringLiteral("회신을 보냈어요. 연결방이 열렸습니다."); }
inline QString replyFailed() { return QStringLiteral("회신을 보내지 못했어요. 잠시 후 다시 시도해 보세요."); }

// The sent box.
inline QString sentTitle() { return QStringLiteral("보낸 편지"); }
inline QString sentShortcut() { return QStringLiteral("보낸함"); }
inline QString textLetter() { return QStringLiteral("텍스트 편지"); }
inline QString voiceLetter() { return QStringLiteral("음성 편지"); }
inline QString segmentAll() { return QStringLiteral("전체"); }
inline QString segmentText() { return QStringLiteral("글"); }
inline QString segmentVoice() { return QStringLiteral("음성"); }
inline QString statusWaiting() { return QStringLiteral("물결 위"); }
inline QString statusReplied() { return QStringLiteral("회신 도착"); }
inline QString statusGone() { return QStringLiteral("흘러감"); }
// sentCardName(textLetter(), statusWaiting()) gives "텍스트 편지. 물결 위": the kind, then the status.
inline QString sentCardName(const QString &kind, const QString &status) { return kind + QStringLiteral(". ") + status; }
inline QString boxFailed() { return QStringLiteral("편지함을 불러오지 못했어요."); }
inline QString tryLater() { return QStringLiteral("잠시 후 다시 시도해 주세요."); }
inline QString retry() { return QStringLiteral("다시 시도"); }
inline QString nothingSent() { return QStringLiteral("아직 흘려보낸 편지가 없어요."); }
inline QString floatFirst() { return QStringLiteral("오픈챗에서 첫 편지를 띄워보세요."); }
inline QString letterGone() { return QStringLiteral("이 편지는 흘러가 버렸어요."); }

// Daily thoughts.
inline QString thoughtTitle() { return QStringLiteral("오늘의 한마디"); }
// thoughtQuotaNotice and thoughtDailyLimit are separate texts, so changing one leaves the other as
// it is.
inline QString thoughtQuotaNotice() { return QStringLiteral("오늘 한마디를 이미 띄웠어요. 내일 다시 쓸 수 있어요."); }
inline QString thoughtHint() { return QStringLiteral("오늘 떠오른 것을 써보세요."); }
inline QString thoughtFieldName() { return QStringLiteral("오늘의 한마디 입력, 최대 140자"); }
inline QString sendThought() { return QStringLiteral("보내기"); }
inline QString thoughtSent() { return QStringLiteral("한마디를 띄웠어요."); }
inline QString thoughtDailyLimit() { return QStringLiteral("오늘 보낼 수 있는 편지를 다 보냈어요. 내일 또 써볼게요."); }
inline QString thoughtSendFailed() { return QStringLiteral("보내지 못했어요. 잠시 후 다시 시도해 보세요."); }
inline QString thoughtPoolFailed() { return QStringLiteral("불러오지 못했어요."); }
inline QString noThoughtYet() { return QStringLiteral("아직 떠오른 한마디가 없어요."); }
inline QString thoughtsComeSlowly() { return QStringLiteral("한마디는 천천히 닿기도 해요."); }
inline QString resonated() { return QStringLiteral("공명함"); }
inline QString resonanceSent() { return QStringLiteral("공명을 전했어요."); }
inline QString resonanceFailed() { return QStringLiteral("공명을 전하지 못했어요. 잠시 후 다시 시도해 주세요."); }

// Voice letters.
inline QString voiceComposeTitle() { return QStringLiteral("음성 편지 보내기"); }
inline QString voiceQuotaNotice()
{
    return QStringLiteral("오늘 흘려보낼 수 있는 음성을 다 보냈어요. 내일 또 띄울 수 있어요.");
}
inline QString boatSending() { return QStringLiteral("음성을 흘려보내는 중"); }
inline QString boatAfloat() { return QStringLiteral("음성이 물결 위에 떠 있어요"); }
inline QString boatGone() { return QStringLiteral("음성이 흘러가 버렸어요"); }
inline QString boatArrived() { return QStringLiteral("음성이 도착했어요"); }
inline QString boatHeard() { return QStringLiteral("이미 들은 음성 편지"); }
// The button starts with one click and stops with the next, so its spoken label says so.
inline QString recordButtonName(bool korean)
{
    return korean ? QStringLiteral("음성 편지 녹음 버튼, 클릭하여 시작하고 다시 클릭하여 중지")
                  : QStringLiteral("Voice letter record button, click to start and click again to stop");
}
inline QString recordHint() { return QStringLiteral("클릭하여 녹음 시작 / 중지"); }
inline QString atMost30s() { return QStringLiteral("최대 30초"); }
inline QString playPreview() { return QStringLiteral("미리 듣기"); }
inline QString pausePreview() { return QStringLiteral("미리 듣기 일시정지"); }
inline QString recordAgain() { return QStringLiteral("다시 녹음"); }
inline QString letItDrift() { return QStringLiteral("흘려보내기"); }
inline QString notHeardClearly(bool korean)
{
    return korean ? QStringLiteral("음성을 알아듣지 못했어요. 다시 녹음해 주세요.")
                  : QStringLiteral("Couldn't make out the recording. Please try again.");
}
inline QString microphoneNeeded() { return QStringLiteral("마이크 권한이 필요해요. 설정에서 허용해 주세요."); }
inline QString within30s() { return QStringLiteral("30초 이내로 담아 주세요."); }
inline QString voiceDailyLimit() { return QStringLiteral("오늘 흘려보낼 수 있는 음성을 다 보냈어요."); }
inline QString voiceSendFailed() { return QStringLiteral("지금은 보내지 못했어요. 잠시 후 다시 시도해 주세요."); }
inline QString sttUnsupportedTitle(bool korean)
{
    // Both the title and the text below take the same language flag, so a caller passes one value
    // to get a matching pair.
    return korean ? QStringLiteral("이 기기에서는 음성 편지를 보낼 수 없어요")
                  : QStringLiteral("Voice letters aren't available on this device");
}
inline QString sttUnsupportedText(bool korean)
{
    return korean ? QStringLiteral("음성 편지는 보내기 전, 기기 안에서만 안전 검사를 거쳐요. 이 기기는 그 검사를 "
                                   "지원하지 않아서 전송을 막아뒀어요.")
                  : QStringLiteral("Before sending, voice letters are checked for safety entirely on your device. "
                                   "This device doesn't support that on-device check, so sending is turned off here.");
}
// "m:ss" of a length in milliseconds, minutes without padding.
inline QString voiceLength(qint64 ms)
{
    // Minutes are ms / 60000 mod 60, unpadded; seconds are ms / 1000 mod 60, padded to two digits
    // with '0'. 75000 gives "1:15" and 5000 gives "0:05"; any leftover milliseconds are dropped,
    // so 59999 gives "0:59".
    return QStringLiteral("%1:%2").arg((ms / 60000) % 60).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
}
// voiceLetterLength(30000) gives "음성 편지 · 0:30".
inline QString voiceLetterLength(qint64 ms) { return QStringLiteral("음성 편지 · ") + voiceLength(ms); }
inline QString myVoiceLetter() { return QStringLiteral("내 음성 편지"); }
inline QString voiceAtSea() { return QStringLiteral("음성이 물결 위에 있어요."); }
inline QString withdrawLetter() { return QStringLiteral("편지 회수"); }
inline QString withdrawFailed() { return QStringLiteral("편지를 회수하지 못했어요. 잠시 후 다시 시도해 주세요."); }
inline QString voiceDrifted() { return QStringLiteral("음성이 흘러가 버렸어요."); }
inline QString noOneHeard() { return QStringLiteral("아무도 듣지 못했지만,\n새 음성을 띄울 수 있어요."); }
inline QString newVoiceLetter() { return QStringLiteral("새 음성 편지 보내기"); }
inline QString voiceInboxTitle() { return QStringLiteral("받은 음성 편지"); }
inline QString voicePoolFailed() { return QStringLiteral("음성 편지를 불러오지 못했어요."); }
inline QString noVoiceYet() { return QStringLiteral("도착한 음성이 없어요."); }
inline QString voiceMaybeTomorrow() { return QStringLiteral("내일 또 닿을 수도 있어요."); }
inline QString voiceCardName(const QString &handle)
{
    // The status part is fixed: every voice card is named as unheard and time-limited, whatever
    // its state.
    return handle + QStringLiteral("의 음성 편지. ") + QStringLiteral("미청취, 열람 기한 있음");
}
// Like willTellYou and noOneHeard, this text breaks onto two lines at its \n.
inline QString listenOnce() { return QStringLiteral("한 번만 들을 수 있어요.\n들으면 다시 들을 수 없어요."); }
inline QString listen() { return QStringLiteral("들어보기"); }
inline QString play() { return QStringLiteral("재생"); }
inline QString pause() { return QStringLiteral("일시정지"); }
inline QString alreadyHeard() { return QStringLiteral("이미 들은 편지예요."); }
inline QString cannotHearAgain() { return QStringLiteral("다시 들을 수 없어요."); }
inline QString couldNotOpen() { return QStringLiteral("지금은 열지 못했어요."); }
inline QString whatToDoVoice() { return QStringLiteral("이 음성 편지에 어떻게 할까요?"); }
inline QString newRoomOpens() { return QStringLiteral("회신하면 새 대화방이 열립니다."); }
inline QString sendFirstMessage() { return QStringLiteral("대화방에서 첫 메시지를 보내보세요."); }
inline QString roomOpened() { return QStringLiteral("연결방이 열렸습니다."); }

} // namespace velto::letters_text
