/*
 * Shows a room before joining and walks the user through a two-step join. A stack switches between
 * a loading skeleton, a failure page with retry, the preview (step 0) and the rules page (step 1),
 * where the user picks an identity tier, types an optional alias and agrees to the rules. The
 * preview is fetched at construction and on retry; the user's verified tier, read from a provider,
 * decides whether the gold tier is offered, while the room's minimum tier gates the others.
 * Joining runs as a coroutine: password errors open a password dialog that joins again, pending
 * approval shows a toast, and success navigates to the room.
 */
#include "rooms/ui/room_preview_screen.h"

#include "core/core_providers.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "rooms/ui/meta_blind_banner.h"
#include "rooms/ui/room_texts.h"
#include "rooms/ui/trust_gradient_bar.h"
#include "router/navigator_model.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {
// Fallback for every join failure without a recognised detail code, including errors that are not
// ApiExceptions.
const QString kGeneric = QStringLiteral("입장하지 못했어요. 잠시 후 다시 시도해주세요.");

// Shorthand for themedLabel with body text in the primary colour as defaults.
QLabel *label(const QString &text, QWidget *parent, const VeltoTextStyle &style = VeltoTextStyles::bodyMd(),
              QColor VeltoColors::*color = &VeltoColors::textPrimary)
{
    return themedLabel(text, parent, style, color);
}
} // namespace

// Maps the service's detail codes to messages; an unknown or empty code gets the generic text.
QString joinErrorMessage(const QString &detail)
{
    if (detail == QLatin1String("tier_not_eligible"))
        return QStringLiteral(
            "선택한 신원으로는 입장할 수 없어요. 본인인증을 완료하면 검증 신원으로 입장할 수 있습니다.");
    if (detail == QLatin1String("trust_tier_too_low"))
        return QStringLiteral("이 방은 더 높은 신뢰 등급의 신원만 입장할 수 있어요.");
    // Both password codes share one message because runJoin opens the password dialog for either
    // of them.
    if (detail == QLatin1String("password_required") || detail == QLatin1String("password_invalid"))
        return QStringLiteral("이 방은 입장 암호가 필요해요.");
    if (detail == QLatin1String("invite_required"))
        return QStringLiteral("이 방은 초대를 받은 사람만 입장할 수 있어요.");
    if (detail == QLatin1String("banned"))
        return QStringLiteral("이 방에서 입장이 제한되었어요.");
    return kGeneric;
}

RoomPreviewScreen::RoomPreviewScreen(AppContainer &c, NavigatorModel *nav, QString roomId, QString inviteToken,
                                     QWidget *parent)
    : QWidget(parent), m_container(c), m_nav(nav), m_roomId(std::move(roomId)), m_inviteToken(std::move(inviteToken))
{
    setAccessibleName(QStringLiteral("미리보기"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new VeltoAppBar(QStringLiteral("미리보기"), this);
    // Back first returns from the rules step to the preview; only on the preview does it leave,
    // and then only if the navigator can pop.
    m_appBar->addBackButton([this] {
        if (m_step == 1)
            setStep(0);
        else if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    column->addWidget(m_appBar);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    m_loading = new SkeletonList(4, false, QMargins(16, 16, 16, 16), m_pages);
    m_pages->addWidget(m_loading);

    m_failed = new QWidget(m_pages);
    auto *fl = new QVBoxLayout(m_failed);
    fl->addStretch(1);
    fl->addWidget(themedLabel(QStringLiteral("미리보기를 불러오지 못했습니다."), m_failed, VeltoTextStyles::titleSm(),
                              &VeltoColors::textPrimary, Qt::AlignCenter));
    fl->addWidget(themedLabel(QStringLiteral("잠시 후 다시 시도해주세요."), m_failed, VeltoTextStyles::bodySm(),
                              &VeltoColors::textSecondary, Qt::AlignCenter));
    m_retry = new QPushButton(QStringLiteral("다시 시도"), m_failed);
    m_retry->setAccessibleName(m_retry->text());
    setButtonVariant(m_retry, "filled");
    // Retry simply reruns load, which shows the skeleton again.
    connect(m_retry, &QPushButton::clicked, this, &RoomPreviewScreen::load);
    fl->addWidget(m_retry, 0, Qt::AlignCenter);
    fl->addStretch(1);
    m_pages->addWidget(m_failed);

    // Step 0: filled in once the preview arrives.
    m_previewPage = new QWidget(m_pages);
    auto *pl = new QVBoxLayout(m_previewPage);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_previewPage);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget(scroll);
    // showPreview empties and refills this layout on every load.
    m_previewLayout = new QVBoxLayout(inner);
    m_previewLayout->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(inner);
    pl->addWidget(scroll, 1);
    m_enter = new QPushButton(QStringLiteral("입장하기"), m_previewPage);
    m_enter->setAccessibleName(m_enter->text());
    setButtonVariant(m_enter, "filled");
    // Entering only switches to step 1; nothing is sent until the join button.
    connect(m_enter, &QPushButton::clicked, this, [this] { setStep(1); });
    pl->addWidget(m_enter);
    pl->setContentsMargins(16, 0, 16, 16);
    m_pages->addWidget(m_previewPage);

    // Step 1: the rules, the identity, the alias and the agreement.
    m_rulesPage = new QWidget(m_pages);
    auto *rl = new QVBoxLayout(m_rulesPage);
    rl->setContentsMargins(16, 16, 16, 16);
    m_rulesTitle = label(QString(), m_rulesPage, VeltoTextStyles::titleMd());
    rl->addWidget(m_rulesTitle);
    rl->addWidget(
        label(rooms_texts::serverEncrypted, m_rulesPage, VeltoTextStyles::bodyXs(), &VeltoColors::serverEncryptedText));
    rl->addWidget(label(QStringLiteral("입장 규칙"), m_rulesPage, VeltoTextStyles::titleSm()));
    // The rules are fixed texts, the same for every room.
    for (const char *rule :
         {"서로 존중하며 대화해요.", "욕설·괴롭힘·차별은 금지돼요.", "스팸·사기·불법 콘텐츠는 신고됩니다."})
        rl->addWidget(label(QStringLiteral("· ") + QString::fromUtf8(rule), m_rulesPage, VeltoTextStyles::bodySm(),
                            &VeltoColors::textSecondary));
    rl->addWidget(label(QStringLiteral("입장 신원 선택"), m_rulesPage, VeltoTextStyles::titleSm()));
    // Button index i is cast to RoomIdentityTier(i), so this order must match the enum; index 0 is
    // treated as the gold tier by refreshRules and isTierEnabled.
    const char *titles[3] = {"검증 신원 (Named)", "별명 (Persona)", "휘발 별명 (Incognito)"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(titles[i]), m_rulesPage);
        setButtonVariant(b, "outlined");
        // refreshRules rewrites every button's checked state after each click, so the buttons act
        // as one choice and clicking the current one leaves it checked.
        b->setCheckable(true);
        b->setAccessibleName(QString::fromUtf8(titles[i]));
        connect(b, &QPushButton::clicked, this, [this, i] { chooseTier(RoomIdentityTier(i)); });
        rl->addWidget(b);
        m_tierButtons[i] = b;
    }
    m_floorNote = label(QString(), m_rulesPage, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    rl->addWidget(m_floorNote);
    rl->addWidget(label(QStringLiteral("방 별명 (선택)"), m_rulesPage, VeltoTextStyles::titleSm()));
    rl->addWidget(
        label(QStringLiteral("이 방에서만 사용할 별명을 입력하세요 (1–20자). 비워두면 등급 기본 이름이 사용됩니다."),
              m_rulesPage, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary));
    m_alias = new QLineEdit(m_rulesPage);
    m_alias->setPlaceholderText(QStringLiteral("예: 커피매니아"));
    m_alias->setMaxLength(20);
    m_alias->setAccessibleName(QStringLiteral("방 별명"));
    rl->addWidget(m_alias);
    m_agree = new QCheckBox(QStringLiteral("입장 규칙을 읽었고 동의합니다."), m_rulesPage);
    m_agree->setAccessibleName(m_agree->text());
    // Toggling the agreement recomputes whether join is enabled.
    connect(m_agree, &QCheckBox::toggled, this, &RoomPreviewScreen::refreshRules);
    rl->addWidget(m_agree);
    m_error = label(QString(), m_rulesPage, VeltoTextStyles::bodySm(), &VeltoColors::danger);
    m_error->hide();
    rl->addWidget(m_error);
    rl->addStretch(1);
    m_join = new QPushButton(QStringLiteral("동의하고 입장"), m_rulesPage);
    m_join->setAccessibleName(m_join->text());
    setButtonVariant(m_join, "filled");
    connect(m_join, &QPushButton::clicked, this, &RoomPreviewScreen::join);
    rl->addWidget(m_join);
    m_pages->addWidget(m_rulesPage);

    // The verified tier enables the gold option; until it is known it counts as "none".
    AsyncProvider<QString> &verified = myVerifiedTierProvider(c);
    // readTier runs once right away so the buttons are correct before the provider's first change;
    // each later change re-reads the tier and refreshes the rules.
    const auto readTier = [this, &verified] {
        const AsyncValue<QString> &v = verified.value();
        m_verifiedTier = v.hasValue() ? *v.value : QStringLiteral("none");
        refreshRules();
    };
    connect(&verified, &ChangeNotifier::changed, this, readTier);
    readTier();
    load();
}

void RoomPreviewScreen::load()
{
    // The skeleton is shown for every load, retries included.
    m_pages->setCurrentWidget(m_loading);
    detach(
        [](QPointer<RoomPreviewScreen> self, std::shared_ptr<RoomPreviewApiService> api, QString id) -> QCoro::Task<> {
            // Any exception is swallowed: a failed fetch only shows the failure page, with no
            // detail.
            std::optional<RoomPreview> preview;
            try {
                preview = co_await api->getPreview(id);
            } catch (...) {
            }
            // The screen may have closed while the preview was loading.
            if (!self)
                co_return;
            if (!preview) {
                self->m_pages->setCurrentWidget(self->m_failed);
                co_return;
            }
            self->showPreview(*preview);
        }(this, roomPreviewApiServiceProvider(m_container), m_roomId));
}

void RoomPreviewScreen::showPreview(const RoomPreview &p)
{
    m_preview = p;
    // Removes and deletes everything from an earlier load so a retry does not stack duplicate
    // widgets; the stretch item has no widget, and deleting that null pointer is harmless.
    while (QLayoutItem *item = m_previewLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *parent = m_previewLayout->parentWidget();
    m_previewLayout->addWidget(label(p.title, parent, VeltoTextStyles::titleLg()));
    m_previewLayout->addWidget(label(formatCount(p.memberCount) + QStringLiteral("명"), parent,
                                     VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    m_previewLayout->addWidget(label(QStringLiteral("▪ ") + rooms_texts::serverEncrypted, parent,
                                     VeltoTextStyles::bodyXs(), &VeltoColors::serverEncryptedText));
    m_previewLayout->addWidget(new MetaBlindBanner(parent));
    // Topic and announcement are shown only when non-blank after trimming.
    if (p.topic && !p.topic->trimmed().isEmpty()) {
        m_previewLayout->addWidget(
            label(QStringLiteral("주제"), parent, VeltoTextStyles::labelMd(), &VeltoColors::textTertiary));
        m_previewLayout->addWidget(label(p.topic->trimmed(), parent));
    }
    if (p.announcement && !p.announcement->trimmed().isEmpty())
        m_previewLayout->addWidget(label(QStringLiteral("📣 ") + p.announcement->trimmed(), parent));
    m_previewLayout->addWidget(
        label(QStringLiteral("신뢰 분포"), parent, VeltoTextStyles::labelMd(), &VeltoColors::textTertiary));
    m_previewLayout->addWidget(
        new TrustGradientBar(p.trustBreakdown.gold, p.trustBreakdown.persona, p.trustBreakdown.incognito, parent));
    m_previewLayout->addWidget(
        label(QStringLiteral("최근 메시지"), parent, VeltoTextStyles::labelMd(), &VeltoColors::textTertiary));
    if (p.recent.isEmpty())
        m_previewLayout->addWidget(label(QStringLiteral("아직 메시지가 없어요."), parent, VeltoTextStyles::bodySm(),
                                         &VeltoColors::textSecondary));
    for (const QString &text : p.recent)
        m_previewLayout->addWidget(label(text, parent, VeltoTextStyles::bodySm()));
    m_previewLayout->addStretch(1);
    m_rulesTitle->setText(p.title);
    // Refreshing is needed because the room's minimum tier, now known, can disable tiers.
    refreshRules();
    // Before a preview existed, setStep only changed the title; calling it again now shows the
    // page for the current step.
    setStep(m_step);
}

QString RoomPreviewScreen::showing() const
{
    const QWidget *w = m_pages->currentWidget();
    // Anything other than the three named pages counts as the preview.
    return w == m_loading     ? QStringLiteral("loading")
           : w == m_failed    ? QStringLiteral("error")
           : w == m_rulesPage ? QStringLiteral("rules")
                              : QStringLiteral("preview");
}

void RoomPreviewScreen::setStep(int step)
{
    m_step = step;
    m_appBar->setTitle(step == 0 ? QStringLiteral("미리보기") : QStringLiteral("입장 규칙"));
    // Without a preview the stack stays on the loading or failure page.
    if (m_preview)
        m_pages->setCurrentWidget(step == 0 ? m_previewPage : m_rulesPage);
}

bool RoomPreviewScreen::isTierEnabled(RoomIdentityTier tier) const
{
    // Before the preview arrives the floor is rank 0, so no tier is excluded by it.
    const int floor = m_preview ? tierRank(m_preview->minTrustTier) : 0;
    // Gold depends only on the user's own verification, not on the room's floor.
    if (tier == RoomIdentityTier::Gold)
        return m_verifiedTier == QLatin1String("gold");
    // Other tiers pass when their rank is at least the floor's; tierRank decides that order.
    return tierRank(tierWireName(tier)) >= floor;
}

void RoomPreviewScreen::chooseTier(RoomIdentityTier tier)
{
    // Choosing a tier the room does not allow leaves the previous choice in place.
    if (!isTierEnabled(tier))
        return;
    m_tier = tier;
    refreshRules();
}

void RoomPreviewScreen::refreshRules()
{
    const bool verified = m_verifiedTier == QLatin1String("gold");
    m_tierButtons[0]->setToolTip(
        verified ? QStringLiteral("본인인증 완료 · 골드 배지로 입장 (신원 검증일 뿐, 내용 보호 아님)")
                 : QStringLiteral("본인인증을 완료하면 사용할 수 있어요."));
    m_tierButtons[1]->setToolTip(QStringLiteral("안정적인 별명으로 입장합니다. 실명·연락처는 공개되지 않아요."));
    m_tierButtons[2]->setToolTip(QStringLiteral("일회성 별명으로 입장합니다. 서버는 메시지 내용을 읽을 수 있어요."));
    // A button shows checked only if its tier is both chosen and allowed, so a chosen tier that
    // becomes disallowed leaves none checked and join disabled until the user picks again.
    for (int i = 0; i < 3; ++i) {
        const bool enabled = isTierEnabled(RoomIdentityTier(i));
        m_tierButtons[i]->setEnabled(enabled);
        m_tierButtons[i]->setChecked(enabled && m_tier == RoomIdentityTier(i));
        m_tierButtons[i]->setAccessibleDescription(m_tierButtons[i]->toolTip());
    }
    // Defaults to the lowest floor before the preview: gold gets its own note, incognito gets none
    // (hidden), and any other value gets the persona-or-above note.
    const QString floor = m_preview ? m_preview->minTrustTier : QStringLiteral("incognito");
    m_floorNote->setText(floor == QLatin1String("gold") ? QStringLiteral("이 방은 검증 신원만 입장할 수 있어요.")
                         : floor == QLatin1String("incognito")
                             ? QString()
                             : QStringLiteral("이 방은 별명 이상 신원만 입장할 수 있어요."));
    m_floorNote->setVisible(!m_floorNote->text().isEmpty());
    // Only a tier the room lets in can be sent: a disabled choice never reaches the service.
    m_join->setEnabled(m_agree->isChecked() && !m_joining && isTierEnabled(m_tier));
    m_join->setText(m_joining ? QStringLiteral("…") : QStringLiteral("동의하고 입장"));
}

void RoomPreviewScreen::join()
{
    // The same conditions that enable the button are checked again, since join() can also be
    // called directly.
    if (!m_agree->isChecked() || m_joining || !isTierEnabled(m_tier))
        return;
    // The first attempt sends an empty password; the password dialog supplies one on retry.
    detach([](QPointer<RoomPreviewScreen> self) -> QCoro::Task<> { co_await self->runJoin(QString()); }(this));
}

QCoro::Task<> RoomPreviewScreen::runJoin(QString password)
{
    QPointer<RoomPreviewScreen> self(this);
    // While m_joining is set, refreshRules keeps the join button disabled and showing "…".
    m_joining = true;
    m_error->hide();
    refreshRules();
    QPointer<NavigatorModel> nav = m_nav;
    const QString roomId = m_roomId;
    // All values are read before the await: an empty trimmed alias lets the service use the tier's
    // default name, as the hint says.
    const JoinRoomValues values{tierWireName(m_tier), m_alias->text().trimmed(), password, m_inviteToken};
    Json answer;
    QString failure;
    QString detail;
    try {
        const std::shared_ptr<RoomsApiService> api = roomsApiServiceProvider(m_container);
        answer = co_await api->joinRoom(roomId, values);
    } catch (const ApiException &e) {
        detail = e.detail();
        failure = joinErrorMessage(detail);
    } catch (...) {
        failure = kGeneric;
    }
    // The screen may have closed during the request.
    if (!self)
        co_return;
    if ((detail == QLatin1String("password_required") || detail == QLatin1String("password_invalid"))) {
        // Ask for the room's password and join again with it.
        auto *dialog = VeltoAlertDialog::openTextField(this, QStringLiteral("입장 암호"), QString(),
                                                       QStringLiteral("암호"), 64, QStringLiteral("취소"),
                                                       QStringLiteral("입장"), VeltoAlertDialog::Tone::Accent);
        if (detail == QLatin1String("password_invalid"))
            dialog->lineEdit()->setPlaceholderText(QStringLiteral("암호가 맞지 않아요"));
        dialog->lineEdit()->setEchoMode(QLineEdit::Password);
        // m_joining is cleared and the error shown before the dialog is answered; an empty
        // confirmation sends nothing, and each retry runs runJoin again, so a wrong password opens
        // a fresh dialog.
        m_joining = false;
        m_error->setText(failure);
        m_error->show();
        refreshRules();
        connect(dialog, &VeltoAlertDialog::confirmed, this, [this](const QString &text) {
            if (!text.isEmpty() && !m_joining)
                detach([](QPointer<RoomPreviewScreen> s, QString pw) -> QCoro::Task<> {
                    co_await s->runJoin(pw);
                }(this, text));
        });
        co_return;
    }
    m_joining = false;
    if (!failure.isEmpty()) {
        m_error->setText(failure);
        m_error->show();
        refreshRules();
        co_return;
    }
    // A missing or non-string status counts as joined.
    const QString status = answer.contains("status") && answer["status"].is_string()
                               ? qs(answer["status"].get<std::string>())
                               : QStringLiteral("joined");
    // Pending approval keeps the user on this screen; refreshRules re-enables the button since
    // m_joining is already false.
    if (status == QLatin1String("pending_approval")) {
        refreshRules();
        VeltoToast::show(this, QStringLiteral("입장 신청을 보냈어요. 방장의 승인을 기다리는 중입니다."),
                         std::chrono::milliseconds(4000));
        co_return;
    }
    const QString welcome = answer.contains("welcome") && answer["welcome"].is_string()
                                ? qs(answer["welcome"].get<std::string>()).trimmed()
                                : QString();
    // The window is read before navigating, so the welcome toast has a place to appear whatever go
    // does to this screen.
    QWidget *anchor = window();
    if (nav)
        nav->go(QStringLiteral("/openchat/room/") + QString::fromLatin1(QUrl::toPercentEncoding(roomId)));
    if (!welcome.isEmpty())
        VeltoToast::show(anchor, welcome);
}

void RoomPreviewScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape behaves like the app bar's back button: rules to preview first, then leaving.
    if (event->key() == Qt::Key_Escape) {
        if (m_step == 1)
            setStep(0);
        else if (m_nav && m_nav->canPop())
            m_nav->pop();
        return;
    }
    // Every other key goes to QWidget's normal handling.
    QWidget::keyPressEvent(event);
}

} // namespace velto
