/*
 * Builds the contacts screen and its add-contact sheet. ContactListModel holds the contacts along
 * with names and initials computed once, and ContactDelegate paints each row, keeping a strip on
 * the right for a "more" glyph. PeopleScreen switches between loading, error, empty and list pages
 * from contactsListProvider. Its event filter sends a click or key either to the block or unblock
 * menu or to opening a conversation. Opening may first ask which identity to use and switch the
 * active space. AddContactSheet offers three tabs (create an invite, redeem a token, search by id)
 * and keeps busy flags, errors and results in fields. A single render pushes all of these into the
 * widgets.
 */
#include "messaging/ui/people_screen.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/api_exception.h"
#include "foundation/task_helper.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/list_body_state.h"
#include "messaging/ui/chat_list_logic.h"
#include "messaging/ui/people_text.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_fonts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_tab_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {

// The message shown after AddContactSheet::copy has put a value on the clipboard.
constexpr auto kCopiedText = "클립보드에 복사되었습니다";

// A small circle with a letter, for search results.
QLabel *initialCircle(const QString &initial, QWidget *parent)
{
    auto *c = new QLabel(initial, parent);
    c->setFixedSize(40, 40);
    c->setAlignment(Qt::AlignCenter);
    onThemeChanged(c, [c] {
        const VeltoColors &col = veltoColors();
        c->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px;")
                             .arg(col.accentSubtle.name(), col.accentText.name()));
    });
    return c;
}

} // namespace

// --- model and delegate -------------------------------------------------------------

void ContactListModel::setContacts(QList<ContactEntry> contacts)
{
    // The reset tells attached views to drop every index before the lists change. m_rows is kept
    // parallel to m_contacts, index by index.
    beginResetModel();
    m_contacts = std::move(contacts);
    m_rows.clear();
    m_rows.reserve(m_contacts.size());
    for (const ContactEntry &c : std::as_const(m_contacts)) {
        // Each name and its initial are computed once per reset rather than on every paint.
        const QString name = contactDisplayName(c.accountId, c.username);
        m_rows.append({name, initialOf(name)});
    }
    endResetModel();
}

// A flat list: any valid parent has no children.
int ContactListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // The bound is checked against m_rows, which always has the same size as m_contacts.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ContactEntry &c = m_contacts.at(index.row());
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.name;
    case Qt::AccessibleTextRole:
        // Screen readers hear ", 차단됨" after a blocked name. The description names the keys that
        // eventFilter handles: Enter opens, and the menu key blocks or unblocks.
        return c.blocked ? r.name + QStringLiteral(", 차단됨") : r.name;
    case Qt::AccessibleDescriptionRole:
        return c.blocked ? QStringLiteral("메뉴 키: 차단 해제") : QStringLiteral("Enter: 대화 열기, 메뉴 키: 차단");
    case AccountIdRole:
        return c.accountId;
    case InitialRole:
        return r.initial;
    case BlockedRole:
        return c.blocked;
    default:
        return {};
    }
}

void ContactDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    const bool blocked = index.data(ContactListModel::BlockedRole).toBool();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A blocked row always gets the muted fill. Any other row is tinted only while hovered or
    // selected.
    if (blocked)
        p->fillRect(r, c.surfaceMuted);
    else if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
        p->fillRect(r, c.backgroundSubtle);
    // The 2 px focus ring is drawn 1 px inside the row, so its full width stays within the row
    // rectangle.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(c.accent, 2));
        p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }
    // The circle with the initial.
    const QRectF circle(r.left() + 16, r.top() + (r.height() - 40) / 2.0, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(blocked ? c.border : c.accentSubtle);
    // The circle is 40 px, 16 px in from the left and centered vertically. For example, in a 72 px
    // row its top is (72 − 40) / 2 = 16 px down. A blocked row uses the border color for it.
    p->drawEllipse(circle);
    QFont f = VeltoTextStyles::titleSm().font();
    p->setFont(f);
    p->setPen(blocked ? c.textTertiary : c.accentText);
    p->drawText(circle, Qt::AlignCenter, index.data(ContactListModel::InitialRole).toString());
    // The name, and "차단됨" under a blocked one.
    const int textLeft = int(circle.right()) + 12;
    // The text area starts 12 px right of the circle and ends kMoreWidth short of the right edge,
    // so long names are elided before they reach the "more" glyph.
    const QRect textRect(textLeft, r.top(), r.right() - kMoreWidth - textLeft, r.height());
    const QString name = index.data(Qt::DisplayRole).toString();
    p->setFont(VeltoTextStyles::bodyLg().font());
    p->setPen(blocked ? c.textTertiary : c.textPrimary);
    const QFontMetrics fm(p->font());
    // A blocked row stacks two lines around the middle. The name is bottom-aligned in a rect
    // ending h/2 − 4 above the row's bottom, and "차단됨" is top-aligned from h/2 + 2 down. In a 72
    // px row these are about 40 and 38 px down.
    if (blocked) {
        p->drawText(textRect.adjusted(0, 0, 0, -r.height() / 2 + 4), Qt::AlignLeft | Qt::AlignBottom,
                    fm.elidedText(name, Qt::ElideRight, textRect.width()));
        p->setFont(VeltoTextStyles::bodySm().font());
        p->setPen(c.textSecondary);
        p->drawText(textRect.adjusted(0, r.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("차단됨"));
    } else {
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(name, Qt::ElideRight, textRect.width()));
    }
    // The more button.
    const QRect more(r.right() - kMoreWidth, r.top() + (r.height() - 24) / 2, 24, 24);
    p->drawPixmap(more.translated(12, 0),
                  veltoGlyph(VeltoGlyph::More, 24, c.textSecondary, p->device()->devicePixelRatioF()));
    p->restore();
}

QSize ContactDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row reports the same height, which fits the view's uniform item sizes.
    return QSize(option.rect.width(), kRowHeight);
}

// --- the screen ---------------------------------------------------------------------

PeopleScreen::PeopleScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(&navigator), m_bar(new VeltoAppBar(QStringLiteral("사람"), this)),
      m_body(new QStackedWidget(this)), m_list(new QListView(this)), m_model(new ContactListModel(this))
{
    setObjectName(QStringLiteral("PeopleScreen"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The app bar action and the empty state's button both open the same add-contact sheet.
    m_bar->addAction(veltoGlyphIcon(VeltoGlyph::PersonAdd, 22, veltoColors().textPrimary),
                     QStringLiteral("연락처 추가"), [this] { showAddContactSheet(); });
    v->addWidget(m_bar);
    v->addWidget(m_body, 1);

    m_loading = new ChatListSkeleton(6, m_body);
    m_loading->setAccessibleName(QStringLiteral("연락처를 불러오는 중"));

    m_error = new QWidget(m_body);
    auto *ev = new QVBoxLayout(m_error);
    ev->setContentsMargins(32, 32, 32, 32);
    ev->addStretch(1);
    auto *wifi = new QLabel(m_error);
    wifi->setPixmap(veltoGlyph(VeltoGlyph::WifiOff, 48, veltoColors().textTertiary));
    ev->addWidget(wifi, 0, Qt::AlignHCenter);
    m_errorText =
        themedLabel(QString(), m_error, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    ev->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("다시 시도"), m_error);
    setButtonVariant(m_retry, "outlined");
    m_retry->setAccessibleName(QStringLiteral("다시 시도"));
    m_retry->setAutoDefault(false);
    // Retry only reloads the provider. render reacts to the changed signal that follows.
    connect(m_retry, &QPushButton::clicked, this, [this] { contactsListProvider(m_c).reload(); });
    ev->addWidget(m_retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);

    // Created without a parent and handed to VeltoEmptyState as its action.
    m_emptyInvite = new QPushButton(veltoGlyphIcon(VeltoGlyph::Link, 18, veltoColors().onAccent),
                                    QStringLiteral("초대 링크 만들기"));
    setButtonVariant(m_emptyInvite, "filled");
    m_emptyInvite->setFixedWidth(240);
    m_emptyInvite->setAccessibleName(QStringLiteral("초대 링크 만들기"));
    m_emptyInvite->setAutoDefault(false);
    connect(m_emptyInvite, &QPushButton::clicked, this, [this] { showAddContactSheet(); });
    m_empty = new VeltoEmptyState(veltoGlyphIcon(VeltoGlyph::PersonAdd, 48, veltoColors().textTertiary),
                                  QStringLiteral("연락처가 없습니다"),
                                  QStringLiteral("초대 코드로 첫 번째 연락처를 추가해 보세요."), m_emptyInvite, m_body);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new ContactDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Mouse tracking gives the view move events without a button pressed, which the hover tint in
    // the delegate depends on.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A context-menu request outside any row is ignored.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(QStringLiteral("연락처"));
    // Key presses are watched on the list itself and mouse releases on its viewport, because that
    // is where each kind of event arrives.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (index.isValid())
            openMenu(index.row());
    });
    m_pull = new VeltoPullToRefresh(
        m_list, [this]() -> QCoro::Task<> { return contactsListProvider(m_c).refresh(); }, true);

    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    // Every change in the shared contacts list goes through render, whether it came from this
    // screen, the sheet or a pull.
    connect(&contactsListProvider(m_c), &ChangeNotifier::changed, this, &PeopleScreen::render);
    // Someone may redeem the user's invite at any time, and the service says nothing
    // of it: the list is read again whenever the user comes back to it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Reloads only when the application becomes active while this screen is visible.
        if (state == Qt::ApplicationActive && isVisible())
            refreshQuietly();
    });
    render();
}

void PeopleScreen::refreshQuietly()
{
    ContactsListNotifier &list = contactsListProvider(m_c);
    // Does nothing while a load is already running, so a return to the app during a load does not
    // start a second one.
    if (!list.value().isLoading())
        list.reload();
}

void PeopleScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows, such as un-minimizing the window, are skipped. std::exchange returns the
    // old flag, so the first show does not reload (the initial load covers it), while every later
    // programmatic show does.
    if (!e->spontaneous() && std::exchange(m_shownBefore, true))
        refreshQuietly();
}

PeopleScreen::~PeopleScreen()
{
    // The sheet closes as this screen goes, when it is no longer one to refresh.
    disconnect(m_sheetClosed);
    // The list is the screen's: it goes with it, and the next screen loads it anew.
    disposeContactsListProvider(m_c);
}

QString PeopleScreen::bodyState() const
{
    return listBodyState(m_body, m_loading, m_error, m_empty, QStringLiteral("list"));
}

void PeopleScreen::render()
{
    const AsyncValue<QList<ContactEntry>> &state = contactsListProvider(m_c).value();
    if (state.isLoading()) {
        // A refresh keeps the list or the empty state shown (the list under its pull
        // indicator); a retry after a failure shows the skeleton.
        if (!m_shownContent)
            m_body->setCurrentWidget(m_loading);
        return;
    }
    if (state.hasError()) {
        // Clearing the flag makes the next loading state, from retry, show the skeleton rather
        // than keep the error page.
        m_shownContent = false;
        m_errorText->setText(peopleFriendlyError(state.error));
        m_body->setCurrentWidget(m_error);
        return;
    }
    m_model->setContacts(*state.value);
    m_shownContent = true;
    // The cast gives both ternary branches a common type.
    m_body->setCurrentWidget(state.value->isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
}

bool PeopleScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A left release on a row opens the menu when x falls in the rightmost kMoreWidth pixels;
    // otherwise it activates the row. With kMoreWidth 48 and a row whose right edge is 400, x ≥
    // 352 opens the menu. The event is not consumed, so the view still updates its selection.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()) {
            const QRect rect = m_list->visualRect(index);
            if (me->position().x() >= rect.right() - ContactDelegate::kMoreWidth)
                openMenu(index.row());
            else
                activateRow(index.row());
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QModelIndex index = m_list->currentIndex();
        if (index.isValid()) {
            // These keys act only when the list has a current row, and they are consumed so the
            // view does not also handle them.
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Space) {
                activateRow(index.row());
                return true;
            }
            // Both the menu key and Shift+F10 open the same menu as the "more" area.
            if (ke->key() == Qt::Key_Menu || (ke->key() == Qt::Key_F10 && (ke->modifiers() & Qt::ShiftModifier))) {
                openMenu(index.row());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMenu *PeopleScreen::openMenu(int row)
{
    // Returns null for a row outside the model. Otherwise it returns the popped-up menu, which
    // deletes itself when closed.
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // The contact is copied, so the action still refers to the right account even if the model is
    // reset while the menu is open.
    const ContactEntry contact = m_model->contact(row);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("연락처 메뉴"));
    // The menu always offers the opposite of the contact's current state.
    const bool block = !contact.blocked;
    QAction *action = menu->addAction(block ? QStringLiteral("차단") : QStringLiteral("차단 해제"));
    connect(action, &QAction::triggered, this,
            [this, contact, block] { detach(handleAction(contact, block), QStringLiteral("people.block")); });
    const QRect rect = m_list->visualRect(m_model->index(row));
    // The menu opens at the bottom-left corner of the "more" strip, mapped from viewport to global
    // coordinates.
    menu->popup(m_list->viewport()->mapToGlobal(QPoint(rect.right() - ContactDelegate::kMoreWidth, rect.bottom())));
    return menu;
}

void PeopleScreen::activateRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const ContactEntry contact = m_model->contact(row);
    // Blocked contacts do not open a conversation; only the menu reaches them.
    if (contact.blocked)
        return;
    detach(openConversation(contact), QStringLiteral("people.open"));
}

QCoro::Task<> PeopleScreen::handleAction(ContactEntry contact, bool block)
{
    QPointer<PeopleScreen> self(this);
    // After the awaits, the container is reached through this pointer rather than through `this`.
    AppContainer *c = &m_c;
    const auto api = contactsApiServiceProvider(*c);
    try {
        if (block)
            co_await api->blockContact(contact.accountId);
        else
            co_await api->unblockContact(contact.accountId);
        // The list refresh also sits inside the try, so a failure there is shown as a toast too.
        // actionFinished is emitted after success and after failure alike, as long as the screen
        // still exists.
        if (self)
            co_await contactsListProvider(*c).refresh();
    } catch (...) {
        if (self)
            VeltoToast::show(self, peopleFriendlyError(std::current_exception()));
    }
    if (self)
        emit self->actionFinished();
}

QCoro::Task<std::optional<VeltoSpace>> PeopleScreen::pickIdentity()
{
    // The active space is read once. Its button gets a check icon and ", 선택됨" in its accessible
    // name.
    const VeltoSpace active = activeSpaceProvider(m_c).value();
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 8, 16, 24);
    v->setSpacing(8);
    v->addWidget(themedLabel(QStringLiteral("어떤 신원으로 대화할까요?"), content, VeltoTextStyles::titleMd(),
                             &VeltoColors::textPrimary));
    struct Option {
        VeltoSpace space;
        QString title;
        QString subtitle;
    };
    for (const Option &o : {Option{VeltoSpace::Life, QStringLiteral("Life"), QStringLiteral("개인 · 가족·친구")},
                            Option{VeltoSpace::Work, QStringLiteral("Work"), QStringLiteral("업무 · 분리된 신원")}}) {
        auto *b = new QPushButton(content);
        b->setObjectName(o.space == VeltoSpace::Life ? QStringLiteral("identityLife") : QStringLiteral("identityWork"));
        setButtonVariant(b, "outlined");
        b->setAutoDefault(false);
        b->setMinimumHeight(56);
        const bool current = o.space == active;
        b->setText(o.title + QStringLiteral("\n") + o.subtitle);
        if (current)
            b->setIcon(veltoGlyphIcon(VeltoGlyph::Check, 20, veltoColors().accent));
        b->setAccessibleName(o.title + QStringLiteral(", ") + o.subtitle +
                             (current ? QStringLiteral(", 선택됨") : QString()));
        // The connection's context is the content, so it ends with the sheet's content. A click
        // finishes the sheet with the space as an int.
        connect(b, &QPushButton::clicked, content, [content, o] {
            if (auto *sheet = VeltoBottomSheet::current(content))
                sheet->finish(int(o.space));
        });
        v->addWidget(b);
    }
    const QVariant chosen = co_await VeltoBottomSheet::ask(this, content, QStringLiteral("신원 선택"));
    // A null result means the sheet closed without a choice, and the caller then stops.
    if (chosen.isNull())
        co_return std::nullopt;
    co_return VeltoSpace(chosen.toInt());
}

QCoro::Task<> PeopleScreen::openConversation(ContactEntry contact)
{
    QPointer<PeopleScreen> self(this);
    AppContainer *c = &m_c;
    // The snack bar of a failure goes where the screen was when this started.
    QPointer<QWidget> area(window());
    const auto spaces = spaceSessionServiceProvider(*c);
    VeltoSpace choice = VeltoSpace::Life;
    // The identity is asked for only when a work session exists. Otherwise the conversation opens
    // as Life.
    if (spaces->workSession()) {
        const std::optional<VeltoSpace> picked = co_await pickIdentity();
        if (!picked)
            co_return;
        choice = *picked;
    }
    // The screen may have been closed while the picker was open.
    if (!self)
        co_return;
    QString conversationId;
    try {
        // The space is switched only when the choice differs. The provider is updated after
        // switchTo succeeds, so a failed switch leaves the active space as it was.
        if (choice != activeSpaceProvider(*c).value()) {
            co_await spaces->switchTo(choice);
            activeSpaceProvider(*c).set(choice);
        }
        const ConversationCreated created = co_await conversationsListProvider(*c).createDirect(contact.accountId);
        conversationId = created.conversationId;
    } catch (...) {
        // The toast goes to the window captured at the start, which may still exist when this
        // screen does not.
        if (area)
            VeltoToast::show(area, peopleFriendlyError(std::current_exception()));
        co_return;
    }
    if (!self || !self->m_nav)
        co_return;
    // The conversation opens in the shell of the space now active.
    const QString location = conversationPath(activeSpaceProvider(*c).value(), conversationId) +
                             QStringLiteral("?peer=") + QString::fromUtf8(QUrl::toPercentEncoding(contact.accountId));
    emit self->conversationOpened(location);
    self->m_nav->go(location);
}

void PeopleScreen::showAddContactSheet()
{
    // While m_sheet is set, a second tap does not open another sheet.
    if (m_sheet)
        return;
    auto *content = new AddContactSheet(m_c, this);
    m_sheet = content;
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(this, content, QStringLiteral("연락처 추가"));
    QPointer<PeopleScreen> self(this);
    // Shared by both handlers. A redeem has already refreshed the list, so the finished handler
    // skips its own reload.
    auto redeemed = std::make_shared<bool>(false);
    // The connection's context is the sheet, so the handler lives only as long as the sheet.
    connect(content, &AddContactSheet::redeemed, sheet, [sheet, self, redeemed] {
        *redeemed = true;
        sheet->dismiss();
        if (self)
            VeltoToast::show(self, QStringLiteral("연락처에 추가되었습니다"));
    });
    // The invite the sheet showed may have been redeemed meanwhile.
    m_sheetClosed = connect(sheet, &VeltoBottomSheet::finished, this, [this, redeemed] {
        if (!*redeemed)
            refreshQuietly();
    });
}

// --- the add-contact sheet ----------------------------------------------------------

AddContactSheet::AddContactSheet(AppContainer &container, QWidget *screen, QWidget *parent)
    : QWidget(parent), m_c(container), m_screen(screen), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("AddContactSheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 0, 16, 24);
    v->setSpacing(12);
    auto *tabScroll = new QScrollArea(this);
    tabScroll->setObjectName(QStringLiteral("addContactTabs"));
    tabScroll->setAccessibleName(QStringLiteral("연락처 추가 방법"));
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabScroll->setWidgetResizable(true);
    auto *tabRow = new QWidget(tabScroll);
    tabRow->setAccessibleName(tabScroll->accessibleName());
    auto *h = new QHBoxLayout(tabRow);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    const QStringList names{QStringLiteral("초대 링크 만들기"), QStringLiteral("코드 입력"),
                            QStringLiteral("아이디 검색")};
    // One tab is checked at a time; a click, Space or a screen reader's press selects it.
    auto *group = new QButtonGroup(this);
    // Tab buttons get ids 0 to 2 in the same order as the pages added below, so m_tab indexes
    // both.
    group->setExclusive(true);
    for (int i = 0; i < names.size(); ++i) {
        auto *b = new VeltoTabButton(names[i], tabRow);
        connect(b, &QPushButton::clicked, this, [this, i] { selectTab(i); });
        group->addButton(b, i);
        h->addWidget(b);
        m_tabs << b;
    }
    h->addStretch(1);
    tabScroll->setWidget(tabRow);
    // Fixed at the tab row's height plus 4 px, so the tab strip never grows vertically.
    tabScroll->setFixedHeight(tabRow->sizeHint().height() + 4);
    v->addWidget(tabScroll);
    m_pages->addWidget(buildCreateTab());
    m_pages->addWidget(buildRedeemTab());
    m_pages->addWidget(buildSearchTab());
    v->addWidget(m_pages);
    render();
}

// Returns a box with a caption, a value label and a copy button, and hands the label and button
// back through the out-parameters. The label may show elided text, so the button copies the
// "fullValue" property, not the shown text.
QWidget *AddContactSheet::copyableField(const QString &label, QLabel **value, QPushButton **copyButton)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(themedLabel(label, box, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    auto *row = new QHBoxLayout;
    auto *text = new QLabel(box);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAccessibleName(label);
    text->setFont(VeltoFonts::mono(14));
    text->setMinimumWidth(40);
    // An Ignored horizontal policy keeps a long token from widening the sheet. render elides the
    // text to fit instead.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    auto *copy = new QPushButton(veltoGlyphIcon(VeltoGlyph::Copy, 18, veltoColors().textPrimary), QString(), box);
    copy->setToolTip(QStringLiteral("복사"));
    copy->setAccessibleName(label + QStringLiteral(" 복사"));
    copy->setAutoDefault(false);
    setButtonVariant(copy, "text");
    connect(copy, &QPushButton::clicked, this, [this, text] { this->copy(text->property("fullValue").toString()); });
    row->addWidget(copy);
    v->addLayout(row);
    *value = text;
    *copyButton = copy;
    return box;
}

void AddContactSheet::copy(const QString &value)
{
    QGuiApplication::clipboard()->setText(value);
    // The toast goes to the screen while it exists, and to the sheet otherwise.
    VeltoToast::show(m_screen ? m_screen.data() : this, QString::fromUtf8(kCopiedText));
}

QWidget *AddContactSheet::buildCreateTab()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    // The intro (explanation and create button) and the shown part (token, code, note, and a
    // button for a new invite) are toggled by render according to whether m_invite has a value.
    m_createIntro = new QWidget(page);
    auto *iv = new QVBoxLayout(m_createIntro);
    iv->setContentsMargins(0, 8, 0, 0);
    iv->setSpacing(16);
    iv->addWidget(themedLabel(QStringLiteral("초대 링크를 만들어 상대방에게 공유하세요. 상대방이 코드를 입력하면 "
                                             "서로 연락처에 추가됩니다."),
                              m_createIntro, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter));
    m_create = new VeltoBusyButton(QStringLiteral("초대 링크 만들기"), "filled", m_createIntro);
    m_create->setMinimumHeight(48);
    connect(m_create, &QPushButton::clicked, this, [this] { detach(createInvite(), QStringLiteral("people.invite")); });
    iv->addWidget(m_create);
    v->addWidget(m_createIntro);

    m_createShown = new QWidget(page);
    auto *sv = new QVBoxLayout(m_createShown);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(12);
    sv->addWidget(copyableField(QStringLiteral("초대 토큰"), &m_tokenValue, &m_copyToken));
    sv->addWidget(copyableField(QStringLiteral("초대 코드"), &m_codeValue, &m_copyCode));
    sv->addWidget(themedLabel(QStringLiteral("이 토큰을 상대방에게 전달하면 서로 연락처에 추가됩니다. 7일 후 만료."),
                              m_createShown, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_newInvite = new QPushButton(QStringLiteral("새 초대 링크 만들기"), m_createShown);
    setButtonVariant(m_newInvite, "outlined");
    m_newInvite->setAccessibleName(QStringLiteral("새 초대 링크 만들기"));
    m_newInvite->setAutoDefault(false);
    m_newInvite->setMinimumHeight(48);
    // Only drops the shown invite. No request is made until the create button is pressed again.
    connect(m_newInvite, &QPushButton::clicked, this, [this] {
        m_invite.reset();
        render();
    });
    sv->addWidget(m_newInvite);
    v->addWidget(m_createShown);
    v->addStretch(1);
    return page;
}

QWidget *AddContactSheet::buildRedeemTab()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(
        themedLabel(QStringLiteral("초대 토큰 입력"), page, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    m_tokenInput = new QLineEdit(page);
    m_tokenInput->setPlaceholderText(QStringLiteral("상대방이 공유한 토큰을 붙여넣으세요"));
    m_tokenInput->setAccessibleName(QStringLiteral("초대 토큰 입력"));
    // Return and the button both start a redeem. The busy check in redeemInvite drops a second
    // start while one is running.
    connect(m_tokenInput, &QLineEdit::returnPressed, this,
            [this] { detach(redeemInvite(), QStringLiteral("people.redeem")); });
    v->addWidget(m_tokenInput);
    m_redeemErrorLabel = themedLabel(QString(), page, VeltoTextStyles::bodySm(), &VeltoColors::danger);
    m_redeemErrorLabel->setObjectName(QStringLiteral("redeemError"));
    v->addWidget(m_redeemErrorLabel);
    m_redeem = new VeltoBusyButton(QStringLiteral("연락처 추가"), "filled", page);
    m_redeem->setMinimumHeight(48);
    connect(m_redeem, &QPushButton::clicked, this, [this] { detach(redeemInvite(), QStringLiteral("people.redeem")); });
    v->addWidget(m_redeem);
    v->addStretch(1);
    return page;
}

QWidget *AddContactSheet::buildSearchTab()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *row = new QHBoxLayout;
    m_query = new QLineEdit(page);
    m_query->setPlaceholderText(QStringLiteral("@아이디 검색"));
    m_query->setAccessibleName(QStringLiteral("아이디 검색"));
    m_query->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_query->addAction(veltoGlyphIcon(VeltoGlyph::Search, 18, veltoColors().textSecondary), QLineEdit::LeadingPosition);
    connect(m_query, &QLineEdit::returnPressed, this, [this] { detach(runSearch(), QStringLiteral("people.search")); });
    row->addWidget(m_query, 1);
    m_search = new VeltoBusyButton(QStringLiteral("검색"), "filled", page);
    connect(m_search, &QPushButton::clicked, this, [this] { detach(runSearch(), QStringLiteral("people.search")); });
    row->addWidget(m_search);
    v->addLayout(row);
    m_searchErrorLabel = themedLabel(QString(), page, VeltoTextStyles::bodySm(), &VeltoColors::danger);
    v->addWidget(m_searchErrorLabel);
    m_noResults = themedLabel(QStringLiteral("검색 결과가 없습니다. 상대방이 찾기 허용을 켜야 검색됩니다."), page,
                              VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignCenter);
    v->addWidget(m_noResults);
    m_resultsBox = new QWidget(page);
    m_resultsLayout = new QVBoxLayout(m_resultsBox);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_resultsBox);
    v->addStretch(1);
    return page;
}

void AddContactSheet::selectTab(int tab)
{
    // Indexes outside 0 to 2 are ignored.
    if (tab < 0 || tab > 2)
        return;
    m_tab = tab;
    // Entering the create tab clears the redeem error. Entering redeem drops the shown invite.
    // Entering search drops the old results and error.
    if (tab == 0)
        m_redeemError.clear();
    else if (tab == 1)
        m_invite.reset();
    else {
        m_results.reset();
        m_searchError.clear();
    }
    render();
}

void AddContactSheet::render()
{
    // Exactly one tab button is checked, and the page always follows m_tab.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == m_tab);
    m_pages->setCurrentIndex(m_tab);
    // create
    m_create->setBusy(m_createBusy);
    m_createIntro->setVisible(!m_invite);
    m_createShown->setVisible(m_invite.has_value());
    if (m_invite) {
        for (auto [label, value] :
             {std::pair{m_tokenValue, m_invite->token}, std::pair{m_codeValue, m_invite->inviteCode}}) {
            label->setProperty("fullValue", value);
            // The full value goes into the property and the tooltip. The shown text is elided to
            // the label's width, but never below 40 px, since the label may not have been laid out
            // yet.
            label->setText(label->fontMetrics().elidedText(value, Qt::ElideRight, std::max(40, label->width())));
            label->setToolTip(value);
        }
    }
    // redeem
    m_redeem->setBusy(m_redeemBusy);
    m_redeemErrorLabel->setText(m_redeemError);
    m_redeemErrorLabel->setVisible(!m_redeemError.isEmpty());
    // search
    m_search->setBusy(m_searchBusy);
    m_searchErrorLabel->setText(m_searchError);
    m_searchErrorLabel->setVisible(!m_searchError.isEmpty());
    // "No results" shows only after a search finished with an empty list, not before any search.
    m_noResults->setVisible(m_results && m_results->isEmpty());
    // Result tiles are rebuilt on every render, with deletion deferred as in the other lists.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_resultInvites.clear();
    if (m_results) {
        for (const ContactSearchResult &r : std::as_const(*m_results)) {
            const QString name = contactDisplayName(r.accountId, r.username);
            auto *tile = new QWidget(m_resultsBox);
            auto *h = new QHBoxLayout(tile);
            h->setContentsMargins(0, 4, 0, 4);
            h->setSpacing(12);
            h->addWidget(initialCircle(initialOf(name), tile));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(
                themedLabel(QStringLiteral("@") + name, tile, VeltoTextStyles::bodyLg(), &VeltoColors::textPrimary));
            texts->addWidget(
                themedLabel(peopleShortId(r.accountId), tile, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
            h->addLayout(texts, 1);
            auto *invite = new QPushButton(QStringLiteral("초대"), tile);
            setButtonVariant(invite, "outlined");
            invite->setAutoDefault(false);
            invite->setAccessibleName(QStringLiteral("@") + name + QStringLiteral(" 초대"));
            connect(invite, &QPushButton::clicked, this,
                    [this, r] { detach(sendInvite(r), QStringLiteral("people.send_invite")); });
            h->addWidget(invite);
            m_resultsLayout->addWidget(tile);
            m_resultInvites << invite;
        }
    }
    // Emitted after every render, whichever state changed.
    emit stateChanged();
}

QCoro::Task<> AddContactSheet::createInvite()
{
    // A second press while a request is running is dropped.
    if (m_createBusy)
        co_return;
    QPointer<AddContactSheet> self(this);
    m_createBusy = true;
    // Renders before the request, so the busy state shows while it runs.
    render();
    const auto api = contactsApiServiceProvider(m_c);
    try {
        const ContactInviteResponse invite = co_await api->createInvite();
        if (!self)
            co_return;
        self->m_invite = invite;
    } catch (...) {
        if (!self)
            co_return;
        VeltoToast::show(self->m_screen ? self->m_screen.data() : self.data(),
                         peopleFriendlyError(std::current_exception()));
    }
    // Both branches return when the sheet is gone, so self is still valid here and the busy flag
    // is cleared after success and after failure.
    self->m_createBusy = false;
    self->render();
}

QCoro::Task<> AddContactSheet::redeemInvite()
{
    if (m_redeemBusy)
        co_return;
    const QString token = m_tokenInput->text().trimmed();
    // An empty token sets an error and makes no request.
    if (token.isEmpty()) {
        m_redeemError = QStringLiteral("토큰을 입력해 주세요");
        render();
        co_return;
    }
    QPointer<AddContactSheet> self(this);
    AppContainer *c = &m_c;
    m_redeemBusy = true;
    m_redeemError.clear();
    render();
    const auto api = contactsApiServiceProvider(*c);
    try {
        co_await api->redeemInvite(token);
    } catch (...) {
        if (!self)
            co_return;
        self->m_redeemBusy = false;
        // The exception becomes text under the input, and the busy flag is cleared so the user can
        // try again.
        self->m_redeemError = redeemErrorText(std::current_exception());
        self->render();
        co_return;
    }
    if (!self)
        co_return;
    // The shared contacts list is refreshed before redeemed is emitted. The screen's handler
    // relies on this when it skips its own reload.
    co_await contactsListProvider(*c).refresh();
    if (self)
        emit self->redeemed();
}

QCoro::Task<> AddContactSheet::runSearch()
{
    const QString query = normalizeContactQuery(m_query->text());
    // A query that normalizes to empty does nothing, and neither does a press while a search is
    // running.
    if (query.isEmpty() || m_searchBusy)
        co_return;
    QPointer<AddContactSheet> self(this);
    m_searchBusy = true;
    m_searchError.clear();
    m_results.reset();
    // Each search takes a new generation number. A result is applied only if no other search
    // started after it.
    const quint64 generation = ++m_searchGeneration;
    render();
    const auto api = contactsApiServiceProvider(m_c);
    QList<ContactSearchResult> found;
    QString error;
    try {
        found = co_await api->searchContacts(query);
    } catch (const ApiException &) {
        // API failures get the friendly text, and any other failure gets one fixed message.
        error = peopleFriendlyError(std::current_exception());
    } catch (...) {
        error = QStringLiteral("검색 중 오류가 발생했습니다.");
    }
    if (!self || generation != self->m_searchGeneration)
        co_return;
    self->m_searchBusy = false;
    if (error.isEmpty())
        self->m_results = found;
    else
        self->m_searchError = error;
    self->render();
}

QCoro::Task<> AddContactSheet::sendInvite(ContactSearchResult result)
{
    // The snack bars go to the screen, which outlives the sheet.
    QPointer<QWidget> area(m_screen ? m_screen.data() : this);
    const auto api = contactsApiServiceProvider(m_c);
    const QString name = contactDisplayName(result.accountId, result.username);
    try {
        const ContactInviteResponse invite = co_await api->createInvite();
        // Each press creates a fresh invite and only copies its token. The toast asks the user to
        // pass it on to the named person.
        QGuiApplication::clipboard()->setText(invite.token);
        if (area)
            VeltoToast::show(area, QStringLiteral("초대 토큰이 복사되었습니다. 상대방(@") + name +
                                       QStringLiteral(")에게 전달하세요."));
    } catch (...) {
        if (area)
            VeltoToast::show(area, peopleFriendlyError(std::current_exception()));
    }
}

} // namespace velto
