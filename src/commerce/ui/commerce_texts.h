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
