/*
 * Builds the connected-devices page: a fixed app bar and notes around a cross-fading body that
 * shows a loading skeleton, an error view with retry, an empty note, or a freshly built scrolling
 * list of device rows. The body follows a watched devices-list notifier, and every change signal
 * from it re-runs render, which picks the view from the notifier's async value. Longer actions run
 * as detached coroutines that hold only a QPointer to the screen and check it again after each
 * await. These coroutines check whether this device holds the approving key, check whether the
 * space's stored encryption state is readable, revoke a device, push the add-device page, or start
 * a new device identity.
 */
#include "onboarding/ui/connected_devices_screen.h"

#include "core/core_providers.h"
#include "core/rest_service.h"
#include "core/space_session_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/identity_confirmation.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "onboarding/ui/add_device_screen.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/shimmer.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"
#include "ui/widgets/scroll_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// "이 기기 · 사용 중" as a pill.
class CurrentBadge : public QLabel {
public:
    // A label drawn over its own rounded background; the side margins keep the text clear of the
    // pill's rounded ends.
    explicit CurrentBadge(QWidget *parent) : QLabel(QStringLiteral("이 기기 · 사용 중"), parent)
    {
        setObjectName(QStringLiteral("currentBadge"));
        setContentsMargins(8, 2, 8, 2);
        // The text style and accent colour are applied again on every look change, so a theme
        // switch recolours the badge.
        onLookChanged(this, [this] { styleLabel(this, VeltoTextStyles::labelSm(), veltoColors().accentText); });
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().accentSubtle);
        // A radius of half the height turns both ends into full semicircles; for example, a 20 px
        // tall badge gets 10 px radii.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The painter is ended before the base class paints, because QLabel::paintEvent opens its
        // own painter on the same widget to draw the text over the pill.
        p.end();
        QLabel::paintEvent(e);
    }
};

// A one-pixel-high hairline that render places between device rows.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(veltoColors().border, 0.5));
        // The line is drawn at y = 0.5 so that the 0.5-wide pen stays inside the widget's single
        // pixel row.
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};

} // namespace

// Builds every fixed widget once; only the list view is built again, by render.
ConnectedDevicesScreen::ConnectedDevicesScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_reporter(failureReporterProvider(container))
{
    setObjectName(QStringLiteral("ConnectedDevicesScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new LinkAppBar(QStringLiteral("연결된 기기"), this);
    // The back arrow shows only when the navigator has a page to pop back to.
    bar->setBackVisible(navigator.canPop());
    connect(bar, &LinkAppBar::backClicked, this, [this] { m_nav.pop(); });
    m_add = bar->addAction(LinkIcon::Plus, QStringLiteral("기기 추가"));
    m_add->setObjectName(QStringLiteral("addDeviceButton"));
    connect(m_add, &QToolButton::clicked, this, &ConnectedDevicesScreen::openAddDevice);
    // Offered once this device is known to hold the approving key.
    m_add->setVisible(false);
    outer->addWidget(bar);

    m_approveOnPhone = plainLabel(kApproveOnPhone, this);
    m_approveOnPhone->setObjectName(QStringLiteral("approveOnPhoneNote"));
    m_approveOnPhone->setAccessibleName(kApproveOnPhone);
    m_approveOnPhone->setWordWrap(true);
    m_approveOnPhone->setContentsMargins(16, 12, 16, 12);
    // Hidden until checkApprover answers; setCanApprove then shows exactly one of this note and
    // the plus button.
    m_approveOnPhone->setVisible(false);
    outer->addWidget(m_approveOnPhone);

    m_body = new CrossFadeStack(0, this);
    outer->addWidget(m_body, 1);
    m_loading = new ChatListSkeleton(3, m_body);
    m_error = new QWidget(m_body);
    auto *ev = new QVBoxLayout(m_error);
    ev->addStretch(1);
    auto *errorText = plainLabel(QStringLiteral("기기 목록을 불러오지 못했습니다."), m_error);
    errorText->setAlignment(Qt::AlignHCenter);
    ev->addWidget(errorText);
    m_retry = new QPushButton(QStringLiteral("다시 시도"), m_error);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAccessibleName(m_retry->text());
    setButtonVariant(m_retry, "text");
    // Retry only asks the notifier to refresh; the view changes when the notifier's change signal
    // reaches render.
    connect(m_retry, &QPushButton::clicked, this, &ConnectedDevicesScreen::invalidate);
    ev->addWidget(m_retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    m_empty = new QWidget(m_body);
    auto *mv = new QVBoxLayout(m_empty);
    auto *emptyText = plainLabel(QStringLiteral("연결된 기기가 없습니다."), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    mv->addWidget(emptyText);
    // The three fixed views are added once here; render adds a new list view each time and removes
    // the old one.
    for (QWidget *w : {m_loading, m_error, m_empty})
        m_body->addWidget(w);

    m_unreadable = plainLabel(kStateUnreadable, this);
    m_unreadable->setObjectName(QStringLiteral("stateUnreadableNote"));
    m_unreadable->setAccessibleName(kStateUnreadable);
    m_unreadable->setWordWrap(true);
    m_unreadable->setContentsMargins(16, 8, 16, 0);
    // Hidden until checkIdentityState finds the stored state unreadable, or after a new identity
    // has been made.
    m_unreadable->setVisible(false);
    outer->addWidget(m_unreadable);
    m_newIdentity = new QPushButton(kNewIdentity, this);
    m_newIdentity->setObjectName(QStringLiteral("newIdentityButton"));
    m_newIdentity->setAccessibleName(kNewIdentity);
    setButtonVariant(m_newIdentity, "text");
    // Unlike the note above it, this button is always shown, so a new identity can be started even
    // when the state reads fine.
    connect(m_newIdentity, &QPushButton::clicked, this, &ConnectedDevicesScreen::startNewIdentity);
    outer->addWidget(m_newIdentity, 0, Qt::AlignHCenter);
    outer->addSpacing(12);

    // All colours and text styles in one callback, run again whenever the look changes.
    onLookChanged(this, [this, bar, errorText, emptyText] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        bar->setColors(c.surface, c.textPrimary);
        styleLabel(m_approveOnPhone, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(errorText, VeltoTextStyles::bodyMd(), c.textSecondary);
        styleLabel(emptyText, VeltoTextStyles::bodyMd(), c.textSecondary);
        styleLabel(m_unreadable, VeltoTextStyles::bodySm(), c.danger);
    });

    DevicesListNotifier &list = devicesListProvider(m_c);
    // The watch supplies the notifier that render and runRevoke read; the connection is kept so
    // the destructor can cut it.
    m_watch = std::make_unique<ProviderWatch<DevicesListNotifier>>(m_c, devicesListProviderKey);
    m_listChanged = connect(&list, &ChangeNotifier::changed, this, &ConnectedDevicesScreen::render);
    // Called once directly so the body matches the notifier's current value before any change
    // arrives.
    render();
    // Both checks run in the background under separate tags; the page is usable while they are
    // pending.
    detach(checkApprover(QPointer<ConnectedDevicesScreen>(this)), kListTag);
    detach(checkIdentityState(QPointer<ConnectedDevicesScreen>(this)), kIdentityTag);
}

// Opens the active space's end-to-end session manager only to ask whether its stored state is
// unreadable; with no session for the space there is nothing to check and the note stays hidden.
QCoro::Task<> ConnectedDevicesScreen::checkIdentityState(QPointer<ConnectedDevicesScreen> self)
{
    AppContainer &c = self->m_c;
    const VeltoSpace space = activeSpaceProvider(c).value();
    const std::optional<AuthSession> session = spaceSessionServiceProvider(c)->sessionFor(space);
    if (!session)
        co_return;
    bool unreadable = false;
    try {
        const std::shared_ptr<E2eSessionManager> manager =
            co_await e2eSessionManagersProvider(c)->open(session->accountId, space);
        unreadable = manager->isStateUnreadable();
    } catch (...) {
        qDebug().noquote() << "[devices] end-to-end state not opened:" << errorText(std::current_exception());
    }
    // The screen may have closed during the await, so it is checked before the note is touched.
    if (self)
        self->m_unreadable->setVisible(unreadable);
}

void ConnectedDevicesScreen::startNewIdentity()
{
    detach(runNewIdentity(QPointer<ConnectedDevicesScreen>(this)), kIdentityTag);
}

// Asks for confirmation, then creates and publishes a new identity for this device in the active
// space. The button is disabled while this runs so a second click cannot start a parallel run.
QCoro::Task<> ConnectedDevicesScreen::runNewIdentity(QPointer<ConnectedDevicesScreen> self)
{
    const bool yes = co_await askToConfirm(self.data(), kNewIdentityTitle, kNewIdentityText, QStringLiteral("취소"),
                                           QStringLiteral("새로 만들기"), true);
    if (!self || !yes)
        co_return;
    AppContainer &c = self->m_c;
    // The reporter is copied out before the await so a failure can still be reported after the
    // screen is gone.
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    const VeltoSpace space = activeSpaceProvider(c).value();
    self->m_newIdentity->setEnabled(false);
    bool done = false;
    try {
        const std::optional<AuthSession> session = spaceSessionServiceProvider(c)->sessionFor(space);
        // A missing session or an empty access token is thrown as a StateError, so it takes the
        // same reported-failure path as any other error and ends in the failure toast.
        if (!session || session->accessToken.isEmpty())
            throw StateError(QStringLiteral("not signed in to the space"));
        const std::shared_ptr<E2eSessionManagers> managers = e2eSessionManagersProvider(c);
        const std::shared_ptr<const PreKeysApiService> api = preKeysApiServiceFor(c, *session);
        co_await startAndPublishNewDeviceIdentity(*managers, session->accountId, space, api);
        done = true;
    } catch (...) {
        reporter->report(std::current_exception(), {}, kIdentityTag);
    }
    // If the screen closed meanwhile, the outcome has already been reported and no widget is
    // touched.
    if (!self)
        co_return;
    self->m_newIdentity->setEnabled(true);
    // Only a success hides the unreadable note; after a failure it stays as it was.
    if (done)
        self->m_unreadable->setVisible(false);
    VeltoToast::show(self.data(), done ? kNewIdentityDone : kNewIdentityFailed);
}

QCoro::Task<> ConnectedDevicesScreen::checkApprover(QPointer<ConnectedDevicesScreen> self)
{
    // The container address is taken while self is certainly alive, before the first suspension.
    AppContainer *c = &self->m_c;
    bool can = false;
    try {
        can = co_await holdsApprovingKey(*c);
    } catch (...) {
        // A key that cannot be read approves nothing either.
        if (self)
            self->m_reporter->report(std::current_exception(), {}, kListTag);
    }
    // After a failure can stays false, so the plus button stays hidden and the approve-on-phone
    // note shows.
    if (self)
        self->setCanApprove(can);
}

void ConnectedDevicesScreen::setCanApprove(bool can)
{
    // m_canApprove goes from absent to a known value here, and is written again on every later
    // check.
    m_canApprove = can;
    m_add->setVisible(can);
    m_approveOnPhone->setVisible(!can);
}

// Cuts the list connection before members such as m_watch are destroyed, so render cannot run
// against them during teardown.
ConnectedDevicesScreen::~ConnectedDevicesScreen() { disconnect(m_listChanged); }

// Asks the watched notifier to refresh; whatever it emits reaches render through m_listChanged.
void ConnectedDevicesScreen::invalidate()
{
    if (m_watch && m_watch->get())
        m_watch->get()->refresh();
}

// Picks one body view from the notifier's value, testing in order loading, error, empty, then
// list.
void ConnectedDevicesScreen::render()
{
    DevicesListNotifier *list = m_watch->get();
    const AsyncValue<QList<DeviceInfo>> &value = list->value();
    if (value.isLoading()) {
        m_state = QStringLiteral("loading");
        // Cleared on loading so that a failure after a retry is reported again, while repeated
        // renders of the same error report it only once.
        m_reportedFailure = false;
        m_body->showView(m_loading);
        return;
    }
    if (value.hasError()) {
        if (!m_reportedFailure) {
            m_reportedFailure = true;
            m_reporter->report(value.error, {}, kListTag);
        }
        m_state = QStringLiteral("error");
        m_body->showView(m_error);
        return;
    }
    // Neither loading nor error, so the value is read as present here.
    if (value.value->isEmpty()) {
        m_state = QStringLiteral("empty");
        m_body->showView(m_empty);
        return;
    }
    m_state = QStringLiteral("list");
    // The previous list view stays until the new one is shown, then is removed and deleted later,
    // so the cross-fade has both views and no pending event reaches a deleted widget.
    QWidget *old = m_list;
    const ScrollColumn body = makeScrollColumn(m_body, QMargins(16, 16, 16, 16), 0);
    QScrollArea *scroll = body.scroll;
    QWidget *content = body.content;
    QVBoxLayout *v = body.column;
    // Refilled in sorted order so rows() matches the top-to-bottom display.
    m_rows.clear();
    const QList<DeviceInfo> sorted = sortDevices(*value.value);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // Dividers go only between rows: three devices give two dividers.
        if (i > 0)
            v->addWidget(new Divider(content));
        QWidget *row = buildRow(sorted[i], content);
        m_rows.append(row);
        v->addWidget(row);
    }
    // The trailing stretch keeps short lists at the top of the scroll area.
    v->addStretch(1);
    const VeltoColors &c = veltoColors();
    QPalette pal = scroll->viewport()->palette();
    pal.setColor(QPalette::Window, c.background);
    scroll->viewport()->setPalette(pal);
    scroll->viewport()->setAutoFillBackground(true);
    m_list = new CalmPageTransition(scroll, m_body);
    m_body->showView(m_list);
    if (old) {
        m_body->removeWidget(old);
        old->deleteLater();
    }
}

QWidget *ConnectedDevicesScreen::buildRow(const DeviceInfo &device, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("deviceRow"));
    // The device id stored on the row is what revokeButtonFor matches against.
    row->setProperty("deviceId", device.deviceId);
    row->setAutoFillBackground(true);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    // An inactive device is drawn as revoked: dimmed icon and text, and "해제됨" in place of its
    // last-seen time.
    const bool revoked = !device.isActive;
    auto *icon = iconLabel(
        platformIcon(device.platform), 22,
        [revoked] { return revoked ? veltoColors().textDisabled : veltoColors().textPrimary; }, row);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(8);
    auto *label = plainLabel(devicePlatformLabel(device.platform), row);
    label->setObjectName(QStringLiteral("devicePlatform"));
    label->setWordWrap(false);
    labelRow->addWidget(label);
    if (device.isCurrent)
        labelRow->addWidget(new CurrentBadge(row));
    labelRow->addStretch(1);
    texts->addLayout(labelRow);
    // Last-seen text is computed against the clock provider's current UTC time at build time and
    // stays fixed until the list is rendered again.
    const QString lineText =
        revoked ? QStringLiteral("해제됨") : relativeLastSeen(device.lastSeenAt, clockProvider(m_c)->nowUtc());
    auto *line = plainLabel(lineText, row);
    line->setObjectName(QStringLiteral("deviceLastSeen"));
    texts->addWidget(line);
    h->addLayout(texts, 1);
    // Screen readers get the platform label and the second line as one name, such as the platform
    // followed by ", 해제됨".
    row->setAccessibleName(label->text() + QStringLiteral(", ") + lineText);
    // A revoke button is offered only for an active device other than the one in use; revoked
    // devices and this device get none.
    if (device.isActive && !device.isCurrent) {
        auto *revoke = new QPushButton(QStringLiteral("연결 해제"), row);
        revoke->setObjectName(QStringLiteral("revokeButton"));
        revoke->setAccessibleName(QStringLiteral("연결 해제: ") + label->text());
        revoke->setAutoDefault(false);
        setButtonVariant(revoke, "text");
        // The id is copied into the slot because the DeviceInfo reference belongs to a list local
        // to render.
        const QString id = device.deviceId;
        connect(revoke, &QPushButton::clicked, this, [this, id] { this->revoke(id); });
        h->addWidget(revoke, 0, Qt::AlignVCenter);
        onLookChanged(revoke, [revoke] { tintButtonText(revoke, veltoColors().danger); });
    }
    // The revoked flag is captured so the dimmed colours are kept on every look change.
    onLookChanged(row, [row, label, line, revoked] {
        const VeltoColors &c = veltoColors();
        QPalette pal = row->palette();
        pal.setColor(QPalette::Window, c.surface);
        row->setPalette(pal);
        styleLabel(label, VeltoTextStyles::bodyMd(), revoked ? c.textDisabled : c.textPrimary);
        styleLabel(line, VeltoTextStyles::bodyXs(), revoked ? c.textDisabled : c.textTertiary);
    });
    return row;
}

// Linear search over the current rows; null when no row has the id or the matching row has no
// revoke button.
QPushButton *ConnectedDevicesScreen::revokeButtonFor(const QString &deviceId) const
{
    for (QWidget *row : m_rows)
        if (row->property("deviceId").toString() == deviceId)
            return row->findChild<QPushButton *>(QStringLiteral("revokeButton"));
    return nullptr;
}

void ConnectedDevicesScreen::revoke(const QString &deviceId)
{
    detach(runRevoke(QPointer<ConnectedDevicesScreen>(this), deviceId), kRevokeTag);
}

// Asks for confirmation, then revokes through the notifier. Nothing is done on success here; the
// view follows the notifier's change signals.
QCoro::Task<> ConnectedDevicesScreen::runRevoke(QPointer<ConnectedDevicesScreen> self, QString deviceId)
{
    const bool yes =
        co_await askToConfirm(self.data(), QStringLiteral("기기 연결 해제"),
                              QStringLiteral("이 기기의 연결을 해제할까요? 해당 기기는 다시 로그인할 수 없게 됩니다."),
                              QStringLiteral("취소"), QStringLiteral("해제"), true);
    if (!self || !yes)
        co_return;
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    // The notifier is fetched only after the confirmation, once self is known to be alive.
    DevicesListNotifier *list = self->m_watch->get();
    try {
        co_await list->revokeAndRefresh(deviceId);
    } catch (...) {
        reporter->report(std::current_exception(), {}, kRevokeTag);
        // The failure is always reported, but the toast is shown only if the screen still exists.
        if (self)
            VeltoToast::show(self.data(), kRevokeFailed);
    }
}

// Detached without a tag, unlike the other background tasks.
void ConnectedDevicesScreen::openAddDevice() { detach(runAddDevice(QPointer<ConnectedDevicesScreen>(this))); }

QCoro::Task<> ConnectedDevicesScreen::runAddDevice(QPointer<ConnectedDevicesScreen> self)
{
    // Both addresses are taken before the first await, while self is certainly alive.
    AppContainer *c = &self->m_c;
    NavigatorModel *nav = &self->m_nav;
    // Asked again: the page it would push can only end in a refusal without the key.
    const bool can = co_await holdsApprovingKey(*c);
    if (!self)
        co_return;
    // The fresh answer also updates the plus button and the note, so a device that lost the key
    // stops offering the page.
    self->setCanApprove(can);
    if (!can)
        co_return;
    // The factory receives the page key from the navigator; the await lasts until that page
    // closes.
    co_await nav->pushPageAndWait([c, nav](quint64 key) { return new AddDeviceScreen(*c, *nav, key); });
    // Closed for whatever reason: what it approved shows in a fresh list.
    if (self)
        self->invalidate();
}

} // namespace velto
