/*
 * Shows the saved MCP servers as painted cards in a list, with an add button floating over it and
 * remove and sign-in buttons laid over each card. refresh() loads the entries from the store, asks
 * the OAuth service whether each one is connected, then resets the model in one step; that reset
 * triggers showRows, which places an overlay widget on every row that McpServerRowDelegate paints.
 * Adding, consenting, disconnecting and removing each run as a coroutine holding a QPointer to the
 * screen and shared pointers to the services, and end by calling refresh again. A skeleton list
 * shows until the first load completes.
 */
#include "ai/ui/mcp_server_settings_screen.h"

#include "ai/ai_store_providers.h"
#include "ai/ai_texts.h"
#include "ai/ui/ai_glyphs.h"
#include "ai/ui/mcp_add_server_dialog.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

namespace velto {

namespace {

// Space left under each card inside its row: sizeHint adds it, while paint and the overlay margins
// subtract it, so all three must use the same value.
constexpr int kMcpRowGap = 12;
constexpr int kMcpInset = 16;

// Microseconds since the Unix epoch; the add dialog uses it to make new ids.
qint64 mcpNowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// A flat list: only the invisible root has rows.
int McpServerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString McpServerListModel::addressOf(const McpServerConfig &entry)
{
    if (entry.kind == McpServerKind::loopback)
        return QStringLiteral("127.0.0.1:") + (entry.port ? QString::number(*entry.port) : QString());
    return entry.url.value_or(QString());
}

QVariant McpServerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const McpServerConfig &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return e.label;
    // Screen readers get what the card paints: name, address and, for remote entries only, the
    // connection state.
    case Qt::AccessibleTextRole: {
        QString text = e.label + QStringLiteral(", ") + addressOf(e);
        if (e.kind == McpServerKind::remote)
            text += QStringLiteral(", ") +
                    (isConnected(e.id) ? ai_text::mcpOAuthConnected() : ai_text::mcpOAuthNotConnected());
        return text;
    }
    case KindRole:
        return int(e.kind);
    case AddressRole:
        return addressOf(e);
    case ConnectedRole:
        return isConnected(e.id);
    case IdRole:
        return e.id;
    default:
        return {};
    }
}

// Both lists are swapped inside one reset, so the connection states always belong to the entries
// shown; the reset signal drives showRows.
void McpServerListModel::setEntries(QList<McpServerConfig> entries, QHash<QString, bool> connected)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_connected = std::move(connected);
    endResetModel();
}

// Remote rows use the taller height to fit the connection line; either height gets the row gap
// added below the card.
QSize McpServerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool remote = index.data(McpServerListModel::KindRole).toInt() == int(McpServerKind::remote);
    return {option.rect.width(), (remote ? kRemoteHeight : kLoopbackHeight) + kMcpRowGap};
}

void McpServerRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card takes the row minus its bottom gap, leaving visible space between cards.
    const QRect card = option.rect.adjusted(0, 0, 0, -kMcpRowGap);
    p->setPen(Qt::NoPen);
    p->setBrush(wp::surface());
    p->drawRoundedRect(card, 12, 12);
    // Focus is drawn as a 2px ring inset by one pixel so the pen stays inside the rounded card;
    // selection is off, so this ring is the only row highlight.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(wp::teal(), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 12, 12);
    }
    const bool remote = index.data(McpServerListModel::KindRole).toInt() == int(McpServerKind::remote);
    paintAiGlyph(*p, QRectF(card.left() + 16, card.top() + 18, 24, 24), remote ? AiGlyph::Cloud : AiGlyph::Laptop,
                 wp::lightText());
    // Text starts past the 24px glyph, which sits 16px from the left, and stops 56px short of the
    // right edge; both lines are elided to that width.
    const int textLeft = card.left() + 56;
    const int textRight = card.right() - 56; // the removal button's place
    p->setPen(wp::primaryText());
    p->setFont(VeltoTextStyles::labelLg().font());
    const QFontMetrics nameMetrics(p->font());
    const QRect nameRect(textLeft, card.top() + 14, textRight - textLeft, nameMetrics.height());
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
    p->setPen(wp::secondaryText());
    p->setFont(VeltoTextStyles::bodySm().font());
    const QFontMetrics addressMetrics(p->font());
    const QRect addressRect(textLeft, nameRect.bottom() + 4, textRight - textLeft, addressMetrics.height());
    p->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter,
                addressMetrics.elidedText(index.data(McpServerListModel::AddressRole).toString(), Qt::ElideRight,
                                          addressRect.width()));
    if (remote) {
        const bool connected = index.data(McpServerListModel::ConnectedRole).toBool();
        const QColor colour = connected ? wp::green() : wp::secondaryText();
        // The connection line sits 40px above the card's bottom, next to where the overlay places
        // the sign-in button, with a closed lock when connected and an open one otherwise.
        const int y = card.bottom() - 40;
        paintVeltoGlyph(*p, QRectF(textLeft, y + 6, 18, 18), connected ? VeltoGlyph::Lock : VeltoGlyph::LockOpen,
                        colour, GlyphWeight::Bold);
        p->setPen(colour);
        p->drawText(QRect(textLeft + 26, y, card.width() / 2, 30), Qt::AlignLeft | Qt::AlignVCenter,
                    connected ? ai_text::mcpOAuthConnected() : ai_text::mcpOAuthNotConnected());
    }
    p->restore();
}

// m_empty, m_list and m_add start null and are built in the body, before refresh() is called at
// its end.
McpServerSettingsScreen::McpServerSettingsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_store(mcpServerStoreProvider(c)), m_oauth(oauthPkceServiceProvider(c)),
      m_model(new McpServerListModel(this)), m_stack(new QStackedWidget(this)),
      m_skeleton(new WpSkeletonList(3, 72, m_stack)), m_empty(nullptr), m_list(nullptr), m_add(nullptr)
{
    setAccessibleName(ai_text::mcpTitle());
    setObjectName(QStringLiteral("mcpSettings"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mcpSettings{background:%1;}").arg(wp::page().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ai_text::mcpTitle(), this);
    // Back pops only when the navigator has something to pop.
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    outer->addWidget(m_stack, 1);

    m_skeleton->setContentsMargins(kMcpInset, kMcpInset, kMcpInset, kMcpInset);
    m_stack->addWidget(m_skeleton);
    auto *body = new QWidget(m_stack);
    auto *column = new QVBoxLayout(body);
    // Room under the list for the add button.
    column->setContentsMargins(kMcpInset, kMcpInset, kMcpInset, 80);
    column->setSpacing(12);

    // What stays on this device, before anything is added.
    auto *intro = new QFrame(body);
    intro->setObjectName(QStringLiteral("mcpIntro"));
    intro->setStyleSheet(QStringLiteral("#mcpIntro{background:%1;border-radius:12px;}").arg(wp::lowSurface().name()));
    {
        auto *introColumn = new QVBoxLayout(intro);
        introColumn->setContentsMargins(16, 14, 16, 14);
        introColumn->setSpacing(6);
        introColumn->addWidget(wpLabel(ai_text::mcpIntroTitle(), intro, VeltoTextStyles::labelLg(), wp::primaryText()));
        introColumn->addWidget(wpLabel(ai_text::mcpIntroBody(), intro, VeltoTextStyles::bodySm(), wp::lightText()));
        introColumn->addWidget(wpLabel(ai_text::mcpOwnHostNote(QUrl(c.settings().apiOrigin).host()), intro,
                                       VeltoTextStyles::bodyXs(), wp::tertiaryText()));
    }
    column->addWidget(intro);
    m_empty = wpLabel(ai_text::mcpEmpty(), body, VeltoTextStyles::bodyMd(), wp::secondaryText());
    column->addWidget(m_empty);

    m_list = new QListView(body);
    m_list->setAccessibleName(ai_text::mcpTitle());
    m_list->setModel(m_model);
    m_list->setItemDelegate(new McpServerRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards cannot be selected; the actions live in the overlay buttons.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list, 1);
    m_stack->addWidget(body);

    // A direct child of the screen, outside the layouts, so it floats over the list at the spot
    // placeAddButton picks; it stays hidden until the first load completes.
    m_add = new QPushButton(ai_text::mcpAddServer(), this);
    m_add->setIcon(veltoGlyphIcon(VeltoGlyph::Plus, 18, Qt::white));
    m_add->setAccessibleName(ai_text::mcpAddServer());
    m_add->setAutoDefault(false);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumHeight(48);
    m_add->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:16px;"
                                        "padding:0 20px;}QPushButton:focus{border:2px solid %2;}")
                             .arg(wp::teal().name(), wp::primaryText().name()));
    connect(m_add, &QPushButton::clicked, this, &McpServerSettingsScreen::addServer);
    m_add->hide();
    // Every model reset rebuilds the row overlays.
    connect(m_model, &QAbstractItemModel::modelReset, this, &McpServerSettingsScreen::showRows);

    refresh();
}

// Finds the button by object name inside the row's overlay; null when the row has no overlay.
QToolButton *McpServerSettingsScreen::removeButton(int row) const
{
    QWidget *w = m_list->indexWidget(m_model->index(row));
    return w ? w->findChild<QToolButton *>(QStringLiteral("mcpRemove")) : nullptr;
}

QPushButton *McpServerSettingsScreen::signInButton(int row) const
{
    QWidget *w = m_list->indexWidget(m_model->index(row));
    // Also null for loopback rows, whose overlays have no sign-in button.
    return w ? w->findChild<QPushButton *>(QStringLiteral("mcpSignIn")) : nullptr;
}

void McpServerSettingsScreen::showRows()
{
    m_empty->setVisible(m_model->rowCount() == 0);
    // Each row's buttons lie over its painted card.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Copied by value so the button lambdas still hold the entry after later model resets.
        const McpServerConfig entry = m_model->entries().at(row);
        auto *overlay = new QWidget;
        auto *grid = new QVBoxLayout(overlay);
        // The bottom margin includes the row gap, keeping the buttons inside the painted card.
        grid->setContentsMargins(0, 8, 8, kMcpRowGap + 8);
        auto *top = new QHBoxLayout;
        top->addStretch();
        auto *remove = new QToolButton(overlay);
        remove->setObjectName(QStringLiteral("mcpRemove"));
        remove->setIcon(veltoGlyphIcon(VeltoGlyph::Trash, 20, wp::lightText()));
        remove->setToolTip(ai_text::mcpRemove());
        remove->setAccessibleName(ai_text::mcpRemove() + QStringLiteral(" ") + entry.label);
        remove->setFocusPolicy(Qt::StrongFocus);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;padding:6px;}"
                                             "QToolButton:focus{border:1px solid %1;border-radius:6px;}")
                                  .arg(wp::primaryText().name()));
        connect(remove, &QToolButton::clicked, this, [this, entry] { removeServer(entry); });
        top->addWidget(remove);
        grid->addLayout(top);
        grid->addStretch();
        // Only remote entries get a sign-in button; its label and action are fixed by the
        // connected state at build time, so a changed state shows only after the next refresh
        // rebuilds the overlay.
        if (entry.kind == McpServerKind::remote) {
            const bool connected = m_model->isConnected(entry.id);
            auto *bottom = new QHBoxLayout;
            bottom->addStretch();
            QPushButton *signIn =
                connected ? wpButton(VeltoButtonKind::Text, ai_text::mcpOAuthDisconnect(), wp::lightText(), overlay, 32)
                          : wpButton(VeltoButtonKind::Outlined, ai_text::mcpOAuthConnect(), wp::teal(), overlay, 32);
            signIn->setObjectName(QStringLiteral("mcpSignIn"));
            signIn->setAccessibleDescription(entry.label);
            connect(signIn, &QPushButton::clicked, this,
                    [this, entry, connected] { connected ? disconnectOAuth(entry) : connectOAuth(entry); });
            bottom->addWidget(signIn);
            grid->addLayout(bottom);
        }
        m_list->setIndexWidget(m_model->index(row), overlay);
    }
}

// The services go in as shared pointers so the load can finish even if the screen is destroyed
// while it waits.
QCoro::Task<> McpServerSettingsScreen::refresh() { return runRefresh(QPointer(this), m_store, m_oauth); }

QCoro::Task<> McpServerSettingsScreen::runRefresh(QPointer<McpServerSettingsScreen> self,
                                                  std::shared_ptr<McpServerStore> store,
                                                  std::shared_ptr<OAuthPkceService> oauth)
{
    // States are asked one entry after another, and the model is reset only when all are known; if
    // the screen has gone meanwhile, nothing is touched.
    const QList<McpServerConfig> entries = co_await store->list();
    QHash<QString, bool> connected;
    for (const McpServerConfig &e : entries)
        connected.insert(e.id, co_await oauth->isConnected(e.id));
    if (!self)
        co_return;
    self->m_loading = false;
    self->m_model->setEntries(entries, connected);
    // Index 1 is the list body; index 0 is the skeleton.
    self->m_stack->setCurrentIndex(1);
    self->m_add->show();
    self->m_add->raise();
    // The button was hidden during earlier resizes and its size may have changed, so it is placed
    // again now.
    self->placeAddButton();
    emit self->refreshed();
}

void McpServerSettingsScreen::addServer() { runAdd(QPointer(this)); }

QCoro::Task<> McpServerSettingsScreen::runAdd(QPointer<McpServerSettingsScreen> self)
{
    AppContainer *c = &self->m_c;
    // The own-host check captures the container rather than the screen, and new ids come from
    // mcpNowMicros.
    const std::optional<McpServerConfig> entry = co_await McpAddServerDialog::ask(
        self, [c](const QString &host) { return isVeltoMcpHost(*c, host); }, &mcpNowMicros);
    // Nothing is stored when the dialog was cancelled or the screen has gone.
    if (!entry || !self)
        co_return;
    // The store pointer is copied before waiting, so the add finishes even if the screen goes
    // meanwhile.
    const std::shared_ptr<McpServerStore> store = self->m_store;
    co_await store->add(*entry);
    if (!self)
        co_return;
    // The toast waits for the refresh so the new row is already listed when it appears.
    co_await self->refresh();
    if (self)
        VeltoToast::show(self, ai_text::mcpAdded(entry->label));
}

void McpServerSettingsScreen::connectOAuth(const McpServerConfig &entry) { runConnect(QPointer(this), entry); }

QCoro::Task<> McpServerSettingsScreen::runConnect(QPointer<McpServerSettingsScreen> self, McpServerConfig entry)
{
    const bool agreed = co_await consent(self, entry);
    if (!agreed || !self)
        co_return;
    // Only the consent is taken: no sign-in is started and nothing is stored.
    VeltoToast::show(self, ai_text::mcpConsentGiven(), std::chrono::seconds(4));
    co_await self->refresh();
}

// Builds the consent sheet and answers true only when the agree button finished it.
QCoro::Task<bool> McpServerSettingsScreen::consent(QWidget *anchor, McpServerConfig entry)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    const QString title = ai_text::mcpConsentTitle(entry.label);
    column->addWidget(wpLabel(title, content, VeltoTextStyles::titleSm(), wp::primaryText()));
    column->addWidget(wpLabel(ai_text::mcpConsentBody(entry.url.value_or(entry.label)), content,
                              VeltoTextStyles::bodyMd(), wp::lightText()));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = wpButton(VeltoButtonKind::Text, ai_text::mcpCancel(), wp::lightText(), content, 32);
    QPushButton *agree = wpButton(VeltoButtonKind::Outlined, ai_text::mcpConsentAccept(), wp::teal(), content, 32);
    buttons->addWidget(cancel);
    buttons->addWidget(agree);
    column->addLayout(buttons);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, title);
    // Each button finishes the sheet with its answer; the guard skips the call once the sheet is
    // gone.
    QPointer<VeltoBottomSheet> guard(sheet);
    connect(cancel, &QPushButton::clicked, sheet, [guard] {
        if (guard)
            guard->finish(false);
    });
    connect(agree, &QPushButton::clicked, sheet, [guard] {
        if (guard)
            guard->finish(true);
    });
    agree->setFocus();
    const QVariant answer = co_await VeltoBottomSheet::wait(sheet);
    // Any other ending, such as an invalid answer from a dismissed sheet, counts as refusal.
    co_return answer.isValid() && answer.toBool();
}

void McpServerSettingsScreen::disconnectOAuth(const McpServerConfig &entry) { runDisconnect(QPointer(this), entry); }

QCoro::Task<> McpServerSettingsScreen::runDisconnect(QPointer<McpServerSettingsScreen> self, McpServerConfig entry)
{
    const std::shared_ptr<OAuthPkceService> oauth = self->m_oauth;
    // The refresh that follows then shows the row as not connected, with a connect button.
    co_await oauth->revoke(entry.id);
    if (self)
        co_await self->refresh();
}

void McpServerSettingsScreen::removeServer(const McpServerConfig &entry) { runRemove(QPointer(this), entry); }

QCoro::Task<> McpServerSettingsScreen::runRemove(QPointer<McpServerSettingsScreen> self, McpServerConfig entry)
{
    const std::shared_ptr<McpServerStore> store = self->m_store;
    const std::shared_ptr<OAuthPkceService> oauth = self->m_oauth;
    // Removal and revocation both run to the end even if the screen goes; only the refresh needs
    // it.
    co_await store->remove(entry.id);
    // The server's kept credential goes with it.
    co_await oauth->revoke(entry.id);
    if (self)
        co_await self->refresh();
}

// Keeps the add button 16px from the bottom-right corner; called on each resize and after each
// load.
void McpServerSettingsScreen::placeAddButton()
{
    m_add->adjustSize();
    m_add->move(width() - m_add->width() - 16, height() - m_add->height() - 16);
}

void McpServerSettingsScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeAddButton();
}

void McpServerSettingsScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape goes back like the app bar button when the navigator can pop; otherwise the key takes
    // its default path.
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
