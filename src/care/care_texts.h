/*
 * Holds the visible texts of the care and family screens, grouped by screen in separate blocks of
 * one namespace. Most are fixed strings. A few are small functions that put a name or a count into
 * a sentence. Some are built when the program starts by joining kProductName to a Korean particle
 * with withKoreanParticle, because the particle's form depends on how the word before it ends.
 * Texts named Suffix follow a number or a name, as careDateText shows with kMonthSuffix and
 * kDaySuffix.
 */
#pragma once
// The family screens' own texts, in one table.
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::care_text {

// Care list
inline const QString kEventsTitle = QStringLiteral("기념일 챙기기");
inline const QString kAddEvent = QStringLiteral("기념일 추가");
inline const QString kFilterAll = QStringLiteral("전체");
// Both filter words stay in Latin letters, the same words that begin kSpaceLife and kSpaceWork, so
// the filter and the register sheet name each space alike.
inline const QString kFilterLife = QStringLiteral("Life");
inline const QString kFilterWork = QStringLiteral("Work");
// careMonthHeaderText shows these two for the current and the following month. Every other month
// is its number plus kMonthSuffix.
inline const QString kThisMonth = QStringLiteral("이번달");
inline const QString kNextMonth = QStringLiteral("다음달");
// Shared by the month headers and careDateText, which builds "5월 8일" from 5 and 8.
inline const QString kMonthSuffix = QStringLiteral("월");
inline const QString kDaySuffix = QStringLiteral("일");
// Begins with a space because it is appended after another text.
inline const QString kMoreMenuSuffix = QStringLiteral(" 더보기 메뉴");
// careReminderChipText shows this for any shared event in place of its reminder preference.
inline const QString kShared = QStringLiteral("공유됨");
// The four chip labels reminderShortLabel returns, one for each ReminderPref in the enum's order.
// The reminder sheet's longer title and body for each are further down.
inline const QString kQuietCard = QStringLiteral("조용한 카드");
inline const QString kWeeklyDigest = QStringLiteral("주간 요약");
inline const QString kDayOf = QStringLiteral("당일 알림");
inline const QString kOff = QStringLiteral("알림 없음");
inline const QString kLoadFailed = QStringLiteral("불러오기 실패");
inline const QString kRetry = QStringLiteral("다시 시도");
// Both end with a colon and a space, so the reason for the failure can be appended.
inline const QString kSaveFailed = QStringLiteral("저장 실패: ");
inline const QString kDeleteFailed = QStringLiteral("삭제 실패: ");

// Upcoming cards
inline const QString kToday = QStringLiteral("오늘");
// careDayLabel appends this to a count from 1 to 7: 3 gives "3일 후". A count of 0 shows kToday
// instead.
inline const QString kDaysLater = QStringLiteral("일 후");

} // namespace velto::care_text

namespace velto::care_text {

// Reminder sheet
inline const QString kRemindTitle = QStringLiteral("리마인드 방식");
// The sheet's title and body pairs follow the order of ReminderPref: quiet card, weekly digest,
// day of, off.
inline const QString kRemindQuietTitle = QStringLiteral("앱에서 조용히 알려드려요");
inline const QString kRemindQuietBody = QStringLiteral("가족 탭에 카드로 표시돼요. 알림 없음.");
inline const QString kRemindDigestTitle = QStringLiteral("주간 요약에 포함");
inline const QString kRemindDigestBody = QStringLiteral("매주 월요일, 이번 주 기념일을 한 번에 알려드려요.");
inline const QString kRemindDayOfTitle = QStringLiteral("당일 아침 한 번만");
inline const QString kRemindDayOfBody = QStringLiteral("기념일 당일 오전 9시에 한 번만 알려드려요.");
inline const QString kRemindOffTitle = QStringLiteral("표시 안 함");
inline const QString kRemindOffBody = QStringLiteral("이 기념일은 피드에서 숨깁니다.");
// The notice holds the whole sentence in one string, so it wraps wherever the screen breaks it.
inline const QString kRemindNotice =
    QStringLiteral("기기 설정에서 알림을 허용해야 알림을 받을 수 있어요. 허용하지 않으면 앱 내 카드로만 표시돼요.");
// The particle is attached to kProductName rather than written in, since its form follows the
// name's last sound.
inline const QString kRemindSealedNote =
    withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 기념일 정보를 암호화하여 보관합니다.");
inline const QString kSave = QStringLiteral("저장하기");

} // namespace velto::care_text

namespace velto::care_text {

// Care list, the row menu and its dialog
inline const QString kEdit = QStringLiteral("수정");
inline const QString kRemindSetting = QStringLiteral("리마인드 설정");
inline const QString kShareEvent = QStringLiteral("기념일 공유하기");
inline const QString kDelete = QStringLiteral("삭제");
inline const QString kCancel = QStringLiteral("취소");
inline const QString kDeleteTitle = QStringLiteral("기념일 삭제");
inline const QString kUnopenedReason = QStringLiteral("이름이 이 기기에서 열리지 않아 바꿀 수 없어요");
inline const QString kEmptyTitle = QStringLiteral("아직 등록된 기념일이 없어요");
// The embedded \n breaks the message into two lines wherever it is shown.
inline const QString kEmptyMessage = QStringLiteral("가족·지인의 특별한 날을\n조용히 기억해 드려요");
inline const QString kEmptyAction = QStringLiteral("기념일 추가하기");
inline const QString kEmptyNote =
    QStringLiteral("연락처 앱에 접근하지 않습니다.\n직접 입력하거나 상대방 동의 후 공유 받을 수 있어요.");
inline QString deleteQuestion(const QString &label)
{
    // The label is wrapped in straight double quotes, and the object particle is attached to the
    // quoted whole.
    return withKoreanParticle(u'"' + label + u'"', KoreanParticle::Object) + QStringLiteral(" 삭제할까요?");
}

// Register sheet
inline const QString kEditEvent = QStringLiteral("기념일 수정");
inline const QString kClose = QStringLiteral("닫기");
inline const QString kKind = QStringLiteral("종류");
// careShareKindText uses these three names for the fixed kinds. A Custom day shows its own name
// instead; kKindCustom is only the label of the option to type one.
inline const QString kKindBirthday = QStringLiteral("생일");
inline const QString kKindAnniversary = QStringLiteral("기념일");
inline const QString kKindFounding = QStringLiteral("창업일");
inline const QString kKindCustom = QStringLiteral("직접 입력");
inline const QString kCustomHint = QStringLiteral("종류 이름 (예: 합격기념일)");
inline const QString kWhose = QStringLiteral("누구의 기념일인가요?");
inline const QString kLabelHint = QStringLiteral("예: 엄마, 친구 지수, 회사");
inline const QString kDate = QStringLiteral("날짜");
// Same words as kMonthSuffix and kDaySuffix, kept as separate entries because these label the date
// fields rather than follow a number.
inline const QString kMonth = QStringLiteral("월");
inline const QString kDay = QStringLiteral("일");
inline const QString kIncludeYear = QStringLiteral("연도 포함 (생일 권장)");
inline const QString kYear = QStringLiteral("연도");
// careShareDateText puts this after a year, then a space and the date: "1990년 5월 8일".
inline const QString kYearSuffix = QStringLiteral("년");
inline const QString kSpace = QStringLiteral("공간");
inline const QString kSpaceLife = QStringLiteral("Life 가족·지인");
inline const QString kSpaceWork = QStringLiteral("Work 직장");
inline const QString kVipTitle = QStringLiteral("특별히 더 챙기고 싶어요");
inline const QString kVipNote = QStringLiteral("켜면 피드에서 별표로 강조돼요.");
// Shown when saving is asked for with no name typed.
inline const QString kNameRequired = QStringLiteral("누구의 기념일인지 입력해 주세요.");
// A day created whose name did not reach it: saving again names it, never a second day.
inline const QString kSavedWithoutName =
    QStringLiteral("기념일은 저장됐지만 이름은 아직 저장되지 않았어요. 저장하기를 다시 눌러 주세요.");
// A day created whose answer did not say which one: it is on the list, without its name.
inline const QString kSavedUnnamedInList =
    QStringLiteral("기념일은 저장됐지만 이름은 저장되지 않았어요. 목록에서 수정해 이름을 다시 입력해 주세요.");
inline const QString kRetypeName = QStringLiteral("이름이 이 기기에서 열리지 않았어요. 다시 입력해 주세요.");

} // namespace velto::care_text

namespace velto::care_text {

// Share request and answer
inline const QString kShareNote =
    QStringLiteral("공유하면 상대방도 이 기념일을 볼 수 있어요. 상대방이 수락해야 공유됩니다.");
// The title of the share sheet. The search field, recent chats and failure texts below belong to
// its contact picker.
inline const QString kShareWhom = QStringLiteral("누구에게 공유할까요?");
inline const QString kNameSearch = QStringLiteral("이름 검색");
inline const QString kRecentChats = QStringLiteral("최근 대화");
inline const QString kContactsFailed = QStringLiteral("연락처를 불러오지 못했어요.");
inline const QString kNoMatch = QStringLiteral("검색 결과가 없어요.");
// The product name appears twice, but only the first carries a particle, which withKoreanParticle
// attaches at startup.
inline const QString kShareContactsNote = withKoreanParticle(kProductName, KoreanParticle::Topic) +
                                          QStringLiteral(" 연락처 앱에 접근하지 않아요.\n") + kProductName +
                                          QStringLiteral(" 연락처에 있는 분께만 공유 요청을 보낼 수 있어요.");
inline const QString kSendShare = QStringLiteral("공유 요청 보내기");
// What the program did: the request went to the service, and its card into the
// conversation with the recipient, where they answer it.
inline QString shareSentToChat(const QString &name)
{
    // The name is passed bare; the sentence itself adds the honorific after it.
    return QStringLiteral("공유 요청을 보냈어요. ") + name + QStringLiteral("님과의 대화방에 요청 카드를 남겼어요.");
}
// The request exists on the service, but its card did not reach the conversation:
// sending again carries the same request's card, it makes no second request.
inline QString shareCardNotDelivered(const QString &name)
{
    // Like shareSentToChat, it takes the bare name and adds the honorific itself.
    return QStringLiteral("공유 요청은 만들었지만 ") + name +
           QStringLiteral(
               "님과의 대화방에 요청 카드를 보내지 못했어요. 공유 요청 보내기를 다시 누르면 카드만 다시 보내요.");
}
// The request exists, but the service's answer did not say which one it is: no card
// can name it.
inline QString shareCardUnnamed(const QString &name)
{
    // Takes the bare name in the same way as the two functions above.
    return QStringLiteral("공유 요청은 만들었지만 요청 번호를 받지 못해 ") + name +
           QStringLiteral("님과의 대화방에 요청 카드를 보내지 못했어요.");
}
// Shown when the day is already being shared.
inline const QString kAlreadyShared = QStringLiteral("이미 이 기념일을 공유 중이에요.");
inline const QString kShareFailed = QStringLiteral("공유 요청 전송에 실패했어요. 잠시 후 다시 시도해 주세요.");

// The request's card in the conversation
inline const QString kShareCardTitle = QStringLiteral("기념일 공유 요청");
// The spoken form of the sender's own card uses this title. The recipient's uses kShareCardTitle,
// followed by kShareCardRespond. An unreadable body is spoken as kShareCardTitle plus
// kShareCardUnreadable.
inline const QString kShareCardSentTitle = QStringLiteral("내가 보낸 기념일 공유 요청");
inline const QString kShareCardRespond = QStringLiteral("눌러서 응답하기");
inline const QString kShareCardUnreadable = QStringLiteral("이 공유 요청은 읽을 수 없어요.");

inline const QString kRespondTitle = QStringLiteral("공유 요청");
inline const QString kRequester = QStringLiteral("상대방");
// Names the requester only by the generic word of kRequester, with a line break after it.
inline const QString kRespondHeading = QStringLiteral("상대방님이\n기념일 공유를 요청했어요");
inline const QString kRespondEvent = QStringLiteral("기념일");
inline const QString kRespondShared = QStringLiteral("공유되는 정보: 이름 · 날짜만");
inline const QString kRespondDisclosure =
    QStringLiteral("수락하면: 상대방의 가족 탭에 표시됩니다.\n위치 · 채팅 내용은 공유되지 않아요.");
inline const QString kMutualQuestion = QStringLiteral("상대방에게도 내 기념일을 공유할까요?");
inline const QString kMutualBody = QStringLiteral("켜면 상대방도 내 생일을 볼 수 있어요.");
// Explains why the offer of sharing one's own day in return is not made on this screen.
inline const QString kMutualUnavailable =
    QStringLiteral("누가 요청했는지 이 화면에서 확인할 수 없어 지금은 내 기념일을 함께 공유하지 않아요.");
inline const QString kAccept = QStringLiteral("수락하기");
inline const QString kLater = QStringLiteral("나중에");
inline const QString kReject = QStringLiteral("거절하기");
// For a request already answered.
inline const QString kAlreadyHandled = QStringLiteral("이미 처리된 요청입니다.");
inline const QString kRespondFailed = QStringLiteral("처리에 실패했어요. 잠시 후 다시 시도해 주세요.");

} // namespace velto::care_text

namespace velto::care_text {

// Family dashboard
inline const QString kDashboardTitle = QStringLiteral("가족 안심");
// Leads from the dashboard to the care list.
inline const QString kManageEvents = QStringLiteral("기념일 관리");
inline const QString kAddPact = QStringLiteral("가족 약속 추가");
inline const QString kDisclosure = QStringLiteral("이 화면에서 볼 수 없는 것: 위치 정보 · 채팅 내용 · 통화 상대방");
inline const QString kEmptyPactsTitle = QStringLiteral("아직 가족 약속이 없어요");
inline const QString kEmptyPactsBody = QStringLiteral("가족과 약속을 맺으면 서로 안심할 수 있어요.");
inline const QString kMakePact = QStringLiteral("가족 약속 만들기");
inline const QString kWaitingCaption = QStringLiteral("수락 대기 중");
inline const QString kSosDisabled = QStringLiteral("SOS는 활성 약속이 있을 때 사용할 수 있어요.");
// kProductName takes the object particle here, attached at startup like the other built texts.
inline const QString kActiveSubtitle =
    QStringLiteral("오늘 ") + withKoreanParticle(kProductName, KoreanParticle::Object) + QStringLiteral(" 사용했어요");
inline const QString kAwaitingPartner = QStringLiteral("상대방의 수락을 기다리는 중");
inline const QString kProposedToMe = QStringLiteral("가족 약속을 제안했어요");
inline const QString kBadgeActive = QStringLiteral("연결됨");
// Each badge has a short form to show and a longer spoken form for screen readers; the pair below
// follows the same pattern.
inline const QString kBadgeActiveSpoken = QStringLiteral("가족 약속 연결됨");
inline const QString kBadgeWaiting = QStringLiteral("대기 중");
inline const QString kBadgeWaitingSpoken = QStringLiteral("약속 수락 대기 중");
inline const QString kAcceptPact = QStringLiteral("수락");
// Appended to the partner's name for the spoken label of the accept button.
inline const QString kAcceptPactSpokenSuffix = QStringLiteral("의 가족 약속 수락");
inline const QString kRejectPact = QStringLiteral("거절");
inline const QString kRejectPactSpoken = QStringLiteral("가족 약속 거절");
inline const QString kRejectTitle = QStringLiteral("약속을 거절할까요?");
inline const QString kRejectBody = QStringLiteral("이 가족 약속 제안이 사라져요. 나중에 다시 맺을 수 있어요.");
inline const QString kAcceptFailed = QStringLiteral("지금은 수락하지 못했어요. 잠시 후 다시.");
inline const QString kRejectFailed = QStringLiteral("지금은 거절하지 못했어요. 잠시 후 다시.");
inline const QString kSos = QStringLiteral("SOS");
inline const QString kSosSpoken = QStringLiteral("SOS 가족 알림 보내기");
inline const QString kSosNote = QStringLiteral("가족 전원에게 즉시 알립니다");
inline const QString kSosConfirmTitle = QStringLiteral("SOS를 보내시겠습니까?");
inline const QString kSosConfirmBody =
    QStringLiteral("가족 모두에게 즉시 SOS를 보냅니다.\n위치 정보는 포함되지 않습니다.");
inline const QString kSend = QStringLiteral("보내기");
inline const QString kSosPickerTitle = QStringLiteral("어느 약속에 SOS를 보낼까요?");
inline const QString kSosFailed = QStringLiteral("SOS 전송 실패: ");
inline const QString kNetworkError = QStringLiteral("네트워크 오류");
inline const QString kSosSent = QStringLiteral("SOS 전송됨");
// Follows the number of people the SOS reached.
inline const QString kSosRecipientsSuffix = QStringLiteral("명에게 알림이 전달됐습니다.");
inline const QString kSosIdPrefix = QStringLiteral("SOS ID: ");
// The single ellipsis character, appended to text that was cut short.
inline const QString kEllipsis = QStringLiteral("…");

// Upcoming cards
inline const QString kUpcomingCaption = QStringLiteral("다가오는 날");
inline const QString kUpcomingEmptyMessage = QStringLiteral("가족·지인의 특별한 날을 기억해 두세요.");
inline const QString kRetryShort = QStringLiteral("재시도");
inline const QString kGift = QStringLiteral("선물하기");
// Appended to a name for the spoken label of the gift button.
inline const QString kGiftSpokenSuffix = QStringLiteral("에게 선물하기");
inline const QString kTakenCare = QStringLiteral("챙겼어요");
inline const QString kTakenCareDone = QStringLiteral("챙겼어요 완료");
inline const QString kListingFailed = QStringLiteral("상품 정보를 불러오지 못했어요. 잠시 후 다시 시도해 주세요.");
// Follows a price number.
inline const QString kWon = QStringLiteral("원");

} // namespace velto::care_text

namespace velto::care_text {

// Pact wizard
inline const QString kStepPartner = QStringLiteral("가족 약속");
inline const QString kStepRules = QStringLiteral("약속 규칙 선택");
inline const QString kStepCeremony = QStringLiteral("약속 확정");
inline const QString kStepPending = QStringLiteral("약속 전송됨");
inline const QString kBack = QStringLiteral("뒤로");
inline const QString kPartnerHeading = QStringLiteral("누구와 약속을 맺을까요?");
inline const QString kPartnerNote = QStringLiteral("가족 약속은 서로의 동의가 필요합니다.");
inline const QString kContactsUnavailable = QStringLiteral("연락처를 불러올 수 없어요");
inline const QString kNoContacts = QStringLiteral("연락처가 없어요.\n먼저 연락처를 추가하세요.");
inline const QString kChooseContact = QStringLiteral("연락처를 선택하세요");
// The three suffixes here follow a partner's name or a rule count, with no space before them.
inline const QString kPactWithSuffix = QStringLiteral("님과 약속해요");
inline const QString kRulesHeadingSuffix = QStringLiteral("님과의 약속 규칙");
inline const QString kRulesNote = QStringLiteral("약속 규칙은 이후에도 변경할 수 있습니다.");
inline const QString kRulesButtonSuffix = QStringLiteral("개 규칙으로 약속하기");
// With partner "A" and 3 rules this gives "A님과" on one line and "3가지 약속을 맺습니다" on the next.
inline QString ceremonyHeading(const QString &partner, int rules)
{
    return partner + QStringLiteral("님과\n") + QString::number(rules) + QStringLiteral("가지 약속을 맺습니다");
}
inline const QString kCeremonyNote = QStringLiteral("약속은 양측이 모두 수락해야 효력이 생깁니다.");
inline const QString kSending = QStringLiteral("전송 중...");
inline const QString kSendingToSuffix = QStringLiteral("님에게 약속 요청을 보냅니다.");
inline const QString kErrorPrefix = QStringLiteral("오류: ");
inline const QString kSeal = QStringLiteral("약속하기");
// Built from kProductName; the body joins it with the direction particle.
inline const QString kRuleCallsTitle = kProductName + QStringLiteral(" 통화만");
inline const QString kRuleCallsBody = QStringLiteral("약속한 연락처와의 중요한 통화는 ") +
                                      withKoreanParticle(kProductName, KoreanParticle::Direction) +
                                      QStringLiteral("만 합니다.");
inline const QString kRuleVideoTitle = QStringLiteral("돈 요청 시 영상 통화");
inline const QString kRuleVideoBody = QStringLiteral("돈 이체 요청을 받으면 반드시 영상 통화로 확인합니다.");
inline const QString kRuleDndTitle = QStringLiteral("DND 방해 허용");
inline const QString kRuleDndBody = QStringLiteral("집중 모드 중에도 서로의 긴급 메시지를 받습니다.");
inline const QString kRuleSosTitle = QStringLiteral("SOS 즉시 알림");
inline const QString kRuleSosBody = QStringLiteral("SOS 발송 시 위치 정보 없이 즉시 서로에게 알립니다.");
// A failure that is not the network's carries nothing worth showing as it stands.
inline const QString kSealFailed = QStringLiteral("약속 요청을 보내지 못했어요");
inline const QString kSentTitle = QStringLiteral("약속 요청이 전송되었습니다");
inline const QString kSentNote = QStringLiteral("상대방이 수락하면 약속이 활성화됩니다.");
inline const QString kPactIdPrefix = QStringLiteral("약속 ID: ");
// With 4 this gives "선택한 약속 규칙 4개".
inline QString chosenRulesHeading(int rules)
{
    return QStringLiteral("선택한 약속 규칙 ") + QString::number(rules) + QStringLiteral("개");
}
inline const QString kDone = QStringLiteral("완료");

// Acceptance ceremony
inline const QString kCeremonyBarrier = QStringLiteral("약속 수락");
inline const QString kCeremonyRunning = QStringLiteral("약속을 맺는 중");
// The partner's name takes the "with" particle through withKoreanParticle, so the form matches the
// name's ending.
inline QString joined(const QString &partner)
{
    return withKoreanParticle(partner, KoreanParticle::With) + QStringLiteral(" 약속으로 이어졌어요");
}
inline const QString kJoinedNote = QStringLiteral("이제 서로 안심할 수 있어요.");
inline const QString kConfirm = QStringLiteral("확인");

} // namespace velto::care_text
