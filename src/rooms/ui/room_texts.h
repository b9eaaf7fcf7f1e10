#pragma once
// The rooms area's own texts, in one place.
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::rooms_texts {

inline const QString serverEncrypted = QStringLiteral("서버 암호화 · E2E 아님 · 모더레이션");
inline const QString metaBlindLine1 = QStringLiteral("이 방의 메시지는 운영과 신고 처리를 위해 서버가 볼 수 있어요.");
inline const QString metaBlindLine2 = QStringLiteral("1:1 대화와 달리 내용이 서버에 그대로 남아요.");
inline const QString metaBlindClose = QStringLiteral("안내 닫기");

inline const QString loadingTitle = QStringLiteral("...");
inline const QString messagesFailed = QStringLiteral("메시지를 불러오지 못했습니다.");
inline const QString firstMessage = QStringLiteral("첫 메시지를 보내보세요.");
inline const QString moderated = QStringLiteral("신고됨 — 관리자 검토 중");
inline const QString owner = QStringLiteral("방장");
inline const QString admin = QStringLiteral("운영자");
inline const QString tierGold = QStringLiteral("검증된 사용자");
inline const QString tierPersona = QStringLiteral("별명 사용자");
inline const QString tierIncognito = QStringLiteral("익명 사용자");

inline const QString composerHint = QStringLiteral("메시지");
inline const QString pollTooltip = QStringLiteral("투표");
inline const QString send = QStringLiteral("보내기");
inline const QString dictation = QStringLiteral("음성 입력");
inline const QString back = QStringLiteral("뒤로");
inline const QString allTopics = QStringLiteral("전체");
inline const QString slowModePrefix = QStringLiteral("천천히 보내주세요 — ");
inline const QString slowModeSuffix = QStringLiteral("초 후 다시 시도");
inline const QString sendFailed = QStringLiteral("전송 실패: ");

inline const QString disclosureTitle = QStringLiteral("오픈채팅 입장 전에");
inline const QString disclosureLead = QStringLiteral("이 방은 안전을 위해 모더레이션됩니다.");
inline const QString disclosureList = QStringLiteral("오픈채팅에서는:");
inline const QString disclosureItem1 = QStringLiteral("관리자와 ") +
                                       withKoreanParticle(kProductName, KoreanParticle::Subject) +
                                       QStringLiteral(" 메시지를 읽을 수 있습니다.");
inline const QString disclosureItem2 = QStringLiteral("신고된 메시지는 검토됩니다.");
inline const QString disclosureItem3 = QStringLiteral("법적 요청 시 내용이 제공될 수 있습니다.");
inline const QString disclosureTail = QStringLiteral("개인 보안 대화와는 다릅니다.");
inline const QString disclosureAck = QStringLiteral("확인했습니다");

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

inline const QStringList reportReasons{QStringLiteral("스팸"), QStringLiteral("사기·피싱"), QStringLiteral("괴롭힘"),
                                       QStringLiteral("불법 콘텐츠"), QStringLiteral("기타")};

} // namespace velto::rooms_texts
