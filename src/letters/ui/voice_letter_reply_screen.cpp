/*
 * Shows the letter being answered as a quote, explains that a room will open, and offers one reply
 * button. A press sets m_replying, makes the button busy and disabled, then detaches runReply,
 * which asks the service to reply. On success the navigator replaces this screen with the returned
 * conversation. On failure the button is restored and a toast appears, so the user can try again.
 * The flag and the disabled button keep at most one request running at a time.
 */
#include "letters/ui/voice_letter_reply_screen.h"

#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;
using namespace std::chrono_literals;

namespace {

// The quoted letter: a 3 px rule on its leading edge, a microphone, the handle and
// the length.
QFrame *voiceQuote(const PoolVoiceLetter &letter, QWidget *parent)
{
    // The object name lets the style sheet below match only this frame and not its child labels.
    auto *quote = new QFrame(parent);
    quote->setObjectName(QStringLiteral("voiceQuote"));
    auto *row = new QHBoxLayout(quote);
    // The left margin of 15 leaves room for the 3 px left border, so the content sits 12 px inside
    // it, like the other sides.
    row->setContentsMargins(15, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(voiceLetterMark(quote), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(letter.senderHandle, quote, VeltoTextStyles::labelSm(), &VeltoColors::textSecondary));
    texts->addWidget(themedLabel(lt::voiceLetterLength(letter.durationMs), quote, VeltoTextStyles::bodyMd(),
                                 &VeltoColors::textPrimary));
    row->addLayout(texts, 1);
    // The style sheet is rebuilt on every theme change because it bakes in the current colours as
    // ARGB hex strings.
    onThemeChanged(quote, [quote] {
        quote->setStyleSheet(
            QStringLiteral("QFrame#voiceQuote { background: %1; border-left: 3px solid %2; "
                           "border-top-right-radius: 8px; border-bottom-right-radius: 8px; }")
                .arg(veltoColors().surfaceMuted.name(QColor::HexArgb), veltoColors().border.name(QColor::HexArgb)));
    });
    return quote;
}

} // namespace

VoiceLetterReplyScreen::VoiceLetterReplyScreen(AppContainer &c, NavigatorModel &nav, PoolVoiceLetter letter,
                                               QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(voiceLettersApiServiceProvider(c)), m_letter(std::move(letter))
{
    setAccessibleName(lt::replyTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Cancel in the header and the back keys both pop the screen without sending anything.
    outer->addWidget(letterHeader(
        lt::replyTitle(), lt::cancel(), [this] { m_nav.pop(); }, this));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    outer->addLayout(column, 1);
    column->addWidget(voiceQuote(m_letter, this));
    column->addSpacing(20);
    column->addWidget(themedLabel(lt::newRoomOpens(), this, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    column->addSpacing(8);
    column->addWidget(
        themedLabel(lt::sendFirstMessage(), this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    column->addStretch(1);
    m_reply = new VeltoBusyButton(lt::replyAction(), "filled", this);
    m_reply->setAccessibleName(lt::replyAction());
    m_reply->setMinimumHeight(52);
    connect(m_reply, &QPushButton::clicked, this, &VoiceLetterReplyScreen::reply);
    column->addWidget(m_reply);
    bindBackKeys(this, [this] { m_nav.pop(); });
}

void VoiceLetterReplyScreen::reply()
{
    // A press while a reply is already running is ignored.
    if (m_replying)
        return;
    m_replying = true;
    m_reply->setBusy(true);
    m_reply->setEnabled(false);
    // The screen is passed as a QPointer, and the service and letter id by value, so the coroutine
    // keeps what it needs even if the screen closes mid-request.
    detach(runReply(QPointer(this), m_api, m_letter.letterId));
}

QCoro::Task<> VoiceLetterReplyScreen::runReply(QPointer<VoiceLetterReplyScreen> self,
                                               std::shared_ptr<VoiceLettersApiService> api, QString letterId)
{
    try {
        const VoiceLetterReplyResult result = co_await api->reply(letterId);
        // The screen may have closed while the request was pending; then nothing is shown or
        // navigated.
        if (!self)
            co_return;
        VeltoToast::showNotice(self, lt::roomOpened(), 2s);
        // replace rather than push: the conversation takes this screen's place, so the answered
        // reply screen is not left beneath it.
        self->m_nav.replace(QStringLiteral("/messages/chat/") + pathSegment(result.conversationId));
    } catch (const std::exception &) {
        if (!self)
            co_return;
        self->m_replying = false;
        self->m_reply->setBusy(false);
        self->m_reply->setEnabled(true);
        VeltoToast::show(self, lt::replyFailed(), 4s);
    }
}

} // namespace velto
