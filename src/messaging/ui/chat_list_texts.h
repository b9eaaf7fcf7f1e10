/*
 * Each user-facing string of the chat list, its rows, the focus stripe, relative times, folders
 * and the archive is an inline function that returns a QStringLiteral, grouped by the area that
 * shows it. The fixed texts take no arguments. The counted or named ones have one %1 placeholder
 * that QString::arg fills, so a caller passes only the number or the folder name.
 */
#pragma once
// The texts of the chat list, its rows, the folder bar and dialogs, and the archive,
// in one table.
#include <QString>

namespace velto::chat_list_text {

inline QString title() { return QStringLiteral("VELTO"); }
inline QString savedMessages() { return QStringLiteral("나에게 보내기"); }
inline QString searchSoon() { return QStringLiteral("검색 (준비 중)"); }
inline QString newConversation() { return QStringLiteral("새 대화"); }
inline QString newGroup() { return QStringLiteral("새 그룹"); }
inline QString sectionConversations() { return QStringLiteral("대화"); }
inline QString loadFailed() { return QStringLiteral("대화 목록을 불러오지 못했습니다."); }
inline QString retry() { return QStringLiteral("다시 시도"); }
inline QString emptyTitle() { return QStringLiteral("아직 대화가 없어요"); }
// The explicit \n splits the message into two lines wherever it is shown, whatever the widget's
// width.
inline QString emptyMessage() { return QStringLiteral("친구를 추가하면 여기에서\n안전하게 대화할 수 있어요."); }
inline QString allArchivedTitle() { return QStringLiteral("모든 대화가 보관되어 있어요"); }
// This also carries its own line break, matching emptyMessage.
inline QString allArchivedMessage() { return QStringLiteral("보관된 대화는 아래 '보관된 대화'에서\n볼 수 있어요."); }
inline QString addContact() { return QStringLiteral("연락처 추가"); }
inline QString archivedEntry() { return QStringLiteral("보관된 대화"); }
inline QString savedMessagesFailed()
{
    return QStringLiteral("저장 대화를 열 수 없습니다. 잠시 후 다시 시도해 주세요.");
}
inline QString refresh() { return QStringLiteral("새로 고침"); }
inline QString conversationList() { return QStringLiteral("대화 목록"); }

// Focus stripe.
inline QString focusActive() { return QStringLiteral("집중 모드 활성화됨"); }
inline QString focusMessage() { return QStringLiteral("집중 시간 중 · 중요한 메시지만 알립니다"); }
inline QString focusOff() { return QStringLiteral("끄기"); }

// Rows.
inline QString mine() { return QStringLiteral("나: "); }
inline QString secure() { return QStringLiteral("안전하게 연결됨"); }
inline QString e2e() { return QStringLiteral("E2E"); }
inline QString unread() { return QStringLiteral("읽지 않은 메시지"); }
// The model uses this when a row's badge has a count, and unread() when it has none. QString::arg
// prints n in decimal, so n = 3 puts 3 where %1 stands.
inline QString unreadCount(qint64 n) { return QStringLiteral("읽지 않은 메시지 %1개").arg(n); }
inline QString more() { return QStringLiteral("더 보기"); }
inline QString pin() { return QStringLiteral("고정"); }
inline QString unpin() { return QStringLiteral("고정 해제"); }
inline QString mute() { return QStringLiteral("음소거"); }
inline QString unmute() { return QStringLiteral("음소거 해제"); }
inline QString muted() { return QStringLiteral("음소거됨"); }
inline QString pinned() { return QStringLiteral("고정됨"); }
inline QString archive() { return QStringLiteral("보관"); }
inline QString addToFolder() { return QStringLiteral("폴더에 추가"); }
inline QString conversationActions() { return QStringLiteral("대화 메뉴"); }

// Relative times.
inline QString justNow() { return QStringLiteral("방금"); }
// Each relative-time text fills %1 with the number it is given. Which of these five applies is
// left to the caller.
inline QString minutesAgo(qint64 n) { return QStringLiteral("%1분 전").arg(n); }
inline QString hoursAgo(qint64 n) { return QStringLiteral("%1시간 전").arg(n); }
inline QString yesterday() { return QStringLiteral("어제"); }
inline QString daysAgo(qint64 n) { return QStringLiteral("%1일 전").arg(n); }

// Folders.
inline QString allFolders() { return QStringLiteral("전체"); }
inline QString folderBar() { return QStringLiteral("폴더"); }
inline QString newFolder() { return QStringLiteral("새 폴더"); }
inline QString folderName() { return QStringLiteral("폴더 이름"); }
inline QString create() { return QStringLiteral("만들기"); }
inline QString cancel() { return QStringLiteral("취소"); }
inline QString renameFolder() { return QStringLiteral("폴더 이름 변경"); }
inline QString save() { return QStringLiteral("저장"); }
inline QString deleteFolder() { return QStringLiteral("폴더 삭제"); }
// The folder name goes inside escaped double quotes. arg makes a single pass, so a name that
// itself contains %1 is inserted as written and not replaced again.
inline QString deleteFolderTitle(const QString &name) { return QStringLiteral("\"%1\" 폴더 삭제").arg(name); }
inline QString deleteFolderMessage() { return QStringLiteral("폴더를 삭제해도 대화는 사라지지 않습니다."); }
inline QString remove() { return QStringLiteral("삭제"); }
inline QString folderEmptyTitle() { return QStringLiteral("이 폴더에 대화가 없습니다"); }
inline QString folderEmptyMessage(const QString &name)
{
    // Same one-pass substitution as deleteFolderTitle: the name is wrapped in quotes inside the
    // hint sentence.
    return QStringLiteral("대화를 길게 눌러 \"%1\" 폴더에 추가해 보세요.").arg(name);
}
inline QString noFoldersYet() { return QStringLiteral("아직 폴더가 없어요. 새 폴더를 만들어 보세요."); }
inline QString folderMenu() { return QStringLiteral("폴더 메뉴"); }

// Archive.
inline QString archivedTitle() { return QStringLiteral("보관된 대화"); }
inline QString back() { return QStringLiteral("뒤로"); }
inline QString archiveEmpty() { return QStringLiteral("보관된 대화가 없습니다."); }
inline QString unarchive() { return QStringLiteral("보관 해제"); }
inline QString serverArchived() { return QStringLiteral("서버 보관"); }
inline QString serverArchivedTip() { return QStringLiteral("서버에서 보관됨 — 앱에서 해제 불가 (서버 기능 준비 중)"); }
// Ends in a space, like archiveGroup, so text appended after it stays separated.
inline QString archiveConversation() { return QStringLiteral("대화 "); }
inline QString archiveGroup() { return QStringLiteral("그룹 "); }

} // namespace velto::chat_list_text
