#pragma once
// One list model over the visible conversations of the chat list. It holds the
// service's list, the previews, the local flags, the aliases and the selected
// folder, and keeps the rows in the order of `chatListRows`. Changes apply by rows
// where they can (a pin moves one row, a mute repaints one, an archive removes
// one); a reloaded list moves, removes and inserts the rows that changed.
//
// Per-row state (read markers, hover, swipe offset) is keyed by conversation id: it
// survives rebuilds and goes when the conversation leaves the list. A row's markers
// are read once, the first time the row's unread state is asked for.
#include "messaging/conversation_records.h"
#include "messaging/last_message_cache.h"
#include "messaging/local_conv_store.h"
#include "messaging/read_markers.h"
#include "messaging/ui/chat_list_logic.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace velto {

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        LabelRole,
        PreviewRole,
        TimeRole,
        PinnedRole,
        MutedRole,
        UnreadMarkRole,  // bool; false until the markers are read
        UnreadCountRole, // qint64, or a null QVariant for none
        MarkersLoadedRole,
        HoveredRole,
        SwipeOffsetRole, // the row content's horizontal offset in pixels
        SeqRole,         // the item's lastMessageSeq
    };

    using MarkerReader = std::function<QCoro::Task<RowMarkers>(QString conversationId)>;
    using Now = std::function<QDateTime()>;

    ConversationListModel(MarkerReader reader, Now now, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new list from the service: rows that came, went or moved are told as such
    // (a change too large for that resets the model); rows whose item changed repaint.
    void setItems(QList<ConversationListItem> items);
    void setLastMessages(QHash<QString, LastMessage> previews);
    // One conversation's preview, as written while the list is shown.
    void setLastMessage(const QString &id, const LastMessage &preview);
    void setLocalState(const LocalConvState &state);
    void setAliases(QHash<QString, QString> aliases);
    // Whom each direct conversation is with (conversation id -> the other member's
    // name): such a row without an alias is titled by that name, so two direct
    // conversations never read alike.
    void setPeerNames(QHash<QString, QString> names);
    void setSelectedFolder(std::optional<ChatFolder> folder);

    const QList<ConversationListItem> &items() const { return m_items; }
    int archivedCount() const { return m_archivedCount; }
    int rowOf(const QString &conversationId) const; // -1 when not shown
    QString idAt(int row) const;
    const ConversationListItem &itemAt(int row) const { return m_items[m_rows[row]]; }
    bool isPinned(const QString &id) const { return m_pinned.contains(id); }
    bool isMuted(const QString &id) const { return m_muted.contains(id); }
    std::optional<LastMessage> lastMessage(const QString &id) const;

    // What a row knows of its markers (none until read).
    std::optional<RowMarkers> markers(const QString &id) const;
    // Sets a shown row's markers (after the row wrote them); nothing for a row not shown.
    void setMarkers(const QString &id, const RowMarkers &markers);
    bool hasRowState(const QString &id) const { return m_state.contains(id); }

    void setHovered(const std::optional<QString> &id);
    std::optional<QString> hovered() const { return m_hovered; }
    void setSwipeOffset(const QString &id, qreal offset);
    void clearSwipe();

signals:
    void archivedCountChanged(int count);
    // The set of shown rows changed (also after a reset).
    void rowsChanged();

private:
    struct RowState {
        std::optional<RowMarkers> markers;
        bool requested = false;
    };
    void recompute();
    void indexItems();
    void computeFlags();
    void indexRows();
    void applyRows(const ChatListRows &next);
    bool applyRowsStepwise(const QList<int> &target);
    void requestMarkers(const QString &id) const;
    void markersArrived(const QString &id, const RowMarkers &markers);
    void pruneState();
    void emitRowChanged(const QString &id);
    QString timeText(int itemIndex) const;
    QString label(const ConversationListItem &item) const;

    MarkerReader m_reader;
    Now m_now;
    QList<ConversationListItem> m_items;
    QHash<QString, LastMessage> m_previews;
    LocalConvState m_local;
    QSet<QString> m_pinned;
    QSet<QString> m_muted;
    QHash<QString, QString> m_aliases;
    QHash<QString, QString> m_peerNames;
    std::optional<ChatFolder> m_folder;
    QList<int> m_rows;                                      // indices into m_items, in shown order
    QHash<QString, int> m_indexOf;                          // conversation id -> index into m_items (the first)
    QList<quint8> m_flags;                                  // per item: ChatListFlag bits
    QList<int> m_rowOfItem;                                 // per item: its row, or -1
    mutable QHash<int, std::optional<qint64>> m_activityMs; // per item, parsed when first shown
    int m_archivedCount = 0;
    mutable QHash<QString, RowState> m_state;
    std::optional<QString> m_hovered;
    QString m_swipeId;
    qreal m_swipeOffset = 0;
};

} // namespace velto
