/*
 * Shows the voice pool as a list of cards. A list model answers display and accessibility queries
 * with the sender's card name, and a delegate paints each card from the record read back through
 * LetterRole. The screen builds on the shared inbox base: it adds a header and an encryption
 * banner above the list body. It starts a new fetch through the base's fetchInto whenever a
 * delivered-letter event arrives. Opening a card pushes the view route, with the chosen letter as
 * the route argument.
 */
#include "letters/ui/voice_letter_inbox_screen.h"

#include "calls/ui/server_encrypted_banner.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "letters/letter_events.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;

// Only the display and accessible-text roles are answered here; every other role passed to this
// method yields an empty QVariant.
QVariant PoolVoiceLetterModel::roleData(const PoolVoiceLetter &letter, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return lt::voiceCardName(letter.senderHandle);
    return {};
}

void PoolVoiceLetterDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The whole record is read back through LetterRole, not rebuilt from the display text.
    const PoolVoiceLetter letter = index.data(PoolVoiceLetterModel::LetterRole).value<PoolVoiceLetter>();
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The bottom kGap of the row rect is left unpainted, which separates stacked cards.
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    const QPainterPath shape = paintCard(p, option, card);
    // Clipping to the card's shape keeps the 3 px accent bar inside the card outline. Clipping is
    // turned off right after so that the text below is not cut by it.
    p->setClipPath(shape);
    p->fillRect(QRectF(card.left(), card.top(), 3, card.height()), colors.accent);
    p->setClipping(false);
    const QRectF inner = card.adjusted(12, 12, -16, -12);
    // The inner area is split into three equal rows: handle, length and deadline note. For
    // example, an inner height of 48 gives 16 px rows, and the 16 px glyph is then offset by (16 −
    // 16) / 2 = 0 inside the first row.
    const qreal line = inner.height() / 3;
    paintVeltoGlyph(*p, QRectF(inner.left(), inner.top() + (line - 16) / 2, 16, 16), VeltoGlyph::Microphone,
                    colors.textSecondary);
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::labelSm().font());
    // The handle starts 24 px in, clearing the 16 px glyph plus an 8 px gap.
    p->drawText(QRectF(inner.left() + 24, inner.top(), inner.width() - 24, line), Qt::AlignLeft | Qt::AlignVCenter,
                letter.senderHandle);
    p->setPen(colors.textPrimary);
    p->setFont(VeltoTextStyles::bodySm().font());
    const QRectF lengthRect(inner.left(), inner.top() + line, inner.width(), line);
    // Only the length line is elided to the card width; the handle and the deadline note are drawn
    // as they are.
    p->drawText(
        lengthRect, Qt::AlignLeft | Qt::AlignVCenter,
        p->fontMetrics().elidedText(lt::voiceLetterLength(letter.durationMs), Qt::ElideRight, int(lengthRect.width())));
    p->setPen(colors.textTertiary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                lt::hasDeadline());
    p->restore();
}

VoiceLetterInboxScreen::VoiceLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : LetterInboxScreen(nav,
                        {.title = lt::voiceInboxTitle(),
                         .failed = lt::voicePoolFailed(),
                         .emptyTitle = lt::noVoiceYet(),
                         .emptyNote = lt::voiceMaybeTomorrow(),
                         .skeletonMargins = QMargins(16, 12, 16, 12),
                         .emptyMargins = QMargins(32, 32, 32, 32),
                         .emptyGap = 8,
                         .outerSpacing = 0},
                        parent),
      m_api(voiceLettersApiServiceProvider(c)), m_model(new PoolVoiceLetterModel(this))
{
    // The header's back action pops the navigator; no trailing action is passed.
    outer()->addWidget(letterHeader(
        lt::voiceInboxTitle(), {}, [this] { m_nav.pop(); }, this));
    outer()->addWidget(new ServerEncryptedBanner(this));
    // The delegate gets the list view as its parent.
    addBody(m_model, new PoolVoiceLetterDelegate(list()));

    // A delivered letter may be ours to hear: fetch the pool again. A failed fetch
    // shows its failure also over earlier content: what is shown may no longer be
    // in the pool.
    const std::shared_ptr<LetterEvents> events = letterEventsProvider(c);
    // Each event starts a fetch that is not awaited. Because this screen is the context object, Qt
    // drops the connection when the screen is destroyed.
    connect(events.get(), &LetterEvents::voiceLetterDeliveredStream, this, [this] { detach(fetch()); });
}

QCoro::Task<> VoiceLetterInboxScreen::fetch()
{
    // The service is captured by shared pointer and the screen is passed as a QPointer, so
    // fetchInto can tell whether the screen still exists when the answer comes.
    return fetchInto(QPointer<LetterInboxScreen>(this), m_model, [api = m_api] { return api->getPool(); });
}

void VoiceLetterInboxScreen::open(const QModelIndex &index)
{
    // An invalid index opens nothing.
    if (!index.isValid())
        return;
    const PoolVoiceLetter letter = index.data(PoolVoiceLetterModel::LetterRole).value<PoolVoiceLetter>();
    // The letter id goes through pathSegment before it joins the route. The full record travels as
    // the route argument, so the view screen receives the letter directly.
    m_nav.push(QStringLiteral("/openchat/voice-letter/view/") + pathSegment(letter.letterId),
               QVariant::fromValue(letter));
}

} // namespace velto
