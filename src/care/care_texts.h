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
