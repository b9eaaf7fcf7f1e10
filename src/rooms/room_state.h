#pragma once
// The state of the rooms area: the discovery list with its query, and one state
// object per open room (its messages, polls, topics and the read-only lists) that
// the room screen owns and its bars, sheets and moderation page share. Closing the
// screen drops the object, which stops its polling; answers that arrive later find
// nothing to change.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/clock.h"
#include "rooms/rooms_api_service.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class RoomEvents;
struct RoomFanoutEvent;

// Says that the set of rooms changed (one was made), so that discovery lists load
// again even where their screen stayed alive beneath the new room.
class RoomsDirectory : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;
    void roomsChanged() { emit changed(); }
};
VELTO_PROVIDER_KEY(roomsDirectoryProvider, RoomsDirectory);
RoomsDirectory &roomsDirectoryProvider(AppContainer &c);

// The discovery list for its query; every new query or refresh loads again, and an
// answer for an earlier query is dropped.
class RoomsListNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    explicit RoomsListNotifier(AppContainer &c, QObject *parent = nullptr);
    const AsyncValue<QList<RoomListItem>> &value() const { return m_value; }
    const RoomsQuery &query() const { return m_query; }
    void setQuery(RoomsQuery query);
    void setSort(const QString &sort) { setQuery(m_query.copyWith(sort)); }
    // Loads again; failures become the error state, never an exception.
    void refresh();
    // `refresh`, done when its answer is in (or was overtaken by a later query).
    QCoro::Task<> reload();

private:
    QCoro::Task<> fetch(quint64 generation);
    AppContainer &m_container;
    RoomsQuery m_query;
    AsyncValue<QList<RoomListItem>> m_value;
    quint64 m_generation = 0;
};

// A room's messages, oldest first (row 0 is the oldest held): the newest page on
// opening, a poll every 3 seconds, older pages on request, live messages from the
// websocket, and sends. Memory holds a window of the history: new messages push the
// oldest out, and those come back a page at a time as older pages. Views follow the
// row signals; a change of topic, and a merge that scatters late messages over more
// places than row signals are worth, reset.
class RoomMessagesNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    static constexpr qint64 kPollMs = 3000;
    // A poll that finds no held id pages back at most this many pages to close the gap.
    static constexpr int kMaxGapPages = 10;
    // New messages never make the window larger than this (or than it was, when the
    // reader's older pages took it further): the oldest rows give way.
    static constexpr int kMaxHeld = 5000;
    // Late messages that fall into more separate places than this are merged in one
    // pass and announced as a reset rather than one insertion per place.
    static constexpr int kMaxInsertRuns = 8;
    // So are more new messages than a poll's paging brings from a service that keeps
    // to its pages, and more changed copies of held ones than a page holds: whatever a
    // server sends, the UI thread then only swaps the list a worker made.
    static constexpr int kMaxRowInserts = kPageSize * kMaxGapPages;
    static constexpr int kMaxChangedRows = kPageSize;

    RoomMessagesNotifier(AppContainer &c, QString roomId, QObject *parent = nullptr);

    const QString &roomId() const { return m_roomId; }
    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    const QList<RoomMessage> &messages() const { return m_messages; }
    std::optional<qint64> cursor() const { return m_cursor; }
    const std::optional<QString> &topic() const { return m_topic; }
    int rowOf(const QString &messageId) const;
    bool isLoadingOlder() const { return m_loadingOlder; }
    // Whether the oldest message is held (nothing older to ask for).
    bool reachedStart() const { return !m_cursor || *m_cursor <= 1; }

    // Loads the newest page (again) and starts polling; called once by the owner.
    void start();
    // Empties the list and loads the newest page of the topic (none: every message).
    void setSubchannelFilter(std::optional<QString> topic);
    // One older page, once at a time; rows it already holds are skipped.
    void loadOlder();
    // One poll now, unless one runs.
    QCoro::Task<> pollNow();
    // Sends over the websocket when it is connected, no topic is chosen and slow mode
    // is off (a websocket send never hears of slow mode); over REST otherwise, then
    // polls. Throws SlowModeException when slow mode refuses it.
    QCoro::Task<> sendMessage(QString text);
    void setSlowModeOn(bool on) { m_slowModeOn = on; }
    // A message the hosts took down, shown as such at once.
    void markModerated(const QString &messageId);
    // A message from the websocket's room fan-out.
    void addLive(const RoomFanoutEvent &event);
    // What a newest page changes in the held list, worked out from a copy of it so that
    // a poll's large answer is merged away from the UI thread. `applyMerge` puts it in
    // place; a plan made against a list that has changed since is made again there.
    struct MergePlan {
        quint64 revision = 0; // of the held list it was made against
        // What it was made of: the page's messages, each once, and no more of them
        // than the window holds (newest first).
        QList<RoomMessage> page;
        bool anyKnown = false;                            // some id of the page was held
        QList<std::pair<qsizetype, RoomMessage>> changed; // held rows whose copy changed
        QList<RoomMessage> fresh;                         // unknown ones, in seq order
        qsizetype late = 0;                               // fresh[0, late) fall among the held rows
        // When row signals are not worth it (late ones scattered over many places, or
        // more new or changed rows than kMaxRowInserts or kMaxChangedRows): the whole
        // new list, its index and whether the window's bound dropped any.
        std::optional<QList<RoomMessage>> merged;
        QHash<QString, qint64> mergedSeqOf;
        bool dropped = false;
    };
    // Safe on any thread: reads only its own copy of the held list.
    MergePlan planMerge(const QList<RoomMessage> &page) const;
    static MergePlan planMerge(QList<RoomMessage> held, QHash<QString, qint64> seqOf, bool reachedStart,
                               quint64 revision, const QList<RoomMessage> &page);
    bool applyMerge(MergePlan plan);
    // Puts a newest page (as the service answers: newest first) in place, in one pass:
    // unknown messages by seq, held ones whose copy changed replaced, and those older
    // than the window left for the older pages; then keeps the window's bound. Answers
    // whether any id of `page` was held before.
    bool merge(const QList<RoomMessage> &page) { return applyMerge(planMerge(page)); }
    // Puts an older page (newest first) above the held rows, skipping ids already
    // held, and moves the cursor to its oldest message. A page longer than the
    // kPageSize asked for is cut to the kPageSize newest: those next to the held, so
    // that the next page, asked for below the new cursor, leaves nothing out.
    void takeOlderPage(const QList<RoomMessage> &page);
    // What of an older page goes in above a list whose oldest message has the seq
    // `below` (none: an empty list) and whose ids are `held`: the messages older than
    // it, not held, each once, and of those the kPageSize newest; newest first. Safe
    // on any thread.
    static QList<RoomMessage> cutOlderPage(const QList<RoomMessage> &page, std::optional<qint64> below,
                                           const QHash<QString, qint64> &held);

signals:
    void loadingChanged();
    // The list is about to be replaced (still as it was), then was.
    void aboutToReset();
    void reset();
    // Rows [first, first + count) are about to be inserted (not yet held), then were.
    void rowsAboutToBeInserted(int first, int count);
    void rowsInserted(int first, int count);
    // Rows [first, first + count) are about to go (still held), then went.
    void rowsAboutToBeRemoved(int first, int count);
    void rowsRemoved(int first, int count);
    void rowChanged(int row);

private:
    // The first page as the list it starts: in seq order, each id once, at most
    // kMaxHeld of the newest, with its index. Safe on any thread.
    struct Opening {
        QList<RoomMessage> messages;
        QHash<QString, qint64> seqOf;
    };
    static Opening openingOf(const QList<RoomMessage> &page);
    QCoro::Task<> loadNewest(quint64 generation);
    QCoro::Task<> poll(quint64 generation);
    QCoro::Task<> fetchOlder(quint64 generation);
    void insertAt(int row, const QList<RoomMessage> &messages);
    // Puts fresh[0, late) in at their places, one insertion per place.
    void insertLate(const QList<RoomMessage> &fresh, qsizetype late);
    void keepWindow(qsizetype bound);
    std::shared_ptr<RoomsApiService> api() const;

    AppContainer &m_container;
    QString m_roomId;
    QList<RoomMessage> m_messages; // ascending seq
    QHash<QString, qint64> m_seqOf;
    quint64 m_revision = 0; // counts the changes of m_messages
    std::optional<qint64> m_cursor;
    std::optional<QString> m_topic;
    bool m_loading = true;
    std::exception_ptr m_error;
    int m_pollsRunning = 0;
    bool m_loadingOlder = false;
    bool m_slowModeOn = false;
    quint64 m_generation = 0;
    ClockTimer m_timer;
    QMetaObject::Connection m_live;
};

// One of a room's lists (or its detail): loaded on first read and again on
// `reload`, edited in place (`update`) after the room's own changes.
template <class T>
using RoomData = AsyncProvider<T>;

template <class T>
using RoomList = RoomData<QList<T>>;

// Everything one open room shares between its screen, bars, sheets and pages.
class RoomState : public QObject {
    Q_OBJECT
public:
    RoomState(AppContainer &c, QString roomId, QObject *parent = nullptr);

    const QString &roomId() const { return m_roomId; }
    // The space the rooms client acts as: whose messages and polls are mine.
    const QString &mySpaceId() const { return m_mySpaceId; }
    // From the member list: "owner", "admin", or "member" until it is known.
    QString myRole();
    bool amHost() { return myRole() == QLatin1String("owner") || myRole() == QLatin1String("admin"); }
    bool isMine(const RoomMessage &m) const { return !m_mySpaceId.isEmpty() && m.senderSpaceId == m_mySpaceId; }
    bool canClose(const PollOut &poll) { return poll.creatorSpaceId == m_mySpaceId || amHost(); }

    RoomMessagesNotifier &messages() { return *m_messages; }
    RoomData<RoomResponse> &detail() { return *m_detail; }
    RoomList<RoomMember> &members() { return *m_members; }
    RoomList<JoinRequest> &joinRequests() { return *m_joinRequests; }
    RoomList<RoomReport> &reports() { return *m_reports; }
    RoomList<FlaggedMessage> &flagged() { return *m_flagged; }
    RoomList<PollOut> &polls() { return *m_polls; }
    RoomList<RoomSubchannel> &subchannels() { return *m_subchannels; }

    // Poll and topic changes update their lists from the service's answer (only while
    // a list is held); failures reach the caller.
    QCoro::Task<> createPoll(bool multiChoice, QStringList options, QString question);
    QCoro::Task<> vote(QString pollId, QStringList optionIds);
    QCoro::Task<> closePoll(QString pollId);
    QCoro::Task<> createSubchannel(QString name);
    QCoro::Task<> deleteSubchannel(QString subchannelId);
    // Takes a message down and shows it so at once.
    QCoro::Task<> takedown(QString messageId);
    // Removes or keeps a flagged message; removal shows the message taken down at once.
    QCoro::Task<> resolveFlagged(FlaggedMessage flagged, QString action);

    std::shared_ptr<RoomsApiService> api() const;

private:
    AppContainer &m_container;
    QString m_roomId;
    QString m_mySpaceId;
    RoomMessagesNotifier *m_messages;
    std::unique_ptr<RoomData<RoomResponse>> m_detail;
    std::unique_ptr<RoomList<RoomMember>> m_members;
    std::unique_ptr<RoomList<JoinRequest>> m_joinRequests;
    std::unique_ptr<RoomList<RoomReport>> m_reports;
    std::unique_ptr<RoomList<FlaggedMessage>> m_flagged;
    std::unique_ptr<RoomList<PollOut>> m_polls;
    std::unique_ptr<RoomList<RoomSubchannel>> m_subchannels;
};

} // namespace velto
