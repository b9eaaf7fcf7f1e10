#pragma once
// The staff consoles' own texts, in one table.
#include <QString>

namespace velto::admin_text {

// Shared staff views
inline const QString kBlockedTitle = QStringLiteral("접근 권한이 없어요");
inline const QString kBlockedBodyPrefix = QStringLiteral("이 도구는 ops 전용입니다. 요구 권한: ");
inline const QString kRetry = QStringLiteral("다시 시도");
inline const QString kLoading = QStringLiteral("불러오는 중");
inline const QString kLoadingEllipsis = QStringLiteral("불러오는 중…");
inline const QString kBack = QStringLiteral("뒤로");

// Permissions the tools name
inline const QString kPermAuditRead = QStringLiteral("audit.read");
inline const QString kPermRbacManage = QStringLiteral("rbac.manage");
inline const QString kPermModeration = QStringLiteral("moderation.ugc · moderation.openchat");
inline const QString kPermAdmin = QStringLiteral("admin");

// Console home
inline const QString kConsoleTitle = QStringLiteral("관리자 콘솔");
inline const QString kConsoleBanner =
    QStringLiteral("ops 전용 운영 도구입니다. 셀프서비스가 아니며, 모든 조치는 감사 로그에 기록됩니다.");
inline const QString kConsoleSection = QStringLiteral("운영 도구");
inline const QString kEntryRbacTitle = QStringLiteral("역할 관리 (RBAC)");
inline const QString kEntryRbacSubtitle = QStringLiteral("역할 부여·회수 · 최소권한 · 직무분리(SoD) · 자기부여 차단");
inline const QString kEntryAuditTitle = QStringLiteral("감사 로그");
inline const QString kEntryAuditSubtitle =
    QStringLiteral("추가 전용 로그 조회 · 해시체인 무결성 검증 (before/after 미노출)");
inline const QString kEntryModerationTitle = QStringLiteral("모더레이션 큐");
inline const QString kEntryModerationSubtitle = QStringLiteral("스티커팩 심사 · 스티커/메시지/방/매칭 신고 처리");
inline const QString kEntryStepUpTitle = QStringLiteral("Passkey 승급 (step-up)");
inline const QString kEntryStepUpSubtitle = QStringLiteral("민감 조치 전 재인증 · 15분 상승 토큰 · IP(/24) 바인딩");
inline const QString kPermChipPrefix = QStringLiteral("요구 권한: ");
// The live elevation on the console home: "승급 활성 · 남은 시간 " N "분".
inline const QString kElevationLivePrefix = QStringLiteral("승급 활성 · 남은 시간 ");
inline const QString kMinutesSuffix = QStringLiteral("분");

// Audit log
inline const QString kAuditTitle = QStringLiteral("감사 로그");
inline const QString kAuditFilterHint = QStringLiteral("action 필터 (예: rbac.grant)");
inline const QString kAuditApply = QStringLiteral("조회");
inline const QString kAuditClear = QStringLiteral("필터 지우기");
inline const QString kAuditLoadFailed = QStringLiteral("감사 로그를 불러오지 못했어요.");
inline const QString kAuditEmpty = QStringLiteral("표시할 감사 기록이 없어요.");
inline const QString kAuditActor = QStringLiteral("실행자");
inline const QString kAuditRole = QStringLiteral("사용 역할");
inline const QString kAuditTarget = QStringLiteral("대상");
inline const QString kAuditReason = QStringLiteral("사유");
inline const QString kAuditBreakGlass = QStringLiteral("break-glass");
inline const QString kChainChecking = QStringLiteral("해시체인 검증 중…");
inline const QString kChainIntact = QStringLiteral("해시체인 무결 · 위변조 없음");
inline const QString kChainBrokenPrefix = QStringLiteral("체인 손상 감지 (seq ");
inline const QString kChainForbidden = QStringLiteral("체인 검증 권한 없음 (audit.read).");
inline const QString kChainFailed = QStringLiteral("체인 검증을 불러오지 못했어요.");
inline const QString kChainRetry = QStringLiteral("다시");
inline const QString kChainRefresh = QStringLiteral("체인 다시 검증");

// Role grants
inline const QString kRbacTitle = QStringLiteral("역할 관리");
inline const QString kRbacBanner = QStringLiteral(
    "최소권한 원칙 · 직무분리(SoD) 강제 · 자기 자신 데이터 역할 부여 차단 · 모든 변경은 감사 로그에 남습니다.");
inline const QString kRbacCatalogFailed = QStringLiteral("역할 카탈로그를 불러오지 못했어요.");
inline const QString kRbacAccountSection = QStringLiteral("계정 역할");
inline const QString kRbacAccountCaption = QStringLiteral("account_id로 조회");
inline const QString kRbacLookupHint = QStringLiteral("account_id (UUID)");
inline const QString kRbacLookup = QStringLiteral("조회");
inline const QString kRbacCatalogSection = QStringLiteral("역할 카탈로그");
inline const QString kRbacCatalogCaption = QStringLiteral("코드 정의 · 읽기 전용");
inline const QString kRbacLookupFirst = QStringLiteral("위에 account_id를 입력해 역할을 조회하세요.");
inline const QString kRbacForbidden = QStringLiteral("권한이 없어요 (rbac.manage 필요).");
inline const QString kRbacGrantsFailed = QStringLiteral("역할을 불러오지 못했어요.");
inline const QString kRbacNoGrants = QStringLiteral("이 계정에는 부여된 역할이 없어요.");
inline const QString kRbacGrantButton = QStringLiteral("역할 부여");
inline const QString kRbacActive = QStringLiteral("활성");
inline const QString kRbacInactive = QStringLiteral("비활성");
inline const QString kRbacGranted = QStringLiteral("부여됨");
inline const QString kRbacExpiresPrefix = QStringLiteral(" · 만료 ");
inline const QString kRbacRevokedPrefix = QStringLiteral("회수됨 ");
inline const QString kRbacExpired = QStringLiteral("만료됨");
inline const QString kRbacRevoke = QStringLiteral("회수");
inline const QString kRbacRevokeTitle = QStringLiteral("역할 회수");
inline const QString kRbacRevokeQuestion = QStringLiteral(" 역할을 회수할까요?");
inline const QString kCancel = QStringLiteral("취소");
inline const QString kRbacRevokeForbidden = QStringLiteral("권한이 없어요.");
inline const QString kRbacRevokeFailed = QStringLiteral("회수하지 못했어요.");
inline const QString kRbacNothingLeft = QStringLiteral("부여 가능한 남은 역할이 없어요.");
inline const QString kRbacSheetTitle = QStringLiteral("역할 부여");
inline const QString kRbacSheetTargetPrefix = QStringLiteral("대상: ");
inline const QString kRbacSheetRole = QStringLiteral("역할");
inline const QString kRbacSheetReason = QStringLiteral("사유 (선택)");
inline const QString kRbacSheetReasonHint = QStringLiteral("예: 온보딩 티켓 #123");
inline const QString kRbacSheetSubmit = QStringLiteral("부여");
inline const QString kRbacSod = QStringLiteral("SoD");
inline const QString kGrantFailed = QStringLiteral("역할을 부여하지 못했어요.");
inline const QString kGrantUnknownRole = QStringLiteral("알 수 없는 역할입니다.");
inline const QString kGrantAccountNotFound = QStringLiteral("해당 계정을 찾을 수 없어요.");
inline const QString kGrantAlready = QStringLiteral("이미 부여된 역할입니다.");
inline const QString kGrantSelf = QStringLiteral("자기 자신에게 데이터 접근 역할을 부여할 수 없어요 (권한 상승 차단).");
inline const QString kGrantSodPrefix = QStringLiteral("직무분리 위반: 이미 보유한 ");
inline const QString kGrantSodSuffix = QStringLiteral(" 역할과 동시에 가질 수 없어요.");

// Step-up
inline const QString kStepUpTitle = QStringLiteral("Passkey 승급");
inline const QString kStepUpBanner =
    QStringLiteral("ops 전용 · 민감 조치 전 재인증 절차입니다. 승급 토큰은 15분간만 유효하고 접속 IP(/24)에 묶입니다.");
inline const QString kStepUpSession = QStringLiteral("현재 세션");
inline const QString kStepUpAccountPrefix = QStringLiteral("account_id: ");
inline const QString kStepUpNoSession = QStringLiteral("로그인 세션이 없어요.");
inline const QString kStepUpTokenNote =
    QStringLiteral("승급 후 부여되는 상승 토큰은 이 화면 안에서만 사용되며, 저장/로그되지 않습니다.");
inline const QString kStepUpBind = QStringLiteral("접속 IP(/24)에 토큰 바인딩");
inline const QString kStepUpBindNote = QStringLiteral("다른 네트워크로 이동하면 토큰이 무효화됩니다.");
inline const QString kStepUpStart = QStringLiteral("Passkey로 승급");
inline const QString kStepUpWorking = QStringLiteral("승급 진행 중");
inline const QString kStepUpUnlockFailed =
    QStringLiteral("재인증에 실패했어요. 생체 인증 또는 기기 잠금을 확인한 뒤 다시 시도해주세요.");
inline const QString kStepUpFailed = QStringLiteral("승급에 실패했어요. 네트워크와 Passkey 상태를 확인해주세요.");
inline const QString kStepUpFailedShort = QStringLiteral("승급에 실패했어요.");
inline const QString kPendingTitle = QStringLiteral("인증기 연동 대기");
inline const QString kPendingBody = QStringLiteral(
    "기기 재인증(생체·기기 잠금)과 서버 챌린지는 정상 통과했지만, 이 기기에는 Passkey 인증기가 없어 서명(assertion) "
    "단계를 완료할 수 없어요. 데스크톱에서는 지원되지 않으니, Passkey가 등록된 휴대폰(iOS·Android)에서 승급을 "
    "진행해주세요.");
inline const QString kPendingBack = QStringLiteral("돌아가기");
inline const QString kElevatedTitle = QStringLiteral("승급 완료");
inline const QString kElevatedLifetimePrefix = QStringLiteral("유효시간: ");
inline const QString kElevatedIpPrefix = QStringLiteral("IP 바인딩: ");
inline const QString kElevatedRolesPrefix = QStringLiteral("활성 역할: ");
inline const QString kElevatedNoRoles = QStringLiteral("없음");
inline const QString kElevatedClose = QStringLiteral("닫기");
inline const QString kBlockedStepUpTitle = QStringLiteral("승급 불가");
inline const QString kBlockedStepUpBody =
    QStringLiteral("이 계정은 관리자 권한이 없어요. 승급은 ops 담당자만 가능합니다.");

// Moderation queue and sticker-pack review
inline const QString kModDash = QStringLiteral("—");
inline const QString kModReasonPrefix = QStringLiteral("사유: ");
inline const QString kModTargetPrefix = QStringLiteral("신고 대상 ");
inline const QString kModTargetUnknown = QStringLiteral("대상 미상");
inline const QString kModKindStickerPack = QStringLiteral("스티커팩 심사");
inline const QString kModKindStickerReport = QStringLiteral("스티커 신고");
inline const QString kModKindMessageReport = QStringLiteral("메시지 신고");
inline const QString kModKindRoomReport = QStringLiteral("방 신고");
inline const QString kModKindMatchReport = QStringLiteral("매칭 신고");
inline const QString kModCodePrefix = QStringLiteral("코드 ");
inline const QString kModCreatorInfix = QStringLiteral(" · 제작자 ");
inline const QString kModPackPrefix = QStringLiteral("팩 ");
inline const QString kModRoomPrefix = QStringLiteral("방 ");
inline const QString kModReviewed = QStringLiteral("검토됨");
inline const QString kModWaiting = QStringLiteral("대기");
inline const QString kModCancel = QStringLiteral("취소");
inline const QString kModConfirm = QStringLiteral("확인");
inline const QString kModMinLengthSuffix = QStringLiteral("자 이상 입력해주세요.");
inline const QString kModSuspendTitle = QStringLiteral("매칭 이용 제한");
inline const QString kModSuspendAction = QStringLiteral("제한 조치");
inline const QString kModSuspendNote = QStringLiteral("랜덤매칭 이용만 제한합니다 (계정 전체 정지 아님).");
inline const QString kModSuspendLabel = QStringLiteral("제한 시간(시간)");
inline const QString kModSuspendHint = QStringLiteral("기본 24");
inline const QString kModEvidence = QStringLiteral("증거 있음 (내용 미노출)");
inline const QString kModReject = QStringLiteral("반려");
inline const QString kModApprove = QStringLiteral("승인");
inline const QString kModDismiss = QStringLiteral("기각");
inline const QString kModUphold = QStringLiteral("인용");
inline const QString kModReview = QStringLiteral("검토");
inline const QString kModAction = QStringLiteral("조치");
inline const QString kModRecordAction = QStringLiteral("조치 기록");
inline const QString kModKindFilter = QStringLiteral("큐 종류");
inline const QString kModLoadFailed = QStringLiteral("큐를 불러오지 못했어요.");
inline const QString kModTitle = QStringLiteral("모더레이션 큐");
inline const QString kModBanner =
    QStringLiteral("ops 전용 · 신고 내용(E2E)은 서버에서 복호화하지 않으며 \"증거 있음\" 표시만 제공됩니다.");
inline const QString kModEmptySuffix = QStringLiteral(" 대기 항목이 없어요.");
inline const QString kModRejectTitle = QStringLiteral("반려 사유");
inline const QString kModRejectHint = QStringLiteral("예: 저작권 침해 소지, 선정적");
inline const QString kModRejectNote = QStringLiteral("제작자에게 전달되며 누적 경고로 기록됩니다.");
inline const QString kModRoomActionTitle = QStringLiteral("조치 내용");
inline const QString kModRoomActionHint = QStringLiteral("예: 방 폐쇄 · 운영자 경고");
inline const QString kModDone = QStringLiteral("처리했어요.");
inline const QString kModForbidden = QStringLiteral("권한이 없어요.");
inline const QString kModFailed = QStringLiteral("처리하지 못했어요. 다시 시도해주세요.");
inline const QString kReviewTitle = QStringLiteral("이모티콘 심사");
inline const QString kReviewNotice = QStringLiteral("심사를 통과해야 상점에 노출됩니다 (공개 콘텐츠 · E2E 아님).");
inline const QString kReviewLoadFailed = QStringLiteral("심사 목록을 불러오지 못했어요.");
inline const QString kReviewEmptyTitle = QStringLiteral("심사할 이모티콘이 없어요.");
inline const QString kReviewEmptyBody = QStringLiteral("새 제출이 들어오면 여기에 표시됩니다.");
inline const QString kReviewRejectNote =
    QStringLiteral("제작자에게 전달돼요. 반려는 제작자에게 누적 경고로 기록됩니다.");
inline const QString kReviewRejectAction = QStringLiteral("반려하기");
inline const QString kReviewRejectTooShort = QStringLiteral("반려 사유를 5자 이상 입력해주세요.");
inline const QString kReviewApproved = QStringLiteral("승인했어요. 상점에 노출됩니다.");
inline const QString kReviewRejected = QStringLiteral("반려했어요.");
inline const QString kReviewPreviewLoading = QStringLiteral("미리보기 불러오는 중…");
inline const QString kReviewPreviewFailed = QStringLiteral("미리보기를 불러오지 못했어요.");
inline const QString kReviewNoStickers = QStringLiteral("등록된 이모티콘이 없어요.");
inline const QString kReviewPending = QStringLiteral("심사 대기");
inline const QString kReviewStickerCount = QStringLiteral("이모티콘 %1개");
inline const QString kReviewCreatorPrefix = QStringLiteral("제작자: ");

} // namespace velto::admin_text
