/*
 * Builds the room's pull-up sheets: the member list, pending join requests, the trust panel, the
 * message action menu and the report reasons. Member and join-request sheets watch a RoomState
 * notifier, call refresh once in their constructor and again on each change, and flip a stacked
 * widget between loading, error, empty and list pages. RoomListPane holds the hand-built
 * join-request rows, while members go through RoomMembersModel and RoomMemberDelegate in a
 * QListView. The menu sheets report a pick only through their chosen signal, carrying either a
 * fixed action key or the reason text itself.
 */
#include "rooms/ui/room_sheets.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "rooms/room_state.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/room_timeline.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace RT = rooms_texts;

namespace {
QFrame *divider(QWidget *parent)
{
    // A plain horizontal line used to separate a sheet's heading and sections.
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel *centred(const QString &text, QWidget *parent)
{
    // A centred, secondary-colour body label used for the error and empty messages of the stacked
    // panes.
    return themedLabel(text, parent, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
}

} // namespace

QString memberSubtitle(const RoomMember &member)
{
    // The tier name comes from the member's trust label; the count is appended only when it is
    // above zero, so a member with 0 messages shows just the tier and one with 12 shows the tier,
    // " · 메시지 " and 12.
    QString text = tierLabel(parseTrustLabel(member.trustLabel));
    if (member.messageCount > 0)
        text += QStringLiteral(" · 메시지 ") + QString::number(member.messageCount);
    return text;
}

RoomListPane::RoomListPane(int skeletonCards, const QString &failure, const QString &empty, QWidget *parent)
    : QStackedWidget(parent)
{
    // Pages are added in a fixed order (loading, failed, empty, scrolling list); showing() tells
    // them apart by pointer, not by index.
    m_loading = new SkeletonList(skeletonCards, true, QMargins(16, 8, 16, 8), this);
    addWidget(m_loading);
    m_failed = centred(failure, this);
    m_failed->setContentsMargins(24, 24, 24, 24);
    addWidget(m_failed);
    m_empty = centred(empty, this);
    addWidget(m_empty);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listPage = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listPage);
    m_listLayout->setContentsMargins(0, 8, 0, 8);
    // The trailing stretch keeps rows packed at the top; addRow inserts in front of it and
    // clearRows never removes it.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listPage);
    m_scroll = scroll;
    addWidget(scroll);
}

void RoomListPane::addRow(QWidget *row)
{
    // Inserting at count() - 1 puts the row just above the stretch, so rows keep their insertion
    // order: with two rows and the stretch, count() is 3 and the next row goes in at index 2.
    m_listLayout->insertWidget(m_listLayout->count() - 1, row);
    m_rows.append(row);
}

void RoomListPane::clearRows()
{
    // Only the widgets recorded by addRow are deleted, which leaves the stretch and the list page
    // itself in place.
    qDeleteAll(m_rows);
    m_rows.clear();
}

QString RoomListPane::showing() const
{
    const QWidget *w = currentWidget();
    // Any widget that is not one of the three status pages counts as "list", which here can only
    // be the scroll area.
    return w == m_loading  ? QStringLiteral("loading")
           : w == m_failed ? QStringLiteral("error")
           : w == m_empty  ? QStringLiteral("empty")
                           : QStringLiteral("list");
}

// ---- members ------------------------------------------------------------------

void RoomMembersModel::setMembers(QList<RoomMember> members)
{
    // A full reset rather than row inserts, so every view drops its rows and reads the new list
    // from scratch.
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
}

// The model is flat: only the invisible root has children.
int RoomMembersModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_members.size()); }

QVariant RoomMembersModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end of the list yield an empty variant instead of indexing out of range.
    if (!index.isValid() || index.row() >= m_members.size())
        return {};
    const RoomMember &m = m_members.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.isSelf ? m.displayName() + QStringLiteral(" (나)") : m.displayName();
    case Qt::AccessibleTextRole: {
        // Built from the display text, so the "(나)" suffix is spoken too, then the host role when
        // it has text, then the subtitle: for example name, host text and tier with message count,
        // separated by commas.
        QString text = data(index, Qt::DisplayRole).toString();
        if (const QString host = hostRoleText(m.role); !host.isEmpty())
            text += QStringLiteral(", ") + host;
        return text + QStringLiteral(", ") + memberSubtitle(m);
    }
    case SubtitleRole:
        return memberSubtitle(m);
    case TierColorRole:
        return tierColor(parseTrustLabel(m.trustLabel));
    case HostRole:
        return m.role;
    default:
        return {};
    }
}

namespace {
constexpr int kMemberPadV = 8;
constexpr int kMemberDot = 10;
// Text starts 38 px in: a 16 px left margin, the 10 px tier dot and a 12 px gap.
constexpr int kMemberTextX = 16 + kMemberDot + 12;
} // namespace

QSize RoomMemberDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics name(option.font);
    const QFontMetrics small(roomSmallFont(option.font));
    // Two lines stacked with a 2 px gap inside 8 px top and bottom padding; with a 20 px name line
    // and 16 px small line the row is 8 + 8 + 20 + 2 + 16 = 54 px, and the width is always the
    // view's, so all rows match.
    return {option.rect.width(), kMemberPadV * 2 + name.height() + 2 + small.height()};
}

void RoomMemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // Selection is off in the member list, so a rounded accent outline, inset 2 px sideways and 1
    // px vertically, is the only sign of keyboard focus.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(c.accent, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 8, 8);
    }
    const QFont nameFont = option.font;
    const QFont small = roomSmallFont(option.font);
    const QFontMetrics nfm(nameFont);
    const QFontMetrics sfm(small);
    const int nameTop = r.top() + kMemberPadV;
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(RoomMembersModel::TierColorRole).value<QColor>());
    // The dot sits 16 px from the left, vertically centred on the name line: with a 20 px name
    // line its top is nameTop + (20 - 10) / 2 = nameTop + 5.
    painter->drawEllipse(QRect(r.left() + 16, nameTop + (nfm.height() - kMemberDot) / 2, kMemberDot, kMemberDot));

    // The badge keeps its room; the name gives way and ends in an ellipsis.
    const QString role = index.data(RoomMembersModel::HostRole).toString();
    const QString host = hostRoleText(role);
    // Badge width is the host text width plus 10 px of inner padding and an 8 px gap from the
    // name; 0 when the member has no host role.
    const int badgeW = host.isEmpty() ? 0 : sfm.horizontalAdvance(host) + 10 + 8;
    const int textLeft = r.left() + kMemberTextX;
    // Space left for the name after the 16 px right margin and the badge, clamped to 0: a row from
    // x 0 to 299 with a 30 px host text gives 299 - 16 - 38 - 48 = 197 px for the name.
    const int room = std::max(0, r.right() - 16 - textLeft - badgeW);
    const QString name = nfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, room);
    painter->setFont(nameFont);
    painter->setPen(c.textPrimary);
    const int nameW = nfm.horizontalAdvance(name);
    // The text box is exactly as wide as the elided name, so the badge placed after it starts 8 px
    // past the name's real end rather than at a fixed column.
    painter->drawText(QRect(textLeft, nameTop, nameW + 1, nfm.height()), Qt::AlignVCenter, name);
    if (!host.isEmpty()) {
        painter->setFont(small);
        // The badge is the host text width plus 10 px and is vertically centred on the name line.
        paintHostBadge(painter,
                       QRect(textLeft + nameW + 8, nameTop + (nfm.height() - sfm.height()) / 2,
                             sfm.horizontalAdvance(host) + 10, sfm.height()),
                       role);
    }
    painter->setFont(small);
    painter->setPen(c.textSecondary);
    // The subtitle line starts 2 px below the name line, matching the gap in sizeHint, and elides
    // to the width between textLeft and the 16 px right margin.
    painter->drawText(QRect(textLeft, nameTop + nfm.height() + 2, r.right() - 16 - textLeft, sfm.height()),
                      Qt::AlignVCenter,
                      sfm.elidedText(index.data(RoomMembersModel::SubtitleRole).toString(), Qt::ElideRight,
                                     r.right() - 16 - textLeft));
    // Restoring undoes the pen, brush, font and antialiasing changes so later items paint from the
    // view's own painter state.
    painter->restore();
}

MemberListSheet::MemberListSheet(RoomState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    auto *head = new QHBoxLayout;
    head->addWidget(themedLabel(RT::members, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    m_count = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    head->addWidget(m_count);
    head->addStretch(1);
    column->addLayout(head);
    column->addWidget(divider(this));
    m_body = new QStackedWidget(this);
    m_loading = new SkeletonList(4, true, QMargins(0, 8, 0, 8), m_body);
    m_body->addWidget(m_loading);
    m_failed = centred(QStringLiteral("참여자 목록을 불러오지 못했어요."), m_body);
    m_body->addWidget(m_failed);
    m_model = new RoomMembersModel(this);
    m_list = new QListView(m_body);
    m_list->setAccessibleName(RT::members);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row's sizeHint depends only on the view width and font, so uniform sizes let the view
    // skip measuring each row.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setItemDelegate(new RoomMemberDelegate(m_list));
    m_list->setModel(m_model);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    // Each change of the members value re-runs refresh; the direct call after it shows whatever
    // state the value already has.
    connect(&state->members(), &ChangeNotifier::changed, this, &MemberListSheet::refresh);
    refresh();
}

QString MemberListSheet::showing() const
{
    const QWidget *w = m_body->currentWidget();
    return w == m_loading  ? QStringLiteral("loading")
           : w == m_failed ? QStringLiteral("error")
                           : QStringLiteral("list");
}

void MemberListSheet::refresh()
{
    // No work is done once the room state is gone.
    if (!m_state)
        return;
    const AsyncValue<QList<RoomMember>> &v = m_state->members().value();
    // The count shows only while a member list is present, including a stale one during a reload,
    // and is cleared otherwise.
    m_count->setText(v.hasValue() ? QString::number(v.value->size()) : QString());
    // Loading is checked first, so a reload shows the skeleton even when an earlier list is still
    // held.
    if (v.isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // Not loading and no value is treated as a failure.
    if (!v.hasValue()) {
        m_body->setCurrentWidget(m_failed);
        return;
    }
    // The model copies the list, so later changes reach the view only through another refresh.
    m_model->setMembers(*v.value);
    m_body->setCurrentWidget(m_list);
}

// ---- join requests -----------------------------------------------------------

JoinRequestsSheet::JoinRequestsSheet(RoomState *state, std::function<void(const QString &)> onFailure, QWidget *parent)
    : QWidget(parent), m_state(state), m_onFailure(std::move(onFailure))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(
        themedLabel(QStringLiteral("입장 승인 대기"), this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    column->addWidget(divider(this));
    m_pane =
        new RoomListPane(3, QStringLiteral("불러오지 못했어요."), QStringLiteral("대기 중인 신청이 없어요."), this);
    column->addWidget(m_pane, 1);
    // Same pattern as the member sheet: refresh on every notifier change and once now for the
    // current state.
    connect(&state->joinRequests(), &ChangeNotifier::changed, this, &JoinRequestsSheet::refresh);
    refresh();
}

QString JoinRequestsSheet::showing() const { return m_pane->showing(); }

QStringList JoinRequestsSheet::rowTexts() const
{
    // One string per row: the texts of every label in that row, joined by newlines, so a request
    // with a join message gives the name and the message on two lines.
    QStringList out;
    for (QWidget *row : m_pane->rows()) {
        QStringList parts;
        for (QLabel *l : row->findChildren<QLabel *>())
            parts << l->text();
        out << parts.join(QLatin1Char('\n'));
    }
    return out;
}

void JoinRequestsSheet::refresh()
{
    if (!m_state)
        return;
    const AsyncValue<QList<JoinRequest>> &v = m_state->joinRequests().value();
    // Rows are built only when follow() returns true for the current value; otherwise nothing more
    // happens in this refresh.
    if (!m_pane->follow(v))
        return;
    for (const JoinRequest &r : *v.value) {
        auto *row = new QWidget(m_pane->rowParent());
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 6, 16, 6);
        auto *texts = new QVBoxLayout;
        texts->addWidget(themedLabel(r.displayName(), row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        // The join message line is added only when a message is present and not empty.
        if (r.joinMessage && !r.joinMessage->isEmpty())
            texts->addWidget(themedLabel(*r.joinMessage, row, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        rl->addLayout(texts, 1);
        auto *reject = new QPushButton(QStringLiteral("거절"), row);
        setButtonVariant(reject, "text");
        reject->setAccessibleName(QStringLiteral("거절 ") + r.displayName());
        auto *approve = new QPushButton(QStringLiteral("승인"), row);
        setButtonVariant(approve, "filled");
        approve->setAccessibleName(QStringLiteral("승인 ") + r.displayName());
        // Both buttons capture the request's space id by value, so each decision names the row it
        // was clicked on.
        connect(reject, &QPushButton::clicked, this, [this, id = r.spaceId] { decide(id, QStringLiteral("reject")); });
        connect(approve, &QPushButton::clicked, this,
                [this, id = r.spaceId] { decide(id, QStringLiteral("approve")); });
        rl->addWidget(reject);
        rl->addWidget(approve);
        m_pane->addRow(row);
    }
}

void JoinRequestsSheet::decide(const QString &spaceId, const QString &decision)
{
    // Nothing is sent once the room state is gone.
    if (!m_state)
        return;
    // The notice goes through the handler taken now: it still shows if the sheet closed.
    detach([](QPointer<RoomState> state, std::function<void(const QString &)> onFailure, QString id,
              QString decision) -> QCoro::Task<> {
        try {
            // The api is read before the first suspension, while the state was just checked to be
            // alive.
            const std::shared_ptr<RoomsApiService> api = state->api();
            co_await api->decideJoinRequest(state->roomId(), id, decision);
            // The state can be destroyed during the request, so it is checked again before
            // reloading; both lists reload because a decision changes the pending requests and can
            // change who is a member.
            if (state) {
                state->joinRequests().reload();
                state->members().reload();
            }
        } catch (...) {
            // Any exception ends up here; with no handler the failure passes silently.
            if (onFailure)
                onFailure(RT::actionFailed + errorText(std::current_exception()));
        }
    }(m_state, m_onFailure, spaceId, decision));
}

// ---- trust panel -------------------------------------------------------------

TrustPanelSheet::TrustPanelSheet(std::optional<TrustBreakdown> breakdown, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);

    column->addWidget(
        themedLabel(QStringLiteral("이 방의 신뢰 패널"), inner, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    // With a breakdown the bar shows the gold, persona and incognito shares; without one a loading
    // note takes its place.
    if (breakdown)
        column->addWidget(new TrustGradientBar(breakdown->gold, breakdown->persona, breakdown->incognito, inner));
    else
        column->addWidget(themedLabel(QStringLiteral("신뢰도 정보를 불러오는 중..."), inner, VeltoTextStyles::bodySm(),
                                      &VeltoColors::textSecondary));
    const QString product = withKoreanParticle(kProductName, KoreanParticle::Subject);
    // Each section is a divider, a title and one line per item, marked ✓ in the success colour
    // when known is true and × in the tertiary colour when it is false.
    const auto section = [&](const QString &title, const QStringList &items, bool known) {
        column->addWidget(divider(inner));
        column->addWidget(themedLabel(title, inner, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
        for (const QString &item : items)
            column->addWidget(themedLabel((known ? QStringLiteral("✓ ") : QStringLiteral("× ")) + item, inner,
                                          VeltoTextStyles::bodySm(),
                                          known ? &VeltoColors::success : &VeltoColors::textTertiary));
    };
    // Passed false, so these items all carry the × mark.
    section(product + QStringLiteral(" 이 방에서 알 수 없는 것"),
            {QStringLiteral("실제 신원 (별명 사용 시)"), QStringLiteral("개인 연락처 관계"),
             QStringLiteral("E2E 개인 대화 내용")},
            false);
    section(product + QStringLiteral(" 이 방에서 아는 것"),
            {QStringLiteral("방 참여 기록"), QStringLiteral("메시지 발송 시각"), QStringLiteral("신고·위반 기록"),
             QStringLiteral("메시지 내용 (서버 암호화 키 보유)")},
            true);
    column->addWidget(divider(inner));
    QLabel *note = themedLabel(QStringLiteral("유효한 영장 시 ") + product +
                                   QStringLiteral(" 이 방의 메시지를 복호화하여 법 집행기관에 제출할 수 있습니다. "
                                                  "E2E 개인 대화는 해당 없음."),
                               inner, VeltoTextStyles::bodySm(), &VeltoColors::serverEncryptedText);
    note->setWordWrap(true);
    note->setContentsMargins(12, 10, 12, 10);
    // Auto-fill with the palette's Window colour paints the note's surface colour behind its text
    // and padding.
    note->setAutoFillBackground(true);
    QPalette pal = note->palette();
    pal.setColor(QPalette::Window, veltoColors().serverEncryptedSurface);
    note->setPalette(pal);
    column->addWidget(note);
    m_close = new QPushButton(QStringLiteral("닫기"), inner);
    setButtonVariant(m_close, "outlined");
    m_close->setAccessibleName(m_close->text());
    // The sheet only announces the close; whoever shows it decides what closing does.
    connect(m_close, &QPushButton::clicked, this, &TrustPanelSheet::closeRequested);
    column->addWidget(m_close);
}

namespace {

// A whole-width row of a menu sheet: the label in `color`, tinted while focused so
// the keyboard path shows.
QPushButton *roomSheetRow(const QString &label, QColor VeltoColors::*color, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    // The object name scopes the style sheet's selectors to this row, so other buttons are not
    // restyled.
    b->setObjectName(QStringLiteral("roomSheetRow"));
    b->setAccessibleName(label);
    b->setMinimumHeight(44);
    // The colour is held as a member pointer and read inside the theme callback, so each theme
    // change restyles the row with that theme's value of the same colour.
    onThemeChanged(b, [b, color] {
        const VeltoColors &c = veltoColors();
        b->setStyleSheet(QStringLiteral("QPushButton#roomSheetRow { color: %1; background: transparent; border: none;"
                                        " text-align: left; padding: 0px 20px; }"
                                        " QPushButton#roomSheetRow:hover, QPushButton#roomSheetRow:focus"
                                        " { background: %2; }")
                             .arg((c.*color).name(), c.surfaceMuted.name()));
    });
    return b;
}

} // namespace

MessageMenuSheet::MessageMenuSheet(bool host, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    const auto add = [&](const QString &label, const QString &value, QColor VeltoColors::*color) {
        QPushButton *b = roomSheetRow(label, color, this);
        // The action key is kept as a property so entry() can find the button by it later.
        b->setProperty("menuValue", value);
        connect(b, &QPushButton::clicked, this, [this, value] { emit chosen(value); });
        m_entries << b;
        column->addWidget(b);
    };
    add(RT::menuReply, QStringLiteral("reply"), &VeltoColors::textPrimary);
    add(RT::menuCopy, QStringLiteral("copy"), &VeltoColors::textPrimary);
    column->addWidget(divider(this));
    add(RT::menuReport, QStringLiteral("report"), &VeltoColors::danger);
    // Moderation actions, under their caption, are added only for a host.
    if (host) {
        column->addWidget(divider(this));
        QLabel *caption = themedLabel(RT::menuHosts, this, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary);
        caption->setContentsMargins(20, 6, 20, 2);
        column->addWidget(caption);
        add(RT::menuTakedown, QStringLiteral("takedown"), &VeltoColors::textPrimary);
        add(RT::menuMute, QStringLiteral("mute"), &VeltoColors::textPrimary);
        add(RT::menuWarn, QStringLiteral("warn"), &VeltoColors::textPrimary);
        add(RT::menuBan, QStringLiteral("ban"), &VeltoColors::danger);
    }
    // Focus given to the sheet lands on the first entry, the reply row, which is always present.
    setFocusProxy(m_entries.first());
}

QPushButton *MessageMenuSheet::entry(const QString &value) const
{
    // A linear search by action key; a key not on this menu, such as "ban" on a non-host menu,
    // gives nullptr.
    for (QPushButton *b : m_entries)
        if (b->property("menuValue").toString() == value)
            return b;
    return nullptr;
}

ReportReasonSheet::ReportReasonSheet(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    QLabel *heading = themedLabel(RT::reportHeading, this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary);
    heading->setContentsMargins(20, 4, 20, 8);
    column->addWidget(heading);
    // One row per reason; picking it emits the reason text itself rather than a key.
    for (const QString &reason : RT::reportReasons) {
        QPushButton *b = roomSheetRow(reason, &VeltoColors::textPrimary, this);
        connect(b, &QPushButton::clicked, this, [this, reason] { emit chosen(reason); });
        m_entries << b;
        column->addWidget(b);
    }
    // Focus given to the sheet goes to the first reason row.
    setFocusProxy(m_entries.first());
}

} // namespace velto
