#include "rooms/room_state.h"

#include "foundation/foundation_providers.h"
#include "foundation/off_thread_read.h"
#include "foundation/task_helper.h"
#include "rooms/room_events.h"

#include <QDateTime>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace velto {

namespace {

int rowIn(const QList<RoomMessage> &held, const QHash<QString, qint64> &seqOf, const QString &messageId)
{
    const auto seq = seqOf.constFind(messageId);
    if (seq == seqOf.constEnd())
        return -1;
    const auto it =
        std::lower_bound(held.cbegin(), held.cend(), *seq, [](const RoomMessage &m, qint64 s) { return m.seq < s; });
    for (auto at = it; at != held.cend() && at->seq == *seq; ++at)
        if (at->messageId == messageId)
            return int(at - held.cbegin());
    return -1;
}

// The held rows the late ones go after: (held row, first of `fresh`) for each place.
// `fresh` is in seq order, so one walk over both finds them; each goes after every
// held message of the same or a lower seq. Stops past `most` places.
QList<std::pair<qsizetype, qsizetype>> placesOf(const QList<RoomMessage> &held, const QList<RoomMessage> &fresh,
                                                qsizetype late, qsizetype most)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype row = 0;
    for (qsizetype i = 0; i < late; ++i) {
        while (row < held.size() && held[row].seq <= fresh[i].seq)
            ++row;
        if (runs.isEmpty() || runs.last().first != row) {
            runs.append({row, i});
            if (runs.size() > most)
                break;
        }
    }
    return runs;
}

// The `most` newest messages of `page` (by seq) that `inRange` takes and `skip` does
// not, each id once, newest first; of equal seqs the later in the page comes first,
// so that read back oldest first they keep the page's order. `inRange` sees every
// message and should be cheap; `skip` only those walked through. Sorts only as far as
// it has to: the answer of a hostile server costs one pass and one partial sort.
template <class InRange, class Skip>
QList<RoomMessage> newestDistinct(const QList<RoomMessage> &page, qsizetype most, InRange inRange, Skip skip)
{
    // Seq and place side by side, so that sorting does not reach into the messages.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(std::size_t(page.size()));
    for (qsizetype i = 0; i < page.size(); ++i)
        if (inRange(page[i]))
            order.emplace_back(page[i].seq, i);
    QList<RoomMessage> out;
    out.reserve(std::min<qsizetype>(most, qsizetype(order.size())));
    QSet<QString> ids;
    ids.reserve(out.capacity());
    // Repeated or skipped ids make a stretch fall short: each further one is twice as long.
    std::size_t sorted = 0;
    std::size_t stretch = std::size_t(std::max<qsizetype>(most, 16));
    for (std::size_t at = 0; at < order.size() && out.size() < most; ++at) {
        if (at == sorted) {
            sorted = std::min(at + stretch, order.size());
            std::partial_sort(order.begin() + qsizetype(at), order.begin() + qsizetype(sorted), order.end(),
                              std::greater<>());
            stretch *= 2;
        }
        const RoomMessage &m = page[order[at].second];
        if (!skip(m) && !ids.contains(m.messageId)) {
            ids.insert(m.messageId);
            out.append(m);
        }
    }
    return out;
}

} // namespace

// ---- discovery ----------------------------------------------------------------

RoomsDirectory &roomsDirectoryProvider(AppContainer &c)
{
    return *c.get(roomsDirectoryProviderKey, [] { return std::make_shared<RoomsDirectory>(); });
}

RoomsListNotifier::RoomsListNotifier(AppContainer &c, QObject *parent) : ChangeNotifier(parent), m_container(c)
{
    connect(&roomsDirectoryProvider(c), &ChangeNotifier::changed, this, &RoomsListNotifier::refresh);
    // Someone's new room: the list is asked for again while the rooms stay on show.
    connect(roomEventsProvider(c).get(), &RoomEvents::roomCreatedStream, this, [this] {
        detach([](RoomsListNotifier *self, quint64 generation) -> QCoro::Task<> {
            co_await self->fetch(generation);
        }(this, ++m_generation));
    });
    refresh();
}

void RoomsListNotifier::setQuery(RoomsQuery query)
{
    m_query = std::move(query);
    refresh();
}

void RoomsListNotifier::refresh()
{
    detach([](RoomsListNotifier *self) -> QCoro::Task<> { co_await self->reload(); }(this));
}

QCoro::Task<> RoomsListNotifier::reload()
{
    const quint64 generation = ++m_generation;
    m_value = AsyncValue<QList<RoomListItem>>::loading();
    emit changed();
    co_await fetch(generation);
}

QCoro::Task<> RoomsListNotifier::fetch(quint64 generation)
{
    QPointer<RoomsListNotifier> self(this);
    const RoomsQuery query = m_query;
    AsyncValue<QList<RoomListItem>> result;
    try {
        const std::shared_ptr<RoomsApiService> api = roomsApiServiceProvider(m_container);
        result =
            AsyncValue<QList<RoomListItem>>::data(co_await api->listRooms(query.category, query.query, query.sort));
    } catch (...) {
        result = AsyncValue<QList<RoomListItem>>::failure(std::current_exception());
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_value = std::move(result);
    emit self->changed();
}

// ---- messages -----------------------------------------------------------------

RoomMessagesNotifier::RoomMessagesNotifier(AppContainer &c, QString roomId, QObject *parent)
    : QObject(parent), m_container(c), m_roomId(std::move(roomId))
{}

std::shared_ptr<RoomsApiService> RoomMessagesNotifier::api() const { return roomsApiServiceProvider(m_container); }

int RoomMessagesNotifier::rowOf(const QString &messageId) const { return rowIn(m_messages, m_seqOf, messageId); }

void RoomMessagesNotifier::start()
{
    if (!m_live) {
        const std::shared_ptr<RoomEvents> events = roomEventsProvider(m_container);
        m_live = connect(events.get(), &RoomEvents::roomFanoutStream, this, &RoomMessagesNotifier::addLive);
    }
    const quint64 generation = ++m_generation;
    m_timer.cancel();
    m_loading = true;
    m_error = nullptr;
    emit loadingChanged();
    detach(
        [](RoomMessagesNotifier *self, quint64 g) -> QCoro::Task<> { co_await self->loadNewest(g); }(this, generation));
}

void RoomMessagesNotifier::setSubchannelFilter(std::optional<QString> topic)
{
    m_topic = std::move(topic);
    emit aboutToReset();
    m_messages.clear();
    m_seqOf.clear();
    ++m_revision;
    m_cursor.reset();
    m_pollsRunning = 0;
    m_loadingOlder = false;
    emit reset();
    start();
}

QCoro::Task<> RoomMessagesNotifier::loadNewest(quint64 generation)
{
    QPointer<RoomMessagesNotifier> self(this);
    const std::optional<QString> topic = m_topic;
    Opening opening;
    std::exception_ptr error;
    try {
        const std::shared_ptr<RoomsApiService> client = api();
        QList<RoomMessage> page = co_await client->getMessages(m_roomId, topic);
        // However long the answer, it is sorted, indexed and cut to the window on a
        // worker; the UI thread only swaps the list in.
        auto open = [page = std::move(page)] { return openingOf(page); };
        opening = co_await readOffUiThread<Opening>(std::move(open));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || generation != self->m_generation)
        co_return;
    m_loading = false;
    m_error = error;
    if (!error) {
        emit aboutToReset();
        QList<RoomMessage> before = std::exchange(m_messages, std::move(opening.messages));
        QHash<QString, qint64> index = std::exchange(m_seqOf, std::move(opening.seqOf));
        ++m_revision;
        if (!before.isEmpty())
            QThreadPool::globalInstance()->start([before = std::move(before), index = std::move(index)] {});
        if (!m_messages.isEmpty())
            m_cursor = m_messages.first().seq;
        emit reset();
        const std::shared_ptr<Clock> clock = clockProvider(m_container);
        m_timer = clock->periodic(kPollMs, this, [this] {
            detach([](RoomMessagesNotifier *n) -> QCoro::Task<> { co_await n->pollNow(); }(this));
        });
    }
    emit loadingChanged();
}

RoomMessagesNotifier::Opening RoomMessagesNotifier::openingOf(const QList<RoomMessage> &page)
{
    Opening out;
    out.messages = newestDistinct(
        page, kMaxHeld, [](const RoomMessage &) { return true; }, [](const RoomMessage &) { return false; });
    std::reverse(out.messages.begin(), out.messages.end());
    out.seqOf.reserve(out.messages.size());
    for (const RoomMessage &m : std::as_const(out.messages))
        out.seqOf.insert(m.messageId, m.seq);
    return out;
}

QCoro::Task<> RoomMessagesNotifier::pollNow()
{
    // A tick waits for the poll that still runs rather than asking twice.
    if (m_pollsRunning > 0 || m_loading)
        co_return;
    co_await poll(m_generation);
}

QCoro::Task<> RoomMessagesNotifier::poll(quint64 generation)
{
    QPointer<RoomMessagesNotifier> self(this);
    ++m_pollsRunning;
    const QString roomId = m_roomId;
    const std::optional<QString> topic = m_topic;
    try {
        const std::shared_ptr<RoomsApiService> client = api();
        QList<RoomMessage> page = co_await client->getMessages(roomId, topic);
        // More new messages than one page: page back to a held id, so no gap stays;
        // no further than the window holds, since older ones could not stay in it.
        for (int pages = 1;
             self && generation == self->m_generation && !self->m_messages.isEmpty() &&
             page.size() >= pages * kPageSize && page.size() < std::max<qsizetype>(kMaxHeld, self->m_messages.size()) &&
             pages < kMaxGapPages;
             ++pages) {
            const bool known = std::any_of(page.cbegin(), page.cend(),
                                           [&](const RoomMessage &m) { return self->m_seqOf.contains(m.messageId); });
            if (known)
                break;
            const QList<RoomMessage> before = co_await client->getMessages(roomId, topic, page.last().seq);
            if (before.isEmpty())
                break;
            page.append(before);
        }
        if (self && generation == self->m_generation) {
            // A poll can bring thousands of messages: they are sorted and merged with a
            // copy of the held list on a worker thread, and only put in place here.
            QList<RoomMessage> held = self->m_messages;
            QHash<QString, qint64> seqOf = self->m_seqOf;
            const bool start = self->reachedStart();
            const quint64 revision = self->m_revision;
            MergePlan plan = co_await readOffUiThread<MergePlan>(
                [held = std::move(held), seqOf = std::move(seqOf), start, revision, page = std::move(page)] {
                    return planMerge(held, seqOf, start, revision, page);
                });
            if (self && generation == self->m_generation)
                self->applyMerge(std::move(plan));
        }
    } catch (...) {
        // The next tick tries again.
    }
    if (self && generation == self->m_generation)
        --self->m_pollsRunning;
}

RoomMessagesNotifier::MergePlan RoomMessagesNotifier::planMerge(const QList<RoomMessage> &page) const
{
    return planMerge(m_messages, m_seqOf, reachedStart(), m_revision, page);
}

RoomMessagesNotifier::MergePlan RoomMessagesNotifier::planMerge(QList<RoomMessage> held, QHash<QString, qint64> seqOf,
                                                                bool reachedStart, quint64 revision,
                                                                const QList<RoomMessage> &page)
{
    MergePlan plan;
    plan.revision = revision;
    const qsizetype bound = std::max<qsizetype>(kMaxHeld, held.size());
    // However long the answer, no more of it than the window holds can stay: the
    // newest `bound` of the page are all newer than the rest, which the window would
    // take in only to drop again.
    plan.page = newestDistinct(
        page, bound, [](const RoomMessage &) { return true; }, [](const RoomMessage &) { return false; });
    // While older pages remain, what is older than the oldest held comes with them:
    // taking it here would leave a hole between it and the rest of the window.
    const qint64 floor = held.isEmpty() || reachedStart ? std::numeric_limits<qint64>::min() : held.first().seq;
    for (const RoomMessage &m : std::as_const(plan.page)) {
        if (!seqOf.contains(m.messageId)) {
            if (m.seq >= floor)
                plan.fresh.append(m);
            continue;
        }
        plan.anyKnown = true;
        // A held message whose copy changed (taken down, its role known) is replaced.
        const int row = rowIn(held, seqOf, m.messageId);
        if (row >= 0 && (held[row].isModerated != m.isModerated || held[row].senderRole != m.senderRole ||
                         held[row].trustLabel != m.trustLabel)) {
            held[row] = m;
            plan.changed.append({row, m});
        }
    }
    // The page came newest first: the fresh ones go in oldest first.
    std::reverse(plan.fresh.begin(), plan.fresh.end());
    // The common case goes in as one insertion at the end; late ones at their places.
    const qint64 lastSeq = held.isEmpty() ? std::numeric_limits<qint64>::min() : held.last().seq;
    plan.late = std::partition_point(plan.fresh.cbegin(), plan.fresh.cend(),
                                     [lastSeq](const RoomMessage &m) { return m.seq <= lastSeq; }) -
                plan.fresh.cbegin();
    if (plan.fresh.size() <= kMaxRowInserts && plan.changed.size() <= kMaxChangedRows &&
        placesOf(held, plan.fresh, plan.late, kMaxInsertRuns).size() <= kMaxInsertRuns)
        return plan;

    // Scattered far and wide (a server sending history as news) or more than row
    // signals are worth: one pass over both lists, moving rather than copying, that
    // leaves out what the window's bound would drop at once.
    const qsizetype total = held.size() + plan.fresh.size();
    qsizetype drop = std::max<qsizetype>(0, total - bound);
    plan.dropped = drop > 0;
    QList<RoomMessage> merged;
    merged.reserve(total - drop);
    QList<RoomMessage> fresh = plan.fresh;
    auto kept = held.begin();
    auto in = fresh.begin();
    while (kept != held.end() || in != fresh.end()) {
        // On equal seqs the held one stays first.
        const bool takeHeld = in == fresh.end() || (kept != held.end() && kept->seq <= in->seq);
        RoomMessage &next = takeHeld ? *kept++ : *in++;
        if (drop > 0) {
            --drop;
            continue;
        }
        merged.append(std::move(next));
    }
    plan.mergedSeqOf.reserve(merged.size());
    for (const RoomMessage &m : std::as_const(merged))
        plan.mergedSeqOf.insert(m.messageId, m.seq);
    plan.merged = std::move(merged);
    return plan;
}

bool RoomMessagesNotifier::applyMerge(MergePlan plan)
{
    if (plan.revision != m_revision)
        plan = planMerge(plan.page);
    if (plan.merged) {
        emit aboutToReset();
        QList<RoomMessage> before = std::exchange(m_messages, std::move(*plan.merged));
        QHash<QString, qint64> index = std::exchange(m_seqOf, std::move(plan.mergedSeqOf));
        ++m_revision;
        // Tens of thousands of messages take milliseconds to free: a worker frees them,
        // with what the plan was made of.
        QThreadPool::globalInstance()->start([before = std::move(before), index = std::move(index),
                                              page = std::move(plan.page), fresh = std::move(plan.fresh)] {});
        // Older pages start again below the oldest held.
        if (plan.dropped && !m_messages.isEmpty())
            m_cursor = m_messages.first().seq;
        emit reset();
        return plan.anyKnown;
    }
    const qsizetype bound = std::max<qsizetype>(kMaxHeld, m_messages.size());
    for (const auto &[row, copy] : std::as_const(plan.changed)) {
        m_messages[row] = copy;
        ++m_revision;
        emit rowChanged(int(row));
    }
    insertLate(plan.fresh, plan.late);
    insertAt(int(m_messages.size()), plan.fresh.mid(plan.late));
    keepWindow(bound);
    return plan.anyKnown;
}

void RoomMessagesNotifier::insertLate(const QList<RoomMessage> &fresh, qsizetype late)
{
    const QList<std::pair<qsizetype, qsizetype>> runs = placesOf(m_messages, fresh, late, kMaxInsertRuns);
    qsizetype shift = 0;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const qsizetype end = r + 1 < runs.size() ? runs[r + 1].second : late;
        insertAt(int(runs[r].first + shift), fresh.mid(runs[r].second, end - runs[r].second));
        shift += end - runs[r].second;
    }
}

void RoomMessagesNotifier::keepWindow(qsizetype bound)
{
    const qsizetype excess = m_messages.size() - bound;
    if (excess <= 0 || bound <= 0)
        return;
    emit rowsAboutToBeRemoved(0, int(excess));
    for (qsizetype i = 0; i < excess; ++i)
        m_seqOf.remove(m_messages[i].messageId);
    m_messages.remove(0, excess);
    ++m_revision;
    // Older pages start again below the oldest held.
    m_cursor = m_messages.first().seq;
    emit rowsRemoved(0, int(excess));
}

void RoomMessagesNotifier::insertAt(int row, const QList<RoomMessage> &messages)
{
    if (messages.isEmpty())
        return;
    emit rowsAboutToBeInserted(row, int(messages.size()));
    for (const RoomMessage &m : messages)
        m_seqOf.insert(m.messageId, m.seq);
    if (row == m_messages.size()) {
        m_messages.append(messages);
    } else {
        QList<RoomMessage> joined;
        joined.reserve(m_messages.size() + messages.size());
        joined.append(m_messages.mid(0, row));
        joined.append(messages);
        joined.append(m_messages.mid(row));
        m_messages = std::move(joined);
    }
    ++m_revision;
    emit rowsInserted(row, int(messages.size()));
}

void RoomMessagesNotifier::loadOlder()
{
    if (m_loadingOlder || m_loading || reachedStart())
        return;
    m_loadingOlder = true;
    detach([](RoomMessagesNotifier *self, quint64 g) -> QCoro::Task<> { co_await self->fetchOlder(g); }(this,
                                                                                                        m_generation));
}

QCoro::Task<> RoomMessagesNotifier::fetchOlder(quint64 generation)
{
    QPointer<RoomMessagesNotifier> self(this);
    const std::optional<qint64> asked = m_cursor;
    QList<RoomMessage> older;
    bool failed = false;
    try {
        const std::shared_ptr<RoomsApiService> client = api();
        QList<RoomMessage> page = co_await client->getMessages(m_roomId, m_topic, asked);
        if (self && generation == self->m_generation) {
            // An answer longer than asked for is cut on a worker, against a copy of the index.
            const std::optional<qint64> below =
                m_messages.isEmpty() ? std::nullopt : std::optional<qint64>(m_messages.first().seq);
            auto cut = [page = std::move(page), below, held = m_seqOf] { return cutOlderPage(page, below, held); };
            older = co_await readOffUiThread<QList<RoomMessage>>(std::move(cut));
        }
    } catch (...) {
        failed = true;
    }
    // A page asked for before the topic changed belongs to another list.
    if (!self || generation != self->m_generation)
        co_return;
    m_loadingOlder = false;
    // New messages pushed the oldest rows out meanwhile: this page lies below rows that
    // are gone, and above the rest it would leave a hole. The next one is asked for
    // from where the window now starts.
    if (!failed && m_cursor == asked)
        takeOlderPage(older);
}

QList<RoomMessage> RoomMessagesNotifier::cutOlderPage(const QList<RoomMessage> &page, std::optional<qint64> below,
                                                      const QHash<QString, qint64> &held)
{
    return newestDistinct(
        page, kPageSize, [below](const RoomMessage &m) { return !below || m.seq < *below; },
        [&held](const RoomMessage &m) { return held.contains(m.messageId); });
}

void RoomMessagesNotifier::takeOlderPage(const QList<RoomMessage> &page)
{
    const std::optional<qint64> below =
        m_messages.isEmpty() ? std::nullopt : std::optional<qint64>(m_messages.first().seq);
    QList<RoomMessage> older = cutOlderPage(page, below, m_seqOf);
    if (older.isEmpty())
        return;
    std::reverse(older.begin(), older.end());
    m_cursor = older.first().seq;
    insertAt(0, older);
}

QCoro::Task<> RoomMessagesNotifier::sendMessage(QString text)
{
    QPointer<RoomMessagesNotifier> self(this);
    const QString clientMessageId = QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!m_topic && !m_slowModeOn) {
        try {
            roomEventsProvider(m_container)->sendRoomMessage(clientMessageId, m_roomId, text);
            co_return; // the fan-out brings it back
        } catch (const StateError &) {
            // Not connected: REST below.
        }
    }
    const std::shared_ptr<RoomsApiService> client = api();
    co_await client->sendMessage(m_roomId, clientMessageId, text);
    // The message enters through a poll (one that runs now may have asked before it
    // was stored); the id check keeps the two from adding it twice.
    if (self)
        co_await poll(m_generation);
}

void RoomMessagesNotifier::markModerated(const QString &messageId)
{
    const int row = rowOf(messageId);
    if (row < 0 || m_messages[row].isModerated)
        return;
    m_messages[row].isModerated = true;
    ++m_revision;
    emit rowChanged(row);
}

void RoomMessagesNotifier::addLive(const RoomFanoutEvent &event)
{
    // A live message carries no topic: it joins only the list of every message.
    if (event.roomId != m_roomId || m_topic || m_loading || event.messageId.isEmpty())
        return;
    merge({RoomMessage{event.messageId, event.seq, event.senderSpaceId, event.trustLabel, QStringLiteral("member"),
                       event.content, event.createdAt, false}});
}

// ---- one room -------------------------------------------------------------------

RoomState::RoomState(AppContainer &c, QString roomId, QObject *parent)
    : QObject(parent), m_container(c), m_roomId(std::move(roomId)),
      m_mySpaceId(roomsApiServiceProvider(c)->mySpaceId()), m_messages(new RoomMessagesNotifier(c, m_roomId, this))
{
    AppContainer *container = &c;
    const QString id = m_roomId;
    const auto make = [container, id](auto call) {
        return [container, id, call]() { return call(roomsApiServiceProvider(*container), id); };
    };
    m_detail = std::make_unique<RoomData<RoomResponse>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<RoomResponse> {
            co_return co_await api->getRoom(room);
        }));
    m_members = std::make_unique<RoomList<RoomMember>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<QList<RoomMember>> {
            co_return co_await api->getMembers(room);
        }));
    m_joinRequests = std::make_unique<RoomList<JoinRequest>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<QList<JoinRequest>> {
            co_return co_await api->listJoinRequests(room);
        }));
    m_reports = std::make_unique<RoomList<RoomReport>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<QList<RoomReport>> {
            co_return co_await api->listReports(room);
        }));
    m_flagged = std::make_unique<RoomList<FlaggedMessage>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<QList<FlaggedMessage>> {
            co_return co_await api->listFlagged(room);
        }));
    m_polls = std::make_unique<RoomList<PollOut>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<QList<PollOut>> {
            co_return co_await api->getPolls(room);
        }));
    m_subchannels = std::make_unique<RoomList<RoomSubchannel>>(
        make([](std::shared_ptr<RoomsApiService> api, QString room) -> QCoro::Task<QList<RoomSubchannel>> {
            co_return co_await api->listSubchannels(room);
        }));
    // Others' votes, closings and new polls: the service names the poll, and the list
    // is asked for again (each reader's own votes come with it) while it stays on show.
    connect(roomEventsProvider(c).get(), &RoomEvents::roomPollUpdatedStream, this,
            [this](const RoomChangedEvent &event) {
                if (event.roomId == m_roomId)
                    m_polls->invalidate();
            });
    // Slow mode decides the send path: the detail tells whether it is on.
    connect(m_detail.get(), &ChangeNotifier::changed, this, [this] {
        const AsyncValue<RoomResponse> &d = m_detail->value();
        if (d.hasValue())
            m_messages->setSlowModeOn(d.value->slowModeSeconds > 0);
    });
}

std::shared_ptr<RoomsApiService> RoomState::api() const { return roomsApiServiceProvider(m_container); }

QString RoomState::myRole()
{
    const AsyncValue<QList<RoomMember>> &list = m_members->value();
    if (list.hasValue())
        for (const RoomMember &m : *list.value)
            if (m.isSelf || (!m_mySpaceId.isEmpty() && m.spaceId == m_mySpaceId))
                return m.role;
    return QStringLiteral("member");
}

QCoro::Task<> RoomState::createPoll(bool multiChoice, QStringList options, QString question)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    const PollOut poll = co_await client->createPoll(m_roomId, multiChoice, options, question);
    if (self)
        m_polls->update([&](QList<PollOut> &list) { list.prepend(poll); });
}

QCoro::Task<> RoomState::vote(QString pollId, QStringList optionIds)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    const PollOut poll = co_await client->votePoll(m_roomId, pollId, optionIds);
    if (self)
        m_polls->update([&](QList<PollOut> &list) {
            for (PollOut &p : list)
                if (p.pollId == pollId)
                    p = poll;
        });
}

QCoro::Task<> RoomState::closePoll(QString pollId)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    const PollOut poll = co_await client->closePoll(m_roomId, pollId);
    if (self)
        m_polls->update([&](QList<PollOut> &list) {
            for (PollOut &p : list)
                if (p.pollId == pollId)
                    p = poll;
        });
}

QCoro::Task<> RoomState::createSubchannel(QString name)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    const RoomSubchannel topic = co_await client->createSubchannel(m_roomId, name);
    if (self)
        m_subchannels->update([&](QList<RoomSubchannel> &list) { list.append(topic); });
}

QCoro::Task<> RoomState::deleteSubchannel(QString subchannelId)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    co_await client->deleteSubchannel(m_roomId, subchannelId);
    if (self)
        m_subchannels->update([&](QList<RoomSubchannel> &list) {
            list.removeIf([&](const RoomSubchannel &t) { return t.subchannelId == subchannelId; });
        });
}

QCoro::Task<> RoomState::takedown(QString messageId)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    co_await client->takedownMessage(m_roomId, messageId);
    if (self)
        m_messages->markModerated(messageId);
}

QCoro::Task<> RoomState::resolveFlagged(FlaggedMessage flagged, QString action)
{
    QPointer<RoomState> self(this);
    const std::shared_ptr<RoomsApiService> client = api();
    co_await client->resolveFlagged(m_roomId, flagged.flagId, action);
    if (self && action == QLatin1String("removed") && flagged.messageId)
        m_messages->markModerated(*flagged.messageId);
}

} // namespace velto
