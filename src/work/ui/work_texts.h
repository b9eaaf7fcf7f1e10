/*
 * Holds the work screens' Korean texts as named constants, one table grouped by screen across
 * several reopened blocks of the same namespace. Each is an inline variable, so every file that
 * includes the header shares one object, built once during static initialization. Most are fixed
 * literals. A few are built from a name plus the subject particle that withKoreanParticle picks:
 * kServiceCannotSee once, and shareOnLine, trustSees and trustCannotSee on each call. Many are
 * pieces meant to be joined, so they begin or end with a space, a particle or a colon that lets a
 * number, a name or an on/off word sit right against them.
 */
#pragma once
// The work screens' texts, in one table.
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::wt {

// Consent gate.
inline const QString kGateDefaultOrg = QStringLiteral("회사");
inline const QString kGateDefaultHandle = QStringLiteral("@핸들.회사도메인");
// Starts with a particle and no space, so it is meant to be appended straight after the noun it
// attaches to.
inline const QString kGateJoins = QStringLiteral("에 합류합니다");
inline const QString kGateWhatLinks = QStringLiteral("어떤 정보가 연결되나요?");
inline const QString kManagerSees = QStringLiteral("매니저가 보는 것");
inline const QString kManagerCannotSee = QStringLiteral("매니저가 볼 수 없는 것");
// Computed once at start-up: withKoreanParticle attaches the subject particle form it chooses to
// kProductName, then the fixed tail follows after a space.
inline const QString kServiceCannotSee =
    withKoreanParticle(kProductName, KoreanParticle::Subject) + QStringLiteral(" 볼 수 없는 것");
inline const QString kGateConsents = QStringLiteral("동의 항목");
// Head and tail are two halves of one title. The head ends in a space and the tail starts with a
// particle and no space, so text placed between them sits flush against the tail.
inline const QString kGateOrgLinkTitleHead = QStringLiteral("(a) Work 핸들을 ");
inline const QString kGateOrgLinkTitleTail = QStringLiteral("에 연결");
inline const QString kGateOrgLinkDescription = QStringLiteral("업무 공간에서 검증 직원으로 표시됩니다.");
// The (a) and (b) markers tie these titles to kGateNote, which refers to (b) by letter;
// renumbering a title means changing that note too.
inline const QString kGatePerformanceTitle = QStringLiteral("(b) 성과·목표 모듈 참여");
inline const QString kGatePerformanceDescription =
    QStringLiteral("목표 작성·자기보고·게임화 기능 사용. 언제든 철회 가능.");
inline const QString kGateNote =
    QStringLiteral("(b)를 거부해도 메신저·골드 배지·Work 번호 등 모든 기능이 그대로 유지됩니다.");
inline const QString kGateConfirm = QStringLiteral("확인하고 시작하기");
inline const QString kGateLater = QStringLiteral("나중에 결정하기");
inline const QString kGateFailed = QStringLiteral("오류가 발생했습니다. 다시 시도해 주세요.");
inline const QString kGateSampleHandle = QStringLiteral("당신의 Work 핸들 (@your.handle)");
inline const QString kGateSeesCompletion = QStringLiteral("목표 완료 여부 (공유 시에만)");
inline const QString kGateSeesTeam = QStringLiteral("팀 집계 지표 (5명 이상 익명화)");
inline const QString kNotMessageBody = QStringLiteral("메시지 본문");
inline const QString kNotLifeIdentity = QStringLiteral("Life 공간 신원");
inline const QString kNotPrivateRecord = QStringLiteral("개인 XP·streak·아크");
inline const QString kNotUnsharedReport = QStringLiteral("자기보고 원문 (비공유 시)");
inline const QString kServiceNotE2e = QStringLiteral("E2E 메시지 본문");
inline const QString kServiceNotLink = QStringLiteral("Life↔Work 신원 연결");

// Shared components.
inline const QString kLoading = QStringLiteral("불러오는 중");
// Has a space on both sides so it can sit between a label and kOn or kOff.
inline const QString kToggleSays = QStringLiteral(" 동의 토글, 현재 ");
inline const QString kOn = QStringLiteral("켜짐");
inline const QString kOff = QStringLiteral("꺼짐");

} // namespace velto::wt

namespace velto::wt {

// Goal creation.
inline const QString kCreateTitle = QStringLiteral("새 목표");
inline const QString kCreateClose = QStringLiteral("닫기");
inline const QString kCreateKeepDraft = QStringLiteral("저장 임시보관");
inline const QString kCreateGoalLabel = QStringLiteral("목표 제목");
// The escaped quotes show as literal double quotes around the example goal.
inline const QString kCreateGoalHint = QStringLiteral("예: \"Q3 고객 만족도 NPS 40→55\"");
// The limit in this label is text only; nothing in this table enforces it.
inline const QString kCreateKrLabel = QStringLiteral("Key Results (선택, 최대 5개)");
// Ends with a space so a number can follow it, giving a label such as "KR 1".
inline const QString kCreateKrPrefix = QStringLiteral("KR ");
inline const QString kCreateKrAdd = QStringLiteral("+ KR 추가");
// Leading space: it is appended after a KR label rather than shown alone.
inline const QString kCreateKrRemove = QStringLiteral(" 삭제");
inline const QString kCreateQuarterLabel = QStringLiteral("분기 / 기간 (선택)");
inline const QString kCreateQuarterHint = QStringLiteral("분기 선택");
inline const QString kCreateCaveat =
    QStringLiteral("이 목표는 지금 당신 기기에만 저장됩니다. 매니저에게 보내기 전까지 아무도 볼 수 없습니다.");
inline const QString kCreateFailed = QStringLiteral("전송 중 오류가 발생했습니다. 다시 시도해 주세요.");
inline const QString kCreateSend = QStringLiteral("1:1로 가져가기");
inline const QString kCreateCaption = QStringLiteral("매니저와 대화에서 함께 지지하기");
inline const QString kCreateDraftKept = QStringLiteral("임시 저장됨");
inline const QString kCreateDraftOffer = QStringLiteral("임시 저장한 목표가 있어요.");
inline const QString kCreateDraftRestore = QStringLiteral("이어서 쓰기");
inline const QString kCreateDraftKeepFailed = QStringLiteral("임시 저장하지 못했어요.");

// Self-report and completion sheets.
inline const QString kManager = QStringLiteral("매니저");
inline const QString kReportTitle = QStringLiteral("진척 업데이트");
inline const QString kReportValueLabel = QStringLiteral("현재 진척");
inline const QString kReportValueHint = QStringLiteral("수치 입력");
inline const QString kReportConfidenceLabel = QStringLiteral("진척 상태 (선택)");
inline const QString kReportNoteLabel = QStringLiteral("메모 (선택)");
inline const QString kNoteHint = QStringLiteral("자유 입력");
inline const QString kReportSave = QStringLiteral("업데이트 저장");
inline const QString kReportFailed = QStringLiteral("저장 중 오류가 발생했습니다.");
inline const QString kCompleteTitle = QStringLiteral("목표 완료 표시");
inline const QString kCompleteValueLabel = QStringLiteral("최종 진척 값");
inline const QString kCompleteValueHint = QStringLiteral("최종 수치");
inline const QString kCompleteNoteLabel = QStringLiteral("완료 소감 (선택)");
inline const QString kCompleteSave = QStringLiteral("완료로 표시하기");
inline const QString kCompleteFailed = QStringLiteral("완료 처리 중 오류가 발생했습니다.");
// %1 is the placeholder that QString::arg fills with the amount, e.g. arg(20) gives "+20 XP".
inline const QString kXpFlash = QStringLiteral("+%1 XP");
// Shown when the service's XP did not visibly grow: no figure it did not give.
inline const QString kXpFlashPlain = QStringLiteral("완료 기록됨");
// Same text as kCreateClose but a separate object, so changing one leaves the other as it is.
inline const QString kSheetClose = QStringLiteral("닫기");
inline const QString kShareQuestion = QStringLiteral("매니저와 공유하시겠습니까?");
// Built on each call because the manager's name is only known then. The particle is chosen for
// that name, and the fixed sentence follows after a space.
inline QString shareOnLine(const QString &manager)
{
    return withKoreanParticle(manager, KoreanParticle::Subject) +
           QStringLiteral(" 이 업데이트를 1:1 대화에서 볼 수 있습니다.");
}
inline const QString kShareOffLine = QStringLiteral("공유 안 하면 본인 기록에만 저장됩니다.");
inline const QString kShareOn = QStringLiteral("예, 공유하기");
inline const QString kShareOff = QStringLiteral("비공유 (본인만)");
// Ends with a space so kShared or kNotShared can follow it.
inline const QString kShareSays = QStringLiteral("매니저 공유 토글, 현재 ");
inline const QString kShared = QStringLiteral("공유");
inline const QString kNotShared = QStringLiteral("비공유");
// Both chip suffixes begin with a space and are meant to be appended to a chip's own label.
inline const QString kChipSelected = QStringLiteral(" 선택됨");
inline const QString kChipNotSelected = QStringLiteral(" 선택 안됨");

// Goals list.
inline const QString kGoalsTitle = QStringLiteral("목표");
// Same text as kCreateTitle, kept as a separate constant.
inline const QString kGoalsNew = QStringLiteral("새 목표");
inline const QString kGoalsTabActive = QStringLiteral("진행중");
inline const QString kGoalsTabDone = QStringLiteral("완료");
inline const QString kGoalsTabDrafts = QStringLiteral("드래프트");
inline const QString kGoalsFailed = QStringLiteral("목표를 불러올 수 없습니다.");
inline const QString kGoalsEmpty = QStringLiteral("목표가 없습니다.");
inline const QString kGoalsDraftsEmpty = QStringLiteral("임시저장된 목표가 없습니다.");
inline const QString kGoalsUpdate = QStringLiteral("진척 업데이트");
inline const QString kGoalsComplete = QStringLiteral("완료 표시");
inline const QString kGoalsInfo = QStringLiteral("투명성 패널");

// Transparency sheet.
inline const QString kTrustTitle = QStringLiteral("신뢰 패널");
inline const QString kTrustDefaultGoal = QStringLiteral("목표");
// Both trust-panel headings take the manager's name at call time and differ only in their fixed
// tails.
inline QString trustSees(const QString &manager)
{
    return withKoreanParticle(manager, KoreanParticle::Subject) + QStringLiteral(" 보는 것");
}
inline QString trustCannotSee(const QString &manager)
{
    return withKoreanParticle(manager, KoreanParticle::Subject) + QStringLiteral(" 볼 수 없는 것");
}
inline const QString kTrustSharing = QStringLiteral("현재 공유 상태");
inline const QString kTrustFailed = QStringLiteral("상태를 불러올 수 없습니다.");
// Ends with a colon and a space so a value can follow it on the same line.
inline const QString kTrustLastReport = QStringLiteral("마지막 자기보고: ");
inline const QString kTrustShared = QStringLiteral("공유됨");
inline const QString kTrustNotShared = QStringLiteral("비공유");
inline const QString kTrustRevokeNote = QStringLiteral("언제든 동의를 철회할 수 있습니다.");
inline const QString kTrustRevoke = QStringLiteral("동의 철회하기 →");

// Revocation.
inline const QString kRevokeTitle = QStringLiteral("성과 모듈 참여 철회");
inline const QString kRevokeLead = QStringLiteral("철회하면 다음과 같이 됩니다:");
inline const QString kRevokeReadOnly = QStringLiteral("30일 동안은 읽기 전용으로 기록을 확인할 수 있습니다.");
inline const QString kRevokeAction = QStringLiteral("철회하기");
inline const QString kCancel = QStringLiteral("취소");
inline const QString kRevokeConfirmTitle = QStringLiteral("정말 철회하시겠습니까?");
inline const QString kRevokeConfirmNote = QStringLiteral("이 결정은 언제든 되돌릴 수 있습니다.");
inline const QString kRevokeConfirm = QStringLiteral("네, 철회합니다");
inline const QString kRevokeFailed = QStringLiteral("철회 처리 중 오류가 발생했습니다.");

} // namespace velto::wt

namespace velto::wt {

// Work hub.
inline const QString kHubTitle = QStringLiteral("내 목표");
inline const QString kHubPrivacyTip = QStringLiteral("투명성·동의");
inline const QString kHubFailed = QStringLiteral("성과 요약을 불러오지 못했어요");
inline const QString kRetry = QStringLiteral("다시 시도");
inline const QString kHonesty = QStringLiteral("개인 기록·포인트는 회사가 볼 수 없어요");
inline const QString kHonestyMore = QStringLiteral("자세히");
// A longer spoken form of kHonesty and kHonestyMore joined into one sentence. It is a separate
// literal, so a change to either shown text has to be copied here by hand.
inline const QString kHonestySpoken = QStringLiteral("개인 기록·포인트는 회사가 볼 수 없어요. 투명성 자세히 보기");
inline const QString kInviteText = QStringLiteral(
    "목표 기능은 선택이에요. 켜면 스스로 목표를 세우고 기록할 수 있어요. 언제든 꺼도 메신저엔 영향 없어요.");
inline const QString kInviteOn = QStringLiteral("켜기");
// Spoken counterpart of kInviteOn, likewise a separate literal that does not follow changes to it.
inline const QString kInviteOnSpoken = QStringLiteral("내 목표 기능 켜기");
inline const QString kInviteNotNow = QStringLiteral("지금은 아니에요");
inline const QString kHubPendingCoSign = QStringLiteral("공동서명 대기");
inline const QString kHubEmployer = QStringLiteral("팀 집계 (조직 관리자)");
inline const QString kTileGoals = QStringLiteral("목표");
inline const QString kTileMilestones = QStringLiteral("마일스톤");
inline const QString kTileOutcomes = QStringLiteral("성과 결과");
inline const QString kTileRewards = QStringLiteral("보상");
inline const QString kTileProgress = QStringLiteral("진척");

} // namespace velto::wt

namespace velto::wt {

// Points.
inline const QString kPointsTitle = QStringLiteral("포인트");
inline const QString kPointsFailed = QStringLiteral("포인트 정보를 불러올 수 없습니다.");
inline const QString kPointsHistory = QStringLiteral("포인트 이력");
inline const QString kPointsEmpty = QStringLiteral("포인트 이력이 없습니다.");
inline const QString kPointsBalance = QStringLiteral("잔액");
inline const QString kPointsRedeem = QStringLiteral("기업몰 교환하기 →");
inline const QString kPointsCaveat = QStringLiteral(
    "포인트 = 현금이 아닙니다 (비현금 perk). 사용 내역은 회사가 볼 수 없어요. 잔액과 이력은 본인만 볼 수 있습니다.");
inline const QString kPointsRedeemNotice = QStringLiteral("기업몰 연결 준비 중입니다.");

} // namespace velto::wt

namespace velto::wt {

// Recognition: shared components.
inline const QString kSealEarned = QStringLiteral("획득");
inline const QString kSealLocked = QStringLiteral("미획득");
// Has no leading space, so the count placed before it sits directly against it.
inline const QString kStreakLine = QStringLiteral("주 연속 체크인");
inline const QString kStreakGrace = QStringLiteral("유예 1회 남음");
// Head ends with a colon and a space, and the tail follows the count with no space, e.g. head,
// "4", then tail.
inline const QString kStreakSpokenHead = QStringLiteral("이번 분기 체크인: ");
inline const QString kStreakSpokenTail = QStringLiteral("주 연속");
inline const QString kArcChartName = QStringLiteral("분기별 완료 목표");
// Appended to a number with no space between them.
inline const QString kCountSuffix = QStringLiteral("개");

// Progress arc.
inline const QString kArcTitle = QStringLiteral("나의 진척");
inline const QString kArcSection = QStringLiteral("이번 분기 아크");
inline const QString kArcFailed = QStringLiteral("아크 데이터를 불러올 수 없습니다.");
inline const QString kArcEmpty = QStringLiteral("아직 완료된 목표가 없습니다.");
inline const QString kArcDone = QStringLiteral("완료");
inline const QString kArcInProgress = QStringLiteral("진행중");
inline const QString kArcTotalXp = QStringLiteral("총 XP");
// arcComparisonLine builds kArcAhead + count + kArcMore or kArcFewer. A comparison of 2 gives the
// head, "2", then kArcMore; -3 gives the head, "3" with its sign dropped, then kArcFewer; 0 uses
// kArcSame alone.
inline const QString kArcAhead = QStringLiteral("지난 분기보다 ");
inline const QString kArcMore = QStringLiteral("개 더 완료했습니다");
inline const QString kArcFewer = QStringLiteral("개 적습니다");
inline const QString kArcSame = QStringLiteral("지난 분기와 같은 페이스입니다");
inline const QString kStreakSection = QStringLiteral("주간 체크인 streak");
inline const QString kStreakFailed = QStringLiteral("Streak 데이터를 불러올 수 없습니다.");
inline const QString kReviewSection = QStringLiteral("분기 회고");
inline const QString kReviewCaption = QStringLiteral("요약");
// Both begin with a middle dot and end with a space so a figure can follow each.
inline const QString kReviewDone = QStringLiteral("· 목표 완료 ");
inline const QString kReviewXp = QStringLiteral("· 총 XP ");
inline const QString kReviewShare = QStringLiteral("공유하기");

// Milestones.
inline const QString kMilestonesTitle = QStringLiteral("마일스톤");
inline const QString kMilestonesSubtitle = QStringLiteral("조용한 성취의 기록");
inline const QString kMilestonesFailed = QStringLiteral("마일스톤을 불러올 수 없습니다.");
inline const QString kMilestoneLocked = QStringLiteral("잠금됨");

// Outcomes.
inline const QString kOutcomesTitle = QStringLiteral("성과 결과");
inline const QString kOutcomesXpCaption = QStringLiteral("내 XP (사적)");
inline const QString kOutcomesFailed = QStringLiteral("성과 결과를 불러올 수 없습니다.");
inline const QString kOutcomesEmpty = QStringLiteral("확정된 성과 결과가 없습니다.");
inline const QString kXpFailed = QStringLiteral("XP를 불러올 수 없습니다.");
// This and the two result labels below end in a colon and a space so a value can follow.
inline const QString kXpTotal = QStringLiteral("총 XP: ");
inline const QString kXpPrivate = QStringLiteral("이 점수는 당신만 볼 수 있습니다.");
inline const QString kOutcomeResult = QStringLiteral("결과: ");
inline const QString kOutcomeIncentive = QStringLiteral("incentive: ");
inline const QString kOutcomeEligible = QStringLiteral("자격 있음");
inline const QString kOutcomeNotEligible = QStringLiteral("해당 없음");
inline const QString kOutcomeCaveat =
    QStringLiteral("₩ 금액은 회사 급여 시스템에서 확인하세요. VELTO에는 금액이 저장되지 않습니다.");

// Employer figures.
inline const QString kEmployerTitle = QStringLiteral("팀 성과 요약");
// The \n breaks the text into two lines, because the label shows it as plain text.
inline const QString kEmployerRefused =
    QStringLiteral("접근 권한이 없거나 데이터를 불러올 수 없습니다.\n(조직 관리자 전용)");
inline const QString kEmployerEmpty = QStringLiteral("집계 가능한 팀이 없습니다.");
inline const QString kEmployerCaveat =
    QStringLiteral("개인 타임라인·XP·자기보고 원문은 수집되지 않습니다. 5명 미만 코호트는 집계 불가로 표시됩니다.");
inline const QString kCohortSuppressed = QStringLiteral("집계 불가 — 팀 인원 5명 미만");
inline const QString kMetricOnTrack = QStringLiteral("온트랙");
inline const QString kMetricMet = QStringLiteral("달성률");
inline const QString kMetricParticipation = QStringLiteral("참여율");
inline const QString kMetricConfirmed = QStringLiteral("확정 결과");
inline const QString kIncentivesTitle = QStringLiteral("성과급 (동의한 구성원)");
// The adjacent literals are joined at compile time into one string. The first piece ends in a
// space so its last word does not run into the next.
inline const QString kIncentivesCaveat = QStringLiteral(
    "성과급 동의를 한 구성원만 개별 표시됩니다. 표시되는 것은 조직 내 가명(핸들)과 금액뿐이며, 실제 신원은 공개되지 "
    "않습니다. 미동의 구성원은 위 팀 집계에만 반영됩니다. 지급은 결제 연동 후 진행됩니다.");
inline const QString kIncentivesFailed = QStringLiteral("성과급 데이터를 불러올 수 없습니다.");
inline const QString kIncentivesEmpty = QStringLiteral("성과급에 동의한 구성원이 없습니다.");
inline const QString kAwardNoHandle = QStringLiteral("가명 구성원");
inline const QString kAwardPseudonym = QStringLiteral("가명 · 실신원 미공개");

} // namespace velto::wt
