/*
 * Lists the account's consents in a stack of three pages: a shimmer placeholder, an error page and
 * a list that is rebuilt on every render. The active auth session drives the screen. Each session
 * change runs onSession, which starts the first load once a token exists and then re-renders.
 * runLoad and runSet are coroutines that hold a QPointer to the screen, so they stop touching it
 * if it is destroyed while they await the API, and they report failures under their tags. The
 * list's rows are indexed by consent type in m_rows, which is what statusText, switchOf and
 * requiredMark read.
 */
#include "profile/ui/consent_management_screen.h"

#include "core/core_providers.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

// Builds the page bar, whose back action pops the navigator. The placeholder page and an empty
// error page go into the stack here, and render fills the error page later.
ConsentManagementScreen::ConsentManagementScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("ConsentManagementScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, ptext::consentsTitle, [this] { m_nav.pop(); }));
    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);
    m_skeleton = new QWidget(m_body);
    auto *sv = new QVBoxLayout(m_skeleton);
    sv->setContentsMargins(16, 16, 16, 16);
    sv->setSpacing(12);
    // Five shimmer boxes stand in for the list while it loads.
    for (int i = 0; i < 5; ++i)
        sv->addWidget(new ShimmerBox(std::nullopt, 52, 12, m_skeleton));
    sv->addStretch(1);
    m_skeleton->setAccessibleName(loadingAnnouncement());
    m_body->addWidget(m_skeleton);
    m_errorPage = new QWidget(m_body);
    // The error page only gets a layout here; render adds a fresh error card to it whenever an
    // error is shown.
    new QVBoxLayout(m_errorPage);
    m_errorPage->layout()->setContentsMargins(16, 16, 16, 16);
    m_body->addWidget(m_errorPage);
    connect(&activeAuthSessionProvider(m_c), &ChangeNotifier::changed, this, &ConsentManagementScreen::onSession);
    // Calling onSession once here covers a session that is already active before any change signal
    // fires.
    onSession();
}

// Returns a token only when the session value has arrived, holds a session and carries a non-empty
// access token. Every other state counts as no token, which keeps render on the placeholder and
// makes load and setConsent return without calling the API.
std::optional<QString> ConsentManagementScreen::token() const
{
    const AsyncValue<std::optional<AuthSession>> &s = activeAuthSessionProvider(m_c).value();
    if (!s.hasValue() || !s.value->has_value() || (*s.value)->accessToken.isEmpty())
        return std::nullopt;
    return (*s.value)->accessToken;
}

void ConsentManagementScreen::onSession()
{
    // The first load starts once a token is there; without one the placeholder stays.
    if (m_loading && !m_loadRunning && m_records.size() == 0 && !m_error && token())
        load();
    // Rendering on every session change means that losing the token sends the body back to the
    // placeholder, even after a list was shown.
    render();
}

void ConsentManagementScreen::load()
{
    const std::optional<QString> t = token();
    // A load requested while one is running is dropped, so repeated retry taps start only one
    // request.
    if (!t || m_loadRunning)
        return;
    detach(runLoad(QPointer<ConsentManagementScreen>(this), *t), kListTag);
}

QCoro::Task<> ConsentManagementScreen::runLoad(QPointer<ConsentManagementScreen> self, QString token)
{
    // m_loadRunning blocks load and onSession from starting a second request, and clearing the
    // error lets render show the placeholder during the request.
    self->m_loading = true;
    self->m_loadRunning = true;
    self->m_error.reset();
    self->render();
    const AccountDataApi api(self->m_c.settings().apiBase(), token);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(self->m_c);
    std::optional<ConsentRecords> records;
    // An exception leaves records empty, which becomes the load-failed message below; the cause
    // goes only to the reporter.
    try {
        records = co_await api.listConsents();
    } catch (...) {
        reporter->report(std::current_exception(), {}, kListTag);
    }
    // The screen may have been destroyed during the await. The QPointer is then null and nothing
    // more is touched.
    if (!self)
        co_return;
    if (records)
        self->m_records = *records;
    else
        self->m_error = ptext::consentsLoadFailed;
    // Both flags are cleared together, so the next render leaves the placeholder for the list or
    // the error.
    self->m_loading = false;
    self->m_loadRunning = false;
    self->render();
}

void ConsentManagementScreen::setConsent(const QString &type, bool granted)
{
    const std::optional<QString> t = token();
    if (!t)
        return;
    detach(runSet(QPointer<ConsentManagementScreen>(this), *t, type, granted), kUpdateTag);
}

QCoro::Task<> ConsentManagementScreen::runSet(QPointer<ConsentManagementScreen> self, QString token, QString type,
                                              bool granted)
{
    // While m_busy names this type, render puts a progress ring in place of the row's switch, so
    // the row cannot be toggled again until the change ends.
    self->m_busy = type;
    self->render();
    const std::optional<AccountConsentState> current = self->m_records.find(type);
    // The change is sent with the policy version already on record for this type, or with the
    // default version when there is no record.
    const QString version = current ? current->policyVersion : ConsentRecords::kDefaultPolicyVersion;
    const AccountDataApi api(self->m_c.settings().apiBase(), token);
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(self->m_c);
    bool ok = false;
    try {
        co_await api.setConsent(type, version, granted);
        ok = true;
    } catch (...) {
        reporter->report(std::current_exception(), {}, kUpdateTag);
    }
    if (!self)
        co_return;
    // Only a successful call updates the local records. On failure the records keep their old
    // state, and because the list is rebuilt from them, the switch goes back to its previous
    // position.
    if (ok)
        self->m_records.set(type, AccountConsentState{granted, version});
    else
        VeltoToast::show(self.data(), ptext::consentChangeFailed);
    // The change started last owns the indicator; an earlier one ending clears it too.
    self->m_busy.reset();
    self->render();
}

void ConsentManagementScreen::render()
{
    // The order of checks decides the page. No token or a load in progress shows the placeholder
    // even if an error or records exist, and an error wins over the list.
    if (!token() || m_loading) {
        m_state = QStringLiteral("loading");
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    if (m_error) {
        m_state = QStringLiteral("error");
        // The old card is scheduled for deletion and a new one is built, so the message always
        // matches the current error; its retry action calls load.
        if (m_errorCard)
            m_errorCard->deleteLater();
        m_errorCard = new VeltoEmptyStateCard(
            veltoGlyphIcon(VeltoGlyph::Warning, 40, veltoColors().danger, 2.0), std::nullopt, *m_error, ptext::retry,
            [this] { load(); }, VeltoEmptyVariant::Error, m_errorPage);
        m_errorPage->layout()->addWidget(m_errorCard);
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    m_state = QStringLiteral("list");
    QWidget *old = m_list;
    // The whole list is rebuilt on every render, including after each change, so m_rows is emptied
    // first and refilled with the new rows.
    m_rows.clear();
    const ScrollColumn body = makeScrollColumn(m_body, QMargins(16, 16, 16, 16), 0);
    body.column->addWidget(new VeltoDisclosureBanner(ptext::consentsBanner, body.content));
    body.column->addSpacing(16);
    auto *card = new RowsCard(body.content);
    // There is one row per known consent kind, whether or not a record exists for it.
    for (const ConsentKind &kind : ConsentRecords::kinds()) {
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("consentRow"));
        row->setProperty("consentType", kind.type);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 12, 12, 12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(themedLabel(kind.label, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
        top->addWidget(themedLabel(kind.required ? ptext::required : ptext::optional, row, VeltoTextStyles::labelSm(),
                                   kind.required ? &VeltoColors::accentText : &VeltoColors::textTertiary));
        top->addStretch(1);
        texts->addLayout(top);
        const std::optional<AccountConsentState> state = m_records.find(kind.type);
        // For example, a granted record with policy version v2 reads as the granted text, then the
        // version infix, then "v2". A kind with no record reads as the no-record text.
        const QString status =
            state ? (state->granted ? ptext::granted : ptext::withdrawn) + ptext::versionInfix + state->policyVersion
                  : ptext::noRecord;
        QLabel *statusLabel = themedLabel(status, row, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
        statusLabel->setObjectName(QStringLiteral("consentStatus"));
        texts->addWidget(statusLabel);
        h->addLayout(texts, 1);
        // The busy ring takes priority over everything else. Optional kinds get a switch and
        // required kinds only get a mark, so required consents cannot be changed from this screen.
        if (m_busy == kind.type) {
            auto *ring = new ProgressRing(20, 2, row);
            ring->setObjectName(QStringLiteral("consentBusy"));
            h->addWidget(ring, 0, Qt::AlignVCenter);
        } else if (!kind.required) {
            auto *toggle = new ToggleSwitch(kind.label, row);
            toggle->setObjectName(QStringLiteral("consentSwitch"));
            // The checked state is set before the toggled connection exists, so setting it never
            // calls setConsent.
            toggle->setChecked(state && state->granted);
            const QString type = kind.type;
            connect(toggle, &QAbstractButton::toggled, this, [this, type](bool on) { setConsent(type, on); });
            h->addWidget(toggle, 0, Qt::AlignVCenter);
        } else {
            QLabel *mark = themedLabel(state && state->granted ? ptext::agreed : QStringLiteral("—"), row,
                                       VeltoTextStyles::labelMd(), &VeltoColors::textSecondary);
            mark->setObjectName(QStringLiteral("requiredMark"));
            h->addWidget(mark, 0, Qt::AlignVCenter);
        }
        // The accessible name joins the label and the status line, so the state is read out
        // together with the consent.
        row->setAccessibleName(kind.label + QStringLiteral(", ") + status);
        card->addRow(row);
        m_rows.insert(kind.type, row);
    }
    body.column->addWidget(card);
    body.column->addStretch(1);
    paintPageBackground(body.content, body.scroll, veltoColors().background);
    m_list = body.scroll;
    m_body->addWidget(m_list);
    m_body->setCurrentWidget(m_list);
    // The old list is removed only after the new one is current. It is deleted later rather than
    // at once because it may hold the switch whose toggled signal led to this render.
    if (old) {
        m_body->removeWidget(old);
        old->deleteLater();
    }
}

// Finds the row by type and its status label by object name. An unknown type gives an empty
// string.
QString ConsentManagementScreen::statusText(const QString &type) const
{
    QWidget *row = m_rows.value(type);
    QLabel *l = row ? row->findChild<QLabel *>(QStringLiteral("consentStatus")) : nullptr;
    return l ? l->text() : QString();
}

// Returns null for required kinds and for a busy row, since neither has a switch.
ToggleSwitch *ConsentManagementScreen::switchOf(const QString &type) const
{
    QWidget *row = m_rows.value(type);
    return row ? row->findChild<ToggleSwitch *>(QStringLiteral("consentSwitch")) : nullptr;
}

// Returns an empty string for optional kinds, whose rows carry a switch instead of a mark.
QString ConsentManagementScreen::requiredMark(const QString &type) const
{
    QWidget *row = m_rows.value(type);
    QLabel *l = row ? row->findChild<QLabel *>(QStringLiteral("requiredMark")) : nullptr;
    return l ? l->text() : QString();
}

} // namespace velto
