/*
 * The shared reply screen and its glass-letter form. The screen quotes the letter and offers a
 * text box with a counter. It sends through a Send callable from the subclass that yields the new
 * conversation's id. send() marks the screen busy and hands off to a detached coroutine. On
 * success, the coroutine passes the body to the opening-messages store and replaces this route
 * with the chat; on failure it frees the form again. The glass callable replies through the glass
 * service, then may store the letter's handle as the conversation's alias.
 */
#include "letters/ui/letter_reply_screen.h"

#include "conversation/conversation_providers.h"
#include "conversation/opening_messages.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/glass_letter_reply_screen.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "messaging/conversation_aliases.h"
#include "messaging/messaging_providers.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

LetterReplyScreen::LetterReplyScreen(AppContainer &c, NavigatorModel &nav, const QString &handle,
                                     const QString &quotedBody, Send sendReply, QString failedText, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_sendReply(std::move(sendReply)), m_openings(openingMessagesProvider(c)),
      m_failedText(std::move(failedText))
{
    setAccessibleName(lt::replyTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(letterHeader(
        lt::replyTitle(), lt::cancel(), [this] { m_nav.pop(); }, this));
    ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    outer->addWidget(body.scroll, 1);

    auto *quote = new QFrame(body.content);
    quote->setObjectName(QStringLiteral("quotedLetter"));
    auto *quoteColumn = new QVBoxLayout(quote);
    quoteColumn->setContentsMargins(12, 10, 12, 10);
    quoteColumn->addWidget(themedLabel(handle, quote, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    QLabel *quoted = themedLabel(QStringLiteral("\"") + quotedBody + QStringLiteral("\""), quote,
                                 VeltoTextStyles::bodySm(), &VeltoColors::textPrimary);
    // The quote is capped at three lines plus 4.
    quoted->setMaximumHeight(quoted->fontMetrics().lineSpacing() * 3 + 4);
    quoteColumn->addWidget(quoted);
    onThemeChanged(quote, [quote] {
        quote->setStyleSheet(
            QStringLiteral("QFrame#quotedLetter { background: %1; border-left: 3px solid %2; border-top-right-radius: "
                           "8px; border-bottom-right-radius: 8px; }")
                .arg(veltoColors().surfaceMuted.name(), veltoColors().border.name()));
    });
    body.column->addWidget(quote);

    const LetterBox box = addLetterBox(body.content, body.column, lt::replyHint(), lt::replyFieldName(), 4, 120);
    m_field = box.field;
    m_counter = box.counter;
    body.column->addStretch(1);

    m_send = addSendBar(this, outer, lt::sendReply());
    connect(m_send, &QPushButton::clicked, this, &LetterReplyScreen::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &LetterReplyScreen::refresh);
    bindBackKeys(this, [this] { m_nav.pop(); });
    refresh();
}

// Sending needs no send in flight and some text once trimmed; a blank or whitespace-only box keeps
// the button off.
bool LetterReplyScreen::canSend() const { return !m_sending && !m_field->trimmedText().isEmpty(); }

void LetterReplyScreen::refresh() { m_send->setEnabled(canSend()); }

void LetterReplyScreen::send()
{
    if (!canSend())
        return;
    // The flag is set before refresh() so the button disables at once, and a second click returns
    // at the guard above.
    m_sending = true;
    m_send->setBusy(true);
    refresh();
    // The callable, the store and the text are handed over as copies, so the coroutine needs the
    // screen only for its outcome.
    detach(runSend(QPointer(this), m_sendReply, m_openings, m_field->trimmedText()));
}

QCoro::Task<> LetterReplyScreen::runSend(QPointer<LetterReplyScreen> self, Send sendReply,
                                         std::shared_ptr<OpeningMessages> openings, QString body)
{
    try {
        const QString conversationId = co_await sendReply(body);
        // The service keeps the answer for the letter alone and cannot read the
        // conversation: this device sends it there, sealed, the first time the
        // conversation opens (now, or later when this screen was closed meanwhile).
        openings->hand(conversationId, body);
        if (!self)
            co_return;
        VeltoToast::showNotice(self, lt::replySent(), 2s);
        // Replace, so going back from the chat does not return to a reply already sent.
        self->m_nav.replace(QStringLiteral("/messages/chat/") + pathSegment(conversationId));
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // A failure restores the form with the typed text still there, so the user can try again.
        self->m_sending = false;
        self->m_send->setBusy(false);
        self->refresh();
        VeltoToast::show(self, self->m_failedText);
    }
}

namespace {

// The conversation the reply opens names the anonymous writer by the letter's own
// handle: an anonymous letter never shows whose account wrote it.
QCoro::Task<QString> replyToGlassLetter(std::shared_ptr<GlassLettersApiService> api, AliasNotifier *aliases,
                                        QString letterId, QString handle, QString body)
{
    const QString conversationId = (co_await api->reply(letterId, body)).conversationId;
    // The alias is set only when the conversation has none and the handle is not blank, so an
    // existing name is never overwritten.
    if (!aliases->value().contains(conversationId) && !handle.trimmed().isEmpty()) {
        try {
            co_await aliases->setAlias(conversationId, handle);
        } catch (...) {
            // The reply is sent; a name not kept on this device only costs the name.
        }
    }
    co_return conversationId;
}

} // namespace

// `aliases` is a raw pointer to the provider's notifier, so that notifier must outlive any reply
// in flight.
GlassLetterReplyScreen::GlassLetterReplyScreen(AppContainer &c, NavigatorModel &nav, PoolLetter letter, QWidget *parent)
    : LetterReplyScreen(
          c, nav, letter.senderHandle, letter.body,
          [api = glassLettersApiServiceProvider(c), aliases = &aliasProvider(c), id = letter.id,
           handle = letter.senderHandle](QString body) {
              return replyToGlassLetter(api, aliases, id, handle, std::move(body));
          },
          lt::replyFailed(), parent)
{}

} // namespace velto
