#include "admin/ui/rbac_screen.h"

#include "admin/admin_api_service.h"
#include "admin/admin_texts.h"
#include "admin/admin_time.h"
#include "admin/ui/admin_views.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_section_header.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velto {

namespace at = admin_text;

namespace {

// A label on a light tint of its own colour, with a thin border when asked.
QLabel *rbacPill(const QString &text, QColor VeltoColors::*color, bool border, QWidget *parent)
{
    auto *pill = new QLabel(text, parent);
    pill->setTextFormat(Qt::PlainText);
    onThemeChanged(pill, [pill, color, border] {
        const QColor c = veltoColors().*color;
        QColor tint = c;
        tint.setAlphaF(0.12);
        pill->setFont(VeltoTextStyles::labelSm().font());
        pill->setStyleSheet(
            QStringLiteral("QLabel{color:%1;background:%2;border-radius:6px;padding:2px 8px;%3}")
                .arg(c.name(QColor::HexArgb), tint.name(QColor::HexArgb),
                     border ? QStringLiteral("border:1px solid %1;").arg(c.name(QColor::HexArgb)) : QString()));
    });
    pill->setAccessibleName(text);
    return pill;
}

VeltoQuietCard *rbacNoteCard(const QString &text, QColor VeltoColors::*color, QWidget *parent)
{
    QLabel *label = themedLabel(text, nullptr, VeltoTextStyles::bodyMd(), color);
    label->setAccessibleName(text);
    auto *card = new VeltoQuietCard(label);
    card->setParent(parent);
    return card;
}

QLabel *rbacCentred(const QString &text, QWidget *parent)
{
    QLabel *label = themedLabel(text, parent, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    label->setAccessibleName(text);
    return label;
}

} // namespace

QString grantErrorText(const std::optional<QString> &detail)
{
    if (!detail)
        return at::kGrantFailed;
    if (*detail == QLatin1String("unknown_role"))
        return at::kGrantUnknownRole;
    if (*detail == QLatin1String("account_not_found"))
        return at::kGrantAccountNotFound;
    if (*detail == QLatin1String("already_granted"))
        return at::kGrantAlready;
    if (*detail == QLatin1String("self_grant_forbidden"))
        return at::kGrantSelf;
    if (detail->startsWith(QLatin1String("sod_conflict:"))) {
        const QString role = detail->mid(detail->lastIndexOf(QLatin1Char(':')) + 1);
        return at::kGrantSodPrefix + QLatin1Char('"') + role + QLatin1Char('"') + at::kGrantSodSuffix;
    }
    return at::kGrantFailed;
}

QString grantStatusLine(const AdminGrant &grant, const QDateTime &now)
{
    if (grant.isActive(now))
        return grant.expiresAt ? at::kRbacGranted + at::kRbacExpiresPrefix + formatGrantDate(*grant.expiresAt)
                               : at::kRbacGranted;
    if (grant.revokedAt)
        return at::kRbacRevokedPrefix + formatGrantDate(*grant.revokedAt);
    return at::kRbacExpired;
}

// ---- GrantRow

GrantRow::GrantRow(AdminGrant grant, const QDateTime &now, std::shared_ptr<AdminApiService> api,
                   std::function<void()> onChange, QWidget *parent)
    : QWidget(parent), m_grant(std::move(grant)), m_active(m_grant.isActive(now)), m_api(std::move(api)),
      m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("grantRow"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(themedLabel(m_grant.roleCode, content, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
    m_pill = rbacPill(m_active ? at::kRbacActive : at::kRbacInactive,
                      m_active ? &VeltoColors::success : &VeltoColors::textTertiary, false, content);
    first->addWidget(m_pill);
    first->addStretch(1);
    texts->addLayout(first);
    // Read once: a row is built anew with every grants request.
    m_status =
        themedLabel(grantStatusLine(m_grant, now), content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    if (m_active) {
        m_revoke = new QPushButton(at::kRbacRevoke, content);
        setButtonVariant(m_revoke, "text");
        m_revoke->setAccessibleName(at::kRbacRevoke + QLatin1Char(' ') + m_grant.roleCode);
        onThemeChanged(m_revoke, [this] {
            m_revoke->setStyleSheet(QStringLiteral("color:%1;").arg(veltoColors().danger.name()));
        });
        connect(m_revoke, &QPushButton::clicked, this,
                [this] { detach(revoke(QPointer<GrantRow>(this)), QStringLiteral("admin.rbac.revoke")); });
        row->addWidget(m_revoke);
        m_spinner = new ProgressRing(18, 2, content);
        m_spinner->hide();
        row->addWidget(m_spinner);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new VeltoQuietCard(content);
    outer->addWidget(card);
    setAccessibleName(m_grant.roleCode + QLatin1Char(' ') + m_pill->text());
}

QString GrantRow::pillText() const { return m_pill->text(); }
QString GrantRow::statusText() const { return m_status->text(); }

void GrantRow::setBusy(bool busy)
{
    m_busy = busy;
    if (m_revoke)
        m_revoke->setVisible(!busy);
    if (m_spinner)
        m_spinner->setVisible(busy);
}

QCoro::Task<> GrantRow::revoke(QPointer<GrantRow> self)
{
    const QString code = self->m_grant.roleCode;
    const bool confirmed = co_await VeltoAlertDialog::askMessage(
        self, at::kRbacRevokeTitle, QLatin1Char('"') + code + QLatin1Char('"') + at::kRbacRevokeQuestion, at::kCancel,
        at::kRbacRevoke, VeltoAlertDialog::Tone::Danger);
    if (!self || !confirmed)
        co_return;
    self->setBusy(true);
    const std::shared_ptr<AdminApiService> api = self->m_api;
    const QString grantId = self->m_grant.grantId;
    std::exception_ptr failure;
    try {
        co_await api->revokeGrant(grantId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (self->m_onChange)
            self->m_onChange();
        co_return;
    }
    self->setBusy(false);
    VeltoToast::show(self, isAdminForbidden(failure) ? at::kRbacRevokeForbidden : at::kRbacRevokeFailed);
}

// ---- GrantSheet

GrantSheet::GrantSheet(QString accountId, QStringList offered, std::shared_ptr<AdminApiService> api,
                       std::function<void()> onChange, QWidget *parent)
    : QWidget(parent), m_accountId(std::move(accountId)), m_offered(std::move(offered)), m_api(std::move(api)),
      m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("grantSheet"));
    setAccessibleName(at::kRbacSheetTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(themedLabel(at::kRbacSheetTitle, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    auto *target = new QLabel(this);
    target->setTextFormat(Qt::PlainText);
    onThemeChanged(target, [target] { styleLabel(target, VeltoTextStyles::bodySm(), veltoColors().textSecondary); });
    const QString targetText = at::kRbacSheetTargetPrefix + m_accountId;
    target->setText(QFontMetrics(VeltoTextStyles::bodySm().font()).elidedText(targetText, Qt::ElideRight, 360));
    target->setAccessibleName(targetText);
    column->addWidget(target);
    column->addWidget(themedLabel(at::kRbacSheetRole, this, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    m_role = new QComboBox(this);
    m_role->addItems(m_offered);
    m_role->setAccessibleName(at::kRbacSheetRole);
    m_chosen = m_offered.value(0);
    connect(m_role, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            m_chosen = text;
    });
    column->addWidget(m_role);
    column->addWidget(themedLabel(at::kRbacSheetReason, this, VeltoTextStyles::labelMd(), &VeltoColors::textSecondary));
    m_reason = new QPlainTextEdit(this);
    m_reason->setPlaceholderText(at::kRbacSheetReasonHint);
    m_reason->setAccessibleName(at::kRbacSheetReason);
    m_reason->setTabChangesFocus(true);
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    m_reason->setMinimumHeight(line + 16);
    m_reason->setMaximumHeight(2 * line + 16);
    limitGraphemes(m_reason, kReasonMax);
    column->addWidget(m_reason);
    auto *counter = themedLabel(QStringLiteral("0/%1").arg(kReasonMax), this, VeltoTextStyles::labelSm(),
                                &VeltoColors::textTertiary, Qt::AlignRight);
    connect(m_reason, &QPlainTextEdit::textChanged, counter, [this, counter] {
        counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(m_reason->toPlainText())).arg(kReasonMax));
    });
    column->addWidget(counter);
    m_error = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::danger);
    m_error->setObjectName(QStringLiteral("grantError"));
    m_error->hide();
    column->addWidget(m_error);
    m_submit = new VeltoBusyButton(at::kRbacSheetSubmit, "filled", this);
    m_submit->setAccessibleName(at::kRbacSheetSubmit);
    connect(m_submit, &QPushButton::clicked, this,
            [this] { detach(grant(QPointer<GrantSheet>(this)), QStringLiteral("admin.rbac.grant")); });
    column->addWidget(m_submit);
    setFocusProxy(m_role);
}

QCoro::Task<> GrantSheet::grant(QPointer<GrantSheet> self)
{
    self->m_submit->setBusy(true);
    self->m_error->hide();
    self->m_error->clear();
    const std::shared_ptr<AdminApiService> api = self->m_api;
    const QString account = self->m_accountId;
    const QString reason = self->m_reason->toPlainText().trimmed();
    const QString role = self->m_chosen;
    std::exception_ptr failure;
    try {
        co_await api->grantRole(account, reason, role);
    } catch (...) {
        failure = std::current_exception();
    }
    // A sheet closed meanwhile drops the answer.
    if (!self)
        co_return;
    if (!failure) {
        const std::function<void()> onChange = self->m_onChange;
        if (auto *sheet = VeltoBottomSheet::current(self))
            sheet->finish(true);
        if (onChange)
            onChange();
        co_return;
    }
    self->m_submit->setBusy(false);
    self->m_error->setText(isAdminForbidden(failure) ? at::kRbacForbidden
                                                     : grantErrorText(AdminApiService::detailOf(failure)));
    self->m_error->show();
    self->m_error->setAccessibleName(self->m_error->text());
}

void GrantSheet::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        if (auto *sheet = VeltoBottomSheet::current(this)) {
            sheet->dismiss();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// ---- CatalogCard

CatalogCard::CatalogCard(const QString &role, const QStringList &permissions, QWidget *parent)
    : QWidget(parent), m_role(role), m_sod(isSodRole(role))
{
    setObjectName(QStringLiteral("catalogCard"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(themedLabel(role, content, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
    if (m_sod)
        head->addWidget(rbacPill(at::kRbacSod, &VeltoColors::caution, true, content));
    head->addStretch(1);
    column->addLayout(head);
    // A handful of chips per role: they wrap by rows of three.
    QHBoxLayout *line = nullptr;
    for (int i = 0; i < permissions.size(); ++i) {
        if (i % 3 == 0) {
            line = new QHBoxLayout;
            line->setSpacing(6);
            column->addLayout(line);
        }
        line->addWidget(rbacPill(permissions.at(i), &VeltoColors::textSecondary, false, content));
        if (i % 3 == 2 || i == permissions.size() - 1)
            line->addStretch(1);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VeltoQuietCard(content));
    setAccessibleName(role + (m_sod ? QStringLiteral(" SoD") : QString()) + QStringLiteral(": ") +
                      permissions.join(QStringLiteral(", ")));
}

// ---- RbacScreen

RbacScreen::RbacScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_clock(clockProvider(c))
{
    setObjectName(QStringLiteral("RbacScreen"));
    m_catalog = &adminRoleCatalogProvider(c);
    m_catalogWatch = std::make_unique<ProviderWatch<AsyncProvider<RoleCatalog>>>(c, adminRoleCatalogProviderKey);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(at::kRbacTitle, this);
    if (m_nav && m_nav->canPop())
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    outer->addWidget(bar);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);
    m_loading = rbacCentred(at::kLoadingEllipsis, m_stack);
    m_stack->addWidget(m_loading);
    onThemeChanged(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, veltoColors().background);
        setPalette(pal);
        setAutoFillBackground(true);
    });
    connect(m_catalog, &ChangeNotifier::changed, this, &RbacScreen::renderCatalog);
    renderCatalog();
}

RbacScreen::~RbacScreen() = default;

RbacScreen::Section RbacScreen::catalogState() const
{
    if (m_stack->currentWidget() == m_loading)
        return Section::Waiting;
    if (m_failure && m_stack->currentWidget() == m_failure)
        return Section::Failed;
    return Section::Done;
}

void RbacScreen::renderCatalog()
{
    const AsyncValue<RoleCatalog> &state = m_catalog->value();
    if (state.isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (m_failure) {
        m_stack->removeWidget(m_failure);
        m_failure->deleteLater();
        m_failure = nullptr;
    }
    if (state.hasError()) {
        if (isAdminForbidden(state.error))
            m_failure = new AdminBlockedView(at::kPermRbacManage, m_stack);
        else
            m_failure = new AdminErrorView([this] { m_catalog->invalidate(); }, at::kRbacCatalogFailed, m_stack);
        m_stack->addWidget(m_failure);
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    m_roles = state.value->keys(); // a QMap's keys come in ascending order
    // Keeps what was typed and looked up when the catalog loads again.
    const QString typed = m_lookupField ? m_lookupField->text() : QString();
    if (m_data) {
        m_stack->removeWidget(m_data);
        m_data->deleteLater();
    }
    m_data = new QWidget(m_stack);
    auto *v = new QVBoxLayout(m_data);
    v->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn body = makeScrollColumn(m_data, QMargins(16, 16, 16, 24), 12);
    v->addWidget(body.scroll);
    body.column->addWidget(new VeltoDisclosureBanner(at::kRbacBanner, body.content));
    body.column->addWidget(new VeltoSectionHeader(at::kRbacAccountSection, at::kRbacAccountCaption, body.content));
    auto *lookupRow = new QHBoxLayout;
    lookupRow->setSpacing(8);
    m_lookupField = new QLineEdit(body.content);
    m_lookupField->setPlaceholderText(at::kRbacLookupHint);
    m_lookupField->setAccessibleName(at::kRbacLookupHint);
    m_lookupField->setText(typed);
    lookupRow->addWidget(m_lookupField, 1);
    m_lookupButton = new QPushButton(at::kRbacLookup, body.content);
    setButtonVariant(m_lookupButton, "filled");
    m_lookupButton->setAccessibleName(at::kRbacLookup);
    lookupRow->addWidget(m_lookupButton);
    body.column->addLayout(lookupRow);
    connect(m_lookupField, &QLineEdit::returnPressed, this, &RbacScreen::lookup);
    connect(m_lookupButton, &QPushButton::clicked, this, &RbacScreen::lookup);
    m_sectionHost = new QWidget(body.content);
    auto *sectionColumn = new QVBoxLayout(m_sectionHost);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(8);
    body.column->addWidget(m_sectionHost);
    body.column->addWidget(new VeltoSectionHeader(at::kRbacCatalogSection, at::kRbacCatalogCaption, body.content));
    for (const QString &role : std::as_const(m_roles))
        body.column->addWidget(new CatalogCard(role, state.value->value(role), body.content));
    body.column->addStretch(1);
    m_stack->addWidget(m_data);
    m_stack->setCurrentWidget(m_data);
    m_sectionBox = nullptr;
    renderGrants();
    setFocusProxy(m_lookupField);
}

void RbacScreen::lookup()
{
    if (!m_lookupField)
        return;
    const QString account = m_lookupField->text().trimmed();
    if (account.isEmpty())
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_account = account;
    refreshGrants();
}

void RbacScreen::refreshGrants()
{
    if (!m_account)
        return;
    const quint64 generation = ++m_generation;
    m_grants = AsyncValue<QList<AdminGrant>>::loading();
    renderGrants();
    detach(loadGrants(QPointer<RbacScreen>(this), adminApiServiceProvider(m_c), *m_account, generation),
           QStringLiteral("admin.rbac.grants"));
}

QCoro::Task<> RbacScreen::loadGrants(QPointer<RbacScreen> self, std::shared_ptr<AdminApiService> api, QString account,
                                     quint64 generation)
{
    AsyncValue<QList<AdminGrant>> outcome;
    try {
        outcome = AsyncValue<QList<AdminGrant>>::data(co_await api->grants(account));
    } catch (...) {
        outcome = AsyncValue<QList<AdminGrant>>::failure(std::current_exception());
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_grants = std::move(outcome);
    self->renderGrants();
}

void RbacScreen::renderGrants()
{
    if (!m_sectionHost)
        return;
    auto *column = static_cast<QVBoxLayout *>(m_sectionHost->layout());
    if (m_sectionBox) {
        column->removeWidget(m_sectionBox);
        m_sectionBox->hide();
        m_sectionBox->deleteLater();
    }
    m_grantButton = nullptr;
    m_sectionLabel = nullptr;
    m_sectionBox = new QWidget(m_sectionHost);
    auto *v = new QVBoxLayout(m_sectionBox);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    fillGrants(v);
    column->addWidget(m_sectionBox);
    // Shown at once with what it holds, not when the layout gets round to it.
    m_sectionBox->show();
}

void RbacScreen::fillGrants(QVBoxLayout *v)
{
    if (!m_account) {
        m_section = Section::NoAccount;
        auto *card = rbacNoteCard(at::kRbacLookupFirst, &VeltoColors::textSecondary, m_sectionBox);
        m_sectionLabel = card->findChild<QLabel *>();
        v->addWidget(card);
        return;
    }
    if (m_grants.isLoading()) {
        m_section = Section::Waiting;
        m_sectionLabel = rbacCentred(at::kLoadingEllipsis, m_sectionBox);
        v->addWidget(m_sectionLabel);
        return;
    }
    if (m_grants.hasError()) {
        m_section = Section::Failed;
        auto *card = rbacNoteCard(isAdminForbidden(m_grants.error) ? at::kRbacForbidden : at::kRbacGrantsFailed,
                                  &VeltoColors::danger, m_sectionBox);
        m_sectionLabel = card->findChild<QLabel *>();
        v->addWidget(card);
        return;
    }
    m_section = Section::Done;
    const QDateTime now = m_clock->nowUtc();
    const std::shared_ptr<AdminApiService> api = adminApiServiceProvider(m_c);
    const QList<AdminGrant> &grants = *m_grants.value;
    if (grants.isEmpty())
        v->addWidget(rbacNoteCard(at::kRbacNoGrants, &VeltoColors::textSecondary, m_sectionBox));
    for (const AdminGrant &g : grants) {
        v->addWidget(new GrantRow(
            g, now, api, [this] { refreshGrants(); }, m_sectionBox));
    }
    m_grantButton = new QPushButton(at::kRbacGrantButton, m_sectionBox);
    setButtonVariant(m_grantButton, "filled");
    m_grantButton->setIcon(veltoGlyphIcon(VeltoGlyph::Plus, 16, veltoColors().onAccent, devicePixelRatioF()));
    m_grantButton->setAccessibleName(at::kRbacGrantButton);
    connect(m_grantButton, &QPushButton::clicked, this, &RbacScreen::openGrantSheet);
    v->addWidget(m_grantButton);
}

QString RbacScreen::sectionText() const { return m_sectionLabel ? m_sectionLabel->text() : QString(); }

QList<GrantRow *> RbacScreen::rows() const
{
    return m_sectionBox ? m_sectionBox->findChildren<GrantRow *>() : QList<GrantRow *>();
}

QList<CatalogCard *> RbacScreen::catalogCards() const
{
    return m_data ? m_data->findChildren<CatalogCard *>() : QList<CatalogCard *>();
}

QStringList RbacScreen::offeredRoles() const
{
    if (!m_grants.hasValue())
        return {};
    const QDateTime now = m_clock->nowUtc();
    QStringList active;
    for (const AdminGrant &g : *m_grants.value)
        if (g.isActive(now))
            active << g.roleCode;
    QStringList offered;
    for (const QString &role : m_roles)
        if (!active.contains(role))
            offered << role;
    return offered;
}

void RbacScreen::openGrantSheet()
{
    if (!m_account)
        return;
    const QStringList offered = offeredRoles();
    if (offered.isEmpty()) {
        VeltoToast::show(this, at::kRbacNothingLeft, std::chrono::seconds(4));
        return;
    }
    auto *sheet = new GrantSheet(*m_account, offered, adminApiServiceProvider(m_c), [this] { refreshGrants(); });
    detach(askGrant(QPointer<RbacScreen>(this), sheet), QStringLiteral("admin.rbac.sheet"));
}

QCoro::Task<> RbacScreen::askGrant(QPointer<RbacScreen> self, QWidget *sheet)
{
    QPointer<QWidget> button = self->m_grantButton;
    co_await VeltoBottomSheet::ask(self, sheet, at::kRbacSheetTitle);
    // Focus goes back where the sheet was opened from.
    if (self && button)
        button->setFocus();
}

void RbacScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
