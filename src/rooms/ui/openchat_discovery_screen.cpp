/*
 * Shows the open-chat room list and the controls that narrow it. The debounced search text, the
 * category chips and the sort buttons send a query to the RoomsListNotifier owned by the screen.
 * Each time the notifier reports a change, rebuild discards the cards and picks one page of the
 * stacked body from the notifier's value: loading, error, no rooms, no results, or a list of
 * cards. The high-trust filter is applied only in rebuild, so toggling it redraws without a new
 * request. A card pushes the room's preview route, and the app bar's "+" pushes the creation form.
 */
#include "rooms/ui/openchat_discovery_screen.h"

#include "foundation/errors.h"
#include "foundation/foundation_providers.h"
#include "rooms/room_state.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "router/navigator_model.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {
// Chip labels in display order, each with its wire value; the empty value stands for all
// categories. selectCategory relies on this order matching m_chips.
const std::pair<const char *, const char *> kCategories[] = {
    {"전체", ""},      {"테크", "tech"},     {"게임", "game"},    {"K-POP", "kpop"},   {"육아", "parenting"},
    {"주식", "stock"}, {"스포츠", "sports"}, {"문화", "culture"}, {"일반", "general"},
};

QWidget *emptyState(const QString &title, const QString &message, QWidget *parent)
{
    // The title doubles as the accessible name, so the state is announced.
    auto *state = new VeltoEmptyState(QIcon(), title, message, nullptr, parent);
    state->setAccessibleName(title);
    return state;
}

// A room of the list, drawn as one card: the title's first character in a rounded
// square, the title over its size and category with "서버 보관" at the end, and
// under them the topic (or the category) with the room's badges.
class DiscoveryRoomCard : public QPushButton {
public:
    // In pixels, the padding around the card's content and the side of the square initial mark.
    static constexpr int kPad = 16;
    static constexpr int kMark = 48;

    // An empty title shows "#" in the mark, and the second line falls back to the category when
    // the topic is absent or empty.
    DiscoveryRoomCard(const RoomListItem &room, QWidget *parent)
        : QPushButton(parent), m_initial(room.title.isEmpty() ? QStringLiteral("#") : room.title.left(1)),
          m_title(room.title),
          m_size(formatCount(room.memberCount) + QStringLiteral("명 · ") + categoryDisplay(room.category)),
          m_second(room.topic && !room.topic->isEmpty() ? *room.topic : categoryDisplay(room.category)),
          m_moderated(room.moderationBadge), m_joined(room.isJoined)
    {
        setObjectName(QStringLiteral("roomCard"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Fixed vertically: the card is as tall as sizeHint says and stretches only across.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics small(VeltoTextStyles::bodySm().font());
        // Padding, the mark, an 8-pixel gap, one line of small text for the topic row, then
        // padding: with a 17-pixel line that is 16+48+8+17+16 = 105.
        return {320, kPad + kMark + 8 + small.height() + kPad};
    }
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The bottom is inset one pixel more than the top, leaving room for the shadow drawn one
        // pixel lower.
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
        // A soft shadow one pixel down, then the card.
        p.setPen(Qt::NoPen);
        p.setBrush(c.shadow);
        p.drawRoundedRect(card.translated(0, 1), 12, 12);
        p.setBrush(isDown() ? c.surfaceMuted : c.surface);
        // Focus draws a thicker accent outline, so keyboard focus is visible.
        p.setPen(QPen(hasFocus() ? c.accent : c.border, hasFocus() ? 1.5 : 1));
        p.drawRoundedRect(card, 12, 12);

        const QRect inner = rect().adjusted(kPad, kPad, -kPad, -kPad);
        const QRect mark(inner.left(), inner.top(), kMark, kMark);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentSubtle);
        p.drawRoundedRect(mark, 14, 14);
        p.setFont(VeltoTextStyles::titleMd().font());
        p.setPen(c.accent);
        p.drawText(mark, Qt::AlignCenter, m_initial);

        const QFont small = VeltoTextStyles::bodySm().font();
        const QFontMetrics sfm(small);
        const QString kept = QStringLiteral("서버 보관");
        const int keptW = sfm.horizontalAdvance(kept);
        const int textX = mark.right() + 13;
        // The title and size lines get whatever width is left between the mark and the "서버 보관"
        // label, less a 12-pixel gap, never below zero.
        const int textW = std::max(0, inner.right() - keptW - 12 - textX);
        const QFont titleFont = VeltoTextStyles::titleSm().font();
        const QFontMetrics tfm(titleFont);
        const int linesH = tfm.height() + 2 + sfm.height();
        // Centres the two lines against the mark. A 20-pixel title, a 2-pixel gap and a 16-pixel
        // small line make 38, so they start (48 − 38) / 2 = 5 pixels below the mark's top.
        const int top = mark.top() + (kMark - linesH) / 2;
        p.setFont(titleFont);
        p.setPen(c.textPrimary);
        p.drawText(QRect(textX, top, textW, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tfm.elidedText(m_title, Qt::ElideRight, textW));
        p.setFont(small);
        p.setPen(c.textSecondary);
        p.drawText(QRect(textX, top + tfm.height() + 2, textW, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sfm.elidedText(m_size, Qt::ElideRight, textW));
        p.setPen(c.textTertiary);
        p.drawText(QRect(inner.right() - keptW, mark.top(), keptW, kMark), Qt::AlignRight | Qt::AlignVCenter, kept);

        // The badges keep their room; the topic gives way.
        const int rowTop = mark.bottom() + 1 + 8;
        // The row starts 8 pixels under the mark, since QRect::bottom() is one less than top plus
        // height; moderation comes before the joined badge.
        QList<std::pair<QString, QColor>> badges;
        if (m_moderated)
            badges.append({QStringLiteral("모더레이션 활성"), c.textSecondary});
        if (m_joined)
            badges.append({QStringLiteral("참여 중"), c.accent});
        // Each badge takes an 8-pixel gap plus its text width, and the topic gets the rest. A
        // 300-pixel row with badges of 8+60 and 8+40 leaves the topic 184.
        int badgesW = 0;
        for (const auto &b : badges)
            badgesW += 8 + sfm.horizontalAdvance(b.first);
        const int secondW = std::max(0, inner.width() - badgesW);
        const QString second = sfm.elidedText(m_second, Qt::ElideRight, secondW);
        p.setPen(c.textSecondary);
        p.drawText(QRect(inner.left(), rowTop, secondW, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, second);
        // Badges follow the elided topic's actual width rather than a fixed right edge, so a short
        // topic pulls them left.
        int x = inner.left() + sfm.horizontalAdvance(second);
        for (const auto &[label, colour] : badges) {
            x += 8;
            p.setPen(colour);
            p.drawText(QRect(x, rowTop, sfm.horizontalAdvance(label) + 1, sfm.height()), Qt::AlignVCenter, label);
            x += sfm.horizontalAdvance(label);
        }
    }

private:
    QString m_initial, m_title, m_size, m_second;
    bool m_moderated, m_joined;
};
} // namespace

// Maps a wire value to its chip label. The all-categories entry is skipped, so an empty or unknown
// value comes back unchanged: "tech" gives "테크", while "misc" stays "misc".
QString categoryDisplay(const QString &category)
{
    for (const auto &[label, value] : kCategories)
        if (*value && category == QLatin1String(value))
            return QString::fromUtf8(label);
    return category;
}

// The notifier is parented to the screen and lives as long as it does.
OpenChatDiscoveryScreen::OpenChatDiscoveryScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_container(c), m_nav(nav), m_rooms(new RoomsListNotifier(c, this))
{
    setAccessibleName(QStringLiteral("오픈채팅"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildAppBar(column);
    auto *controls = new QWidget(this);
    auto *cl = new QVBoxLayout(controls);
    cl->setContentsMargins(16, 8, 16, 0);
    cl->setSpacing(12);
    buildSearchRow(controls, cl);
    buildCategoryChips(controls, cl);
    buildSortAndTrustRows(controls, cl);
    column->addWidget(controls);

    buildBody(column);
    // The first rebuild shows whatever state the notifier already holds, before any change is
    // reported.
    connect(m_rooms, &ChangeNotifier::changed, this, &OpenChatDiscoveryScreen::rebuild);
    rebuild();
}

void OpenChatDiscoveryScreen::buildAppBar(QVBoxLayout *column)
{
    auto *bar = new VeltoAppBar(QStringLiteral("오픈채팅"), this);
    m_filter = new QPushButton(QStringLiteral("필터 ▼"), bar);
    m_filter->setAccessibleName(QStringLiteral("필터"));
    applyVeltoButton(m_filter, VeltoButtonKind::Text);
    // The filter button only toggles the high-trust view; it sends no query.
    connect(m_filter, &QPushButton::clicked, this, [this] { setHighTrust(!m_highTrust); });
    bar->layout()->addWidget(m_filter);
    bar->addAction(QIcon(), QStringLiteral("방 만들기"),
                   [this] {
                       // Pushed, so going back returns to this list.
                       if (m_nav)
                           m_nav->push(QStringLiteral("/openchat/create"));
                   })
        ->setText(QStringLiteral("+"));
    column->addWidget(bar);
}

void OpenChatDiscoveryScreen::buildSearchRow(QWidget *controls, QVBoxLayout *cl)
{
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(controls);
    m_search->setPlaceholderText(QStringLiteral("관심사, 지역, 주제..."));
    m_search->setAccessibleName(QStringLiteral("방 검색"));
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(controls);
    m_clear->setText(QStringLiteral("×"));
    m_clear->setAccessibleName(QStringLiteral("검색어 지우기"));
    m_clear->setToolTip(m_clear->accessibleName());
    m_clear->hide();
    searchRow->addWidget(m_clear);
    cl->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Each edit toggles the clear button and starts a debounce timer whose firing sends the
        // query; the handle kept in m_debounce is what clearing cancels.
        m_clear->setVisible(!text.isEmpty());
        m_debounce = clockProvider(m_container)->singleShot(kDebounceMs, this, [this] { applyServerQuery(); });
    });
    // Clearing acts at once; a timer for the old text goes with it.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_debounce.cancel();
        applyServerQuery();
        m_search->setFocus();
    });
}

void OpenChatDiscoveryScreen::buildCategoryChips(QWidget *controls, QVBoxLayout *cl)
{
    auto *chipScroll = new QScrollArea(controls);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *chipRow = new QWidget(chipScroll);
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    for (const auto &[label, value] : kCategories) {
        auto *chip = new QPushButton(QString::fromUtf8(label), chipRow);
        setButtonVariant(chip, "tab");
        chip->setCheckable(true);
        // Only the chip with the empty value starts checked. The chips form no button group, so
        // selectCategory sets every check by hand.
        chip->setChecked(!*value);
        chip->setAccessibleName(QString::fromUtf8(label));
        const QString v = QString::fromUtf8(value);
        connect(chip, &QPushButton::clicked, this, [this, v] { selectCategory(v); });
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    chipLayout->addStretch(1);
    chipScroll->setWidget(chipRow);
    // Room for the chips and, when they overflow, the scroll bar under them.
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + chipScroll->horizontalScrollBar()->sizeHint().height() +
                               2);
    cl->addWidget(chipScroll);
}

void OpenChatDiscoveryScreen::buildSortAndTrustRows(QWidget *controls, QVBoxLayout *cl)
{
    auto *sortRow = new QHBoxLayout;
    sortRow->setSpacing(0);
    m_newest = new QPushButton(QStringLiteral("최신순"), controls);
    m_popular = new QPushButton(QStringLiteral("인기순"), controls);
    // The two sort buttons are checkable but not grouped. selectSort keeps exactly one checked,
    // which also undoes the uncheck a click on the already-checked button would cause.
    for (QPushButton *b : {m_newest, m_popular}) {
        setButtonVariant(b, "tab");
        b->setCheckable(true);
        b->setAccessibleName(b->text());
        sortRow->addWidget(b);
    }
    m_newest->setChecked(true);
    sortRow->addStretch(1);
    // The empty sort value means newest first.
    connect(m_newest, &QPushButton::clicked, this, [this] { selectSort(QString()); });
    connect(m_popular, &QPushButton::clicked, this, [this] { selectSort(QStringLiteral("popular")); });
    cl->addLayout(sortRow);

    m_highTrustRow = new QWidget(controls);
    auto *htl = new QHBoxLayout(m_highTrustRow);
    htl->setContentsMargins(0, 0, 0, 0);
    htl->addWidget(themedLabel(QStringLiteral("고신뢰 방만 보기"), m_highTrustRow, VeltoTextStyles::labelMd(),
                               &VeltoColors::accent));
    // The row is shown only while high trust is on; its "전체 보기" button turns it off.
    auto *showAll = veltoButton(VeltoButtonKind::Text, QStringLiteral("전체 보기"), m_highTrustRow);
    connect(showAll, &QPushButton::clicked, this, [this] { setHighTrust(false); });
    htl->addWidget(showAll);
    htl->addStretch(1);
    m_highTrustRow->hide();
    cl->addWidget(m_highTrustRow);
}

void OpenChatDiscoveryScreen::buildBody(QVBoxLayout *column)
{
    m_body = new QStackedWidget(this);
    // Page order matters: loading is 0, error 1, no rooms 2, no results 3, and the list's scroll
    // area 4, which rebuild selects by index.
    m_loading = new SkeletonList(4, true, QMargins(16, 12, 16, 16), m_body);
    m_loading->setAccessibleName(QStringLiteral("불러오는 중"));
    m_body->addWidget(m_loading);
    m_error = new QWidget(m_body);
    auto *el = new QVBoxLayout(m_error);
    el->setContentsMargins(32, 32, 32, 32);
    el->addStretch(1);
    el->addWidget(themedLabel(QStringLiteral("방 목록을 불러오지 못했습니다."), m_error, VeltoTextStyles::titleSm(),
                              &VeltoColors::textPrimary, Qt::AlignCenter));
    m_errorText =
        themedLabel(QString(), m_error, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignCenter);
    el->addWidget(m_errorText);
    m_retry = veltoButton(VeltoButtonKind::Filled, QStringLiteral("다시 시도"), m_error);
    // Retry asks the notifier to refresh; the page changes only when its changed signal reaches
    // rebuild.
    connect(m_retry, &QPushButton::clicked, m_rooms, &RoomsListNotifier::refresh);
    el->addWidget(m_retry, 0, Qt::AlignCenter);
    el->addStretch(1);
    m_body->addWidget(m_error);
    m_emptyRooms =
        emptyState(QStringLiteral("아직 방이 없어요."), QStringLiteral("첫 번째 오픈채팅 방을 만들어보세요."), m_body);
    m_body->addWidget(m_emptyRooms);
    m_emptySearch =
        emptyState(QStringLiteral("검색 결과가 없습니다."), QStringLiteral("다른 키워드로 시도해보세요."), m_body);
    m_body->addWidget(m_emptySearch);
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listPage = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listPage);
    m_listLayout->setContentsMargins(16, 12, 16, 24);
    m_listLayout->setSpacing(12);
    // A trailing stretch keeps the cards packed at the top; rebuild inserts them ahead of it.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listPage);
    m_body->addWidget(scroll);
    m_pull = new VeltoPullToRefresh(
        scroll,
        [rooms = QPointer<RoomsListNotifier>(m_rooms)]() -> QCoro::Task<> {
            if (rooms)
                co_await rooms->reload();
        },
        true);
    column->addWidget(m_body, 1);
}

void OpenChatDiscoveryScreen::applyServerQuery()
{
    // Every query carries all three current choices, so changing one keeps the other two.
    m_rooms->setQuery(RoomsQuery{m_search->text().trimmed(), m_category, m_sort});
}

void OpenChatDiscoveryScreen::selectCategory(const QString &value)
{
    m_category = value;
    // m_chips was filled in kCategories order, so index i names the same entry in both, and only
    // the matching chip stays checked.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(QString::fromUtf8(kCategories[i].second) == value);
    applyServerQuery();
}

void OpenChatDiscoveryScreen::selectSort(const QString &value)
{
    // The sort is stored too, so later searches and category changes keep it; here it reaches the
    // notifier through setSort rather than a full query.
    m_sort = value;
    m_newest->setChecked(value.isEmpty());
    m_popular->setChecked(!value.isEmpty());
    m_rooms->setSort(value);
}

void OpenChatDiscoveryScreen::setHighTrust(bool on)
{
    m_highTrust = on;
    m_highTrustRow->setVisible(on);
    // Rebuilds from the value already held, with no new request.
    rebuild();
}

// Names the visible page as a short string; the list page falls through to "list".
QString OpenChatDiscoveryScreen::showing() const
{
    const QWidget *w = m_body->currentWidget();
    if (w == m_loading)
        return QStringLiteral("loading");
    if (w == m_error)
        return QStringLiteral("error");
    if (w == m_emptyRooms)
        return QStringLiteral("empty");
    if (w == m_emptySearch)
        return QStringLiteral("no-results");
    return QStringLiteral("list");
}

void OpenChatDiscoveryScreen::rebuild()
{
    // deleteLater defers each deletion to the event loop, while m_cards is cleared at once so no
    // stale pointer stays in it.
    for (QPushButton *card : std::as_const(m_cards))
        card->deleteLater();
    m_cards.clear();
    const AsyncValue<QList<RoomListItem>> &value = m_rooms->value();
    // Loading, then error, then an empty answer each show their page and stop. An empty answer
    // shows the no-rooms page whatever the search or category.
    if (value.isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (value.hasError()) {
        m_errorText->setText(errorText(value.error));
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (value.value->isEmpty()) {
        m_body->setCurrentWidget(m_emptyRooms);
        return;
    }
    // at counts inserted cards, so each lands before the stretch in the order of the answer.
    int at = 0;
    // The filter's tolerance lets a share summed to just under 0.7 by floating-point rounding
    // still count: 0.5 gold plus 0.2 persona passes, while 0.5 plus 0.15 = 0.65 is skipped.
    for (const RoomListItem &room : *value.value) {
        // High trust: verified and persona members make at least 70 %.
        if (m_highTrust && room.trustBreakdown.gold + room.trustBreakdown.persona < 0.7 - 1e-9)
            continue;
        auto *card = new DiscoveryRoomCard(room, m_listPage);
        const QString category = categoryDisplay(room.category);
        // Screen readers hear the title, the formatted member count and the category's display
        // name.
        card->setAccessibleName(room.title + QStringLiteral(", ") + formatCount(room.memberCount) +
                                QStringLiteral("명, ") + category);
        const QString id = room.roomId;
        connect(card, &QPushButton::clicked, this, [this, id] {
            if (m_nav)
                m_nav->push(QStringLiteral("/openchat/preview/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        });
        m_listLayout->insertWidget(at++, card);
        m_cards.append(card);
    }
    // No results appears only when the high-trust filter left no card; otherwise the list page at
    // index 4 is shown.
    m_body->setCurrentWidget(m_cards.isEmpty() ? m_emptySearch : m_body->widget(4));
}

void OpenChatDiscoveryScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape goes back when the navigator can pop; otherwise it falls through with the other keys.
    if (event->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    // The pull's key from wherever the focus is on the screen (the list takes it itself).
    if (event->key() == Qt::Key_F5) {
        m_pull->trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velto
