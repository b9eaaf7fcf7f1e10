/*
 * Builds the settings screen of one group: a header with the group circle, name and member count,
 * a disabled invite-link card, a members block and a leave button, all in a scroll area under an
 * app bar. The members block is driven by the group-members provider for this group id. The
 * constructor connects that provider's changed signal to render, and render empties the block and
 * rebuilds it for the loading, error, empty or filled state. Static colors are set in callbacks
 * handed to onThemeChanged, while render reads the palette each time it runs. Leaving asks for
 * confirmation in a coroutine and then only pops the navigator.
 */
#include "messaging/ui/group_settings_screen.h"

#include "crypto/mls_api_service.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/people_providers.h"
#include "messaging/ui/people_text.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Gives a frame a 1 px border in the theme's border color with the given corner radius, and uses
// `inset` as equal contents margins on all four sides. The selector is the object name, so child
// widgets that have other names do not pick up the border.
QFrame *borderedCard(QWidget *parent, int radius, int inset)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("borderedCard"));
    card->setContentsMargins(inset, inset, inset, inset);
    // The style sheet is rebuilt inside the theme callback so the border color follows the
    // palette. `radius` is captured by value because the callback can run after this function has
    // returned.
    onThemeChanged(card, [card, radius] {
        const VeltoColors &c = veltoColors();
        card->setStyleSheet(QStringLiteral("#borderedCard { border: 1px solid %1; border-radius: %2px; }")
                                .arg(c.border.name())
                                .arg(radius));
    });
    return card;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so a title is never interpreted as markup.
    l->setTextFormat(Qt::PlainText);
    onThemeChanged(l, [l] { styleLabel(l, VeltoTextStyles::labelMd(), veltoColors().textSecondary); });
    return l;
}

} // namespace

// Shortens only when the id is longer than 8 characters. For example, "abcdefghijkl" gives
// "abcdefgh", while "abc" or an empty id is returned unchanged.
QString memberLabel(const QString &spaceId) { return spaceId.size() > 8 ? spaceId.left(8) : spaceId; }

// The initial is taken from the shortened label rather than the raw id, so the circle and the name
// beside it always agree.
QString memberInitial(const QString &spaceId) { return initialOf(memberLabel(spaceId)); }

// The match is exact and case-sensitive, so "Owner" gets no badge. render adds a badge only when
// this returns a non-empty string.
QString roleBadgeText(const QString &role)
{
    if (role == QLatin1String("owner"))
        return QStringLiteral("방장");
    if (role == QLatin1String("admin"))
        return QStringLiteral("관리자");
    return {};
}

GroupSettingsScreen::GroupSettingsScreen(AppContainer &container, NavigatorModel &navigator, QString groupId,
                                         QString groupName, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(&navigator), m_groupId(std::move(groupId))
{
    setObjectName(QStringLiteral("GroupSettingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(QStringLiteral("그룹 설정"), this);
    // The back button is added only if the navigator could pop when the screen was built. It is
    // not added later if that changes.
    if (navigator.canPop())
        bar->addBackButton([this] {
            // m_nav is a QPointer, so it becomes null if the navigator is destroyed before the
            // button is pressed.
            if (m_nav)
                m_nav->pop();
        });
    outer->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(0);

    // Header: the group circle, the name and the member count.
    auto *circle = new QLabel(body);
    circle->setFixedSize(72, 72);
    circle->setAlignment(Qt::AlignCenter);
    circle->setAccessibleName(QStringLiteral("그룹"));
    auto *name = new QLabel(groupName, body);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    m_count = new QLabel(body);
    m_count->setAlignment(Qt::AlignCenter);
    v->addWidget(circle, 0, Qt::AlignHCenter);
    v->addSpacing(12);
    v->addWidget(name);
    v->addWidget(m_count);
    v->addSpacing(24);

    // The invite link: not available yet, and said so to assistive technology.
    v->addWidget(sectionTitle(QStringLiteral("초대 링크"), body));
    v->addSpacing(8);
    auto *card = borderedCard(body, 12, 12);
    auto *ch = new QHBoxLayout(card);
    ch->setContentsMargins(0, 0, 0, 0);
    auto *cardText =
        new QLabel(QStringLiteral("초대 링크는 아직 준비 중이에요. 지금은 그룹에서 직접 추가해 주세요."), card);
    cardText->setWordWrap(true);
    ch->addWidget(cardText, 1);
    // Kept so the theme callback can recolor the icons. Each button carries its glyph as an int
    // property, because the loop's bindings no longer exist when the callback runs.
    QList<QToolButton *> cardButtons;
    for (const auto &[glyph, tip] : {std::pair{VeltoGlyph::Copy, QStringLiteral("복사 (준비 중)")},
                                     std::pair{VeltoGlyph::Share, QStringLiteral("공유 (준비 중)")}}) {
        auto *b = new QToolButton(card);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setEnabled(false);
        b->setProperty("glyph", int(glyph));
        ch->addWidget(b);
        cardButtons << b;
    }
    // Disabling the card also disables every child, so the already-disabled buttons and the text
    // are shown together as unavailable.
    card->setEnabled(false);
    card->setAccessibleName(QStringLiteral("초대 링크, 준비 중"));
    m_inviteCard = card;
    v->addWidget(card);
    v->addSpacing(24);

    // Kept as a member because render rewrites the title with the current count.
    m_membersTitle = sectionTitle(QStringLiteral("멤버"), body);
    v->addWidget(m_membersTitle);
    v->addSpacing(8);
    // The container that render empties and refills. Nothing else is placed in it.
    m_members = new QWidget(body);
    m_membersLayout = new QVBoxLayout(m_members);
    m_membersLayout->setContentsMargins(0, 0, 0, 0);
    m_membersLayout->setSpacing(8);
    v->addWidget(m_members);
    v->addSpacing(24);

    m_leave = new QPushButton(QStringLiteral("그룹 나가기"), body);
    setButtonVariant(m_leave, "outlined");
    m_leave->setMinimumHeight(52);
    m_leave->setAccessibleName(QStringLiteral("그룹 나가기"));
    m_leave->setAutoDefault(false);
    // Each click starts a new confirmLeave task and hands it to detach, labeled "group.leave". The
    // click handler does not wait for the dialog.
    connect(m_leave, &QPushButton::clicked, this, [this] { detach(confirmLeave(), QStringLiteral("group.leave")); });
    v->addWidget(m_leave);
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Captures raw pointers to child widgets. These pointers are valid because the children are
    // owned by this widget, which also owns the connection context. The glyph pixmaps are drawn at
    // devicePixelRatioF so they stay sharp on high-density screens.
    onThemeChanged(this, [this, circle, name, cardText, cardButtons] {
        const VeltoColors &c = veltoColors();
        circle->setPixmap(veltoGlyph(VeltoGlyph::Group, 32, c.accent, devicePixelRatioF()));
        circle->setStyleSheet(QStringLiteral("border: 2px solid %1; border-radius: 36px;").arg(c.accent.name()));
        styleLabel(name, VeltoTextStyles::titleLg(), c.textPrimary);
        styleLabel(m_count, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(cardText, VeltoTextStyles::bodySm(), c.textSecondary);
        for (QToolButton *b : cardButtons)
            b->setIcon(
                veltoGlyphIcon(VeltoGlyph(b->property("glyph").toInt()), 20, c.textDisabled, devicePixelRatioF()));
        // Half-transparent danger color for the border. It is written with name(QColor::HexArgb),
        // so the alpha survives into the style sheet as an #AARRGGBB value.
        QColor half = c.danger;
        half.setAlphaF(0.5);
        m_leave->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 14px; }")
                                   .arg(c.danger.name(), half.name(QColor::HexArgb)));
    });

    // The provider is looked up by container and group id. The first render call then shows
    // whatever state it already holds, without waiting for a change.
    auto &members = groupMembersProvider(m_c, m_groupId);
    connect(&members, &ChangeNotifier::changed, this, &GroupSettingsScreen::render);
    render();
}

void GroupSettingsScreen::render()
{
    const AsyncValue<QList<ConversationMember>> &state = groupMembersProvider(m_c, m_groupId).value();
    // n is 0 while loading or after an error. So the header then reads "멤버 0명", while the section
    // title drops the number entirely.
    const int n = state.hasValue() ? int(state.value->size()) : 0;
    m_count->setText(QStringLiteral("멤버 %1명").arg(n));
    m_membersTitle->setText(state.hasValue() ? QStringLiteral("멤버 (%1)").arg(n) : QStringLiteral("멤버"));
    // Removes every item until takeAt returns null. Widgets are only scheduled with deleteLater,
    // so a button whose own click led here, such as retry, is not destroyed while its signal may
    // still be running.
    while (QLayoutItem *item = m_membersLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The old retry button is already scheduled for deletion. Clearing the pointer makes
    // retryButton() return null in every state except the error state.
    m_retry = nullptr;
    const VeltoColors &c = veltoColors();
    // Each branch adds one widget and returns, so the block only ever shows a ring, an error card,
    // an empty card or the member rows.
    if (state.isLoading()) {
        auto *box = new QWidget(m_members);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 32, 0, 32);
        auto *ring = new ProgressRing(24, 2.5, box);
        ring->setAccessibleName(QStringLiteral("멤버를 불러오는 중"));
        h->addWidget(ring, 0, Qt::AlignCenter);
        m_membersLayout->addWidget(box);
        return;
    }
    if (state.hasError()) {
        auto *card = borderedCard(m_members, 12, 16);
        card->setObjectName(QStringLiteral("borderedCard"));
        card->setProperty("errorCard", true);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(0, 0, 0, 0);
        auto *title = new QLabel(QStringLiteral("멤버를 불러오지 못했어요"), card);
        styleLabel(title, VeltoTextStyles::titleSm(), c.textPrimary);
        title->setAlignment(Qt::AlignCenter);
        // The error text is set as plain text, so message content cannot turn into markup.
        auto *detail = new QLabel(errorText(state.error), card);
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        detail->setAlignment(Qt::AlignCenter);
        styleLabel(detail, VeltoTextStyles::bodySm(), c.textSecondary);
        m_retry = new QPushButton(QStringLiteral("다시 시도"), card);
        setButtonVariant(m_retry, "outlined");
        m_retry->setAccessibleName(QStringLiteral("다시 시도"));
        m_retry->setAutoDefault(false);
        // Only asks the provider to reload. The new state comes back through the changed signal
        // and render, which replaces this card.
        connect(m_retry, &QPushButton::clicked, this, [this] { groupMembersProvider(m_c, m_groupId).reload(); });
        cv->addWidget(title);
        cv->addWidget(detail);
        cv->addWidget(m_retry, 0, Qt::AlignHCenter);
        m_membersLayout->addWidget(card);
        return;
    }
    // This branch means a value is present but holds no members, which is not the same as loading
    // or failing.
    if (state.value->isEmpty()) {
        auto *card = borderedCard(m_members, 12, 24);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(QStringLiteral("아직 멤버가 없어요"), card);
        text->setAlignment(Qt::AlignCenter);
        styleLabel(text, VeltoTextStyles::bodyMd(), c.textSecondary);
        cv->addWidget(text);
        m_membersLayout->addWidget(card);
        return;
    }
    // One bordered row per member, in the order the provider returns them.
    for (const ConversationMember &m : *state.value) {
        auto *row = borderedCard(m_members, 12, 12);
        row->setProperty("memberRow", true);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto *circle = new QLabel(memberInitial(m.spaceId), row);
        circle->setFixedSize(40, 40);
        circle->setAlignment(Qt::AlignCenter);
        // A 40 px label with a 20 px radius, so the background is drawn as a full circle.
        circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px;")
                                  .arg(c.accentSubtle.name(), c.accentText.name()));
        auto *label = new QLabel(memberLabel(m.spaceId), row);
        label->setTextFormat(Qt::PlainText);
        styleLabel(label, VeltoTextStyles::titleSm(), c.textPrimary);
        h->addWidget(circle);
        h->addWidget(label, 1);
        const QString badge = roleBadgeText(m.role);
        if (!badge.isEmpty()) {
            auto *b = new QLabel(badge, row);
            b->setObjectName(QStringLiteral("roleBadge"));
            // The owner badge uses the accent-subtle fill with an accent border. An admin badge
            // uses the muted surface with the ordinary border.
            const bool owner = m.role == QLatin1String("owner");
            b->setStyleSheet(QStringLiteral("#roleBadge { padding: 2px 6px; border-radius: 4px; background: %1; "
                                            "border: 1px solid %2; color: %3; }")
                                 .arg((owner ? c.accentSubtle : c.surfaceMuted).name(),
                                      (owner ? c.accent : c.border).name(), c.textPrimary.name()));
            h->addWidget(b);
        }
        // For example, an owner whose id starts "abcdefgh" is announced as "abcdefgh, 방장". A
        // member with no badge is announced by the label alone.
        row->setAccessibleName(badge.isEmpty() ? memberLabel(m.spaceId)
                                               : memberLabel(m.spaceId) + QStringLiteral(", ") + badge);
        m_membersLayout->addWidget(row);
    }
}

QCoro::Task<> GroupSettingsScreen::confirmLeave()
{
    // The dialog is awaited, and the screen may be closed and deleted in the meantime. After the
    // await, the screen is reached only through self.
    QPointer<GroupSettingsScreen> self(this);
    const bool leave = co_await VeltoAlertDialog::askMessage(
        this, QStringLiteral("그룹을 나가시겠습니까?"),
        QStringLiteral("그룹을 나가면 이전 메시지에 더 이상 접근할 수 없습니다."), QStringLiteral("취소"),
        QStringLiteral("나가기"), VeltoAlertDialog::Tone::Danger);
    // Returns if the screen is gone or the dialog returned false, for example on "취소".
    if (!self || !leave)
        co_return;
    // The service has no leave operation for conversations yet: leaving closes the screen.
    if (self->m_nav && self->m_nav->canPop())
        self->m_nav->pop();
}

} // namespace velto
