#pragma once
// The profile area's texts, Korean first (the settings hub's random-match group has
// English too). Screens and tests read them from here.
#include <QString>

#include "ui/l10n/korean_particles.h"

namespace velto::ptext {

#define VELTO_TEXT(name, text) inline const QString name = QStringLiteral(text)

// Profile screen and edit sheet.
VELTO_TEXT(profileTitle, "나");
VELTO_TEXT(workEnableTitle, "업무 공간(Work) 사용하기");
VELTO_TEXT(workEnableText, "일과 개인 대화를 완전히 분리된 두 공간으로 나눠 쓸 수 있어요. 언제든 끌 수 있어요.");
VELTO_TEXT(mySpaces, "내 공간");
VELTO_TEXT(spaceLinePrefix, "일과 삶을 나눠 두세요. 지금은 ");
VELTO_TEXT(spaceLineSuffix, " 공간이에요.");
VELTO_TEXT(spaceLife, "개인");
VELTO_TEXT(spaceWork, "업무");
VELTO_TEXT(lifeButtonLine, "개인 · 가족·친구");
VELTO_TEXT(workButtonLine, "업무 · 분리된 신원");
VELTO_TEXT(profileLoading, "프로필 불러오는 중...");
VELTO_TEXT(profileError, "프로필 오류");
VELTO_TEXT(noNickname, "닉네임 미설정");
VELTO_TEXT(editProfile, "프로필 편집");
VELTO_TEXT(entrySettings, "설정");
VELTO_TEXT(entryFamily, "가족 안심");
VELTO_TEXT(entryTrust, "연결 정보");
VELTO_TEXT(entryOpenProfile, "공개 프로필");
VELTO_TEXT(entryCreator, "크리에이터 수익");
VELTO_TEXT(entryWorkTodos, "할 일 (Work)");
VELTO_TEXT(entryWorkGoals, "내 목표 (Work 성과)");
VELTO_TEXT(entryAdmin, "이모티콘 심사 (관리자)");
VELTO_TEXT(entryAdminConsole, "관리자 콘솔");
VELTO_TEXT(verifiedGold, "골드 검증됨");
VELTO_TEXT(verified, "검증됨");
VELTO_TEXT(verifiedSubtitle, "오픈채팅에서 검증 배지로 표시됩니다");
VELTO_TEXT(verifyOptional, "본인인증 (선택)");
VELTO_TEXT(verifySubtitle, "검증 배지가 필요할 때만 — 실명은 저장 안 함");
VELTO_TEXT(spaceSwitchFailed, "공간 전환 중 오류가 발생했습니다. 다시 시도해 주세요.");
VELTO_TEXT(nicknameLabel, "닉네임");
VELTO_TEXT(nicknameHint, "닉네임을 입력하세요");
VELTO_TEXT(usernameLabel, "아이디");
VELTO_TEXT(usernameHint, "velto_id (예: alice_01)");
VELTO_TEXT(usernameNote, "아이디로 친구가 나를 찾을 수 있습니다. 찾기 허용을 켜야 검색에 노출됩니다.");
VELTO_TEXT(discoveryTitle, "아이디로 찾기 허용");
VELTO_TEXT(discoverySubtitle, "꺼져 있으면 아무도 검색으로 찾을 수 없습니다.");
VELTO_TEXT(save, "저장");
VELTO_TEXT(usernameTaken, "이미 사용 중인 아이디입니다. 다른 아이디를 입력해 주세요.");
VELTO_TEXT(saveFailedPrefix, "저장 실패 (");
VELTO_TEXT(networkError, "네트워크 오류");
VELTO_TEXT(saveError, "저장 중 오류가 발생했습니다.");

// Open profile.
VELTO_TEXT(openProfileTitle, "공개 프로필");
VELTO_TEXT(openCardTitle, "공개 프로필 카드");
VELTO_TEXT(openCardIntro, "원할 때만 켜는 선택 기능입니다. 끄면 아무도 내 카드를 볼 수 없습니다.");
VELTO_TEXT(openCardNote, "공개 카드엔 @아이디·소개·검증여부·가입연도만 보입니다. 키·전번·방목록은 절대 비공개.");
VELTO_TEXT(publicSwitch, "프로필 공개");
VELTO_TEXT(publicOn, "내 카드를 링크로 공유할 수 있습니다.");
VELTO_TEXT(publicOff, "꺼져 있어 아무도 볼 수 없습니다.");
VELTO_TEXT(bioLabel, "소개");
VELTO_TEXT(bioHint, "나를 한두 줄로 소개해 보세요 (선택)");
VELTO_TEXT(badgeSwitch, "검증 배지 표시");
VELTO_TEXT(badgeOn, "본인인증을 했다면 카드에 검증 배지가 보입니다.");
VELTO_TEXT(badgeOff, "공개 프로필을 켜면 선택할 수 있어요.");
VELTO_TEXT(publicLink, "공개 링크");
VELTO_TEXT(copy, "복사");
VELTO_TEXT(loadFailedRetry, "불러오지 못했습니다. 다시 시도해 주세요.");
VELTO_TEXT(retry, "다시 시도");
VELTO_TEXT(saved, "저장되었습니다.");
VELTO_TEXT(usernameRequired, "공개하려면 먼저 프로필에서 아이디(@)를 설정해 주세요.");
VELTO_TEXT(linkCopied, "링크를 복사했습니다.");

// Public profile.
VELTO_TEXT(publicProfileTitle, "프로필");
VELTO_TEXT(sealTooltip, "본인확인을 마친 사용자예요");
VELTO_TEXT(sealSpoken, "검증됨. 본인확인을 마친 사용자예요.");
VELTO_TEXT(joinedSuffix, "년부터 함께");
VELTO_TEXT(requestChat, "대화 요청 보내기");
VELTO_TEXT(notPublicTitle, "이 프로필은 공개돼 있지 않아요.");
VELTO_TEXT(notPublicText, "공개 프로필을 켠 사용자만 카드를 볼 수 있어요.");
VELTO_TEXT(unstableTitle, "연결이 불안정해요.");
VELTO_TEXT(unstableText, "잠시 후 다시 시도해 주세요.");
VELTO_TEXT(requestDialogTitle, "대화 요청을 보낼까요?");
VELTO_TEXT(requestDialogText, " 님에게 대화 요청을 보내요. 상대가 수락하면 대화를 시작할 수 있어요.");
VELTO_TEXT(cancel, "취소");
VELTO_TEXT(sendRequest, "요청 보내기");
VELTO_TEXT(requestSent, "대화 요청을 보냈어요.");
VELTO_TEXT(requestNotFound, "이 아이디로 찾을 수 있는 사용자가 없어요.");
VELTO_TEXT(requestFailed, "대화 요청을 보내지 못했어요. 잠시 후 다시 시도해 주세요.");

// Space switch.
VELTO_TEXT(lifeSpace, "개인 공간");
VELTO_TEXT(workSpace, "업무 공간");
VELTO_TEXT(movedPrefix, "다른 방으로 이동했어요 · ");
VELTO_TEXT(workInfo1, "업무 연락처와 별도로 분리됩니다.");
VELTO_TEXT(workInfo2, "발신 시 Work 번호로 표시됩니다.");
VELTO_TEXT(workInfo3, "퇴근 후에는 Life 공간으로 전환하세요.");
VELTO_TEXT(lifeInfo1, "가족·친구와 개인 대화.");
VELTO_TEXT(lifeInfo2, "1:1·그룹 대화는 안전하게 보호됩니다.");
VELTO_TEXT(lifeInfo3, "알림은 Life 공간 앰버 색상으로 표시됩니다.");
VELTO_TEXT(lifeStays, "당신의 Life 대화는 그대로 있어요.");
VELTO_TEXT(close, "닫기");

// Settings hub.
VELTO_TEXT(settingsTitle, "설정");
VELTO_TEXT(accountInfo, "계정 정보");
VELTO_TEXT(accountLoading, "불러오는 중…");
VELTO_TEXT(noSession, "세션 없음");
VELTO_TEXT(accountIdPrefix, "계정 ID ");
VELTO_TEXT(accountId, "계정 ID");
VELTO_TEXT(spaceId, "공간 ID");
VELTO_TEXT(accountIdNote, "계정 ID는 키 기반 무작위 식별자입니다. 실명·전화번호와 연결되지 않습니다.");
VELTO_TEXT(comingSoon, "준비 중");
VELTO_TEXT(deletionTitle, "계정 탈퇴");
VELTO_TEXT(deletionLine1, "계정과 모든 데이터가 7일 후 영구 삭제됩니다.");
VELTO_TEXT(deletionLine2, "7일 이내에 다시 로그인하면 언제든지 취소할 수 있습니다.");
VELTO_TEXT(deletionAction, "탈퇴");
VELTO_TEXT(deletionFallbackDate, "7일 후");
VELTO_TEXT(deletionScheduledSuffix, "에 계정이 삭제됩니다. 그 전까지 다시 로그인하면 취소할 수 있습니다.");
VELTO_TEXT(deletionFailed, "탈퇴 요청 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.");
VELTO_TEXT(adultFailed, "성인 콘텐츠 설정을 저장하지 못했어요. 잠시 후 다시 시도해 주세요.");
VELTO_TEXT(numbersTitle, "전화번호 관리");
VELTO_TEXT(numbersSubtitle, "이 공간의 번호 · 발신 표시");

// Focus mode.
VELTO_TEXT(focusTitle, "집중 시간");
VELTO_TEXT(quietMode, "조용한 모드");
VELTO_TEXT(quietModeText, "집중 시간 중에는 알림이 조용해집니다. 메시지는 그대로 도착합니다.");
VELTO_TEXT(autoTime, "자동 시간");
VELTO_TEXT(alwaysRing, "항상 울리는 연락처");
VELTO_TEXT(noSchedule, "항상 (시간 미설정)");
VELTO_TEXT(clearSchedule, "시간 설정 지우기");
VELTO_TEXT(startTime, "시작 시간");
VELTO_TEXT(endTime, "종료 시간");
VELTO_TEXT(contactsFailed, "연락처를 불러올 수 없습니다.");
VELTO_TEXT(noContacts, "연락처를 추가하면 가족처럼 언제나 연결할 사람을 고를 수 있습니다.");

// Consents.
VELTO_TEXT(consentsTitle, "동의 관리");
VELTO_TEXT(consentsLoadFailed, "동의 기록을 불러오지 못했습니다.");
VELTO_TEXT(consentsBanner,
           "동의 기록은 삭제되지 않고 이력으로 보관됩니다(PIPA). 철회는 새로운 \"철회\" 기록으로 남습니다.");
VELTO_TEXT(required, "필수");
VELTO_TEXT(optional, "선택");
VELTO_TEXT(noRecord, "기록 없음");
VELTO_TEXT(granted, "동의함");
VELTO_TEXT(withdrawn, "철회함");
VELTO_TEXT(versionInfix, " · 버전 ");
VELTO_TEXT(agreed, "동의됨");
VELTO_TEXT(consentChangeFailed, "변경에 실패했습니다. 잠시 후 다시 시도해 주세요.");

// Data export.
VELTO_TEXT(exportTitle, "데이터 내보내기");
VELTO_TEXT(exportCardTitle, "내 데이터 열람·이동권");
inline QString exportCardText()
{
    return QStringLiteral("「개인정보보호법」에 따라 ") + withKoreanParticle(kProductName, KoreanParticle::Subject) +
           QStringLiteral(
               " 보관 중인 내 계정 데이터를 내보낼 수 있습니다. 메시지 내용은 종단간 암호화되어 서버에 없으며, "
               "다른 사용자의 정보는 포함되지 않습니다.");
}
VELTO_TEXT(exporting, "내보내는 중…");
VELTO_TEXT(exportButton, "내 데이터 내보내기");
VELTO_TEXT(exportFailed, "내보내기 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.");
VELTO_TEXT(exportDone, "내보내기 완료");
VELTO_TEXT(rawJson, "원본 데이터 (JSON)");
VELTO_TEXT(exportCopied, "데이터를 클립보드에 복사했습니다.");

// Transparency report and canary.
VELTO_TEXT(reportTitle, "투명성 리포트");
VELTO_TEXT(canaryHeading, "WARRANT CANARY");
VELTO_TEXT(statsHeading, "투명성 통계");
VELTO_TEXT(
    reportFootnote,
    "접속 기록(IP·시각)은 통신비밀보호법에 따라 12개월간 보관됩니다. 이 범위는 정직하게 고지되며, 그 밖의 신원 정보는 서버가 보유하지 않습니다.");
VELTO_TEXT(canaryLoading, "캐너리 상태 확인 중…");
VELTO_TEXT(canaryFailed, "캐너리를 불러올 수 없어요.");
VELTO_TEXT(canaryUnpublished, "아직 발행된 워런트 캐너리가 없습니다.");
VELTO_TEXT(effective, "발효");
VELTO_TEXT(expiry, "만료");
VELTO_TEXT(signatureChecking, "서명 검증 중…");
VELTO_TEXT(signatureUncheckable, "서명 검증 불가");
VELTO_TEXT(signaturePinned, "서명 검증됨 (고정 키)");
VELTO_TEXT(signatureNoKey, "이 빌드에는 캐너리 키가 없어 누가 서명했는지 확인할 수 없어요");
VELTO_TEXT(signatureFailed, "서명 검증 실패 — 주의하세요");
VELTO_TEXT(signatureAbsent, "서명 정보 없음");
VELTO_TEXT(unsignedMark, "서명 밖의 내용");
VELTO_TEXT(canaryExpired, "만료된 캐너리예요 — 새 캐너리가 발행되지 않았어요");
VELTO_TEXT(canaryNotYet, "아직 발효 전인 캐너리예요");
VELTO_TEXT(canaryUndated, "서명된 발효일이 없어 현재 유효한지 알 수 없어요");
VELTO_TEXT(reportLoading, "리포트 확인 중…");
VELTO_TEXT(reportFailed, "리포트를 불러올 수 없어요.");
VELTO_TEXT(reportUnpublished, "아직 투명성 리포트가 발행되지 않았습니다.");
VELTO_TEXT(periodPrefix, "기간: ");
VELTO_TEXT(govRequests, "정부·수사기관 요청");
VELTO_TEXT(disclosures, "데이터 제공 건수");
VELTO_TEXT(accountsAffected, "영향 받은 계정");

// Trust panel.
VELTO_TEXT(trustTitleSuffix, "의 신뢰 연결"); // after the name and its 과/와
VELTO_TEXT(fromProfileLabel, "연락처");
VELTO_TEXT(connectedSafely, "안전하게 연결됨");
VELTO_TEXT(connectionUnverified, "아직 확인하지 않은 연결이에요");
VELTO_TEXT(connectionChanged, "상대의 보안 키가 바뀌었어요 — 아래에서 확인하세요");
inline QString unknownHeading()
{
    return withKoreanParticle(kProductName, KoreanParticle::Subject) + QStringLiteral(" 알 수 없는 것");
}
inline QString knownHeading()
{
    return withKoreanParticle(kProductName, KoreanParticle::Subject) + QStringLiteral(" 아는 것");
}
VELTO_TEXT(ktHeading, "KEY TRANSPARENCY");
VELTO_TEXT(refreshLink, "새로고침 →");
VELTO_TEXT(verifyNowLink, "지금 검증 →");
VELTO_TEXT(reportLink, "투명성 리포트 →");
VELTO_TEXT(ktChecking, "키 투명성 상태: 확인 중…");
VELTO_TEXT(ktCheckingSub, "최신 STH 조회 중");
VELTO_TEXT(ktUnreachable, "키 투명성 상태: 확인 불가");
VELTO_TEXT(ktUnreachableSub, "서버에 연결할 수 없어요");
VELTO_TEXT(ktNone, "키 투명성 상태: 준비 중");
VELTO_TEXT(ktNoneSub, "아직 게시된 STH가 없어요");
VELTO_TEXT(ktOk, "키 투명성 상태: 정상");
VELTO_TEXT(ktBadSignature, "키 투명성 상태: 서명 불일치");
VELTO_TEXT(ktNoLogKey, "키 투명성 상태: 서명 확인 불가");
VELTO_TEXT(ktNoLogKeySub, "이 빌드에는 로그 키가 없어 트리 헤드의 서명을 확인할 수 없어요");
VELTO_TEXT(selfChecking, "내 키 상태: 확인 중…");
VELTO_TEXT(selfCheckingSub, "키 로그 일관성 검증 중");
VELTO_TEXT(selfUnreachable, "내 키 상태: 확인 불가");
VELTO_TEXT(selfUnreachableSub, "검증할 수 없어요");
VELTO_TEXT(selfVerified, "내 키 상태: 검증됨");
VELTO_TEXT(selfVerifiedSub, "키 로그가 추가-전용으로 일관돼요 · 트리 크기 ");
VELTO_TEXT(selfFirst, "내 키 상태: 기준 설정됨");
VELTO_TEXT(selfFirstSub, "이 기기의 검증 기준을 저장했어요 · 트리 크기 ");
VELTO_TEXT(selfSplit, "내 키 상태: 검증되지 않음");
VELTO_TEXT(selfSplitSub, "이 계정의 키 기록이 검증되지 않았어요 — 민감한 대화는 주의하세요.");
VELTO_TEXT(selfUnavailable, "내 키 상태: 준비 중");
VELTO_TEXT(selfUnavailableSub, "아직 검증할 수 없어요");
VELTO_TEXT(quantumTitle, "최신 암호 방식");
VELTO_TEXT(quantumText, "이 대화는 최신 암호 방식으로 보호됩니다.");
VELTO_TEXT(canaryRowLoading, "상태 확인 중…");
VELTO_TEXT(canaryRowFailed, "상태를 확인할 수 없어요");
VELTO_TEXT(canaryRowUnpublished, "아직 발행 전");
VELTO_TEXT(canaryRowOk, " · 정상");
VELTO_TEXT(canaryRowExpired, " · 만료됨");
VELTO_TEXT(canaryRowNotYet, " · 발효 전");
VELTO_TEXT(canaryRowUnchecked, " · 확인되지 않음");
VELTO_TEXT(signatureVerifiedShort, "서명 검증됨");
VELTO_TEXT(buildFactsPrefix, "앱 버전 ");
VELTO_TEXT(buildCommitInfix, " · 커밋 ");
VELTO_TEXT(devicesHeading, "상대의 기기 변경");
VELTO_TEXT(devicesLoading, "기기 변경 확인 중…");
VELTO_TEXT(devicesFailed, "기기 변경 기록을 불러올 수 없어요");
VELTO_TEXT(devicesNone, "이 연결에서 기기가 바뀐 적이 없어요");
VELTO_TEXT(changeNewDevice, "새 기기");
VELTO_TEXT(changeReplaced, "기기의 보안 키가 바뀜");
VELTO_TEXT(changeRemoved, "기기가 사라짐");
VELTO_TEXT(changeWaiting, "확인 대기 중");
VELTO_TEXT(changeApplied, "적용됨");
VELTO_TEXT(heldCountText, "이 상대가 보냈다고 하는 메시지 %1개가 확인을 기다리고 있어요");
VELTO_TEXT(fingerprintIntro, "상대와 만나거나 통화하며 두 화면의 숫자가 같은지 비교하세요");
VELTO_TEXT(fingerprintLabel, "안전 번호");
VELTO_TEXT(fingerprintUnavailable, "지금은 안전 번호를 만들 수 없어요");
VELTO_TEXT(recheckButton, "다시 확인");
VELTO_TEXT(confirmCompared, "숫자가 같아요 — 확인");
VELTO_TEXT(confirmFailed, "확인하지 못했어요. 잠시 후 다시 시도해 주세요.");

#undef VELTO_TEXT

} // namespace velto::ptext
