/*
 * Builds the family dashboard: app bar, illustration, disclosure banner, quiet-card feed, a link
 * to the events list, and a pact area drawn from the pacts list provider. renderPacts runs once at
 * construction and again on each changed signal of the list notifier, throwing away the previous
 * pact widget and drawing a loading, failed, empty or list view. Each pact becomes a PactRow,
 * which can accept (with a ceremony) or reject a pact proposed to this account; active pacts also
 * get an SosSection that sends an SOS through one chosen pact. Row and section work runs in
 * detached coroutines holding QPointers, because a re-render can delete those widgets while a call
 * is pending.
 */
#include "care/ui/family_dashboard_screen.h"

#include "care/care_format.h"
#include "care/care_texts.h"
#include "care/ui/care_quiet_cards.h"
#include "care/ui/care_widgets.h"
#include "care/ui/pact_accept_ceremony.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_emotion_tokens.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the care resources are registered through
// this free function; the constructor calls it before loading the illustration from the resource
// path.
static void initCareResources() { Q_INIT_RESOURCE(care_assets); }

namespace velto {

namespace ct = care_text;

namespace {

// What a pact row and the SOS picker call a pact: its partner's first eight characters.
QString pactShortLabel(const PactResponse &pact) { return shortLabel(pact.partnerAccountId); }

void styleBadge(QLabel *badge, bool active)
{
    // Active badges get the subtle accent fill and accent border, waiting ones the muted surface
    // and plain border. active is captured by value, so a badge keeps the look it was built with.
    onThemeChanged(badge, [badge, active] {
        const VeltoColors &c = veltoColors();
        badge->setFont(VeltoTextStyles::labelSm().font());
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; "
                                            "border-radius: 8px; padding: 2px 8px; }")
                                 .arg(cssColor(active ? c.accentSubtle : c.surfaceMuted), cssColor(c.textPrimary),
                                      cssColor(active ? c.borderAccent : c.border)));
    });
}

} // namespace

PactRow::PactRow(AppContainer &c, PactResponse pact, QWidget *parent)
    : QWidget(parent), m_c(c), m_pact(std::move(pact)),
      m_subtitle(themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary)),
      m_badge(new QLabel(this))
{
    const QString label = pactShortLabel(m_pact);
    const bool active = m_pact.isActive();
    // forMe marks a pact not yet active that this account can accept; only such rows create the
    // accept and reject buttons, which is why setBusy, accept and reject check them first.
    const bool forMe = !active && m_pact.canAccept;
    // Three subtitles: active, proposed to this account, or waiting for the partner.
    m_subtitle->setText(active ? ct::kActiveSubtitle : forMe ? ct::kProposedToMe : ct::kAwaitingPartner);
    m_badge->setText(active ? QStringLiteral("★ ") + ct::kBadgeActive : QStringLiteral("☆ ") + ct::kBadgeWaiting);
    m_badge->setAccessibleName(active ? ct::kBadgeActiveSpoken : ct::kBadgeWaitingSpoken);
    styleBadge(m_badge, active);
    setAccessibleName(label);

    auto *column = new QVBoxLayout(this);
    // The 68 left margin leaves room for the avatar circle paintEvent draws: x 16 plus width 40
    // plus a 12 gap.
    column->setContentsMargins(68, 12, 12, 12);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(label, this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(row);
    if (!forMe)
        return;
    auto *actions = new QHBoxLayout;
    m_accept = new QPushButton(ct::kAcceptPact, this);
    setButtonVariant(m_accept, "filled");
    m_accept->setAccessibleName(label + ct::kAcceptPactSpokenSuffix);
    m_accept->setMinimumHeight(40);
    connect(m_accept, &QPushButton::clicked, this, &PactRow::accept);
    actions->addWidget(m_accept, 1);
    m_reject = new QPushButton(ct::kRejectPact, this);
    setButtonVariant(m_reject, "text");
    m_reject->setAccessibleName(ct::kRejectPactSpoken);
    connect(m_reject, &QPushButton::clicked, this, &PactRow::reject);
    actions->addWidget(m_reject);
    column->addLayout(actions);
}

void PactRow::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCareCard(p, QRectF(rect()), false, false);
    const QRectF circle(16, 14, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accentSubtle);
    p.drawEllipse(circle);
    p.setPen(c.accentText);
    p.setFont(VeltoTextStyles::titleSm().font());
    // The avatar letter is the first character of the short label, upper-cased.
    p.drawText(circle, Qt::AlignCenter, pactShortLabel(m_pact).left(1).toUpper());
}

void PactRow::setBusy(bool busy)
{
    m_busy = busy;
    if (m_accept)
        m_accept->setEnabled(!busy);
    if (m_reject)
        m_reject->setEnabled(!busy);
}

void PactRow::accept()
{
    if (m_busy || !m_accept)
        return;
    // Ignored while busy, so repeated clicks start only one acceptance.
    detach(runAccept(QPointer(this)));
}

void PactRow::reject()
{
    if (m_busy || !m_reject)
        return;
    detach(runReject(QPointer(this)));
}

QCoro::Task<> PactRow::runAccept(QPointer<PactRow> self)
{
    // The row stays busy through the whole ceremony so neither button can be pressed again.
    self->setBusy(true);
    // The acceptance outlives the row: a successful one refreshes the list, which
    // builds the rows anew while the ceremony still shows.
    QPointer<PactAcceptance> acceptance = new PactAcceptance(self->window());
    const QString label = pactShortLabel(self->m_pact);
    PactsListNotifier &list = pactsListProvider(self->m_c);
    // The accept call runs in its own detached coroutine and reports through acceptance->finish,
    // which the ceremony below waits on. Any exception, or a list notifier already gone, finishes
    // with false.
    detach([](QPointer<PactAcceptance> acceptance, QPointer<PactsListNotifier> list, QString id) -> QCoro::Task<> {
        bool ok = false;
        try {
            if (list) {
                co_await list->acceptPact(id);
                ok = true;
            }
        } catch (...) {
            ok = false;
        }
        if (acceptance)
            acceptance->finish(ok);
    }(acceptance, QPointer(&list), self->m_pact.pactId));
    // The ceremony's answer decides whether the failure toast shows; the acceptance is then
    // deleted later if it still exists.
    const bool accepted = co_await showPactAcceptCeremony(self.data(), acceptance, label);
    if (acceptance)
        acceptance->deleteLater();
    // A successful accept may have rebuilt the list and removed this row, so it is checked before
    // use.
    if (!self)
        co_return;
    self->setBusy(false);
    if (!accepted)
        VeltoToast::show(self.data(), ct::kAcceptFailed, VeltoToast::kDefaultDuration);
}

QCoro::Task<> PactRow::runReject(QPointer<PactRow> self)
{
    // A danger-toned dialog asks first; Cancel, or a row gone meanwhile, ends with nothing sent.
    const bool yes = co_await VeltoAlertDialog::askMessage(self.data(), ct::kRejectTitle, ct::kRejectBody, ct::kCancel,
                                                           ct::kRejectPact, VeltoAlertDialog::Tone::Danger);
    if (!yes || !self)
        co_return;
    self->setBusy(true);
    QPointer<AppContainer> c(&self->m_c);
    const std::shared_ptr<PactsApiService> api = pactsApiServiceProvider(self->m_c);
    QPointer<PactsListNotifier> list(&pactsListProvider(self->m_c));
    bool failed = false;
    try {
        // Dissolving the pact is the rejection; the list refresh that follows may replace this
        // row, hence the check of self after the try.
        co_await api->dissolvePact(self->m_pact.pactId);
        if (list)
            co_await list->refresh();
    } catch (...) {
        // A failure of either the dissolve or the refresh gives the same reject-failed toast.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        VeltoToast::show(self.data(), ct::kRejectFailed, VeltoToast::kDefaultDuration);
    self->setBusy(false);
}

SosSection::SosSection(AppContainer &c, QList<PactResponse> active, QWidget *parent)
    : QWidget(parent), m_c(c), m_active(std::move(active)), m_column(new QVBoxLayout(this)),
      m_button(new VeltoBusyButton(ct::kSos, "filled", this))
{
    m_column->setContentsMargins(0, 4, 0, 0);
    m_column->setSpacing(8);
    m_button->setAccessibleName(ct::kSosSpoken);
    m_button->setMinimumHeight(52);
    onThemeChanged(m_button, [b = m_button] {
        b->setFont(VeltoTextStyles::titleMd().font());
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"
                                        "QPushButton:focus { border: 2px solid %3; }")
                             .arg(cssColor(veltoEmotion().goldAccent), cssColor(veltoColors().onAccent),
                                  cssColor(veltoColors().textPrimary)));
    });
    connect(m_button, &QPushButton::clicked, this, &SosSection::press);
    m_column->addWidget(m_button);
    m_column->addWidget(
        themedLabel(ct::kSosNote, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignHCenter));
}

void SosSection::press()
{
    // Ignored while a send runs or with no active pact. One active pact only needs confirming;
    // several open a picker to choose which one.
    if (m_busy || m_active.isEmpty())
        return;
    if (m_active.size() == 1)
        detach(confirmAndSend(QPointer(this)));
    else
        detach(pickAndSend(QPointer(this)));
}

QCoro::Task<> SosSection::confirmAndSend(QPointer<SosSection> self)
{
    const bool yes = co_await VeltoAlertDialog::askMessage(self.data(), ct::kSosConfirmTitle, ct::kSosConfirmBody,
                                                           ct::kCancel, ct::kSend, VeltoAlertDialog::Tone::Accent);
    if (!yes || !self)
        co_return;
    co_await send(self, self->m_active.first().pactId);
}

QCoro::Task<> SosSection::pickAndSend(QPointer<SosSection> self)
{
    // Built without a parent and handed to the bottom sheet.
    auto *picker = new QWidget;
    picker->setAccessibleName(ct::kSosPickerTitle);
    auto *col = new QVBoxLayout(picker);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(4);
    col->addWidget(themedLabel(ct::kSosPickerTitle, picker, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    for (const PactResponse &pact : std::as_const(self->m_active)) {
        auto *tile = new QPushButton(pactShortLabel(pact), picker);
        setButtonVariant(tile, "text");
        tile->setAccessibleName(pactShortLabel(pact));
        tile->setMinimumHeight(48);
        tile->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
        // Each tile closes the sheet with its pact id as the result, so ask returns that id;
        // closing the sheet any other way gives an invalid QVariant, and nothing is sent.
        QObject::connect(tile, &QPushButton::clicked, picker,
                         [picker, id = pact.pactId] { finishEnclosingSheet(picker, id); });
        col->addWidget(tile);
    }
    const QVariant chosen = co_await VeltoBottomSheet::ask(self.data(), picker, ct::kSosPickerTitle);
    if (!self || !chosen.isValid())
        co_return;
    co_await send(self, chosen.toString());
}

QCoro::Task<> SosSection::send(QPointer<SosSection> self, QString pactId)
{
    // Checked again because the dialog or picker awaited before may have outlived the section, and
    // a send already running makes this one return.
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    self->m_button->setBusy(true);
    const std::shared_ptr<PactsApiService> api = pactsApiServiceProvider(self->m_c);
    // ApiException failures become a toast with the service's word; any other exception is held
    // until the busy state is reset, then rethrown out of the coroutine.
    std::exception_ptr other;
    try {
        const SOSResponse receipt = co_await api->triggerSOS(pactId);
        if (self) {
            // showReceipt reads the receipt from m_last, so it is stored first.
            self->m_last = receipt;
            self->showReceipt();
        }
    } catch (const ApiException &e) {
        if (self)
            VeltoToast::show(self.data(), ct::kSosFailed + careServiceWord(e));
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        self->m_busy = false;
        self->m_button->setBusy(false);
    }
    // Nothing of it is for the screen; it goes to the failure report.
    if (other)
        std::rethrow_exception(other);
}

void SosSection::showReceipt()
{
    // A previous receipt card is scheduled for deletion and replaced, so at most one card stays
    // after each send.
    if (m_receipt)
        m_receipt->deleteLater();
    m_receipt = new QFrame(this);
    m_receipt->setObjectName(QStringLiteral("sosReceipt"));
    onThemeChanged(m_receipt, [card = m_receipt] {
        QColor tint = veltoEmotion().goldAccent;
        tint.setAlphaF(0.12);
        card->setStyleSheet(QStringLiteral("#sosReceipt { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(cssColor(tint), cssColor(veltoEmotion().goldAccent)));
    });
    auto *col = new QVBoxLayout(m_receipt);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(4);
    col->addWidget(themedLabel(ct::kSosSent, m_receipt, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    col->addWidget(themedLabel(QString::number(m_last->recipientsNotified) + ct::kSosRecipientsSuffix, m_receipt,
                               VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    col->addWidget(themedLabel(ct::kSosIdPrefix + shortLabel(m_last->sosId) + ct::kEllipsis, m_receipt,
                               VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    m_receipt->setAccessibleName(ct::kSosSent);
    // Index 0 puts the receipt above the SOS button and its note.
    m_column->insertWidget(0, m_receipt);
}

FamilyDashboardScreen::FamilyDashboardScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_feed(nullptr), m_pactSlot(new QVBoxLayout)
{
    initCareResources();
    setAccessibleName(ct::kDashboardTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ct::kDashboardTitle, this);
    // The back button is added only if the navigator could pop when the screen was built.
    if (m_nav && m_nav->canPop())
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    // The app bar action and the link further down push the same events route.
    m_eventsAction = bar->addAction(veltoGlyphIcon(VeltoGlyph::Calendar, 48, veltoColors().textPrimary),
                                    ct::kManageEvents, [this] { push(QStringLiteral("/profile/family/events")); });
    m_addAction = bar->addAction(veltoGlyphIcon(VeltoGlyph::Plus, 22, veltoColors().textPrimary), ct::kAddPact,
                                 [this] { push(QStringLiteral("/profile/pact")); });
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(16);
    auto *picture = new QLabel(page);
    picture->setPixmap(QPixmap(QStringLiteral(":/assets/illustrations/family_warmth.png")));
    picture->setAlignment(Qt::AlignHCenter);
    picture->setAccessibleName(ct::kDashboardTitle);
    column->addWidget(picture);
    column->addWidget(new VeltoDisclosureBanner(ct::kDisclosure, page));
    m_feed = new CareQuietCardFeed(m_c, m_nav, page);
    column->addWidget(m_feed);
    m_eventsLink = new QPushButton(ct::kManageEvents + QStringLiteral("  ›"), page);
    setButtonVariant(m_eventsLink, "text");
    m_eventsLink->setAccessibleName(ct::kManageEvents);
    connect(m_eventsLink, &QPushButton::clicked, this, [this] { push(QStringLiteral("/profile/family/events")); });
    column->addWidget(m_eventsLink, 0, Qt::AlignLeft);
    m_pactSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pactSlot);
    column->addStretch(1);
    scroll->setWidget(new CalmPageTransition(page));
    outer->addWidget(scroll, 1);

    if (m_nav) {
        // WidgetWithChildrenShortcut makes Escape work while focus is anywhere in this screen, and
        // it pops only when the navigator can.
        auto *escape =
            new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] {
            if (m_nav && m_nav->canPop())
                m_nav->pop();
        });
    }

    // m_watch holds a ProviderWatch on the pacts list key, and the notifier's changed signal
    // re-renders the pact area; the direct call shows the current state at once.
    PactsListNotifier &list = pactsListProvider(m_c);
    m_watch = std::make_unique<ProviderWatch<PactsListNotifier>>(m_c, pactsListProviderKey);
    connect(&list, &ChangeNotifier::changed, this, &FamilyDashboardScreen::renderPacts);
    renderPacts();
}

FamilyDashboardScreen::~FamilyDashboardScreen() = default;

void FamilyDashboardScreen::push(const QString &location)
{
    if (m_nav)
        m_nav->push(location);
}

void FamilyDashboardScreen::renderPacts()
{
    // Pointers into the previous render are cleared first. The old content is hidden so it never
    // shows beside the new one before deleteLater removes it.
    m_rows.clear();
    m_sos = nullptr;
    m_retry = nullptr;
    m_makePact = nullptr;
    if (m_pactContent) {
        m_pactContent->hide();
        m_pactContent->deleteLater();
    }
    m_pactContent = new QWidget(this);
    auto *col = new QVBoxLayout(m_pactContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_pactSlot->addWidget(m_pactContent);

    // The state is checked in order: loading, then error, then value; only the last reaches the
    // pact rows.
    const AsyncValue<QList<PactResponse>> &state = pactsListProvider(m_c).value();
    if (state.isLoading()) {
        m_pactView = PactView::Loading;
        col->addWidget(new SkeletonList(4, true, QMargins(0, 0, 0, 0), m_pactContent));
        return;
    }
    if (state.hasError()) {
        m_pactView = PactView::Failed;
        col->addWidget(themedLabel(ct::kLoadFailed, m_pactContent, VeltoTextStyles::titleMd(),
                                   &VeltoColors::textPrimary, Qt::AlignHCenter));
        col->addWidget(themedLabel(errorText(state.error), m_pactContent, VeltoTextStyles::bodySm(),
                                   &VeltoColors::textSecondary, Qt::AlignHCenter));
        m_retry = new QPushButton(ct::kRetry, m_pactContent);
        setButtonVariant(m_retry, "outlined");
        m_retry->setAccessibleName(ct::kRetry);
        // Retry invalidates the pacts list provider and does nothing else here.
        connect(m_retry, &QPushButton::clicked, this, [this] { pactsListProvider(m_c).invalidate(); });
        col->addWidget(m_retry, 0, Qt::AlignHCenter);
        return;
    }
    m_pactView = PactView::Pacts;
    // The SOS-disabled note, added when no pact is active: an empty list or only waiting pacts.
    const auto sosNote = [this, col] {
        col->addWidget(themedLabel(ct::kSosDisabled, m_pactContent, VeltoTextStyles::bodySm(),
                                   &VeltoColors::textTertiary, Qt::AlignHCenter));
    };
    if (state.value->isEmpty()) {
        auto *card = new QFrame(m_pactContent);
        card->setObjectName(QStringLiteral("emptyPacts"));
        onThemeChanged(card, [card] {
            card->setStyleSheet(QStringLiteral("#emptyPacts { border: 1px solid %1; border-radius: 12px; }")
                                    .arg(cssColor(veltoColors().border)));
        });
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 20, 16, 16);
        inner->setSpacing(8);
        auto *star = new QLabel(card);
        star->setPixmap(careStarIcon(veltoColors().textTertiary, false).pixmap(40, 40));
        star->setAlignment(Qt::AlignHCenter);
        inner->addWidget(star);
        inner->addWidget(themedLabel(ct::kEmptyPactsTitle, card, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary,
                                     Qt::AlignHCenter));
        inner->addWidget(themedLabel(ct::kEmptyPactsBody, card, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary,
                                     Qt::AlignHCenter));
        m_makePact = new QPushButton(ct::kMakePact, card);
        setButtonVariant(m_makePact, "filled");
        m_makePact->setAccessibleName(ct::kMakePact);
        connect(m_makePact, &QPushButton::clicked, this, [this] { push(QStringLiteral("/profile/pact")); });
        inner->addWidget(m_makePact);
        col->addWidget(card);
        sosNote();
        return;
    }
    QList<PactResponse> active;
    QList<PactResponse> waiting;
    // Splits the pacts by isActive while keeping order. For [waiting A, active B, active C] the
    // area shows rows B and C, an SOS section for B and C, the waiting caption, then row A.
    for (const PactResponse &p : *state.value)
        (p.isActive() ? active : waiting).append(p);
    for (const PactResponse &p : std::as_const(active)) {
        auto *row = new PactRow(m_c, p, m_pactContent);
        m_rows.append(row);
        col->addWidget(row);
    }
    if (!active.isEmpty()) {
        m_sos = new SosSection(m_c, active, m_pactContent);
        col->addWidget(m_sos);
    }
    if (!waiting.isEmpty()) {
        col->addWidget(
            themedLabel(ct::kWaitingCaption, m_pactContent, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
        for (const PactResponse &p : std::as_const(waiting)) {
            auto *row = new PactRow(m_c, p, m_pactContent);
            m_rows.append(row);
            col->addWidget(row);
        }
    }
    // Only waiting pacts means no SOS section, so the note explains why.
    if (active.isEmpty())
        sosNote();
}

} // namespace velto
