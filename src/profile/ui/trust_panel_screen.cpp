/*
 * Builds the trust panel for a space and, when a peer account is given, for one conversation. With
 * a peer, it shows a connection emblem resolved from the stored verification record and a devices
 * card listing the peer's identity changes; a waiting change also gets a comparable fingerprint
 * and a confirm action. Without a peer, those parts are skipped. Fixed lists of what the service
 * does and does not learn sit around three live cards (key transparency, the self check and the
 * canary), and each card is cleared and rebuilt when its provider signals a change. Async work
 * runs in detached coroutines that hold a QPointer to the screen and stop if the screen is gone
 * when they resume.
 */
#include "profile/ui/trust_panel_screen.h"

#include "core/auth_session.h"
#include "core/core_providers.h"
#include "core/rest_service.h"
#include "core/space_session_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/identity_confirmation.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/build_config.h"
#include "foundation/errors.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "profile/profile_build_config.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "profile/ui/transparency_report_screen.h"
#include "router/navigator_model.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/connection_emblem.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

// Texts shorter than 16 characters come back whole. Longer ones keep 16 characters, with the first
// 'T' turned into a space, so a stamp shaped "YYYY-MM-DDTHH:MM:SS…" reads "YYYY-MM-DD HH:MM".
QString shortSignedAt(const QString &signedAt)
{
    if (signedAt.size() < 16)
        return signedAt;
    QString out = signedAt.left(16);
    const qsizetype t = out.indexOf(QLatin1Char('T'));
    if (t >= 0)
        out[t] = QLatin1Char(' ');
    return out;
}

namespace {

VeltoSpace spaceOfKey(const QString &key)
{
    // Only "work" maps to Work. Any other key, including an empty one, means Life.
    return key == QStringLiteral("work") ? VeltoSpace::Work : VeltoSpace::Life;
}

QString changeKindText(IdentityChange::Kind kind)
{
    switch (kind) {
    case IdentityChange::Kind::NewDevice:
        return ptext::changeNewDevice;
    case IdentityChange::Kind::Replaced:
        return ptext::changeReplaced;
    case IdentityChange::Kind::Removed:
        break;
    }
    // Removed, and any value the switch does not list, share the removed text.
    return ptext::changeRemoved;
}

// How many changes the row lists, newest first.
constexpr qsizetype kChangesShown = 5;

enum class Tone { Muted, Positive, Warning, Text };

// The panel's tones add Text, for primary text colour. Muted, and anything not listed, fall back
// to tertiary.
QColor colorOf(Tone tone)
{
    switch (tone) {
    case Tone::Positive:
        return veltoColors().success;
    case Tone::Warning:
        return veltoColors().caution;
    case Tone::Text:
        return veltoColors().textPrimary;
    case Tone::Muted:
        break;
    }
    return veltoColors().textTertiary;
}

// A live row's head: an icon, the title and the subtitle.
void fillLiveRow(TransparencyFrame *frame, VeltoGlyph icon, Tone iconTone, const QString &title,
                 const QString &subtitle, Tone subtitleTone)
{
    auto *row = new QWidget(frame);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // The icon is top-aligned so it stays beside the title when the subtitle wraps.
    h->addWidget(new IconView(
                     icon, 18, [iconTone] { return colorOf(iconTone); }, row),
                 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(title, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    QLabel *sub = new QLabel(subtitle, row);
    sub->setTextFormat(Qt::PlainText);
    sub->setWordWrap(true);
    styleLabel(sub, VeltoTextStyles::bodySm(), colorOf(subtitleTone));
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    frame->column()->addWidget(row);
    // The frame's accessible name is rewritten on each fill, so it matches the current title and
    // subtitle.
    frame->setAccessibleName(title + QStringLiteral(", ") + subtitle);
}

} // namespace

TrustPanelScreen::TrustPanelScreen(AppContainer &container, NavigatorModel &navigator, TrustPanelArgs args,
                                   QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator), m_args(std::move(args))
{
    setObjectName(QStringLiteral("TrustPanelScreen"));
    AsyncProvider<std::optional<SignedTreeHead>> &sth = latestSthProvider(m_c);
    AsyncProvider<KtSelfState> &self = ktSelfCheckProvider(m_c);
    AsyncProvider<CanaryStatement> &canary = canaryProvider(m_c);
    AsyncProvider<CanarySignatureState> &signature = canarySignatureProvider(m_c);
    m_sthWatch =
        std::make_unique<ProviderWatch<AsyncProvider<std::optional<SignedTreeHead>>>>(m_c, latestSthProviderKey);
    m_selfWatch = std::make_unique<ProviderWatch<AsyncProvider<KtSelfState>>>(m_c, ktSelfCheckProviderKey);
    m_canaryWatch = std::make_unique<ProviderWatch<AsyncProvider<CanaryStatement>>>(m_c, canaryProviderKey);
    m_signatureWatch =
        std::make_unique<ProviderWatch<AsyncProvider<CanarySignatureState>>>(m_c, canarySignatureProviderKey);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(title(), this);
    // The back button pops this page off the navigator. It is shown as a cross and named for
    // closing.
    QToolButton *close = bar->addBackButton([this] { m_nav.pop(); });
    close->setText(QStringLiteral("✕"));
    close->setToolTip(ptext::close);
    close->setAccessibleName(ptext::close);
    // Escape clicks the same button. WidgetWithChildrenShortcut limits it to when focus is inside
    // this screen.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, close, &QToolButton::click);
    outer->addWidget(bar);
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 10);
    outer->addWidget(body.scroll, 1);
    QWidget *content = body.content;
    QVBoxLayout *v = body.column;

    if (m_args.peerAccountId) {
        // Only a conversation can say anything about a connection: its emblem follows
        // the peer's verification record against the key the peer uses now.
        m_emblem = new ConnectionEmblem(ConnectionEmblemState::Neutral, 80, true, content);
        v->addWidget(m_emblem, 0, Qt::AlignHCenter);
        m_emblemLine =
            themedLabel(QString(), content, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary, Qt::AlignHCenter);
        m_emblemLine->setObjectName(QStringLiteral("emblemLine"));
        v->addWidget(m_emblemLine);
        // The emblem starts Neutral with an empty line and is updated when resolveEmblem finishes.
        // detach runs the task without waiting for it.
        detach(resolveEmblem(QPointer<TrustPanelScreen>(this)), QStringLiteral("trust_panel.emblem"));
        m_devicesRow = new TransparencyFrame(content);
        m_devicesRow->setObjectName(QStringLiteral("devicesRow"));
        v->addWidget(m_devicesRow);
        // Draws the devices card from m_devices as it stands before any load; loadDevices replaces
        // that state when it finishes.
        renderDevices();
        detach(loadDevices(QPointer<TrustPanelScreen>(this), false), QStringLiteral("trust_panel.devices"));
    }

    v->addWidget(transparencyHeading(ptext::unknownHeading(), content));
    // Fixed rows under the "unknown" heading, each a title and a note, drawn with a cross icon.
    const QList<std::pair<QString, QString>> unknown{
        {QStringLiteral("당신 둘이 대화한다는 사실도"), QStringLiteral("(메타데이터 블라인드)")},
        {QStringLiteral("연락처 관계"), QStringLiteral("(서버 미보유)")},
        {QStringLiteral("메시지 내용"), QStringLiteral("(Signal 프로토콜)")},
        {QStringLiteral("메시지 시각"), QStringLiteral("(Sealed Sender)")}};
    for (const auto &[title, note] : unknown) {
        auto *row = new QWidget(content);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new IconView(
                         VeltoGlyph::Close, 14, [] { return veltoColors().textTertiary; }, row),
                     0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(themedLabel(title, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        texts->addWidget(themedLabel(note, row, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary));
        h->addLayout(texts, 1);
        v->addWidget(row);
    }
    v->addWidget(transparencyHeading(ptext::ktHeading, content));
    // The live cards are built unbordered, so their frame shows a border only when setWarning
    // turns it on.
    m_ktRow = new TransparencyFrame(content, false);
    m_ktRow->setObjectName(QStringLiteral("ktRow"));
    v->addWidget(m_ktRow);
    v->addSpacing(2);
    m_selfRow = new TransparencyFrame(content, false);
    m_selfRow->setObjectName(QStringLiteral("selfRow"));
    v->addWidget(m_selfRow);
    auto *quantum = new TransparencyFrame(content);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(new IconView(
                         VeltoGlyph::Diamond, 18, [] { return veltoColors().textTertiary; }, quantum),
                     0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            themedLabel(ptext::quantumTitle, quantum, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        texts->addWidget(
            themedLabel(ptext::quantumText, quantum, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary));
        h->addLayout(texts, 1);
        quantum->column()->addLayout(h);
    }
    v->addWidget(quantum);
    v->addWidget(transparencyHeading(ptext::knownHeading(), content));
    // Fixed rows under the "known" heading, each drawn with a dot icon.
    for (const QString &known : {QStringLiteral("계정 존재"), QStringLiteral("접속 시각 (대략)")}) {
        auto *row = new QWidget(content);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new IconView(
            VeltoGlyph::Dot, 10, [] { return veltoColors().textTertiary; }, row));
        h->addWidget(themedLabel(known, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary), 1);
        v->addWidget(row);
    }
    m_canaryRow = new TransparencyFrame(content, false);
    m_canaryRow->setObjectName(QStringLiteral("canaryRow"));
    v->addWidget(m_canaryRow);
    // The build, as plain facts: nothing here checks it against published sources.
    QString facts = ptext::buildFactsPrefix + QStringLiteral(VELTO_APP_VERSION) + QStringLiteral("+") +
                    QStringLiteral(VELTO_APP_BUILD_NUMBER);
    // The commit part is added only when the build defines a non-empty commit. Version and build
    // number are always shown, joined by "+".
    if (!QStringLiteral(VELTO_GIT_COMMIT).isEmpty())
        facts += ptext::buildCommitInfix + QStringLiteral(VELTO_GIT_COMMIT);
    QLabel *build = themedLabel(facts, content, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary);
    build->setObjectName(QStringLiteral("buildFacts"));
    v->addWidget(build);
    v->addStretch(1);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().surfaceMuted); });

    // Each live card listens to its own provider. renderCanary listens to two, because the canary
    // card also shows the signature.
    connect(&sth, &ChangeNotifier::changed, this, &TrustPanelScreen::renderKt);
    connect(&self, &ChangeNotifier::changed, this, &TrustPanelScreen::renderSelf);
    connect(&canary, &ChangeNotifier::changed, this, &TrustPanelScreen::renderCanary);
    connect(&signature, &ChangeNotifier::changed, this, &TrustPanelScreen::renderCanary);
    // The first renders. renderKt also starts the first head check if a head has already loaded.
    renderKt();
    renderSelf();
    renderCanary();
}

TrustPanelScreen::~TrustPanelScreen() = default;

QString TrustPanelScreen::title() const
{
    // Returns the peer label with its Korean particle, followed by a fixed suffix.
    return withKoreanParticle(m_args.peerLabel, KoreanParticle::With) + ptext::trustTitleSuffix;
}

QString TrustPanelScreen::emblemLine() const { return m_emblemLine ? m_emblemLine->text() : QString(); }

// Collects the texts of every QLabel under the row, at any depth, skipping empty ones.
QStringList TrustPanelScreen::rowTexts(QWidget *row)
{
    QStringList out;
    // A label the row put away (hidden until it is deleted) is gone; one that the
    // layout has yet to show is already there.
    for (QLabel *l : row->findChildren<QLabel *>())
        if (!l->text().isEmpty() && !(l->isHidden() && l->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            out << l->text();
    return out;
}

// Reads the stored verification record for this space and peer, and compares it with the key the
// peer uses now; an empty string stands in when none is known. Any failure while reading leaves
// the state Unverified. After the await, self is checked before the emblem is touched.
QCoro::Task<> TrustPanelScreen::resolveEmblem(QPointer<TrustPanelScreen> self)
{
    const VeltoSpace space = self->m_args.spaceKey == QStringLiteral("work") ? VeltoSpace::Work : VeltoSpace::Life;
    const QString peer = *self->m_args.peerAccountId;
    const QString currentKey = self->m_args.peerIdentityKey.value_or(QString());
    KeyVerifyStore store(secretStoreProvider(self->m_c));
    KeyVerifyState state = KeyVerifyState::Unverified;
    try {
        const std::optional<VerifiedRecord> record = co_await store.read(space, peer);
        state = KeyVerifyStore::resolveState(currentKey, record);
    } catch (...) {
        state = KeyVerifyState::Unverified;
    }
    if (!self)
        co_return;
    // Each state sets the emblem and its line together: Verified is shown as verified, Changed as
    // a warning, and Unverified as neutral.
    switch (state) {
    case KeyVerifyState::Verified:
        self->m_emblem->setState(ConnectionEmblemState::Verified);
        self->m_emblemLine->setText(ptext::connectedSafely);
        break;
    case KeyVerifyState::Changed:
        self->m_emblem->setState(ConnectionEmblemState::Warning);
        self->m_emblemLine->setText(ptext::connectionChanged);
        break;
    case KeyVerifyState::Unverified:
        self->m_emblem->setState(ConnectionEmblemState::Neutral);
        self->m_emblemLine->setText(ptext::connectionUnverified);
        break;
    }
}

// Gathers the peer's device state into a fresh Devices value and swaps it in only at the end, so
// the card never shows half a load. Without a session that has an access token, it throws at once.
// With recheck set, a session with the peer is established again before the changes are read. If a
// failure comes after some changes were read, they still show: failed is set only when none were
// gathered.
QCoro::Task<> TrustPanelScreen::loadDevices(QPointer<TrustPanelScreen> self, bool recheck)
{
    AppContainer &c = self->m_c;
    const VeltoSpace space = spaceOfKey(self->m_args.spaceKey);
    const QString peer = *self->m_args.peerAccountId;
    Devices devices;
    devices.loading = false;
    try {
        const std::optional<AuthSession> session = spaceSessionServiceProvider(c)->sessionFor(space);
        if (!session || session->accessToken.isEmpty())
            throw StateError(QStringLiteral("not signed in to the space"));
        const std::shared_ptr<E2eSessionManager> manager =
            co_await e2eSessionManagersProvider(c)->open(session->accountId, space);
        const std::shared_ptr<const PreKeysApiService> api = preKeysApiServiceFor(c, *session);
        if (recheck)
            co_await manager->establishSessionWithPeer(peer, api);
        devices.changes = co_await manager->identityChanges(peer);
        // Held messages are counted only where the claimed sender is this peer.
        const QList<HeldMessage> held = co_await manager->heldMessages();
        for (const HeldMessage &h : held)
            if (h.claimedSender == peer)
                ++devices.held;
        // Builds a first pending list from the changes alone. The peer's bundles are fetched to
        // narrow it only when that list is not empty.
        devices.pending = pendingIdentityChanges(devices.changes);
        if (!devices.pending.isEmpty()) {
            // Only what the peer's bundles still show waits: a peer back on its
            // confirmed key (or without that device) leaves nothing to confirm.
            const PeerBundleResponse theirs = co_await api->fetchPeerBundle(peer);
            devices.pending = pendingIdentityChanges(devices.changes, theirs.bundles);
        }
        if (!devices.pending.isEmpty()) {
            // The newest pending change's key is the one offered for confirmation.
            devices.pendingKey = devices.pending.last().newIdentityKey;
            // This device's own key as the service publishes it: the one the peer sees.
            const PeerBundleResponse own = co_await api->fetchPeerBundle(session->accountId);
            // The fingerprint pairs this device's published key with the pending key. If this
            // device is not among the bundles, the fingerprint stays empty: the card shows it as
            // unavailable and the confirm button stays disabled.
            for (const PeerDeviceBundle &b : own.bundles)
                if (b.deviceId == session->deviceId)
                    devices.fingerprint = numericFingerprint(b.identityKey, devices.pendingKey);
        }
    } catch (...) {
        qDebug().noquote() << "[TrustPanel] device changes:" << errorText(std::current_exception());
        devices.failed = devices.changes.isEmpty();
    }
    if (!self)
        co_return;
    // Replaces the whole of m_devices, including any busy flag the recheck button set.
    self->m_devices = std::move(devices);
    self->renderDevices();
}

// Confirms the waiting key the card showed. The key and fingerprint are copied before the first
// await, because a load finishing in the meantime may replace m_devices. busy is set and the card
// redrawn first, which disables both buttons while the work runs.
QCoro::Task<> TrustPanelScreen::confirmPending(QPointer<TrustPanelScreen> self)
{
    AppContainer &c = self->m_c;
    const VeltoSpace space = spaceOfKey(self->m_args.spaceKey);
    const QString peer = *self->m_args.peerAccountId;
    const QString key = self->m_devices.pendingKey;
    const QString fingerprint = self->m_devices.fingerprint;
    self->m_devices.busy = true;
    self->renderDevices();
    bool confirmed = false;
    try {
        const std::optional<AuthSession> session = spaceSessionServiceProvider(c)->sessionFor(space);
        if (!session || session->accessToken.isEmpty())
            throw StateError(QStringLiteral("not signed in to the space"));
        const std::shared_ptr<E2eSessionManager> manager =
            co_await e2eSessionManagersProvider(c)->open(session->accountId, space);
        const std::shared_ptr<const PreKeysApiService> api = preKeysApiServiceFor(c, *session);
        co_await confirmPendingIdentity(manager, api, peer, key);
        // Written after the change is applied, which marks any older record changed.
        KeyVerifyStore verifications(secretStoreProvider(c));
        // Named: a temporary built in a co_await's arguments is not safe with GCC 12.
        const VerifiedRecord record{fingerprint, key, clockProvider(c)->nowUtc().toString(Qt::ISODateWithMs)};
        // The record stores the compared fingerprint, the confirmed key and the clock's UTC time
        // with milliseconds. confirmed is set only after both the apply step and the write return.
        co_await verifications.write(space, peer, record);
        confirmed = true;
    } catch (...) {
        qDebug().noquote() << "[TrustPanel] confirming the device:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    self->m_devices.busy = false;
    // On failure, the card is redrawn with busy cleared, which re-enables the buttons, and a toast
    // reports the failure.
    if (!confirmed) {
        self->renderDevices();
        VeltoToast::show(self.data(), ptext::confirmFailed);
        co_return;
    }
    // The confirmed key becomes the peer's current key, so the re-resolved emblem compares the new
    // record against it. The devices are then reloaded without a recheck. busy was cleared without
    // a redraw, so the buttons stay disabled until that load renders.
    self->m_args.peerIdentityKey = key;
    detach(resolveEmblem(self), QStringLiteral("trust_panel.emblem"));
    co_await loadDevices(self, false);
}

void TrustPanelScreen::renderDevices()
{
    // The devices card exists only when a peer was given; without one there is nothing to draw.
    if (!m_devicesRow)
        return;
    m_devicesRow->clear();
    // clear() deletes the old buttons, so the pointers are reset before this render may create new
    // ones.
    m_recheck = nullptr;
    m_confirm = nullptr;
    m_devicesRow->column()->addWidget(transparencyHeading(ptext::devicesHeading, m_devicesRow));
    auto line = [this](const QString &text, const char *name = nullptr) {
        QLabel *l = themedLabel(text, m_devicesRow, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
        l->setWordWrap(true);
        if (name)
            l->setObjectName(QLatin1String(name));
        m_devicesRow->column()->addWidget(l);
        return l;
    };
    const Devices &d = m_devices;
    // The warning follows pendingKey and is set before the loading and failed checks, so it also
    // holds while those states are shown.
    m_devicesRow->setWarning(!d.pendingKey.isEmpty());
    if (d.loading) {
        line(ptext::devicesLoading);
        return;
    }
    if (d.failed) {
        line(ptext::devicesFailed);
        return;
    }
    // A waiting change that was applied later is shown once, as applied.
    QList<IdentityChange> shown;
    for (const IdentityChange &change : d.changes)
        if (change.confirmed || d.pending.contains(change))
            shown.append(change);
    if (shown.isEmpty())
        line(ptext::devicesNone);
    // Lists changes newest first, at most kChangesShown of them. With 8 shown changes, the loop
    // visits indices 7 down to 3.
    for (qsizetype i = shown.size() - 1; i >= 0 && i >= shown.size() - kChangesShown; --i) {
        const IdentityChange &change = shown[i];
        // atMs is read as UTC milliseconds and shown in local time, to the minute.
        const QString when = QDateTime::fromMSecsSinceEpoch(change.atMs, Qt::UTC)
                                 .toLocalTime()
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        line(changeKindText(change.kind) + QStringLiteral(" · ") + when + QStringLiteral(" · ") +
                 (change.confirmed ? ptext::changeApplied : ptext::changeWaiting),
             "deviceChange");
    }
    if (d.held > 0)
        line(ptext::heldCountText.arg(d.held), "heldCount");
    if (d.pendingKey.isEmpty())
        return;
    line(ptext::fingerprintIntro);
    QLabel *digits = themedLabel(d.fingerprint.isEmpty() ? ptext::fingerprintUnavailable : d.fingerprint, m_devicesRow,
                                 VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    digits->setObjectName(QStringLiteral("fingerprint"));
    digits->setWordWrap(true);
    // The digits can be selected by mouse or keyboard, so they can be copied for comparing.
    digits->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    digits->setAccessibleName(ptext::fingerprintLabel + QStringLiteral(" ") + digits->text());
    m_devicesRow->column()->addWidget(digits);
    auto *buttons = new QHBoxLayout;
    m_recheck = new QPushButton(ptext::recheckButton, m_devicesRow);
    m_recheck->setObjectName(QStringLiteral("recheckButton"));
    m_recheck->setAccessibleName(ptext::recheckButton);
    setButtonVariant(m_recheck, "outlined");
    m_recheck->setEnabled(!d.busy);
    // Recheck marks the card busy and redraws it, disabling both buttons, then reloads with
    // recheck set. The load's result then replaces m_devices.
    connect(m_recheck, &QPushButton::clicked, this, [this] {
        m_devices.busy = true;
        renderDevices();
        detach(loadDevices(QPointer<TrustPanelScreen>(this), true), QStringLiteral("trust_panel.devices"));
    });
    m_confirm = new QPushButton(ptext::confirmCompared, m_devicesRow);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAccessibleName(ptext::confirmCompared);
    // Confirming needs a fingerprint; without one there is nothing to compare.
    m_confirm->setEnabled(!d.busy && !d.fingerprint.isEmpty());
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        detach(confirmPending(QPointer<TrustPanelScreen>(this)), QStringLiteral("trust_panel.confirm"));
    });
    buttons->addWidget(m_recheck);
    buttons->addWidget(m_confirm);
    buttons->addStretch(1);
    m_devicesRow->column()->addLayout(buttons);
}

// Makes a text-style button with a pointing cursor and its text as its accessible name; the live
// cards use it for their links.
QPushButton *TrustPanelScreen::link(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    setButtonVariant(b, "text");
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void TrustPanelScreen::renderKt()
{
    AsyncValue<std::optional<SignedTreeHead>> value = m_sthWatch->get()->value();
    // While the provider reloads, the last settled value is shown instead, so the card does not
    // drop back to "checking" on each refresh. A settled value is stored when it differs from the
    // stored one, or when none is stored yet. The same head arriving again keeps its earlier check
    // result.
    if (value.isLoading() && m_lastSth)
        value = *m_lastSth;
    else if (!value.isLoading() &&
             !(m_lastSth && value.hasValue() && m_lastSth->hasValue() && *m_lastSth->value == *value.value)) {
        // An error or an empty result is stored too, but starts no check. m_headCheck keeps its
        // old value, which is read only when a head is present.
        m_lastSth = value;
        if (value.hasValue() && value.value->has_value()) {
            m_headCheck = HeadCheck::Checking;
            // Each new check takes the next generation, and checkHead drops any result whose
            // generation is no longer current. If a check for head A runs as generation 1 and head
            // B then starts generation 2, A's late result is ignored.
            detach(checkHead(QPointer<TrustPanelScreen>(this), **value.value, ++m_headGeneration),
                   QStringLiteral("trust_panel.head"));
        }
    }
    m_ktRow->clear();
    if (value.isLoading()) {
        fillLiveRow(m_ktRow, VeltoGlyph::Hourglass, Tone::Muted, ptext::ktChecking, ptext::ktCheckingSub, Tone::Muted);
    } else if (value.hasError()) {
        fillLiveRow(m_ktRow, VeltoGlyph::Question, Tone::Muted, ptext::ktUnreachable, ptext::ktUnreachableSub,
                    Tone::Muted);
    } else if (!value.value->has_value()) {
        fillLiveRow(m_ktRow, VeltoGlyph::Question, Tone::Muted, ptext::ktNone, ptext::ktNoneSub, Tone::Muted);
    } else {
        const SignedTreeHead &head = **value.value;
        // The tree size and the shortened signing time fill the subtitle for every head state.
        const QString facts =
            QStringLiteral("트리 크기 %1 · %2 서명").arg(head.treeSize).arg(shortSignedAt(head.signedAt));
        switch (m_headCheck) {
        case HeadCheck::Checking:
            fillLiveRow(m_ktRow, VeltoGlyph::Hourglass, Tone::Muted, ptext::ktChecking, facts, Tone::Muted);
            break;
        case HeadCheck::Valid:
            fillLiveRow(m_ktRow, VeltoGlyph::Verified, Tone::Positive, ptext::ktOk, facts, Tone::Muted);
            break;
        case HeadCheck::Invalid:
            fillLiveRow(m_ktRow, VeltoGlyph::Warning, Tone::Warning, ptext::ktBadSignature, facts, Tone::Warning);
            break;
        // Without a log key the signature cannot be checked, so the head is shown as unchecked
        // rather than bad.
        case HeadCheck::NoLogKey:
            fillLiveRow(m_ktRow, VeltoGlyph::Question, Tone::Muted, ptext::ktNoLogKey,
                        ptext::ktNoLogKeySub + QStringLiteral(" · ") + facts, Tone::Muted);
            break;
        }
    }
    // The link is recreated on each render, because clear() removed the previous one. A click
    // reloads the head provider, whose change signal brings control back here.
    m_refresh = link(ptext::refreshLink, m_ktRow);
    m_refresh->setObjectName(QStringLiteral("refreshLink"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_sthWatch->get()->reload(); });
    m_ktRow->column()->addWidget(m_refresh, 0, Qt::AlignLeft);
    // The border turns to warning only for a failed signature on a head that is actually shown.
    m_ktRow->setWarning(m_headCheck == HeadCheck::Invalid && value.hasValue() && value.value->has_value());
}

// result starts at Invalid, so any path that does not prove the signature ends there. A gossip
// service without a log key gives NoLogKey without trying. The result is stored and drawn only if
// the screen still exists and no newer check has started.
QCoro::Task<> TrustPanelScreen::checkHead(QPointer<TrustPanelScreen> self, SignedTreeHead head, quint64 generation)
{
    const std::shared_ptr<KtGossipService> gossip = ktGossipServiceProvider(self->m_c);
    HeadCheck result = HeadCheck::Invalid;
    if (!gossip->hasLogKey()) {
        result = HeadCheck::NoLogKey;
    } else {
        try {
            co_await gossip->checkSignature(head);
            result = HeadCheck::Valid;
        } catch (...) {
            result = HeadCheck::Invalid;
        }
    }
    if (!self || generation != self->m_headGeneration)
        co_return;
    self->m_headCheck = result;
    self->renderKt();
}

void TrustPanelScreen::renderSelf()
{
    AsyncValue<KtSelfState> value = m_selfWatch->get()->value();
    // Uses the same cache as renderKt, except that any settled value is stored without comparing,
    // since no follow-up check depends on it.
    if (value.isLoading() && m_lastSelf)
        value = *m_lastSelf;
    else if (!value.isLoading())
        m_lastSelf = value;
    m_selfRow->clear();
    bool warning = false;
    if (value.isLoading()) {
        fillLiveRow(m_selfRow, VeltoGlyph::Hourglass, Tone::Muted, ptext::selfChecking, ptext::selfCheckingSub,
                    Tone::Muted);
    } else if (value.hasError()) {
        fillLiveRow(m_selfRow, VeltoGlyph::Question, Tone::Muted, ptext::selfUnreachable, ptext::selfUnreachableSub,
                    Tone::Muted);
    } else {
        const KtSelfState &s = *value.value;
        // A missing tree size shows as "-", appended to the verified or first-seen subtitle.
        const QString size = s.treeSize ? QString::number(*s.treeSize) : QStringLiteral("-");
        switch (s.status) {
        case KtSelfStatus::Verified:
            fillLiveRow(m_selfRow, VeltoGlyph::VerifiedUser, Tone::Positive, ptext::selfVerified,
                        ptext::selfVerifiedSub + size, Tone::Muted);
            break;
        case KtSelfStatus::FirstSeen:
            fillLiveRow(m_selfRow, VeltoGlyph::Flag, Tone::Muted, ptext::selfFirst, ptext::selfFirstSub + size,
                        Tone::Muted);
            break;
        case KtSelfStatus::SplitViewSuspected:
            // Only a suspected split view turns the card's border to warning.
            warning = true;
            fillLiveRow(m_selfRow, VeltoGlyph::Warning, Tone::Warning, ptext::selfSplit, ptext::selfSplitSub,
                        Tone::Warning);
            break;
        case KtSelfStatus::Unavailable:
            fillLiveRow(m_selfRow, VeltoGlyph::Question, Tone::Muted, ptext::selfUnavailable,
                        s.message.value_or(ptext::selfUnavailableSub), Tone::Muted);
            break;
        }
    }
    // Like the refresh link, this link is recreated on each render. A click reloads the self-check
    // provider.
    m_verifyNow = link(ptext::verifyNowLink, m_selfRow);
    m_verifyNow->setObjectName(QStringLiteral("verifyNowLink"));
    connect(m_verifyNow, &QPushButton::clicked, this, [this] { m_selfWatch->get()->reload(); });
    m_selfRow->column()->addWidget(m_verifyNow, 0, Qt::AlignLeft);
    m_selfRow->setWarning(warning);
}

void TrustPanelScreen::renderCanary()
{
    // The canary row holds a heading line with a leaf icon, one main line, an optional second
    // line, and then the report link.
    m_canaryRow->clear();
    auto *header = new QWidget(m_canaryRow);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new IconView(
        VeltoGlyph::Leaf, 16, [] { return veltoColors().accentText; }, header));
    h->addWidget(transparencyHeading(ptext::canaryHeading, header), 1);
    m_canaryRow->column()->addWidget(header);
    const AsyncValue<CanaryStatement> &value = m_canaryWatch->get()->value();
    QString main;
    std::optional<std::pair<QString, Tone>> second;
    if (value.isLoading()) {
        main = ptext::canaryRowLoading;
    } else if (value.hasError()) {
        main = ptext::canaryRowFailed;
    } else if (!value.value->published) {
        main = ptext::canaryRowUnpublished;
        if (!value.value->note.isEmpty())
            second = std::make_pair(value.value->note, Tone::Muted);
    } else {
        const CanaryStatement &s = *value.value;
        const AsyncValue<CanarySignatureState> &sig = m_signatureWatch->get()->value();
        const CanaryStanding standing = canaryStanding(s, clockProvider(m_c)->nowUtc());
        const bool pinned = sig.hasValue() && *sig.value == CanarySignatureState::Pinned;
        // "정상" only for a canary that this build's key vouches for and that is in force now.
        QString suffix = ptext::canaryRowUnchecked;
        // A pinned, current canary reads as ok, while an unpinned current one stays unchecked.
        // Expired and NotYetEffective override the pin. Any other standing stays unchecked.
        if (standing == CanaryStanding::Expired)
            suffix = ptext::canaryRowExpired;
        else if (standing == CanaryStanding::NotYetEffective)
            suffix = ptext::canaryRowNotYet;
        else if (pinned && standing == CanaryStanding::Current)
            suffix = ptext::canaryRowOk;
        // The main line is the effective date, "—" when missing, followed by that suffix.
        main = ptext::effective + QStringLiteral(" ") + stampDate(s.effectiveAt) + suffix;
        const SignatureLook look = panelSignatureLook(sig);
        // The report's three signature tones map onto the panel's tones of the same name.
        second = std::make_pair(look.text, look.tone == SignatureLook::Tone::Positive  ? Tone::Positive
                                           : look.tone == SignatureLook::Tone::Warning ? Tone::Warning
                                                                                       : Tone::Muted);
    }
    QLabel *mainLabel = themedLabel(main, m_canaryRow, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    mainLabel->setObjectName(QStringLiteral("canaryMain"));
    m_canaryRow->column()->addWidget(mainLabel);
    if (second) {
        auto *l = new QLabel(second->first, m_canaryRow);
        l->setObjectName(QStringLiteral("canarySecond"));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        styleLabel(l, VeltoTextStyles::bodySm(), colorOf(second->second));
        // The label also carries the panel's Tone value as an int property named "tone".
        l->setProperty("tone", int(second->second));
        m_canaryRow->column()->addWidget(l);
    }
    m_report = link(ptext::reportLink, m_canaryRow);
    m_report->setObjectName(QStringLiteral("reportLink"));
    connect(m_report, &QPushButton::clicked, this, &TrustPanelScreen::openReport);
    m_canaryRow->column()->addWidget(m_report, 0, Qt::AlignLeft);
}

void TrustPanelScreen::openReport()
{
    // Captures the container and the navigator rather than this, so neither the page factory nor
    // the close action refers to the panel. The report page closes itself using the key that
    // pushPage passes in.
    AppContainer *c = &m_c;
    NavigatorModel *nav = &m_nav;
    nav->pushPage(
        [c, nav](quint64 key) { return new TransparencyReportScreen(*c, [nav, key] { nav->closePage(key); }); });
}

} // namespace velto
