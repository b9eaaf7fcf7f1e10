#pragma once
// The texts of the sticker picker and sticker messages, fixed Korean.
#include "ui/l10n/korean_particles.h"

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
inline QString recommendedCaption()
{
    return withKoreanParticle(kProductName, KoreanParticle::Subject) + QStringLiteral(" 고른 기본 표정");
}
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

// --- creator dashboard and pack studio ---
// The label of a content type as the creator sees it; a type outside the four shows
// its own wire value.
inline QString contentTypeLabel(const QString &type)
{
    if (type == QLatin1String("emoticon"))
        return QStringLiteral("이모티콘");
    if (type == QLatin1String("webtoon_static"))
        return QStringLiteral("웹툰");
    if (type == QLatin1String("video"))
        return QStringLiteral("비디오");
    if (type == QLatin1String("anime"))
        return QStringLiteral("애니메이션");
    return type;
}
inline QString creatorTitle() { return QStringLiteral("크리에이터 수익"); }
inline QString available() { return QStringLiteral("출금 가능 금액"); }
inline QString pending() { return QStringLiteral("정산 대기"); }
inline QString paid() { return QStringLiteral("지급 완료"); }
inline QString requestPayout() { return QStringLiteral("출금 신청"); }
inline QString payoutRule(const QString &threshold)
{
    return QStringLiteral("출금은 출금 가능 금액이 ") + threshold + QStringLiteral(" 이상일 때 신청할 수 있어요.");
}
inline QString payoutNote() { return QStringLiteral("구매는 익명, 정산은 실명 — 출금엔 본인확인·계좌가 필요해요."); }
inline QString payoutRequested(const QString &amount)
{
    return amount + QStringLiteral(" 출금을 신청했어요. 본인확인 후 지급돼요.");
}
inline QString payoutFailed() { return QStringLiteral("출금 신청에 실패했어요. 잠시 후 다시 시도해주세요."); }
inline QString statsTitle() { return QStringLiteral("콘텐츠 통계"); }
inline QString statsCaption() { return QStringLiteral("다운로드 분석"); }
inline QString statsFailed() { return QStringLiteral("통계를 불러오지 못했어요."); }
inline QString totalDownloads() { return QStringLiteral("전체 다운로드"); }
inline QString weeklyTrend() { return QStringLiteral("주간 트렌드"); }
inline QString timesCount(qint64 n) { return QString::number(n) + QStringLiteral("회"); }
inline QString salesTitle() { return QStringLiteral("내 이모티콘 판매"); }
inline QString salesCaption() { return QStringLiteral("팩별 누적"); }
inline QString salesFailed() { return QStringLiteral("판매 통계를 불러오지 못했어요. 아래로 당겨 새로고침하세요."); }
inline QString salesEmpty()
{
    return QStringLiteral(
        "아직 판매된 이모티콘이 없어요.\n[상점 → 제작]에서 이모티콘을 만들고 출시하면\n여기에서 판매와 "
        "수익이 쌓여요.");
}
inline QString salesCount(qint64 n) { return QString::number(n) + QStringLiteral("회 판매"); }
inline QString grossBeforeFees() { return QStringLiteral("총 매출 (수수료 전)"); }
inline QString studioTitle() { return QStringLiteral("작품 만들기"); }
inline QString close() { return QStringLiteral("닫기"); }
inline QString saveDraft() { return QStringLiteral("임시저장"); }
inline QString stepInfo() { return QStringLiteral("정보"); }
inline QString stepAssets() { return QStringLiteral("에셋"); }
inline QString stepPublish() { return QStringLiteral("발행"); }
inline QString stepOf(int step, const QString &label) { return QStringLiteral("3단계 중 %1단계, ").arg(step) + label; }
inline QString nameLabel() { return QStringLiteral("이름 *"); }
inline QString nameHint() { return QStringLiteral("예: 내 손글씨 이모티콘"); }
inline QString descriptionLabel() { return QStringLiteral("설명 (선택)"); }
inline QString descriptionHint() { return QStringLiteral("작품에 대해 간단히 설명해주세요"); }
inline QString contentTypeHeading() { return QStringLiteral("콘텐츠 종류 *"); }
inline QString nextToAssets() { return QStringLiteral("다음 — 에셋 추가"); }
inline QString nameRequired() { return QStringLiteral("이름을 입력해주세요."); }
inline QString createFailed(const QString &why) { return QStringLiteral("생성 실패: ") + why; }
inline QString emoticonCaption()
{
    return QStringLiteral("이모지를 한 칸씩 추가하거나 이미지 파일을 업로드하세요 (최대 24개).");
}
inline QString emoticonFormats() { return QStringLiteral("PNG · WebP · 최대 512KB"); }
inline QString webtoonCaption()
{
    return QStringLiteral("페이지를 순서대로 업로드하세요 (PNG / WebP · 각 2MB 이하 · 최대 10페이지).");
}
inline QString videoCaption(bool anime)
{
    return (anime ? QStringLiteral("GIF · MP4") : QStringLiteral("MP4")) + QStringLiteral(" · 최대 30초 · 10MB");
}
inline QString glyphHint() { return QStringLiteral("이모지 입력 (예: 🐣)"); }
inline QString addGlyph() { return QStringLiteral("추가"); }
inline QString uploadImage() { return QStringLiteral("이미지 파일 업로드"); }
inline QString addPage() { return QStringLiteral("페이지 추가"); }
inline QString pageNumber(int n) { return QStringLiteral("p.") + QString::number(n); }
inline QString pickFile() { return QStringLiteral("파일 선택"); }
inline QString removeVideo() { return QStringLiteral("삭제"); }
inline QString uploading() { return QStringLiteral("업로드 중..."); }
inline QString nextToPublish() { return QStringLiteral("다음 — 발행 설정"); }
inline QString assetsRequired() { return QStringLiteral("에셋을 1개 이상 추가해야 다음으로 넘어갈 수 있어요."); }
inline QString addFailed(const QString &why) { return QStringLiteral("추가 실패: ") + why; }
inline QString uploadFailed(const QString &what) { return QStringLiteral("업로드 실패: ") + what; }
// After the studio closed, for an upload that was still running.
inline QString notAttachedAfterClose(const QString &file)
{
    return withKoreanParticle(file, KoreanParticle::Object) +
           QStringLiteral(" 초안에 추가하지 못했어요. 다시 올려 주세요.");
}
inline QString removeAsset(const QString &label) { return QStringLiteral("삭제: ") + label; }
inline QString assetAttachedNote() { return QStringLiteral("작품에 이미 추가된 에셋이라 지울 수 없어요."); }
inline QString assetUploadingNote() { return QStringLiteral("업로드 중"); }
inline QString priceLabel() { return QStringLiteral("가격"); }
inline QString pricePrefix() { return QStringLiteral("₩  "); }
inline QString priceFreeCaption() { return QStringLiteral("0원이면 무료로 공개돼요."); }
inline QString priceTooLarge() { return QStringLiteral("가격이 너무 커요. 숫자를 다시 확인해주세요."); }
inline QString ratingLabel() { return QStringLiteral("이용 등급"); }
inline QString ratingAll() { return QStringLiteral("전체 이용가"); }
inline QString ratingAdult() { return QStringLiteral("18세 이상"); }
inline QString ratingCallout()
{
    return QStringLiteral("18세 이용가 등록은 아직 준비 중이에요.\n지금은 전체 이용가로만 출시할 수 있어요.");
}
inline QString switchToAll() { return QStringLiteral("전체 이용가로 변경"); }
inline QString publish() { return QStringLiteral("출시하기"); }
inline QString publishCaption()
{
    return QStringLiteral("가격 0원이면 무료로 공유돼요. 보안 기능은 절대 유료가 아니에요 — 콘텐츠는 표현일 뿐.");
}
inline QString published() { return QStringLiteral("출시했어요! 크리에이터 마켓에서 판매됩니다."); }
inline QString publishForbidden() { return QStringLiteral("다시 시도하거나 전체 이용가로 변경하세요."); }
inline QString publishFailed() { return QStringLiteral("출시에 실패했어요. 잠시 후 다시 시도해주세요."); }
inline QString summaryLine(const QString &typeLabel, qsizetype count)
{
    return typeLabel + QStringLiteral(" · ") + QString::number(count) + QStringLiteral("개");
}
// --- end creator dashboard and pack studio ---

} // namespace velto::commerce_text

// --- the marketplace: orders, gift box, gift sheet
namespace velto::market_text {

inline const QString kFree = QStringLiteral("무료");
inline const QString kMyTrades = QStringLiteral("내 거래");
inline const QString kBuying = QStringLiteral("구매");
inline const QString kSelling = QStringLiteral("판매");
inline const QString kTabSuffix = QStringLiteral(" 탭");
inline const QString kLoadFailed = QStringLiteral("불러오지 못했어요.");
inline const QString kRetry = QStringLiteral("다시 시도");
inline const QString kNoOrdersTitle = QStringLiteral("주문 내역이 없어요");
inline const QString kNoOrdersNote = QStringLiteral("마켓에서 마음에 드는 물건을 만나보세요.");
inline const QString kNoSalesTitle = QStringLiteral("판매 내역이 없어요");
inline const QString kNoSalesNote = QStringLiteral("중고 탭에서 물건을 등록하면 여기에 표시돼요.");
inline const QString kOrderDetail = QStringLiteral("주문 상세");
inline const QString kSaleDetail = QStringLiteral("판매 상세");
inline const QString kOrderNumber = QStringLiteral("주문번호");
inline const QString kTracking = QStringLiteral("운송장");
inline const QString kPaidOn = QStringLiteral("결제일");
inline const QString kConfirmedOn = QStringLiteral("수령확인");
inline const QString kTradedOn = QStringLiteral("거래일");
inline const QString kNoItems = QStringLiteral("상품 없음");
inline const QString kTotal = QStringLiteral("합계");
inline const QString kConfirmReceipt = QStringLiteral("수령 확인");
inline const QString kConfirmReceiptSpoken = QStringLiteral("수령 확인, 판매자에게 결제 금액 전달");
inline const QString kConfirmTitle = QStringLiteral("수령을 확인할까요?");
inline const QString kConfirmMessage =
    QStringLiteral("수령 확인 후에는 되돌릴 수 없어요.\n판매자에게 결제 금액이 전달됩니다.");
inline const QString kCancel = QStringLiteral("취소");
inline const QString kConfirmed = QStringLiteral("수령을 확인했어요.");
inline const QString kConfirmFailed = QStringLiteral("처리하지 못했어요. 다시 시도해 주세요.");
inline const QString kTradeUpdated = QStringLiteral("거래 상태가 업데이트됐어요.");
// "<first> 외 <n>건"
inline QString itemsAndMore(const QString &first, qsizetype more)
{
    return first + QStringLiteral(" 외 ") + QString::number(more) + QStringLiteral("건");
}
// "<title> · <n>개"
inline QString itemLine(const QString &title, qint64 quantity)
{
    return title + QStringLiteral(" · ") + QString::number(quantity) + QStringLiteral("개");
}

inline const QString kPending = QStringLiteral("결제 대기");
inline const QString kPaid = QStringLiteral("결제 완료");
inline const QString kInTransit = QStringLiteral("배송 중");
inline const QString kDelivered = QStringLiteral("배송 완료");
inline const QString kConfirmedStatus = QStringLiteral("거래 완료");
inline const QString kDisputed = QStringLiteral("분쟁 진행");
inline const QString kCanceled = QStringLiteral("취소됨");
inline const QString kRefunded = QStringLiteral("환불됨");

inline const QString kGiftBox = QStringLiteral("선물함");
inline const QString kGiftsFailed = QStringLiteral("선물함을 불러오지 못했어요.");
inline const QString kNoGiftsTitle = QStringLiteral("받은 선물이 없어요");
inline const QString kNoGiftsNote = QStringLiteral("누군가 선물을 보내면 이곳에서 확인할 수 있어요.");
inline const QString kGiftFallbackName = QStringLiteral("선물");
inline const QString kArrivedSuffix = QStringLiteral(" 도착");
inline const QString kArrivedGift = QStringLiteral("도착한 선물");
inline const QString kGiftArrived = QStringLiteral("선물이 도착했어요.");
inline const QString kGiftActive = QStringLiteral("사용 가능");
inline const QString kGiftRedeemed = QStringLiteral("사용함");
inline const QString kGiftExpired = QStringLiteral("만료됨");
inline const QString kGiftRevoked = QStringLiteral("회수됨");
inline const QString kGiftWaiting = QStringLiteral("대기 중");

inline const QString kGiving = QStringLiteral("선물하기");
inline const QString kClose = QStringLiteral("닫기");
inline const QString kBack = QStringLiteral("뒤로");
inline const QString kSearchHint = QStringLiteral("이름 또는 대화 검색");
inline const QString kRecentChats = QStringLiteral("최근 대화");
inline const QString kNoPeople = QStringLiteral("선물할 사람이 아직 없어요. 대화를 시작하거나 연락처를 추가해 보세요.");
inline const QString kPeopleFailed = QStringLiteral("대화 상대를 불러오지 못했어요.");
inline const QString kNext = QStringLiteral("다음");
inline const QString kGiftMessage = QStringLiteral("선물 메시지");
inline const QString kRecipientPrefix = QStringLiteral("받는 사람: ");
inline const QString kMessageHint = QStringLiteral("메시지 (선택사항)");
inline const QString kPaymentSoon = QStringLiteral("안전한 결제를 준비하고 있어요. 곧 열릴 거예요.");
inline const QString kCheckoutPending = QStringLiteral("결제 준비 중");
inline const QString kDisabledSuffix = QStringLiteral(", 비활성");
inline const QString kListingImage = QStringLiteral("상품 이미지");
inline const QString kSelected = QStringLiteral("선택됨");

} // namespace velto::market_text
