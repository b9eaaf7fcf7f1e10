/*
 * Lists the pool of received glass letters as cards. The model answers display and accessible text
 * with a card name built from the sender and the read state. The delegate paints each card as
 * three equal lines: the sender, a one-line preview and the deadline note. Unread cards get a gold
 * edge stripe and a veil over the preview. The screen configures the shared inbox base, then adds
 * a header with a link to sent letters and a banner. `fetch` hands the base a loader that calls
 * `fetchPool`, and `open` pushes the letter's view route.
 */
#include "letters/ui/glass_letter_inbox_screen.h"

#include "calls/ui/server_encrypted_banner.h"
#include "foundation/codec.h"
#include "letters/letters_providers.h"
#include "letters/ui/letter_widgets.h"
#include "letters/ui/letters_texts.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velto {

namespace lt = letters_text;

QVariant PoolLetterModel::roleData(const PoolLetter &letter, int role) const
{
    // This override answers only these two roles; every other role gets an empty value here.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return lt::letterCardName(letter.senderHandle, letter.isRead);
    return {};
}

void PoolLetterDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PoolLetter letter = index.data(PoolLetterModel::LetterRole).value<PoolLetter>();
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The bottom kGap pixels of the row are left blank as the space between cards.
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    const QPainterPath shape = paintCard(p, option, card);
    if (!letter.isRead) {
        // Clipping to the card's outline makes the stripe follow its rounded corners.
        p->setClipPath(shape);
        p->fillRect(QRectF(card.left(), card.top(), 3, card.height()), QColor(0xC9, 0xA0, 0x20));
        p->setClipping(false);
    }
    const QRectF inner = card.adjusted(16, 10, -16, -10);
    // The inner height is split into three integer lines. For an inner height of 70, each line is
    // 23, and the spare pixel stays unused at the bottom.
    const int line = inner.height() / 3;
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left(), inner.top(), inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("✉ ") + letter.senderHandle);
    const QRectF bodyRect(inner.left(), inner.top() + line, inner.width(), line);
    p->setFont(VeltoTextStyles::bodySm().font());
    p->setPen(letter.isRead ? colors.textPrimary : colors.textTertiary);
    // Newlines become spaces before eliding, so the preview always fits on one line and ends in an
    // ellipsis when too wide.
    const QString body = p->fontMetrics().elidedText(QString(letter.body).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                     Qt::ElideRight, int(bodyRect.width()));
    p->drawText(bodyRect, Qt::AlignLeft | Qt::AlignVCenter, body);
    if (!letter.isRead) {
        // The unread preview is masked by a veil of the card's own colour.
        QLinearGradient veil(bodyRect.topLeft(), bodyRect.topRight());
        QColor c = colors.surface;
        // The veil is 0.66 opaque at both ends and 0.38 in the middle, so the centre of the text
        // shows through most.
        for (const auto &[at, alpha] : {std::pair{0.0, 0.66}, {0.5, 0.38}, {1.0, 0.66}}) {
            c.setAlphaF(alpha);
            veil.setColorAt(at, c);
        }
        p->fillRect(bodyRect, veil);
    }
    p->setPen(colors.textTertiary);
    p->setFont(VeltoTextStyles::labelSm().font());
    p->drawText(QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                lt::hasDeadline());
    p->restore();
}

GlassLetterInboxScreen::GlassLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : LetterInboxScreen(nav,
                        {.title = lt::inboxTitle(),
                         .failed = lt::poolFailed(),
                         .emptyTitle = lt::allRead(),
                         .emptyNote = lt::maybeTomorrow(),
                         .skeletonMargins = QMargins(16, 16, 16, 16),
                         .reloadShowsLoading = true,
                         .failureKeepsList = true},
                        parent),
      m_api(glassLettersApiServiceProvider(c)), m_model(new PoolLetterModel(this))
{
    QWidget *header = letterHeader(
        lt::inboxTitle(), {}, [this] { m_nav.pop(); }, this);
    // The sent-letters link pushes onto the stack, so going back returns here.
    addHeaderLink(header, lt::sentShortcut(), [this] { m_nav.push(QStringLiteral("/openchat/letter/sent")); });
    outer()->addWidget(header);
    outer()->addWidget(new ServerEncryptedBanner(this));
    // The delegate is parented to the list, so both are destroyed together.
    addBody(m_model, new PoolLetterDelegate(list()));
}

QCoro::Task<> GlassLetterInboxScreen::fetch()
{
    // The loader captures its own copy of the service pointer, and the QPointer lets `fetchInto`
    // notice if the screen is gone.
    return fetchInto(QPointer<LetterInboxScreen>(this), m_model, [api = m_api] { return api->fetchPool(); });
}

void GlassLetterInboxScreen::open(const QModelIndex &index)
{
    // A click outside any row does nothing.
    if (!index.isValid())
        return;
    const PoolLetter letter = index.data(PoolLetterModel::LetterRole).value<PoolLetter>();
    // The id is encoded as one route segment, and the letter itself is passed as the route's
    // payload.
    m_nav.push(QStringLiteral("/openchat/letter/view/") + pathSegment(letter.id), QVariant::fromValue(letter));
}

} // namespace velto
