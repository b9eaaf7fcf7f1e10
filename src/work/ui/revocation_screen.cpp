/*
 * Builds the consent-withdrawal screen as two pages in a stacked widget: an explanation page of
 * cards and a separate confirmation page. The withdraw button on the first page only switches to
 * the second page. The confirm button there calls revoke, which records the revoked
 * performance-module consent in a detached coroutine. m_busy blocks a second request while one is
 * running, and refresh mirrors it into the buttons. On success the consent-state loader is
 * invalidated and the navigator goes to the profile. On failure the error text is set on the
 * explanation page.
 */
#include "work/ui/revocation_screen.h"

#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/work_providers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace {

// Builds one rounded card: a header label, then one label per item with a middle-dot prefix. The
// '#revokeCard' selector scopes the background and radius to the card itself, so the child labels
// don't inherit them.
QFrame *revokeCard(QWidget *parent, const QColor &fill, const QString &header, const QColor &headerColour,
                   const QStringList &items, const QColor &itemColour)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("revokeCard"));
    card->setStyleSheet(QStringLiteral("#revokeCard{background:%1;border-radius:12px;}").arg(fill.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(wpLabel(header, card, VeltoTextStyles::labelMd(), headerColour));
    for (const QString &item : items) {
        // A footnote ("* ...") stands as written, quieter than the list.
        const bool footnote = item.startsWith(QLatin1Char('*'));
        column->addWidget(wpLabel(footnote ? item : QStringLiteral("· ") + item, card, VeltoTextStyles::bodySm(),
                                  footnote ? wp::muted() : itemColour));
    }
    return card;
}

} // namespace

RevocationScreen::RevocationScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav)
{
    setAccessibleName(wt::kRevokeTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The explanation page is added first, so it shows first. isConfirming tells the pages apart
    // by widget, not by index.
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_explain = new QWidget(m_pages);
    {
        auto *column = new QVBoxLayout(m_explain);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new VeltoAppBar(wt::kRevokeTitle, m_explain);
        // The app-bar back button leaves the screen; it does not step between pages.
        bar->addBackButton([this] { leave(); });
        column->addWidget(bar);
        auto *scroll = new QScrollArea(m_explain);
        // Resizable, so the body tracks the viewport and only grows taller than it when the
        // content needs it.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *body = new QWidget(scroll);
        body->setObjectName(QStringLiteral("revokeBody"));
        body->setStyleSheet(QStringLiteral("#revokeBody{background:%1;}").arg(wp::page().name()));
        auto *list = new QVBoxLayout(body);
        list->setContentsMargins(16, 16, 16, 16);
        list->setSpacing(12);
        list->addWidget(wpLabel(wt::kRevokeLead, body, VeltoTextStyles::bodyMd(), wp::lightText()));
        list->addWidget(
            revokeCard(body, wp::surface(), QStringLiteral("✓ 유지되는 것"), wp::gold(),
                       {QStringLiteral("메신저 (Work·Life 1:1·그룹 채팅)"), QStringLiteral("Work 핸들 + 골드 배지"),
                        QStringLiteral("Work 번호"), QStringLiteral("기존 포인트 잔액")},
                       wp::secondaryText()));
        list->addWidget(revokeCard(
            body, wp::lowSurface(), QStringLiteral("✗ 비활성화되는 것"), wp::secondaryText(),
            {QStringLiteral("목표·자기보고·게임화 기능"), QStringLiteral("포인트 신규 적립 (기존 잔액 유지)")},
            wp::tertiaryText()));
        list->addWidget(revokeCard(body, wp::lowSurface(), QStringLiteral("✗ 30일 후 삭제되는 것 (WP-F-35)"),
                                   wp::secondaryText(),
                                   {QStringLiteral("목표 원문·자기보고 기록 (본인 소유 데이터)"),
                                    QStringLiteral("XP · streak · 마일스톤"), QStringLiteral("* 팀 집계(익명)는 잔존")},
                                   wp::tertiaryText()));
        list->addWidget(wpLabel(wt::kRevokeReadOnly, body, VeltoTextStyles::bodySm(), wp::tertiaryText()));
        // Starts empty and hidden. Only a failed revoke fills it and shows it, and the next revoke
        // clears it and hides it again.
        m_error = wpLabel(QString(), body, VeltoTextStyles::bodySm(), wp::red());
        m_error->hide();
        list->addWidget(m_error);
        m_revoke = new QPushButton(wt::kRevokeAction, body);
        m_revoke->setAccessibleName(wt::kRevokeAction);
        m_revoke->setMinimumHeight(52);
        m_revoke->setFont(VeltoTextStyles::labelLg().font());
        m_revoke->setCursor(Qt::PointingHandCursor);
        // An outlined, transparent button. The focus rule swaps the border colour so keyboard
        // focus stays visible.
        m_revoke->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                               "border-radius:12px;}QPushButton:focus{border:1px solid %3;}")
                                    .arg(wp::secondaryText().name(), wp::muted().name(), wp::primaryText().name()));
        list->addWidget(m_revoke);
        m_cancel = new WpGhostButton(wt::kCancel, body);
        list->addWidget(m_cancel);
        list->addStretch(1);
        scroll->setWidget(body);
        column->addWidget(scroll, 1);
        // Only opens the confirmation page; nothing is sent until m_confirm is pressed. Presses
        // are ignored while a request runs.
        connect(m_revoke, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                setConfirming(true);
        });
        connect(m_cancel, &QPushButton::clicked, this, [this] { leave(); });
    }
    m_pages->addWidget(m_explain);

    m_confirmPage = new QWidget(m_pages);
    {
        auto *column = new QVBoxLayout(m_confirmPage);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(wpLabel(wt::kRevokeConfirmTitle, m_confirmPage, VeltoTextStyles::titleMd(), wp::primaryText(),
                                  Qt::AlignHCenter));
        column->addWidget(wpLabel(wt::kRevokeConfirmNote, m_confirmPage, VeltoTextStyles::bodySm(), wp::tertiaryText(),
                                  Qt::AlignHCenter));
        column->addSpacing(12);
        m_confirm = new WpPrimaryButton(wt::kRevokeConfirm, m_confirmPage);
        m_confirm->setAccessibleName(wt::kRevokeConfirm);
        column->addWidget(m_confirm);
        m_back = new WpGhostButton(wt::kCancel, m_confirmPage);
        column->addWidget(m_back);
        column->addStretch(1);
        connect(m_confirm, &QPushButton::clicked, this, [this] { revoke(); });
        connect(m_back, &QPushButton::clicked, this, [this] { setConfirming(false); });
    }
    m_pages->addWidget(m_confirmPage);
    // Applies the idle state to both buttons before the first show.
    refresh();
}

bool RevocationScreen::isConfirming() const { return m_pages->currentWidget() == m_confirmPage; }

void RevocationScreen::setConfirming(bool confirming)
{
    m_pages->setCurrentWidget(confirming ? m_confirmPage : m_explain);
    (confirming ? static_cast<QWidget *>(m_confirm) : m_revoke)->setFocus();
}

// Button state comes from m_busy alone, so call this after every change to it. While busy, the
// confirm button shows its busy look and neither button can be pressed.
void RevocationScreen::refresh()
{
    m_revoke->setEnabled(!m_busy);
    m_confirm->setBusy(m_busy);
    m_confirm->setEnabled(!m_busy);
}

// Pops only when the navigator still exists and has a page to return to; otherwise it does
// nothing.
void RevocationScreen::leave()
{
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

void RevocationScreen::revoke()
{
    // A repeated call while a request is in flight returns at once, so one attempt sends at most
    // one request.
    if (m_busy)
        return;
    m_busy = true;
    m_error->clear();
    m_error->hide();
    refresh();
    // The coroutine takes a QPointer and the container pointer rather than capturing this, because
    // the screen may be destroyed before the request ends. revoke itself does not await it.
    detach([](QPointer<RevocationScreen> self, AppContainer *c) -> QCoro::Task<> {
        bool ok = false;
        try {
            // Any exception from getting the service or recording the consent leaves ok false. The
            // catch-all swallows it.
            const auto consents = workConsentApiServiceProvider(*c);
            co_await consents->recordConsent(kConsentPerformanceModule, kConsentRevoked);
            ok = true;
        } catch (...) {
        }
        // Runs before the liveness check, so the consent state is reloaded even if the screen has
        // gone.
        if (ok)
            invalidateWorkLoader(*c, consentStateProviderKey);
        // Everything below touches the screen's members, so stop here if it was destroyed
        // meanwhile.
        if (!self)
            co_return;
        self->m_busy = false;
        self->refresh();
        // On success, leave for the profile; the error label stays hidden.
        if (ok) {
            if (self->m_nav)
                self->m_nav->go(QStringLiteral("/profile"));
            co_return;
        }
        // Seen on the explanation page, after "취소" on this one.
        self->m_error->setText(wt::kRevokeFailed);
        self->m_error->setAccessibleName(wt::kRevokeFailed);
        self->m_error->show();
    }(QPointer<RevocationScreen>(this), &m_c));
}

// Escape steps back one level: from confirmation to explanation, and from explanation out of the
// screen.
void RevocationScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        if (isConfirming())
            setConfirming(false);
        else
            leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Fills the whole widget with the page colour.
void RevocationScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
