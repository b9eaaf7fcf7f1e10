#pragma once
// The texts of the sticker picker and sticker messages, fixed Korean.
#include <QString>

namespace velto::commerce_text {

inline QString stickers() { return QStringLiteral("이모티콘"); }
inline QString animated() { return QStringLiteral("움직이는"); }
inline QString stickerNamed(const QString &name) { return QStringLiteral("이모티콘 ") + name; }
inline QString stickerImage() { return QStringLiteral("이미지 이모티콘"); }

// --- The store, its tabs and sheets.
inline QString storeTitle() { return QStringLiteral("상점"); }
inline QString tabStore() { return QStringLiteral("상점"); }
inline QString tabOwned() { return QStringLiteral("보유"); }
inline QString tabMine() { return QStringLiteral("제작"); }
inline QString chipAll() { return QStringLiteral("전체"); }
inline QString typeEmoticon() { return QStringLiteral("이모티콘"); }
inline QString typeWebtoon() { return QStringLiteral("웹툰"); }
inline QString typeVideo() { return QStringLiteral("비디오"); }
inline QString typeAnime() { return QStringLiteral("애니메이션"); }
inline QString weeklyTitle() { return QStringLiteral("주간 인기"); }
inline QString weeklyCaption() { return QStringLiteral("이번 주 인기 작품"); }
inline QString weeklyEmpty() { return QStringLiteral("아직 주간 인기 콘텐츠가 없어요."); }
inline QString latestTitle() { return QStringLiteral("최신 등록"); }
inline QString latestCaption() { return QStringLiteral("새로 올라온 작품"); }
inline QString latestFailed() { return QStringLiteral("콘텐츠를 불러오지 못했어요."); }
inline QString latestEmpty() { return QStringLiteral("아직 출시된 콘텐츠가 없어요."); }
inline QString latestEmptyOf(const QString &label)
{
    return QStringLiteral("아직 ") + label + QStringLiteral(" 콘텐츠가 없어요.");
}
inline QString recommendedTitle() { return QStringLiteral("추천 이모티콘"); }
inline QString recommendedCaption() { return QStringLiteral("VELTO이 고른 기본 표정"); }
inline QString retry() { return QStringLiteral("다시 시도"); }
inline QString ownedFailed() { return QStringLiteral("상점을 불러오지 못했어요."); }
inline QString mineFailed() { return QStringLiteral("작품 목록을 불러오지 못했어요."); }
inline QString mineTitle() { return QStringLiteral("내 작품"); }
inline QString legacyTitle() { return QStringLiteral("기존 이모티콘"); }
inline QString legacyCaption() { return QStringLiteral("이전 버전 에디터"); }
inline QString mineEmpty() { return QStringLiteral("아직 만든 작품이 없어요.\n아래 버튼으로 첫 작품을 만들어보세요."); }
inline QString mineEmptyOf(const QString &label)
{
    return label + QStringLiteral(" 작품이 없어요.\n새 작품 만들기로 시작하세요.");
}
inline QString newWork() { return QStringLiteral("새 작품 만들기"); }
inline QString countOf(qint64 n) { return QString::number(n) + QStringLiteral("개"); }
inline QString take() { return QStringLiteral("받기"); }
inline QString freePrice() { return QStringLiteral("무료"); }
inline QString owned() { return QStringLiteral("보유 중"); }
inline QString statusDraft() { return QStringLiteral("초안"); }
inline QString statusPublished() { return QStringLiteral("판매 중"); }
inline QString statusArchived() { return QStringLiteral("보관"); }
inline QString unreleasedPrefix() { return QStringLiteral("미출시 · "); }
inline QString onSaleSuffix() { return QStringLiteral(" · 판매 중"); }
inline QString defaultFace() { return QStringLiteral("🙂"); }
inline QString selectedSuffix() { return QStringLiteral(", 선택됨"); }
inline QString loading() { return QStringLiteral("불러오는 중"); }
// Sheets.
inline QString ownedUseInChat() { return QStringLiteral("보유 중 · 채팅에서 사용하세요"); }
inline QString paidPreparing() { return QStringLiteral("유료 이모티콘 · 구매 준비 중"); }
inline QString takeFree() { return QStringLiteral("무료로 받기"); }
inline QString acquired() { return QStringLiteral("이모티콘을 받았어요. 채팅에서 바로 쓸 수 있어요."); }
inline QString creatorPrefix() { return QStringLiteral("크리에이터: "); }
inline QString moreMenu() { return QStringLiteral("더 보기"); }
inline QString report() { return QStringLiteral("신고하기"); }
inline QString emoticonsEmpty() { return QStringLiteral("이모티콘이 없어요."); }
inline QString pagesEmpty() { return QStringLiteral("페이지가 없어요."); }
inline QString playPreparing() { return QStringLiteral("재생은 준비 중"); }
inline QString previewUnavailable() { return QStringLiteral("미리보기를 불러올 수 없어요."); }
inline QString purchasePreparingSuffix() { return QStringLiteral(" · 구매 준비 중"); }
// The free content pack cannot be taken yet: no service call exists for it.
inline QString freeNotOpenYet() { return QStringLiteral("무료 받기 · 준비 중"); }
inline QString reportKindLabel() { return QStringLiteral("신고 유형 *"); }
inline QString reportDetailLabel() { return QStringLiteral("상세 내용 (선택)"); }
inline QString reportDetailHint() { return QStringLiteral("3줄 이내로 입력하세요"); }
inline QString reportDone() { return QStringLiteral("신고가 접수됐어요. 검토 후 조치될 예정입니다."); }
inline QString reportFailed() { return QStringLiteral("신고에 실패했어요."); }
inline QString reasonInappropriate() { return QStringLiteral("부적절한 콘텐츠"); }
inline QString reasonCopyright() { return QStringLiteral("저작권 침해"); }
inline QString reasonSpam() { return QStringLiteral("스팸 또는 광고"); }
inline QString reasonOther() { return QStringLiteral("기타"); }
inline QString stickerPackSheet() { return QStringLiteral("이모티콘 팩"); }
inline QString contentPackSheet() { return QStringLiteral("콘텐츠 팩"); }
inline QString priceOf(const QString &name, const QString &price) { return name + QStringLiteral(", ") + price; }

} // namespace velto::commerce_text
