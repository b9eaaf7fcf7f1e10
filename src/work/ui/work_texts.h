#pragma once
// The work screens' texts, in one table.
#include <QString>

namespace velto::wt {

// Consent gate.
inline const QString kGateDefaultOrg = QStringLiteral("회사");
inline const QString kGateDefaultHandle = QStringLiteral("@핸들.회사도메인");
inline const QString kGateJoins = QStringLiteral("에 합류합니다");
inline const QString kGateWhatLinks = QStringLiteral("어떤 정보가 연결되나요?");
inline const QString kManagerSees = QStringLiteral("매니저가 보는 것");
inline const QString kManagerCannotSee = QStringLiteral("매니저가 볼 수 없는 것");
inline const QString kServiceCannotSee = QStringLiteral("VELTO이 볼 수 없는 것");
inline const QString kGateConsents = QStringLiteral("동의 항목");
inline const QString kGateOrgLinkTitleHead = QStringLiteral("(a) Work 핸들을 ");
inline const QString kGateOrgLinkTitleTail = QStringLiteral("에 연결");
inline const QString kGateOrgLinkDescription = QStringLiteral("업무 공간에서 검증 직원으로 표시됩니다.");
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
inline const QString kToggleSays = QStringLiteral(" 동의 토글, 현재 ");
inline const QString kOn = QStringLiteral("켜짐");
inline const QString kOff = QStringLiteral("꺼짐");

} // namespace velto::wt

namespace velto::wt {

// Work hub.
inline const QString kHubTitle = QStringLiteral("내 목표");
inline const QString kHubPrivacyTip = QStringLiteral("투명성·동의");
inline const QString kHubFailed = QStringLiteral("성과 요약을 불러오지 못했어요");
inline const QString kRetry = QStringLiteral("다시 시도");
inline const QString kHonesty = QStringLiteral("개인 기록·포인트는 회사가 볼 수 없어요");
inline const QString kHonestyMore = QStringLiteral("자세히");
inline const QString kHonestySpoken = QStringLiteral("개인 기록·포인트는 회사가 볼 수 없어요. 투명성 자세히 보기");
inline const QString kInviteText = QStringLiteral(
    "목표 기능은 선택이에요. 켜면 스스로 목표를 세우고 기록할 수 있어요. 언제든 꺼도 메신저엔 영향 없어요.");
inline const QString kInviteOn = QStringLiteral("켜기");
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
