#include "care/ui/share_respond_screen.h"

#include "care/care_api_service.h"
#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "core/failure_text.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace velto {

namespace ct = care_text;

ShareRespondScreen::ShareRespondScreen(AppContainer &c, NavigatorModel *nav, QString shareId, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_shareId(std::move(shareId))
{
    setAccessibleName(ct::kRespondTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ct::kRespondTitle, this);
    bar->addBackButton([this] { leave(); });
    outer->addWidget(bar);
    const ScrollColumn body = makeScrollColumn(this, QMargins(20, 24, 20, 24), 14);
    outer->addWidget(body.scroll, 1);
    QWidget *page = body.content;
    QVBoxLayout *column = body.column;

    auto *avatar = new QLabel(ct::kRequester.left(1), page);
    avatar->setFixedSize(56, 56);
    avatar->setAlignment(Qt::AlignCenter);
    onThemeChanged(avatar, [avatar] {
        const VeltoColors &c = veltoColors();
        avatar->setFont(VeltoTextStyles::titleMd().font());
        avatar->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:28px;")
                                  .arg(c.accent.name(QColor::HexArgb), c.onAccent.name(QColor::HexArgb)));
    });
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addWidget(themedLabel(ct::kRespondHeading, page, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary,
                                  Qt::AlignHCenter));

    auto *what = new QWidget;
    auto *whatRow = new QHBoxLayout(what);
    whatRow->setContentsMargins(0, 0, 0, 0);
    auto *star = new QLabel(what);
    star->setPixmap(careStarOutlineIcon(veltoColors().textSecondary).pixmap(24, 24));
    whatRow->addWidget(star, 0, Qt::AlignTop);
    auto *whatTexts = new QVBoxLayout;
    whatTexts->addWidget(themedLabel(ct::kRespondEvent, what, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    whatTexts->addWidget(themedLabel(ct::kRespondShared, what, VeltoTextStyles::bodyXs(), &VeltoColors::textSecondary));
    whatRow->addLayout(whatTexts, 1);
    column->addWidget(new VeltoQuietCard(what, std::nullopt, {}, page));
    column->addWidget(new VeltoDisclosureBanner(ct::kRespondDisclosure, page));

    // Sharing back would hand the user's own days to someone this screen cannot name.
    auto *mutualRow = new QHBoxLayout;
    auto *mutualTexts = new QVBoxLayout;
    mutualTexts->addWidget(
        themedLabel(ct::kMutualQuestion, page, VeltoTextStyles::bodyLg(), &VeltoColors::textPrimary));
    mutualTexts->addWidget(themedLabel(ct::kMutualBody, page, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    QLabel *why = themedLabel(ct::kMutualUnavailable, page, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary);
    why->setWordWrap(true);
    mutualTexts->addWidget(why);
    mutualRow->addLayout(mutualTexts, 1);
    m_mutual = new QCheckBox(page);
    m_mutual->setAccessibleName(ct::kMutualQuestion);
    m_mutual->setAccessibleDescription(ct::kMutualUnavailable);
    m_mutual->setChecked(false);
    m_mutual->setEnabled(false);
    mutualRow->addWidget(m_mutual, 0, Qt::AlignTop);
    column->addLayout(mutualRow);

    column->addSpacing(8);
    m_accept = new VeltoBusyButton(ct::kAccept, "filled", page);
    m_accept->setFixedHeight(52);
    connect(m_accept, &QPushButton::clicked, this, [this] { respond(QStringLiteral("accept")); });
    column->addWidget(m_accept);
    m_later = new QPushButton(ct::kLater, page);
    setButtonVariant(m_later, "text");
    connect(m_later, &QPushButton::clicked, this, &ShareRespondScreen::leave);
    column->addWidget(m_later);
    m_reject = new QPushButton(ct::kReject, page);
    setButtonVariant(m_reject, "text");
    connect(m_reject, &QPushButton::clicked, this, [this] { respond(QStringLiteral("reject")); });
    column->addWidget(m_reject);
    column->addStretch(1);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ShareRespondScreen::leave);
}

void ShareRespondScreen::leave()
{
    if (m_nav)
        m_nav->pop();
}

void ShareRespondScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_accept->setBusy(busy);
    m_later->setEnabled(!busy);
    m_reject->setEnabled(!busy);
}

void ShareRespondScreen::respond(const QString &action)
{
    if (m_busy)
        return;
    setBusy(true);
    detach(runRespond(QPointer(this), action));
}

QCoro::Task<> ShareRespondScreen::runRespond(QPointer<ShareRespondScreen> self, QString action)
{
    AppContainer *c = &self->m_c;
    const std::shared_ptr<CareApiService> api = careApiServiceProvider(*c);
    const bool accept = action == QLatin1String("accept");
    try {
        co_await api->respondShare(self->m_shareId, action, accept && self->m_mutual->isChecked());
        if (!self)
            co_return;
        if (accept)
            invalidateCareLoaders(*c);
        self->setBusy(false);
        self->leave();
        co_return;
    } catch (...) {
        // A request that is gone or answered already was handled elsewhere.
        if (self)
            VeltoToast::show(self.data(), failureText(std::current_exception(), {.other = ct::kRespondFailed,
                                                                                 .notFound = ct::kAlreadyHandled,
                                                                                 .conflict = ct::kAlreadyHandled}));
    }
    if (self)
        self->setBusy(false);
}

} // namespace velto
