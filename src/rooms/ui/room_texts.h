/*
 * A single home for the rooms area's visible Korean strings, read by the room views and sheets in
 * place of string literals. Each value is an inline const QString, so every file that includes the
 * header shares one object per name. Every value except disclosureItem1 is a literal. The groups
 * follow the screens that use them: the room's metadata banner, the timeline and tiers, the
 * composer, the entry disclosure, the message menu and report, the room menu and its dialogs, and
 * topic editing.
 */
#pragma once
// The rooms area's own texts, in one place.
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::rooms_texts {

// The three metadata lines and the close label go together.
inline const QString serverEncrypted = QStringLiteral("서버 암호화 · E2E 아님 · 모더레이션");
inline const QString metaBlindLine1 = QStringLiteral("이 방의 메시지는 운영과 신고 처리를 위해 서버가 볼 수 있어요.");
inline const QString metaBlindLine2 = QStringLiteral("1:1 대화와 달리 내용이 서버에 그대로 남아요.");
inline const QString metaBlindClose = QStringLiteral("안내 닫기");

inline const QString loadingTitle = QStringLiteral("...");
inline const QString messagesFailed = QStringLiteral("메시지를 불러오지 못했습니다.");
inline const QString firstMessage = QStringLiteral("첫 메시지를 보내보세요.");
// Stands in for a moderated message's content: the timeline model returns it as display text and
// appends it to the spoken text, and the delegate paints it over the blurred bubble.
inline const QString moderated = QStringLiteral("신고됨 — 관리자 검토 중");
// hostRoleText maps the role "owner" to this text and "admin" to the next one, and any other role
// to an empty string, which hides the host badge.
inline const QString owner = QStringLiteral("방장");
inline const QString admin = QStringLiteral("운영자");
// The three tier labels returned by tierLabel. Any trust label that is neither "gold" nor
// "persona" gets the incognito one.
inline const QString tierGold = QStringLiteral("검증된 사용자");
inline const QString tierPersona = QStringLiteral("별명 사용자");
inline const QString tierIncognito = QStringLiteral("익명 사용자");

inline const QString composerHint = QStringLiteral("메시지");
inline const QString pollTooltip = QStringLiteral("투표");
inline const QString send = QStringLiteral("보내기");
inline const QString dictation = QStringLiteral("음성 입력");
inline const QString back = QStringLiteral("뒤로");
inline const QString allTopics = QStringLiteral("전체");
// The slow-mode notice is built as prefix, then a count, then suffix. The suffix begins with the
// unit, so the count goes between them with no space.
inline const QString slowModePrefix = QStringLiteral("천천히 보내주세요 — ");
inline const QString slowModeSuffix = QStringLiteral("초 후 다시 시도");
// Every text here that ends in ": " is a prefix, and the failure's own message follows it.
inline const QString sendFailed = QStringLiteral("전송 실패: ");

inline const QString disclosureTitle = QStringLiteral("오픈채팅 입장 전에");
inline const QString disclosureLead = QStringLiteral("이 방은 안전을 위해 모더레이션됩니다.");
inline const QString disclosureList = QStringLiteral("오픈채팅에서는:");
// Built from kProductName through withKoreanParticle, so the subject particle is chosen in code
// rather than written into the literal.
inline const QString disclosureItem1 = QStringLiteral("관리자와 ") +
                                       withKoreanParticle(kProductName, KoreanParticle::Subject) +
                                       QStringLiteral(" 메시지를 읽을 수 있습니다.");
inline const QString disclosureItem2 = QStringLiteral("신고된 메시지는 검토됩니다.");
inline const QString disclosureItem3 = QStringLiteral("법적 요청 시 내용이 제공될 수 있습니다.");
inline const QString disclosureTail = QStringLiteral("개인 보안 대화와는 다릅니다.");
inline const QString disclosureAck = QStringLiteral("확인했습니다");

// The message menu's entries in the order the sheet lists them. The four after menuHosts appear
// only for hosts, under that heading.
inline const QString menuReply = QStringLiteral("답장");
inline const QString menuCopy = QStringLiteral("복사");
inline const QString menuReport = QStringLiteral("신고");
inline const QString menuHosts = QStringLiteral("관리자");
inline const QString menuTakedown = QStringLiteral("메시지 내리기");
inline const QString menuMute = QStringLiteral("발신자 음소거 (10분)");
inline const QString menuWarn = QStringLiteral("발신자 경고");
inline const QString menuBan = QStringLiteral("발신자 차단");
inline const QString reportHeading = QStringLiteral("신고 사유");
inline const QString reportDone = QStringLiteral("신고가 접수되었습니다.");
inline const QString reportFailed = QStringLiteral("신고 실패: ");
inline const QString actionDone = QStringLiteral("처리했어요.");
inline const QString actionFailed = QStringLiteral("처리 실패: ");

inline const QString members = QStringLiteral("참여자");
inline const QString trust = QStringLiteral("신뢰");
inline const QString roomMenu = QStringLiteral("방 메뉴");
inline const QString entryMyAlias = QStringLiteral("내 별명 변경");
inline const QString entryAnnouncement = QStringLiteral("공지 편집 (관리자)");
inline const QString entrySlowMode = QStringLiteral("슬로우 모드 (관리자)");
inline const QString entryModeration = QStringLiteral("모더레이션 (관리자)");
inline const QString entryJoinRequests = QStringLiteral("입장 승인 대기 (관리자)");
inline const QString entryLeave = QStringLiteral("방 나가기");
inline const QString leaveFailed = QStringLiteral("나가기 실패: ");
inline const QString slowModeTitle = QStringLiteral("슬로우 모드");
inline const QString slowModeSetPrefix = QStringLiteral("슬로우 모드 ");
inline const QString slowModeSetSuffix = QStringLiteral("초로 설정했어요.");
inline const QString slowModeOff = QStringLiteral("슬로우 모드를 껐어요.");
inline const QString settingFailed = QStringLiteral("설정 실패: ");
inline const QString announcementTitle = QStringLiteral("공지 편집");
inline const QString announcementHint = QStringLiteral("방 공지/규칙 (비우면 삭제)");
inline const QString announcementSaved = QStringLiteral("공지를 저장했어요.");
inline const QString announcementFailed = QStringLiteral("실패(관리자만 가능): ");
inline const QString aliasTitle = QStringLiteral("내 별명 변경");
// The alias length rule is only stated to the user here; the text itself enforces nothing.
inline const QString aliasHint = QStringLiteral("1–20자. 비워두면 기본 등급 이름으로 변경됩니다.");
inline const QString aliasChanged = QStringLiteral("별명이 변경되었습니다.");
inline const QString aliasReset = QStringLiteral("별명이 기본값으로 초기화되었습니다.");
inline const QString aliasFailed = QStringLiteral("별명 변경 실패: ");
inline const QString cancel = QStringLiteral("취소");
inline const QString save = QStringLiteral("저장");
inline const QString change = QStringLiteral("변경");

inline const QString topicCreateTitle = QStringLiteral("토픽 만들기");
inline const QString topicCreateHint = QStringLiteral("토픽 이름 (예: 공지, 자유토론)");
inline const QString topicCreate = QStringLiteral("만들기");
inline const QString topicCreateFailed = QStringLiteral("토픽 생성 실패: ");
// Starts with a space, so the topic's name goes in front of it.
inline const QString topicDeleteSuffix = QStringLiteral(" 토픽 삭제");
inline const QString topicDeleteText = QStringLiteral("이 토픽과 연결된 메시지 표시가 해제됩니다. 삭제할까요?");
inline const QString topicDelete = QStringLiteral("삭제");
inline const QString topicDeleteFailed = QStringLiteral("삭제 실패: ");

// One row per reason in the report sheet. The label picked is the reason that is sent, so
// rewording an entry also changes the submitted value.
inline const QStringList reportReasons{QStringLiteral("스팸"), QStringLiteral("사기·피싱"), QStringLiteral("괴롭힘"),
                                       QStringLiteral("불법 콘텐츠"), QStringLiteral("기타")};

} // namespace velto::rooms_texts
