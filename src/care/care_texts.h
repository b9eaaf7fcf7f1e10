#pragma once
// The family screens' own texts, in one table.
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::care_text {

// Care list
inline const QString kEventsTitle = QStringLiteral("기념일 챙기기");
inline const QString kAddEvent = QStringLiteral("기념일 추가");
inline const QString kFilterAll = QStringLiteral("전체");
inline const QString kFilterLife = QStringLiteral("Life");
inline const QString kFilterWork = QStringLiteral("Work");
inline const QString kThisMonth = QStringLiteral("이번달");
inline const QString kNextMonth = QStringLiteral("다음달");
inline const QString kMonthSuffix = QStringLiteral("월");
inline const QString kDaySuffix = QStringLiteral("일");
inline const QString kMoreMenuSuffix = QStringLiteral(" 더보기 메뉴");
inline const QString kShared = QStringLiteral("공유됨");
inline const QString kQuietCard = QStringLiteral("조용한 카드");
inline const QString kWeeklyDigest = QStringLiteral("주간 요약");
inline const QString kDayOf = QStringLiteral("당일 알림");
inline const QString kOff = QStringLiteral("알림 없음");
inline const QString kLoadFailed = QStringLiteral("불러오기 실패");
inline const QString kRetry = QStringLiteral("다시 시도");
inline const QString kSaveFailed = QStringLiteral("저장 실패: ");
inline const QString kDeleteFailed = QStringLiteral("삭제 실패: ");

// Upcoming cards
inline const QString kToday = QStringLiteral("오늘");
inline const QString kDaysLater = QStringLiteral("일 후");

} // namespace velto::care_text

namespace velto::care_text {

// Reminder sheet
inline const QString kRemindTitle = QStringLiteral("리마인드 방식");
inline const QString kRemindQuietTitle = QStringLiteral("앱에서 조용히 알려드려요");
inline const QString kRemindQuietBody = QStringLiteral("가족 탭에 카드로 표시돼요. 알림 없음.");
inline const QString kRemindDigestTitle = QStringLiteral("주간 요약에 포함");
inline const QString kRemindDigestBody = QStringLiteral("매주 월요일, 이번 주 기념일을 한 번에 알려드려요.");
inline const QString kRemindDayOfTitle = QStringLiteral("당일 아침 한 번만");
inline const QString kRemindDayOfBody = QStringLiteral("기념일 당일 오전 9시에 한 번만 알려드려요.");
inline const QString kRemindOffTitle = QStringLiteral("표시 안 함");
inline const QString kRemindOffBody = QStringLiteral("이 기념일은 피드에서 숨깁니다.");
inline const QString kRemindNotice =
    QStringLiteral("기기 설정에서 알림을 허용해야 알림을 받을 수 있어요. 허용하지 않으면 앱 내 카드로만 표시돼요.");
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
inline const QString kEmptyMessage = QStringLiteral("가족·지인의 특별한 날을\n조용히 기억해 드려요");
inline const QString kEmptyAction = QStringLiteral("기념일 추가하기");
inline const QString kEmptyNote =
    QStringLiteral("연락처 앱에 접근하지 않습니다.\n직접 입력하거나 상대방 동의 후 공유 받을 수 있어요.");
inline QString deleteQuestion(const QString &label) { return u'"' + label + QStringLiteral("\"을 삭제할까요?"); }

// Register sheet
inline const QString kEditEvent = QStringLiteral("기념일 수정");
inline const QString kClose = QStringLiteral("닫기");
inline const QString kKind = QStringLiteral("종류");
inline const QString kKindBirthday = QStringLiteral("생일");
inline const QString kKindAnniversary = QStringLiteral("기념일");
inline const QString kKindFounding = QStringLiteral("창업일");
inline const QString kKindCustom = QStringLiteral("직접 입력");
inline const QString kCustomHint = QStringLiteral("종류 이름 (예: 합격기념일)");
inline const QString kWhose = QStringLiteral("누구의 기념일인가요?");
inline const QString kLabelHint = QStringLiteral("예: 엄마, 친구 지수, 회사");
inline const QString kDate = QStringLiteral("날짜");
inline const QString kMonth = QStringLiteral("월");
inline const QString kDay = QStringLiteral("일");
inline const QString kIncludeYear = QStringLiteral("연도 포함 (생일 권장)");
inline const QString kYear = QStringLiteral("연도");
inline const QString kYearSuffix = QStringLiteral("년");
inline const QString kSpace = QStringLiteral("공간");
inline const QString kSpaceLife = QStringLiteral("Life 가족·지인");
inline const QString kSpaceWork = QStringLiteral("Work 직장");
inline const QString kVipTitle = QStringLiteral("특별히 더 챙기고 싶어요");
inline const QString kVipNote = QStringLiteral("켜면 피드에서 별표로 강조돼요.");
inline const QString kNameRequired = QStringLiteral("누구의 기념일인지 입력해 주세요.");
inline const QString kRetypeName = QStringLiteral("이름이 이 기기에서 열리지 않았어요. 다시 입력해 주세요.");

} // namespace velto::care_text

namespace velto::care_text {

// Share request and answer
inline const QString kShareNote =
    QStringLiteral("공유하면 상대방도 이 기념일을 볼 수 있어요. 상대방이 수락해야 공유됩니다.");
inline const QString kShareWhom = QStringLiteral("누구에게 공유할까요?");
inline const QString kNameSearch = QStringLiteral("이름 검색");
inline const QString kRecentChats = QStringLiteral("최근 대화");
inline const QString kContactsFailed = QStringLiteral("연락처를 불러오지 못했어요.");
inline const QString kNoMatch = QStringLiteral("검색 결과가 없어요.");
inline const QString kShareContactsNote = withKoreanParticle(kProductName, KoreanParticle::Topic) +
                                          QStringLiteral(" 연락처 앱에 접근하지 않아요.\n") + kProductName +
                                          QStringLiteral(" 연락처에 있는 분께만 공유 요청을 보낼 수 있어요.");
inline const QString kSendShare = QStringLiteral("공유 요청 보내기");
inline QString shareSent(const QString &name)
{
    return QStringLiteral("공유 요청을 보냈어요. ") + name + QStringLiteral("님이 수락하면 알려드려요.");
}
inline const QString kAlreadyShared = QStringLiteral("이미 이 기념일을 공유 중이에요.");
inline const QString kShareFailed = QStringLiteral("공유 요청 전송에 실패했어요. 잠시 후 다시 시도해 주세요.");

inline const QString kRespondTitle = QStringLiteral("공유 요청");
inline const QString kRequester = QStringLiteral("상대방");
inline const QString kRespondHeading = QStringLiteral("상대방님이\n기념일 공유를 요청했어요");
inline const QString kRespondEvent = QStringLiteral("기념일");
inline const QString kRespondShared = QStringLiteral("공유되는 정보: 이름 · 날짜만");
inline const QString kRespondDisclosure =
    QStringLiteral("수락하면: 상대방의 가족 탭에 표시됩니다.\n위치 · 채팅 내용은 공유되지 않아요.");
inline const QString kMutualQuestion = QStringLiteral("상대방에게도 내 기념일을 공유할까요?");
inline const QString kMutualBody = QStringLiteral("켜면 상대방도 내 생일을 볼 수 있어요.");
inline const QString kMutualUnavailable =
    QStringLiteral("누가 요청했는지 이 화면에서 확인할 수 없어 지금은 내 기념일을 함께 공유하지 않아요.");
inline const QString kAccept = QStringLiteral("수락하기");
inline const QString kLater = QStringLiteral("나중에");
inline const QString kReject = QStringLiteral("거절하기");
inline const QString kAlreadyHandled = QStringLiteral("이미 처리된 요청입니다.");
inline const QString kRespondFailed = QStringLiteral("처리에 실패했어요. 잠시 후 다시 시도해 주세요.");

} // namespace velto::care_text
