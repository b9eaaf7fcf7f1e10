/*
 * Builds the waiting screen that the glass and voice screens share: a header whose back button
 * pops the navigator, a body column for the subclass to fill, then the conversation and withdrawal
 * buttons that addButtons adds. Answers come through the letter events hub. onReplyArrived keeps
 * only events for the letter id in Setup, stores the conversation id and reveals the hidden
 * button. A withdrawal runs as a detached coroutine holding a QPointer, so a screen closed during
 * the request is never touched afterwards.
 */
#include "letters/ui/letter_waiting_screen.h"

#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

LetterWaitingScreen::LetterWaitingScreen(AppContainer &c, NavigatorModel &nav, Setup setup, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_setup(std::move(setup)), m_column(new QVBoxLayout)
{
    setAccessibleName(m_setup.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(letterHeader(
        m_setup.title, {}, [this] { m_nav.pop(); }, this));
    // m_column is created without a parent; the addLayout call below hands it to the outer layout,
    // which then owns it.
    m_column->setContentsMargins(m_setup.columnMargins);
    m_column->setSpacing(m_setup.columnSpacing);
    outer->addLayout(m_column, 1);

    // The hub lives with the container; the connection goes with this screen.
    const std::shared_ptr<LetterEvents> events = letterEventsProvider(c);
    connect(events.get(), &LetterEvents::letterReplyArrivedStream, this, &LetterWaitingScreen::onReplyArrived);
    bindBackKeys(this, [this] { m_nav.pop(); });
}

void LetterWaitingScreen::addButtons(int gap)
{
    m_openConversation = new QPushButton(this);
    setButtonVariant(m_openConversation, "filled");
    m_openConversation->setMinimumHeight(48);
    m_openConversation->hide();
    connect(m_openConversation, &QPushButton::clicked, this, [this] {
        // The button stays hidden until an answer arrives, and the id stays empty, so an earlier
        // click does nothing.
        if (m_conversationId)
            m_nav.push(QStringLiteral("/messages/chat/") + pathSegment(*m_conversationId));
    });
    m_column->addWidget(m_openConversation);
    if (gap > 0)
        m_column->addSpacing(gap);
    m_withdraw = new VeltoBusyButton(m_setup.withdrawLabel, "text", this);
    connect(m_withdraw, &QPushButton::clicked, this, &LetterWaitingScreen::startWithdraw);
    m_column->addWidget(m_withdraw);
}

void LetterWaitingScreen::onReplyArrived(const LetterReplyArrivedEvent &event)
{
    // Events for any other letter are ignored. addButtons must have run before a matching event
    // arrives, because the lines below use the button it creates.
    if (event.letterId != m_setup.letterId)
        return;
    m_conversationId = event.conversationId;
    const QString label = lt::toConversationWith(event.peerHandle);
    m_openConversation->setText(label);
    m_openConversation->setAccessibleName(label);
    m_openConversation->show();
    // The hook runs after the button is visible, so a subclass can rearrange the screen around it.
    replyShown();
    VeltoToast::showNotice(this, lt::replyArrived(), 2s);
}

void LetterWaitingScreen::leaveIfExpired(const QString &letterId)
{
    if (letterId == m_setup.letterId)
        m_nav.replace(m_setup.expiredRoute);
}

void LetterWaitingScreen::startWithdraw()
{
    // A second click while a withdrawal is pending is dropped; the busy state is cleared only on
    // failure or by leaving.
    if (m_withdraw->isBusy())
        return;
    m_withdraw->setBusy(true);
    // The request and the failure text are copied into the coroutine, so it never reads members of
    // a screen that may already be gone.
    detach(runWithdraw(QPointer(this), m_setup.withdraw, m_setup.withdrawFailed));
}

QCoro::Task<> LetterWaitingScreen::runWithdraw(QPointer<LetterWaitingScreen> self,
                                               std::function<QCoro::Task<>()> withdraw, QString failed)
{
    try {
        co_await withdraw();
    } catch (const std::exception &) {
        // The letter still floats: leaving would say otherwise.
        if (self) {
            self->m_withdraw->setBusy(false);
            VeltoToast::show(self, failed);
        }
        co_return;
    }
    // On success the screen leaves only if it still exists.
    if (self)
        self->m_nav.pop();
}

} // namespace velto
