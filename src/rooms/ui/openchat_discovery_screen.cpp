#include "rooms/ui/openchat_discovery_screen.h"

#include "foundation/errors.h"
#include "foundation/foundation_providers.h"
#include "rooms/room_state.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "router/navigator_model.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {
const std::pair<const char *, const char *> kCategories[] = {
    {"전체", ""},      {"테크", "tech"},     {"게임", "game"},    {"K-POP", "kpop"},   {"육아", "parenting"},
    {"주식", "stock"}, {"스포츠", "sports"}, {"문화", "culture"}, {"일반", "general"},
};

QWidget *emptyState(const QString &title, const QString &message, QWidget *parent)
{
    auto *state = new VeltoEmptyState(QIcon(), title, message, nullptr, parent);
    state->setAccessibleName(title);
    return state;
}
} // namespace

QString categoryDisplay(const QString &category)
{
    for (const auto &[label, value] : kCategories)
        if (*value && category == QLatin1String(value))
            return QString::fromUtf8(label);
    return category;
}

OpenChatDiscoveryScreen::OpenChatDiscoveryScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_container(c), m_nav(nav), m_rooms(new RoomsListNotifier(c, this))
{
    setAccessibleName(QStringLiteral("오픈채팅"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new VeltoAppBar(QStringLiteral("오픈채팅"), this);
    m_filter = new QPushButton(QStringLiteral("필터 ▼"), bar);
    setButtonVariant(m_filter, "text");
    m_filter->setAccessibleName(QStringLiteral("필터"));
    connect(m_filter, &QPushButton::clicked, this, [this] { setHighTrust(!m_highTrust); });
    bar->layout()->addWidget(m_filter);
    bar->addAction(QIcon(), QStringLiteral("방 만들기"),
                   [this] {
                       if (m_nav)
                           m_nav->push(QStringLiteral("/openchat/create"));
                   })
        ->setText(QStringLiteral("+"));
    column->addWidget(bar);

    auto *controls = new QWidget(this);
    auto *cl = new QVBoxLayout(controls);
    cl->setContentsMargins(16, 8, 16, 0);
    cl->setSpacing(12);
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
        chip->setChecked(!*value);
        chip->setAccessibleName(QString::fromUtf8(label));
        const QString v = QString::fromUtf8(value);
        connect(chip, &QPushButton::clicked, this, [this, v] { selectCategory(v); });
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    chipLayout->addStretch(1);
    chipScroll->setWidget(chipRow);
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 4);
    cl->addWidget(chipScroll);

    auto *sortRow = new QHBoxLayout;
    sortRow->setSpacing(0);
    m_newest = new QPushButton(QStringLiteral("최신순"), controls);
    m_popular = new QPushButton(QStringLiteral("인기순"), controls);
    for (QPushButton *b : {m_newest, m_popular}) {
        setButtonVariant(b, "tab");
        b->setCheckable(true);
        b->setAccessibleName(b->text());
        sortRow->addWidget(b);
    }
    m_newest->setChecked(true);
    sortRow->addStretch(1);
    connect(m_newest, &QPushButton::clicked, this, [this] { selectSort(QString()); });
    connect(m_popular, &QPushButton::clicked, this, [this] { selectSort(QStringLiteral("popular")); });
    cl->addLayout(sortRow);

    m_highTrustRow = new QWidget(controls);
    auto *htl = new QHBoxLayout(m_highTrustRow);
    htl->setContentsMargins(0, 0, 0, 0);
    htl->addWidget(themedLabel(QStringLiteral("고신뢰 방만 보기"), m_highTrustRow, VeltoTextStyles::labelMd(),
                               &VeltoColors::accent));
    auto *showAll = new QPushButton(QStringLiteral("전체 보기"), m_highTrustRow);
    setButtonVariant(showAll, "text");
    showAll->setAccessibleName(QStringLiteral("전체 보기"));
    connect(showAll, &QPushButton::clicked, this, [this] { setHighTrust(false); });
    htl->addWidget(showAll);
    htl->addStretch(1);
    m_highTrustRow->hide();
    cl->addWidget(m_highTrustRow);
    column->addWidget(controls);

    m_body = new QStackedWidget(this);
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
    m_retry = new QPushButton(QStringLiteral("다시 시도"), m_error);
    setButtonVariant(m_retry, "filled");
    m_retry->setAccessibleName(QStringLiteral("다시 시도"));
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
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listPage);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    connect(m_rooms, &ChangeNotifier::changed, this, &OpenChatDiscoveryScreen::rebuild);
    rebuild();
}

void OpenChatDiscoveryScreen::applyServerQuery()
{
    m_rooms->setQuery(RoomsQuery{m_search->text().trimmed(), m_category, m_sort});
}

void OpenChatDiscoveryScreen::selectCategory(const QString &value)
{
    m_category = value;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(QString::fromUtf8(kCategories[i].second) == value);
    applyServerQuery();
}

void OpenChatDiscoveryScreen::selectSort(const QString &value)
{
    m_sort = value;
    m_newest->setChecked(value.isEmpty());
    m_popular->setChecked(!value.isEmpty());
    m_rooms->setSort(value);
}

void OpenChatDiscoveryScreen::setHighTrust(bool on)
{
    m_highTrust = on;
    m_highTrustRow->setVisible(on);
    rebuild();
}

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
    for (QPushButton *card : std::as_const(m_cards))
        card->deleteLater();
    m_cards.clear();
    const AsyncValue<QList<RoomListItem>> &value = m_rooms->value();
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
    int at = 0;
    for (const RoomListItem &room : *value.value) {
        // High trust: verified and persona members make at least 70 %.
        if (m_highTrust && room.trustBreakdown.gold + room.trustBreakdown.persona < 0.7 - 1e-9)
            continue;
        auto *card = new QPushButton(m_listPage);
        card->setObjectName(QStringLiteral("roomCard"));
        setButtonVariant(card, "outlined");
        const QString category = categoryDisplay(room.category);
        const QString second = room.topic && !room.topic->isEmpty() ? *room.topic : category;
        QStringList badges;
        if (room.moderationBadge)
            badges << QStringLiteral("모더레이션 활성");
        if (room.isJoined)
            badges << QStringLiteral("참여 중");
        const QString initial = room.title.isEmpty() ? QStringLiteral("#") : room.title.left(1);
        card->setText(
            QStringLiteral("%1  %2\n%3명 · %4 · 서버 보관\n%5%6")
                .arg(initial, room.title, formatCount(room.memberCount), category, second,
                     badges.isEmpty() ? QString() : QStringLiteral("  ") + badges.join(QStringLiteral(" · "))));
        card->setAccessibleName(room.title + QStringLiteral(", ") + formatCount(room.memberCount) +
                                QStringLiteral("명, ") + category);
        card->setMinimumHeight(72);
        const QString id = room.roomId;
        connect(card, &QPushButton::clicked, this, [this, id] {
            if (m_nav)
                m_nav->push(QStringLiteral("/openchat/preview/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        });
        m_listLayout->insertWidget(at++, card);
        m_cards.append(card);
    }
    m_body->setCurrentWidget(m_cards.isEmpty() ? m_emptySearch : m_body->widget(4));
}

void OpenChatDiscoveryScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velto
