#include "admin/ui/step_up_screen.h"

#include "admin/admin_api_service.h"
#include "admin/admin_texts.h"
#include "admin/staff_elevation.h"
#include "core/core_providers.h"
#include "core/local_unlock_service.h"
#include "core/space_session_service.h"
#include "foundation/task_helper.h"
#include "onboarding/device_link_providers.h"
#include "onboarding/passkey_api_service.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace at = admin_text;

namespace {

// An icon and a title on one line, both in `color`.
QWidget *stepUpHeading(VeltoGlyph glyph, const QString &title, QColor VeltoColors::*color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *icon = new QLabel(row);
    onThemeChanged(icon, [icon, glyph, color] {
        icon->setPixmap(veltoGlyph(glyph, 20, veltoColors().*color, icon->devicePixelRatioF()));
    });
    h->addWidget(icon);
    h->addWidget(themedLabel(title, row, VeltoTextStyles::titleSm(), color), 1);
    return row;
}

} // namespace

StepUpScreen::StepUpScreen(AppContainer &c, NavigatorModel *nav, PasskeyAssertion assertion, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_assertion(std::move(assertion)), m_holder(staffElevationProvider(c))
{
    setObjectName(QStringLiteral("StepUpScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(at::kStepUpTitle, this);
    if (m_nav && m_nav->canPop())
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    outer->addWidget(bar);
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 24), 12);
    outer->addWidget(body.scroll, 1);
    body.column->addWidget(new VeltoDisclosureBanner(at::kStepUpBanner, body.content));

    const QString account = lifeAccountId();
    auto *info = new QWidget;
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(6);
    infoColumn->addWidget(themedLabel(at::kStepUpSession, info, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    m_account = themedLabel(account.isEmpty() ? at::kStepUpNoSession : at::kStepUpAccountPrefix + account, info,
                            VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    m_account->setObjectName(QStringLiteral("stepUpAccount"));
    m_account->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoColumn->addWidget(m_account);
    infoColumn->addWidget(
        themedLabel(at::kStepUpTokenNote, info, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    auto *infoCard = new VeltoQuietCard(info);
    infoCard->setParent(body.content);
    body.column->addWidget(infoCard);

    auto *bindContent = new QWidget;
    auto *bindRow = new QHBoxLayout(bindContent);
    bindRow->setContentsMargins(0, 0, 0, 0);
    auto *bindTexts = new QVBoxLayout;
    bindTexts->setSpacing(4);
    bindTexts->addWidget(
        themedLabel(at::kStepUpBind, bindContent, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
    bindTexts->addWidget(
        themedLabel(at::kStepUpBindNote, bindContent, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    bindRow->addLayout(bindTexts, 1);
    m_bind = new QCheckBox(bindContent);
    m_bind->setChecked(m_bindIp);
    m_bind->setAccessibleName(at::kStepUpBind);
    m_bind->setAccessibleDescription(at::kStepUpBindNote);
    connect(m_bind, &QCheckBox::toggled, this, [this](bool on) { m_bindIp = on; });
    bindRow->addWidget(m_bind);
    auto *bindCard = new VeltoQuietCard(bindContent);
    bindCard->setParent(body.content);
    body.column->addWidget(bindCard);

    m_bodyHost = new QWidget(body.content);
    auto *hostColumn = new QVBoxLayout(m_bodyHost);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    body.column->addWidget(m_bodyHost);
    body.column->addStretch(1);
    onThemeChanged(this, [this, body] { paintPageBackground(this, body.scroll, veltoColors().background); });

    // An elevation still live from an earlier step-up shows as done, so that it can
    // be closed here.
    if (const std::optional<QString> token = m_holder->tokenFor(account)) {
        StepUpResult live;
        live.roleCodes = m_holder->roleCodes();
        live.ipCidr = m_holder->ipCidr();
        live.expiresIn = m_holder->minutesLeft().value_or(0) * 60;
        m_result = live;
        m_phase = Phase::Elevated;
    }
    // The card and the start button follow the life login as it appears or goes.
    connect(&sessionProvider(m_c), &ChangeNotifier::changed, this, [this] {
        const QString now = lifeAccountId();
        m_account->setText(now.isEmpty() ? at::kStepUpNoSession : at::kStepUpAccountPrefix + now);
        if (m_start)
            m_start->setEnabled(m_phase == Phase::Idle && !now.isEmpty());
    });
    // An elevation that ends elsewhere (expiry, sign-out) ends the done card too.
    connect(m_holder.get(), &StaffElevation::changed, this, [this] {
        if (m_phase == Phase::Elevated && !m_holder->isLive())
            reset();
    });
    renderBody();
}

StepUpScreen::~StepUpScreen()
{
    if (m_result)
        m_result->elevatedToken.fill(QChar(u'\0'));
}

QString StepUpScreen::lifeAccountId() const
{
    const std::optional<AuthSession> life = spaceSessionServiceProvider(m_c)->lifeSession();
    return life ? life->accountId : QString();
}

void StepUpScreen::setPhase(Phase phase)
{
    m_phase = phase;
    m_bind->setEnabled(phase != Phase::Working);
    renderBody();
}

void StepUpScreen::stepUp()
{
    if (m_phase != Phase::Idle || lifeAccountId().isEmpty())
        return;
    detach(runStepUp(QPointer<StepUpScreen>(this)), QStringLiteral("admin.step_up"));
}

QCoro::Task<> StepUpScreen::runStepUp(QPointer<StepUpScreen> self)
{
    const QString account = self->lifeAccountId();
    if (account.isEmpty())
        co_return;
    self->m_error.reset();
    self->setPhase(Phase::Working);
    const std::shared_ptr<LocalUnlockService> unlock = localUnlockServiceProvider(self->m_c);
    const std::shared_ptr<PasskeyApiService> passkeys = passkeyApiServiceProvider(self->m_c);
    const std::shared_ptr<AdminApiService> api = adminApiServiceProvider(self->m_c);
    const PasskeyAssertion assertion = self->m_assertion;
    const bool bind = self->m_bindIp;
    std::exception_ptr failure;
    std::optional<StepUpResult> result;
    bool noAuthenticator = false;
    try {
        const bool passed = co_await unlock->authenticate(LocalUnlockService::staffStepUpReason());
        if (!self)
            co_return;
        if (!passed) {
            self->m_error = at::kStepUpUnlockFailed;
            self->setPhase(Phase::Error);
            co_return;
        }
        const Json options = co_await passkeys->authOptions(account);
        if (!self)
            co_return;
        const std::optional<Json> credential = co_await assertion(options);
        if (!self)
            co_return;
        if (!credential) {
            noAuthenticator = true;
        } else {
            result = co_await api->stepUp(bind, *credential);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen was closed meanwhile: the answer, and its token, are dropped.
    if (!self) {
        if (result)
            result->elevatedToken.fill(QChar(u'\0'));
        co_return;
    }
    if (failure) {
        if (isAdminForbidden(failure)) {
            self->setPhase(Phase::Forbidden);
        } else {
            self->m_error = at::kStepUpFailed;
            self->setPhase(Phase::Error);
        }
        co_return;
    }
    if (noAuthenticator) {
        self->setPhase(Phase::NeedsAuthenticator);
        co_return;
    }
    // Only for the login it was asked for: a login that changed meanwhile gets nothing.
    if (self->lifeAccountId() == account)
        self->m_holder->hold(account, result->elevatedToken, result->roleCodes, result->ipCidr, result->expiresIn);
    // The screen keeps what it shows, not the token.
    result->elevatedToken.fill(QChar(u'\0'));
    result->elevatedToken.clear();
    self->m_result = result;
    self->setPhase(Phase::Elevated);
}

void StepUpScreen::reset()
{
    m_error.reset();
    m_result.reset();
    setPhase(Phase::Idle);
}

void StepUpScreen::renderBody()
{
    auto *column = static_cast<QVBoxLayout *>(m_bodyHost->layout());
    if (m_body) {
        column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_start = nullptr;
    m_cardButton = nullptr;
    m_body = new QWidget(m_bodyHost);
    auto *v = new QVBoxLayout(m_body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const auto card = [this, v](QWidget *content) {
        auto *c = new VeltoQuietCard(content);
        c->setParent(m_body);
        c->setObjectName(QStringLiteral("stepUpCard"));
        v->addWidget(c);
    };
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Working: {
        m_start = new VeltoBusyButton(at::kStepUpStart, "filled", m_body);
        m_start->setIcon(veltoGlyphIcon(VeltoGlyph::Lock, 16, veltoColors().onAccent, devicePixelRatioF()));
        m_start->setAccessibleName(m_phase == Phase::Working ? at::kStepUpWorking : at::kStepUpStart);
        m_start->setBusy(m_phase == Phase::Working);
        m_start->setEnabled(m_phase == Phase::Idle && !lifeAccountId().isEmpty());
        connect(m_start, &QPushButton::clicked, this, &StepUpScreen::stepUp);
        v->addWidget(m_start);
        setFocusProxy(m_start);
        break;
    }
    case Phase::NeedsAuthenticator: {
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(stepUpHeading(VeltoGlyph::Info, at::kPendingTitle, &VeltoColors::caution, content));
        c->addWidget(themedLabel(at::kPendingBody, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        auto *back = new QPushButton(at::kPendingBack, content);
        setButtonVariant(back, "outlined");
        back->setAccessibleName(at::kPendingBack);
        connect(back, &QPushButton::clicked, this, &StepUpScreen::reset);
        c->addWidget(back, 0, Qt::AlignLeft);
        m_cardButton = back;
        card(content);
        break;
    }
    case Phase::Elevated: {
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(6);
        c->addWidget(stepUpHeading(VeltoGlyph::Check, at::kElevatedTitle, &VeltoColors::success, content));
        const qint64 minutes = m_result ? m_result->expiresIn / 60 : 0;
        c->addWidget(themedLabel(at::kElevatedLifetimePrefix + QString::number(minutes) + at::kMinutesSuffix, content,
                                 VeltoTextStyles::bodySm(), &VeltoColors::textPrimary));
        if (m_result && m_result->ipCidr)
            c->addWidget(themedLabel(at::kElevatedIpPrefix + *m_result->ipCidr, content, VeltoTextStyles::bodySm(),
                                     &VeltoColors::textPrimary));
        const QStringList roles = m_result ? m_result->roleCodes : QStringList();
        c->addWidget(themedLabel(at::kElevatedRolesPrefix +
                                     (roles.isEmpty() ? at::kElevatedNoRoles : roles.join(QStringLiteral(", "))),
                                 content, VeltoTextStyles::bodySm(), &VeltoColors::textPrimary));
        auto *close = new QPushButton(at::kElevatedClose, content);
        setButtonVariant(close, "outlined");
        close->setAccessibleName(at::kElevatedClose);
        // Closing ends the elevation everywhere, not just on this card.
        connect(close, &QPushButton::clicked, this, [this] {
            m_holder->drop();
            reset();
        });
        c->addWidget(close, 0, Qt::AlignLeft);
        m_cardButton = close;
        card(content);
        break;
    }
    case Phase::Error: {
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(themedLabel(m_error.value_or(at::kStepUpFailedShort), content, VeltoTextStyles::bodyMd(),
                                 &VeltoColors::danger));
        auto *retry = new QPushButton(at::kRetry, content);
        setButtonVariant(retry, "filled");
        retry->setAccessibleName(at::kRetry);
        connect(retry, &QPushButton::clicked, this, &StepUpScreen::reset);
        c->addWidget(retry, 0, Qt::AlignLeft);
        m_cardButton = retry;
        card(content);
        break;
    }
    case Phase::Forbidden: {
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(stepUpHeading(VeltoGlyph::Lock, at::kBlockedStepUpTitle, &VeltoColors::textPrimary, content));
        c->addWidget(
            themedLabel(at::kBlockedStepUpBody, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        card(content);
        break;
    }
    }
    // Shown at once, not when the layout gets round to it: the phase changes under
    // the person's eyes.
    column->addWidget(m_body);
    m_body->show();
    if (m_cardButton) {
        setFocusProxy(m_cardButton);
        if (isVisible())
            m_cardButton->setFocus();
    }
}

QStringList StepUpScreen::cardTexts() const
{
    QStringList out;
    if (!m_body || m_phase == Phase::Idle || m_phase == Phase::Working)
        return out;
    for (QLabel *l : m_body->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

void StepUpScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
