/*
 * Builds the page where a member joins the organisation's work space and records their consent.
 * The constructor lays out an app bar over a scrolled column: emblem, organisation name, monospace
 * handle, the transparency block, two consent toggles, a note, a hidden error label, and the
 * confirm and later buttons. refreshButton is the one place the confirm button's busy and enabled
 * state is derived, from m_running and the org-link toggle. confirm starts a coroutine that
 * records the org-link consent, then the performance consent if switched on, then turns the work
 * space on. It reloads the consent state whatever happened and, on success, goes to the work
 * profile. Back, Later and Escape all leave by popping the navigator when it can pop.
 */
#include "work/ui/work_consent_gate_screen.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/consent_toggle.h"
#include "work/ui/transparency_block.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_switch.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_buttons.h"
#include "work/work_providers.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// A label between two horizontal rules.
QWidget *ruledLabel(const QString &text, QWidget *parent)
{
    // Both rules are 1 px frames added with stretch 1, so they split the spare width equally and
    // the label sits centred between them.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    // Each call makes a new frame owned by row, so the two calls give two separate rules.
    const auto rule = [row] {
        auto *line = new QFrame(row);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(wp::surface().name()));
        return line;
    };
    layout->addWidget(rule(), 1);
    layout->addWidget(wpLabel(text, row, VeltoTextStyles::labelSm(), wp::muted()));
    layout->addWidget(rule(), 1);
    return row;
}

// The circular emblem: a gold ring around a verified mark.
class GateEmblem : public QWidget {
public:
    // Fixed at 56 px; the ring drawn from 2 to 54 leaves room for the 2.5 px pen.
    explicit GateEmblem(QWidget *parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(wp::gold(), 2.5));
        p.setBrush(wp::lowSurface());
        p.drawEllipse(QRectF(2, 2, 52, 52));
        // A check mark in the emblem's own 56 px coordinates, drawn with round caps and joins.
        QPainterPath tick;
        tick.moveTo(18, 29);
        tick.lineTo(25, 36);
        tick.lineTo(38, 21);
        p.setPen(QPen(wp::gold(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
};

} // namespace

WorkConsentGateScreen::WorkConsentGateScreen(AppContainer &c, NavigatorModel *nav, QString org, QString handle,
                                             QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    // Defaults are applied before org and handle feed the accessible name, the title and the
    // org-link toggle's text.
    if (org.isEmpty())
        org = wt::kGateDefaultOrg;
    if (handle.isEmpty())
        handle = wt::kGateDefaultHandle;
    setAccessibleName(org + wt::kGateJoins);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(QString(), this);
    bar->addBackButton([this] { leave(); });
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("gateBody"));
    body->setStyleSheet(QStringLiteral("#gateBody{background:%1;}").arg(wp::page().name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    column->addWidget(new GateEmblem(body), 0, Qt::AlignHCenter);
    column->addWidget(
        wpLabel(org + wt::kGateJoins, body, VeltoTextStyles::titleMd(), wp::primaryText(), Qt::AlignHCenter));
    auto *handleLabel = wpLabel(handle, body, VeltoTextStyles::bodySm(), wp::lightText(), Qt::AlignHCenter);
    // Keeps the label's size but swaps to a monospace family list; the style hint covers systems
    // with neither family installed.
    QFont mono = handleLabel->font();
    mono.setFamilies({QStringLiteral("Fira Code"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    handleLabel->setFont(mono);
    column->addWidget(handleLabel);
    column->addWidget(ruledLabel(wt::kGateWhatLinks, body));
    column->addWidget(new TransparencyBlock(
        {wt::kGateSampleHandle, wt::kGateSeesCompletion, wt::kGateSeesTeam},
        {wt::kNotMessageBody, wt::kNotLifeIdentity, wt::kNotPrivateRecord, wt::kNotUnsharedReport},
        {wt::kServiceNotE2e, wt::kServiceNotLink}, wt::kManagerSees, wt::kManagerCannotSee, body));
    column->addWidget(ruledLabel(wt::kGateConsents, body));
    // The org link starts on and the performance module off, so the confirm button starts enabled.
    m_orgLink = new ConsentToggle(wt::kGateOrgLinkTitleHead + org + wt::kGateOrgLinkTitleTail,
                                  wt::kGateOrgLinkDescription, true, body);
    m_performance = new ConsentToggle(wt::kGatePerformanceTitle, wt::kGatePerformanceDescription, false, body);
    column->addWidget(m_orgLink);
    column->addWidget(m_performance);
    column->addWidget(wpLabel(wt::kGateNote, body, VeltoTextStyles::bodyXs(), wp::tertiaryText()));
    m_error = wpLabel(QString(), body, VeltoTextStyles::bodySm(), wp::red());
    // Silent while hidden; the failure path sets the same text as the name when it shows the
    // error.
    m_error->setAccessibleName(QString());
    m_error->hide();
    column->addWidget(m_error);
    m_confirm = new WpPrimaryButton(wt::kGateConfirm, body);
    m_confirm->setAccessibleName(wt::kGateConfirm);
    m_later = new WpGhostButton(wt::kGateLater, body);
    column->addSpacing(8);
    column->addWidget(m_confirm);
    column->addWidget(m_later);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Only the org-link toggle affects the button; the performance toggle is read when the
    // coroutine reaches that step.
    connect(m_orgLink, &ConsentToggle::changed, this, [this] { refreshButton(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    connect(m_later, &QPushButton::clicked, this, [this] { leave(); });
    // Keyboard order runs through both toggles, then confirm, then later.
    setTabOrder(m_orgLink->toggle(), m_performance->toggle());
    setTabOrder(m_performance->toggle(), m_confirm);
    setTabOrder(m_confirm, m_later);
    refreshButton();
}

void WorkConsentGateScreen::refreshButton()
{
    m_confirm->setBusy(m_running);
    // Confirm needs both no run in progress and the org link switched on.
    m_confirm->setEnabled(!m_running && m_orgLink->value());
}

void WorkConsentGateScreen::leave()
{
    // At the root of the stack nothing happens, for Back, Later and Escape alike.
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

void WorkConsentGateScreen::confirm()
{
    // Ignores repeat presses while a run is under way and a confirm without the required org link.
    if (m_running || !m_orgLink->value())
        return;
    m_running = true;
    m_error->hide();
    m_error->clear();
    refreshButton();
    // The lambda captures nothing; the page travels as a QPointer argument, so every use after an
    // await first checks that the page still exists, and the container as a pointer.
    detach([](QPointer<WorkConsentGateScreen> self, AppContainer *c) -> QCoro::Task<> {
        bool done = false;
        try {
            const auto consents = workConsentApiServiceProvider(*c);
            // Any throw here or below jumps to the catch, skipping the remaining steps; a consent
            // already recorded is not withdrawn.
            co_await consents->recordConsent(kConsentOrgLink, kConsentGranted);
            // The switch is read when this step is reached, not when the button was pressed.
            if (self && self->m_performance->value())
                co_await consents->recordConsent(kConsentPerformanceModule, kConsentGranted);
            const auto spaces = spaceSessionServiceProvider(*c);
            co_await spaces->setWorkEnabled();
            // The flag is set only after the service call returned, so the app never shows the
            // work space on while enabling failed.
            workSpaceEnabledProvider(*c).set(true);
            done = true;
        } catch (...) {
            // The error is shown only if the page still exists; done stays false, so there is no
            // navigation.
            if (self) {
                self->m_error->setText(wt::kGateFailed);
                self->m_error->setAccessibleName(wt::kGateFailed);
                self->m_error->show();
            }
        }
        // Whatever was recorded changes what the hub shows: it reads the consent again
        // now (even after a later step failed), not at the next start.
        invalidateWorkLoader(*c, consentStateProviderKey);
        // If the page was destroyed during the run, the coroutine ends after the reload without
        // touching it.
        if (!self)
            co_return;
        // Cleared on failure as well, so the button comes back enabled and the user can try again.
        self->m_running = false;
        self->refreshButton();
        // The profile hub in the work shell: the gate is a work flow, and the life
        // shell's rail under a chip that says Work would show the wrong space.
        if (done && self->m_nav)
            self->m_nav->go(QStringLiteral("/work/profile"));
    }(QPointer<WorkConsentGateScreen>(this), &m_c));
}

void WorkConsentGateScreen::keyPressEvent(QKeyEvent *e)
{
    // Escape leaves the page the same way as Back and Later.
    if (e->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WorkConsentGateScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills behind the app bar and the scroll area, whose stylesheet makes its background
    // transparent.
    p.fillRect(rect(), wp::page());
}

} // namespace velto
