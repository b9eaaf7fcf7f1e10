#pragma once
// The chat's message list as a model and a painted bubble delegate. Stored messages
// keep their laid-out text per width; the live answer and the reasoning grow by
// appending to append-only layouts, so a new piece of text never lays them out whole
// again. A long text is laid out a slice at a time between frames: its bubble grows
// as the slices come.
#include "ai/ai_conversation_store.h"
#include "ai/ui/append_only_text_layout.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTimer>
#include <memory>

namespace velto {

class AiChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { user, assistant, thinking, note, live };
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, TextRole };

    explicit AiChatModel(QObject *parent = nullptr);

    void setMessages(const QList<AiChatMessage> &messages);
    void addMessage(const AiChatMessage &message);
    // The running turn's parts, shown after the messages. A thinking text that is not
    // the one shown replaces it.
    void setTurn(bool streaming, const QString &thinking, const QStringList &notes);
    void setThinking(const QString &thinking);
    // Adds to the reasoning shown while the turn streams.
    void appendThinking(QStringView piece);
    AppendOnlyTextLayout &thinkingLayout() { return *m_thinkingLayout; }
    // Appends to the live answer; the row reports its change.
    void appendLive(QStringView piece);
    void clearLive();
    const QString &liveText() const { return m_live->text(); }
    bool isStreaming() const { return m_streaming; }

    AppendOnlyTextLayout &liveLayout() { return *m_live; }
    int liveRow() const; // -1 when there is none
    Kind kindAt(int row) const { return m_rows.at(row).kind; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Row {
        Kind kind;
        QString text;
        quint64 key;
    };
    void rebuild();
    bool showsLive() const { return m_streaming || !m_live->text().isEmpty(); }

    QList<Row> m_messageRows;
    std::unique_ptr<AppendOnlyTextLayout> m_thinkingLayout;
    QStringList m_notes;
    bool m_streaming = false;
    QList<Row> m_rows;
    quint64 m_nextKey = 1;
    std::unique_ptr<AppendOnlyTextLayout> m_live;
};

class AiChatBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr qreal kMaxBubbleShare = 0.82;
    static constexpr int kPadding = 12;
    static constexpr int kRowGap = 6;

    explicit AiChatBubbleDelegate(AiChatModel *model, QObject *parent = nullptr);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How many stored bubbles were laid out (for tests: a second pass at one width lays out nothing).
    int layoutsMade() const { return m_layoutsMade; }
    // Whether some bubble still waits for slices of its layout.
    bool isLayingOut() const;

private:
    // Lays out the next slices of the bubbles not yet complete, for a few
    // milliseconds, and has their rows measured again.
    void continueLayouts();
    AppendOnlyTextLayout &layoutFor(const QModelIndex &index, int rowWidth) const;
    QRect bubbleRect(const QModelIndex &index, const QRect &row) const;

    AiChatModel *m_model;
    mutable QHash<quint64, std::shared_ptr<AppendOnlyTextLayout>> m_layouts;
    mutable int m_layoutsMade = 0;
    QTimer *m_continue;
};

} // namespace velto
