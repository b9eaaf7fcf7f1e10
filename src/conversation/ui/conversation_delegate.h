#pragma once
// Paints the conversation list's rows: the header, and each message as its kind
// calls for (text with quote, mentions, spoilers and link card; a deleted box; the
// content of every other kind through the content painters its kind registered, in
// the frame the painter asks for), with its reaction chips and footer. Clicks on the
// painted parts arrive through `editorEvent`; what they change lives outside the
// painting (row state, link cards, the painters).
#include "conversation/chat_message.h"
#include "conversation/ui/message_text.h"
#include "conversation/ui/row_paint.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

namespace velto {

class ConversationRowState;
class LinkPreviewCards;
class RowContentPainter;

class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Where the parts of one row lie, in the view's coordinates.
    struct RowGeometry {
        BubbleKind kind = BubbleKind::ReceivedText;
        QRect bubble;  // the bubble, card or box (the content for bare and beside frames)
        QRect quote;   // the reply's quote, empty without one
        QRect text;    // the message text
        QRect more;    // "전체 보기" under a text cut short, empty otherwise
        QRect link;    // the link card, empty while there is none
        QRect picture; // the link card's picture area
        QRect content; // what a content painter draws, empty without one
        QRect footer;  // time, edited and read marks
        QList<QRect> chips;
        QList<ReactionSummary> chipReactions; // one per chip
        QList<QPair<int, QRect>> hiddenSpoilers;
        RowContentPainter *painter = nullptr;
        int height = 0; // the whole row
    };

    explicit ConversationDelegate(QObject *parent = nullptr);
    ~ConversationDelegate() override;

    // The painters of content; the first that handles a message draws it. A message
    // none handles shows its kind's short text in its place.
    void setContentPainters(QList<RowContentPainter *> painters);
    void setRowState(ConversationRowState *state);
    void setLinkPreviews(LinkPreviewCards *cards);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    RowGeometry geometry(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // The laid-out message texts the rows share, and the bytes they may take.
    static constexpr qsizetype kTextCacheBytes = 24 * 1024 * 1024;
    static RowTextCache &textCache();

    // The bubble's outer width (margins included) in a list `width` pixels wide.
    static int bubbleOuterWidth(int width);
    // A card's outer width limit: 72 % with no further cap.
    static int cardOuterWidth(int width);
    // One reaction chip's size.
    static QSize chipSize(const ReactionSummary &reaction);

signals:
    // The quote of a reply was clicked: show the quoted message.
    void quoteActivated(qint64 replySeq);
    // The user's own reaction chip was clicked (others' chips do nothing).
    void reactionChipActivated(qint64 seq, const QString &emoji);
    // "전체 보기" of a text cut short was chosen: show the whole text.
    void fullTextRequested(qint64 seq);
    // A link card was clicked and its address copied.
    void linkCopied(const QString &url);

private:
    struct Layout;
    Layout layout(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    RowContentPainter *painterFor(const ChatMessage &message) const;
    bool activate(const Layout &l, const ChatMessage &m, const QPoint &pos, const QStyleOptionViewItem &option);

    QList<QPointer<RowContentPainter>> m_painters;
    QPointer<ConversationRowState> m_state;
    QPointer<LinkPreviewCards> m_links;
};

} // namespace velto
