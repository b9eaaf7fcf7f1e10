#pragma once
// The texts of the conversation screen: its bar, menus, banners, sheets, dialogs and
// snack bars, in one table. Texts with an English form follow the installed
// `AppLocalizations` (Korean when none is installed); the rest are fixed Korean.
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/korean_particles.h"

#include <QString>

namespace velto::conversation_text {

// Title and app bar.
inline QString untitled() { return QStringLiteral("대화"); }
inline QString connectionInfo(const QString &title)
{
    const AppLocalizations *l = AppLocalizations::current();
    return l ? l->conversationConnectionInfoLabel(title)
             : withKoreanParticle(title, KoreanParticle::With) + QStringLiteral("의 연결 정보 보기");
}
inline QString connected() { return QStringLiteral("연결됨"); }
inline QString connecting() { return QStringLiteral("연결 중..."); }
inline QString peerDeviceMissing() { return QStringLiteral("상대방 기기를 찾을 수 없음"); }
inline QString groupSettings(const QString &title) { return title + QStringLiteral(" 그룹 설정 보기"); }
inline QString groupNotSupported() { return QStringLiteral("그룹 대화는 아직 이 기기에서 지원되지 않습니다"); }
inline QString composeBar() { return QStringLiteral("메시지 작성"); }
inline QString composer() { return QStringLiteral("메시지 입력"); }
// The error strip as assistive technology announces it: what failed, not only that.
inline QString errorAnnounced(const QString &what) { return QStringLiteral("오류: ") + what; }
inline QString openConnectionInfo() { return QStringLiteral("연결 정보 보기"); }
inline QString videoCall() { return QStringLiteral("영상통화"); }
inline QString voiceCall() { return QStringLiteral("음성통화"); }
inline QString more() { return QStringLiteral("더보기"); }
inline QString disappearingTimer() { return QStringLiteral("사라지는 메시지 타이머"); }
inline QString errorStrip() { return QStringLiteral("오류"); }
inline QString messageList() { return QStringLiteral("메시지 목록"); }
inline QString scrollToNewest() { return QStringLiteral("맨 아래로"); }
inline QString peerTyping() { return QStringLiteral("상대방이 입력 중..."); }

// A message too long for its bubble and the reader of its whole text.
inline QString readFullText() { return QStringLiteral("전체 보기"); }
inline QString fullTextTitle() { return QStringLiteral("전체 메시지"); }

// The overflow menu.
inline QString searchMessages() { return QStringLiteral("메시지 검색"); }
inline QString albums() { return QStringLiteral("사진첩"); }
inline QString rename() { return QStringLiteral("이름 지정"); }
inline QString disappearing() { return QStringLiteral("사라지는 메시지"); }
inline QString disappearingWith(const QString &ttl) { return QStringLiteral("사라지는 메시지 · ") + ttl; }

// Timer units.
inline QString days(qint64 n) { return QString::number(n) + QStringLiteral("일"); }
inline QString hours(qint64 n) { return QString::number(n) + QStringLiteral("시간"); }
inline QString minutes(qint64 n) { return QString::number(n) + QStringLiteral("분"); }
inline QString seconds(qint64 n) { return QString::number(n) + QStringLiteral("초"); }

// The pinned banner.
inline QString pinnedMessage() { return QStringLiteral("고정된 메시지"); }
inline QString deletedMessage() { return QStringLiteral("삭제된 메시지"); }
inline QString unpin() { return QStringLiteral("고정 해제"); }

// The direct-message notice.
inline QString metaBlindFirst()
{
    const AppLocalizations *l = AppLocalizations::current();
    return l ? l->privateConversationNoticeTitle()
             : withKoreanParticle(kProductName, KoreanParticle::Topic) + QStringLiteral(" 이 대화를 알지 못해요.");
}
inline QString metaBlindSecond()
{
    const AppLocalizations *l = AppLocalizations::current();
    return l ? l->privateConversationNoticeBody() : QStringLiteral("당신 둘이 대화한다는 사실도, 내용도요.");
}
inline QString metaBlindClose()
{
    const AppLocalizations *l = AppLocalizations::current();
    return l ? l->privateConversationNoticeDismiss() : QStringLiteral("안내 닫기");
}

// The message menu.
inline QString messageMenu() { return QStringLiteral("메시지 메뉴"); }
inline QString reactions() { return QStringLiteral("반응"); }
inline QString reactWith(const QString &emoji) { return QStringLiteral("반응 ") + emoji; }
inline QString reply() { return QStringLiteral("답장"); }
inline QString forward() { return QStringLiteral("전달"); }
inline QString edit() { return QStringLiteral("편집"); }
inline QString pin() { return QStringLiteral("고정"); }
inline QString remove() { return QStringLiteral("삭제"); }
inline QString report() { return QStringLiteral("신고"); }
inline QString block() { return QStringLiteral("차단"); }
inline QString cancel() { return QStringLiteral("취소"); }
inline QString save() { return QStringLiteral("저장"); }

// Dialogs.
inline QString editTitle() { return QStringLiteral("메시지 편집"); }
inline QString editHint() { return QStringLiteral("메시지 수정"); }
inline QString deleteTitle() { return QStringLiteral("메시지 삭제"); }
inline QString deleteMessage() { return QStringLiteral("이 메시지를 모두에게서 삭제할까요? 되돌릴 수 없습니다."); }
inline QString blockTitle() { return QStringLiteral("차단"); }
inline QString blockMessage() { return QStringLiteral("이 사용자를 차단하면 더 이상 메시지를 받지 않습니다."); }
inline QString renameHint() { return QStringLiteral("이 대화의 이름 (이 기기에만 저장)"); }

// Sheets.
inline QString forwardTitle() { return QStringLiteral("전달할 대화 선택"); }
inline QString noForwardTargets() { return QStringLiteral("전달할 대화가 없습니다"); }
inline QString reportTitle() { return QStringLiteral("신고 사유 선택"); }
inline QString searchHint() { return QStringLiteral("이 대화에서 검색"); }
inline QString noResults() { return QStringLiteral("검색 결과 없음"); }
inline QString searchResults() { return QStringLiteral("검색 결과"); }
inline QString attach() { return QStringLiteral("첨부"); }
inline QString attachPhoto() { return QStringLiteral("사진·GIF"); }
inline QString attachViewOnce() { return QStringLiteral("1회보기 사진"); }
inline QString checked() { return QStringLiteral("선택됨"); }

// The view-once viewer.
inline QString viewOnceNote() { return QStringLiteral("이 사진은 닫으면 사라집니다"); }
inline QString viewOncePhoto() { return QStringLiteral("1회보기 사진"); }
inline QString close() { return QStringLiteral("닫기"); }

// The compose bar.
inline QString composerHint() { return QStringLiteral("메시지"); }
inline QString send() { return QStringLiteral("보내기"); }
inline QString cancelReply() { return QStringLiteral("답장 취소"); }
inline QString me() { return QStringLiteral("나"); }
inline QString peer() { return QStringLiteral("상대방"); }

} // namespace velto::conversation_text
