/*
 * Builds the dashboard feed of upcoming life-space care days and the card shown for each one.
 * CareQuietCardFeed watches the upcoming-events provider and rebuilds its whole content widget
 * whenever the provider changes, a day is marked, or "more" is pressed. From the provider's state
 * it picks a skeleton, a retry row, an empty card, or cards with a paginated footer. The feed
 * keeps the marked ids and the shown count, so both survive each rebuild and are handed to the new
 * cards. CareEventQuietCard opens the gift flow after fetching the product's listing, or sends the
 * user to the store when the day has no product.
 */
#include "care/ui/care_quiet_cards.h"

#include "care/care_api_service.h"
#include "care/care_format.h"
#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "care/ui/event_register_sheet.h"
#include "commerce/ui/gift_flow_sheet.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_emotion_tokens.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace ct = care_text;

namespace {

// The week's skeleton: two bordered boxes of 72.
QWidget *quietSkeleton(QWidget *parent)
{
    // Two two-line skeleton cards, each fixed at 72 high with 8 between them, so the loading state
    // is 152 pixels tall.
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (int i = 0; i < 2; ++i) {
        SkeletonCardShape shape;
        shape.lineCount = 2;
        auto *card = new SkeletonCard(shape, box);
        card->setFixedHeight(72);
        col->addWidget(card);
    }
    return box;
}

} // namespace

CareEventQuietCard::CareEventQuietCard(AppContainer &c, NavigatorModel *nav, CareEvent event, bool takenCare,
                                       std::function<void()> onMark, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_event(std::move(event)),
      m_gift(new VeltoBusyButton(ct::kGift, "text", this)), m_takeCare(new QPushButton(this)),
      m_day(themedLabel(careDayLabel(m_event), this, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary,
                        Qt::AlignRight))
{
    // The label and date are joined into one name, so a screen reader announces the card as a
    // single item.
    setAccessibleName(m_event.label + QStringLiteral(", ") + careDateText(m_event.month, m_event.day));
    auto *row = new QHBoxLayout(this);
    // The left margin of 52 leaves room for the kind icon and VIP star, which paintEvent draws in
    // that strip outside the layout.
    row->setContentsMargins(52, 12, 12, 8);
    row->setSpacing(8);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(themedLabel(m_event.label, this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    middle->addWidget(themedLabel(careDateText(m_event.month, m_event.day), this, VeltoTextStyles::bodySm(),
                                  &VeltoColors::textSecondary));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_gift->setAccessibleName(m_event.label + ct::kGiftSpokenSuffix);
    connect(m_gift, &QPushButton::clicked, this, &CareEventQuietCard::gift);
    buttons->addWidget(m_gift);
    setButtonVariant(m_takeCare, "text");
    // A card already marked shows a check before its text and is disabled, so the same day cannot
    // be marked twice; its spoken name switches to the done text.
    m_takeCare->setText(takenCare ? QStringLiteral("✓ ") + ct::kTakenCare : ct::kTakenCare);
    m_takeCare->setAccessibleName(takenCare ? ct::kTakenCareDone : ct::kTakenCare);
    m_takeCare->setEnabled(!takenCare);
    // The callback is moved into the slot; if it is empty, the click does nothing.
    connect(m_takeCare, &QPushButton::clicked, this, [onMark = std::move(onMark)] {
        if (onMark)
            onMark();
    });
    buttons->addWidget(m_takeCare);
    buttons->addStretch(1);
    middle->addLayout(buttons);
    row->addLayout(middle, 1);
    row->addWidget(m_day, 0, Qt::AlignTop);
    if (m_event.daysUntil == 0) {
        // Today stands out in the highlight colour; every other distance stays muted.
        onThemeChanged(m_day,
                       [label = m_day] { styleLabel(label, VeltoTextStyles::labelSm(), veltoEmotion().goldAccent); });
    }
}

void CareEventQuietCard::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    // The card is painted neither chosen nor focused; the icon and star are drawn over it in the
    // left margin.
    paintCareCard(p, QRectF(rect()), false, false);
    paintCareKindIcon(p, QRectF(16, 14, 22, 22), m_event.kind, c.textSecondary);
    if (m_event.isVip)
        paintCareStar(p, QRectF(19, 42, 16, 16), true, veltoEmotion().goldAccent);
}

void CareEventQuietCard::gift()
{
    // Clicks are ignored while a listing fetch is running.
    if (m_busy)
        return;
    // A day without a product reference goes to the store route; if the navigator is gone, nothing
    // happens.
    if (!m_event.productRef) {
        if (m_nav)
            m_nav->push(QStringLiteral("/store"));
        return;
    }
    // The QPointer lets the detached coroutine see whether the card was destroyed during its
    // await.
    detach(fetchListing(QPointer(this), *m_event.productRef));
}

QCoro::Task<> CareEventQuietCard::fetchListing(QPointer<CareEventQuietCard> self, QString productRef)
{
    // The busy state is set before the first await, while the card is certainly alive because
    // gift() just ran on it.
    self->m_busy = true;
    self->m_gift->setBusy(true);
    // The service is held by shared_ptr, so it outlives the await even if the card does not.
    const std::shared_ptr<CommerceApiService> api = commerceApiServiceProvider(self->m_c);
    try {
        const Listing listing = co_await api->getListing(productRef);
        // After the await the card may be gone, so every use of self checks it first.
        if (self)
            GiftFlowSheet::open(self.data(), self->m_c, listing);
    } catch (...) {
        if (self)
            VeltoToast::show(self.data(), ct::kListingFailed, VeltoToast::kDefaultDuration);
    }
    // The busy state is cleared on both the success and failure paths, but only if the card still
    // exists.
    if (!self)
        co_return;
    self->m_busy = false;
    self->m_gift->setBusy(false);
}

CareQuietCardFeed::CareQuietCardFeed(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    AsyncProvider<QList<CareEvent>> &upcoming = careUpcomingProvider(m_c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<CareEvent>>>>(m_c, careUpcomingProviderKey);
    // Every change of the provider rebuilds the feed; the first render runs at once with whatever
    // state the provider already holds.
    connect(&upcoming, &ChangeNotifier::changed, this, &CareQuietCardFeed::render);
    render();
}

CareQuietCardFeed::~CareQuietCardFeed() = default;

void CareQuietCardFeed::render()
{
    // Pointers into the old content are cleared before it goes, so the accessors never return
    // widgets from discarded content.
    m_cards.clear();
    m_footer = nullptr;
    m_empty = nullptr;
    m_retry = nullptr;
    // render can run from a click inside the old content, such as a mark or the footer. The
    // content is hidden now and deleted later so the sending button is not destroyed in the middle
    // of its signal.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_column->addWidget(m_content);

    const AsyncValue<QList<CareEvent>> &state = careUpcomingProvider(m_c).value();
    if (state.isLoading()) {
        m_view = View::Loading;
        col->addWidget(quietSkeleton(m_content));
        return;
    }
    if (state.hasError()) {
        m_view = View::Failed;
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(themedLabel(ct::kLoadFailed, m_content, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary));
        m_retry = new QPushButton(ct::kRetryShort, m_content);
        setButtonVariant(m_retry, "text");
        m_retry->setAccessibleName(ct::kRetryShort);
        // Retry only invalidates the provider; the resulting changed signal triggers the next
        // render.
        connect(m_retry, &QPushButton::clicked, this, [this] { careUpcomingProvider(m_c).invalidate(); });
        row->addWidget(m_retry);
        row->addStretch(1);
        col->addLayout(row);
        return;
    }
    // Only life-space days are kept. If the provider holds only other spaces, the feed shows the
    // empty card.
    QList<CareEvent> life;
    for (const CareEvent &e : *state.value)
        if (e.space == CareEventSpace::Life)
            life.append(e);
    if (life.isEmpty()) {
        m_view = View::Empty;
        m_empty = new VeltoEmptyStateCard(
            veltoGlyphIcon(VeltoGlyph::Calendar, 48, veltoColors().textTertiary), ct::kEmptyTitle,
            ct::kUpcomingEmptyMessage, ct::kEmptyAction,
            [self = QPointer(this)] {
                if (self)
                    detach(EventRegisterSheet::ask(self.data(), self->m_c));
            },
            VeltoEmptyVariant::Empty, m_content);
        col->addWidget(m_empty);
        return;
    }
    m_view = View::Cards;
    col->addWidget(
        themedLabel(ct::kUpcomingCaption, m_content, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    // The shown count is clamped to the list: with m_shown 3 and 2 life days, 2 cards are built.
    const int shown = std::min<int>(m_shown, int(life.size()));
    for (int i = 0; i < shown; ++i) {
        const CareEvent &e = life.at(i);
        auto *card = new CareEventQuietCard(
            m_c, m_nav, e, m_marked.contains(e.id),
            [self = QPointer(this), id = e.id] {
                if (!self)
                    return;
                self->m_marked.insert(id);
                self->render();
            },
            m_content);
        m_cards.append(card);
        col->addWidget(card);
    }
    m_footer = new VeltoPaginatedFooter(
        int(life.size()), shown, false,
        [self = QPointer(this)] {
            if (!self)
                return;
            // Each "more" adds kFirstCards (3 → 6 → 9), and the next render clamps the number to
            // the list size.
            self->m_shown += kFirstCards;
            self->render();
        },
        m_content);
    col->addWidget(m_footer);
}

} // namespace velto
