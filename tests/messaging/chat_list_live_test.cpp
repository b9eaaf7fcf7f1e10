// The chat list while it is shown: conversations and messages that other people
// start arrive through the websocket's delivery hints, previews and read markers
// written elsewhere reach their rows, and the model stays consistent throughout.
#include "chat_list_support.h"
#include "messaging/last_message_cache.h"
#include "messaging/local_conv_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"
#include "ui/widgets/velto_empty_state.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <random>

using namespace velto;
using namespace velto::test;

namespace {

// Collects what QAbstractItemModelTester reports about a model.
class ModelChecks {
public:
    explicit ModelChecks(QAbstractItemModel *model)
    {
        s_failures.clear();
        m_previous = qInstallMessageHandler(&ModelChecks::handle);
        m_tester =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelChecks()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
    }
    QStringList failures() const { return s_failures; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            s_failures << message;
    }
    static inline QStringList s_failures;
    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

using ChatListLiveTest = ChatListFixture;

} // namespace

TEST_F(ChatListLiveTest, ConversationsOthersStartAndTheirMessagesArriveWhileTheListIsShown)
{
    open();
    ASSERT_EQ(screen->currentContent(), screen->emptyState());
    awaitSocket();
    ModelChecks checks(&model());
    QSignalSpy hints(messagingEventsProvider(*container).get(), &MessagingEvents::messageDeliveredStream);
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy moves(&model(), &QAbstractItemModel::rowsMoved);

    // Bob starts a conversation: it shows once his hint has come and the pause passed.
    const auto bob = peer(QStringLiteral("bob"));
    const QString withBob = runTask(bob->createDirectConversation(me.accountId)).conversationId;
    post(*bob, withBob);
    afterHints(hints, 1);
    ASSERT_TRUE(runUntil([&] { return row(withBob) == 0; }));
    EXPECT_EQ(screen->currentContent(), screen->listView());

    // Carol's new conversation comes in on top of it, Bob's next message moves his
    // back up: one row inserted, one moved, the view's current row kept.
    screen->listView()->setCurrentIndex(model().index(0));
    const auto carol = peer(QStringLiteral("carol"));
    const QString withCarol = runTask(carol->createDirectConversation(me.accountId)).conversationId;
    post(*carol, withCarol);
    afterHints(hints, 2);
    ASSERT_TRUE(runUntil([&] { return shownIds() == QStringList{withCarol, withBob}; }));
    const qint64 bobSeq = post(*bob, withBob);
    afterHints(hints, 3);
    ASSERT_TRUE(runUntil([&] { return shownIds() == QStringList{withBob, withCarol}; }));
    EXPECT_EQ(model().index(0).data(ConversationListModel::SeqRole).toLongLong(), bobSeq);
    EXPECT_EQ(screen->listView()->currentId(), withBob);
    EXPECT_EQ(inserts.size(), 2);
    EXPECT_EQ(moves.size(), 1);
    EXPECT_EQ(resets.size(), 0);

    // A burst of hints reloads once; a hint for what the list already shows, none.
    const int loads = listLoads();
    post(*carol, withCarol);
    post(*carol, withCarol);
    post(*bob, withBob);
    afterHints(hints, 6);
    auto settled = [&](int count) {
        return listLoads() == count && !conversationsListProvider(*container).value().isLoading();
    };
    ASSERT_TRUE(runUntil([&] { return settled(loads + 1); }));
    spin(50);
    EXPECT_EQ(listLoads(), loads + 1);
    Json stale = Json::object();
    stale["conversation_id"] = ss(withBob);
    stale["seq"] = 1;
    service.pushToAccount(me.accountId, service.wsFrame(QStringLiteral("message_delivered"), stale));
    afterHints(hints, 7);
    spin(50);
    EXPECT_EQ(listLoads(), loads + 1);

    // The service archives Carol's conversation: the row goes, the entry counts it.
    for (FakeConversation &c : service.state<FakeConversations>().conversations)
        if (c.conversationId == withCarol)
            c.isArchived = true;
    post(*bob, withBob);
    afterHints(hints, 8);
    ASSERT_TRUE(runUntil([&] { return shownIds() == QStringList{withBob}; }));
    EXPECT_EQ(screen->archivedEntryRow()->count(), 1);

    // A hint sent while the websocket was away is lost: connected anew, the list reloads.
    service.wsCloseAll(1001);
    ASSERT_TRUE(runUntil([&] { return !wsClientProvider(*container)->isConnected(); }));
    const auto dave = peer(QStringLiteral("dave"));
    const QString withDave = runTask(dave->createDirectConversation(me.accountId)).conversationId;
    post(*dave, withDave);
    clock->advance(WsClient::kFirstBackoffMs * 2); // past the reconnect's back-off
    awaitSocket();
    clock->advance(ConversationsListNotifier::kHintDebounceMs);
    ASSERT_TRUE(runUntil([&] { return shownIds() == QStringList{withDave, withBob}; }));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(QLatin1Char('\n')).toStdString();
}

TEST(ConversationListModelLive, AnyNewListIsToldConsistently)
{
    // Random lists in turn, with pins, a folder and archives: the rows always equal
    // the list's rule, and the model's signals stay consistent (the tester checks).
    ConversationListModel model([](QString) -> QCoro::Task<RowMarkers> { co_return RowMarkers{}; },
                                [] { return QDateTime::currentDateTime(); });
    ModelChecks checks(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    LocalConvState local;
    local.pinned = {QStringLiteral("c3"), QStringLiteral("c17")};
    local.archived = {QStringLiteral("c5")};
    model.setLocalState(local);
    std::mt19937 random(7);
    QList<ConversationListItem> items;
    for (int i = 0; i < 100; ++i)
        items.append(ConversationListItem{QStringLiteral("c%1").arg(i), QStringLiteral("direct"), i, {}, false, {}});
    model.setItems(items);
    for (int round = 0; round < 200; ++round) {
        // Mostly small changes, as hints bring them; now and then a new order entirely.
        const int kind = int(random() % 10);
        if (kind < 3 || items.isEmpty()) {
            ConversationListItem item;
            item.conversationId = QStringLiteral("c%1").arg(random() % 160);
            if (std::none_of(items.begin(), items.end(),
                             [&](const ConversationListItem &i) { return i.conversationId == item.conversationId; }))
                items.insert(int(random() % (items.size() + 1)), item);
        } else if (kind < 5) {
            items.removeAt(int(random() % items.size()));
        } else if (kind < 8) {
            const int from = int(random() % items.size());
            ++items[from].lastMessageSeq;
            items.move(from, 0);
        } else if (kind < 9) {
            std::shuffle(items.begin(), items.end(), random);
        } else {
            items[int(random() % items.size())].isArchived ^= true;
        }
        model.setItems(items);
        QStringList shown, expected;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.idAt(r);
        for (int i : chatListRows(items, local, std::nullopt).visible)
            expected << items[i].conversationId;
        ASSERT_EQ(shown, expected) << "round " << round;
    }
    EXPECT_GT(resets.size(), 1); // the first list, and shuffles of long lists
    EXPECT_LT(resets.size(), 40);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ChatListLiveTest, PreviewsAndReadMarkersWrittenElsewhereReachTheirRows)
{
    seed(QStringLiteral("a"), 3, 1);
    open();
    auto at = [&](int role) { return model().index(row(QStringLiteral("a"))).data(role); };
    ASSERT_TRUE(runUntil([&] {
        at(ConversationListModel::UnreadMarkRole); // as a paint would
        return at(ConversationListModel::MarkersLoadedRole).toBool();
    }));
    EXPECT_FALSE(at(ConversationListModel::UnreadMarkRole).toBool()); // nothing seen of it yet

    // The conversation screen writes the newest message's preview, then marks its
    // close: the row follows both without a refresh.
    const int loads = listLoads();
    runTask(lastMessageCacheProvider(*container)
                ->set(QStringLiteral("a"), LastMessage{u8("내일 봐요"), minutesAgo(0), false}));
    EXPECT_EQ(at(ConversationListModel::PreviewRole).toString(), u8("내일 봐요"));
    EXPECT_EQ(at(ConversationListModel::UnreadCountRole).toLongLong(), 3);
    runTask(readMarkerStoreProvider(*container)->markOpened(QStringLiteral("a"), 3));
    EXPECT_FALSE(at(ConversationListModel::UnreadCountRole).isValid());
    EXPECT_FALSE(at(ConversationListModel::UnreadMarkRole).toBool());
    EXPECT_EQ(listLoads(), loads);
}

TEST_F(ChatListLiveTest, F5ReloadsAnEmptyListWhereverTheFocusIs)
{
    open();
    ASSERT_EQ(screen->currentContent(), screen->emptyState());
    QApplication::setActiveWindow(window.get());
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus();
    ASSERT_FALSE(screen->isAncestorOf(QApplication::focusWidget()));
    seed(QStringLiteral("new"), 1, 1);
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_TRUE(runUntil([&] { return row(QStringLiteral("new")) == 0; }));
}

TEST_F(ChatListLiveTest, TheArchiveEntryAfterArchivingTheOnlyConversation)
{
    seed(QStringLiteral("only"), 1, 1);
    open();
    screen->showContextMenu(QStringLiteral("only"), QPoint(10, 10));
    ASSERT_NE(screen->openMenu(), nullptr);
    screen->openMenu()->actions().last()->trigger(); // "보관"
    ASSERT_EQ(row(QStringLiteral("only")), -1);

    // The empty state says where the conversation went, not that there is none.
    EXPECT_EQ(screen->currentContent(), screen->emptyState());
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u8("모든 대화가 보관되어 있어요"));
    ArchivedEntryRow *entry = screen->archivedEntryRow();
    ASSERT_TRUE(entry->isVisibleTo(screen));

    // The new-conversation button floats clear of the entry, at every size.
    for (const QSize size : {QSize(420, 760), QSize(900, 500), QSize(360, 400)}) {
        window->resize(size);
        spin(10);
        const QRect entryRect(entry->mapTo(screen, QPoint(0, 0)), entry->size());
        EXPECT_FALSE(screen->newConversationButton()->geometry().intersects(entryRect)) << size.width();
    }

    // A screen reader's first press opens the archive, as a click does.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(entry);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), u8("보관된 대화 1"));
    ASSERT_NE(spoken->actionInterface(), nullptr);
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(nav.currentPage(), nullptr);
    EXPECT_TRUE(nav.currentPage()->pushedPage);

    // Taken out of the archive again, the list has a conversation and no entry.
    nav.pop();
    runTask(localConvProvider(*container).unarchive(QStringLiteral("only")));
    EXPECT_EQ(row(QStringLiteral("only")), 0);
    EXPECT_FALSE(entry->isVisibleTo(screen));
}
