// Read receipts between two people through the fake service: Alice's engine and
// Bob's open conversation screen, each on a read-receipt mode. Whether each sees
// the other's reading follows from the two modes alone, and shows live.
#include "core/core_providers.h"
#include "core/read_receipt_mode.h"
#include "screen_pair.h"

#include <QAbstractItemModel>

using namespace velto;
using namespace velto::test;

namespace {

struct ReadCase {
    const char *name;
    ReadReceiptMode alice;
    ReadReceiptMode bob;
    // Each sees the other's reading; otherwise neither does.
    bool seen;
};

void PrintTo(const ReadCase &c, std::ostream *out) { *out << c.name; } // NOLINT(readability-identifier-naming)

class ReadReceiptsTest : public ScreenPairTest, public ::testing::WithParamInterface<ReadCase> {
protected:
    // What Bob's screen says of his message `seq`, as assistive technology reads it.
    QString bobsRow(qint64 seq) const
    {
        const int row = screen->rowsModel()->rowOfSeq(seq);
        return row < 0 ? QString() : screen->rowsModel()->index(row).data(Qt::AccessibleTextRole).toString();
    }
    bool aliceSeesRead(qint64 seq) const
    {
        for (const ChatMessage &m : a->messages())
            if (m.seq == seq)
                return a->isOwnMessageRead(m);
        return false;
    }
    // Requests of `d` to the conversation's path ending in `suffix`.
    int requestsOf(const Device &d, const QByteArray &method, const QString &suffix) const
    {
        int n = 0;
        for (const FakeRequest &r : service.requestsTo(method, QStringLiteral("/v1/conversations/") + conv + suffix))
            n += r.bearer() == d.token ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_P(ReadReceiptsTest, EachSeesTheOthersReadingExactlyWhenBothModesAllowIt)
{
    const ReadCase c = GetParam();
    openBoth();
    readReceiptModeProvider(*alice.container).choose(c.alice);
    readReceiptModeProvider(*bob.container).choose(c.bob);
    a.reset(); // Alice is away

    ConversationController &bobs = screen->controller();
    runTask(bobs.sendMessage(QStringLiteral("밥 먹었어?")));
    ASSERT_EQ(bobs.messages().size(), 1) << bobs.error().value_or(QString()).toStdString();
    const qint64 bobsSeq = bobs.messages().first().seq;
    ASSERT_FALSE(bobsRow(bobsSeq).isEmpty());
    EXPECT_FALSE(bobsRow(bobsSeq).contains(QStringLiteral("읽음")));
    service.clearRequests();

    // Alice opens the conversation with Bob's message in it.
    a = std::make_unique<ConversationController>(*alice.container, conv, bob.accountId);
    runTask(a->start(), 30000);
    ASSERT_TRUE(a->e2eReady());
    ASSERT_EQ(a->messages().size(), 1);
    if (c.seen)
        EXPECT_TRUE(runUntil([&] { return bobsRow(bobsSeq).contains(QStringLiteral("읽음")); }, 5000))
            << bobsRow(bobsSeq).toStdString();

    // Alice answers; Bob's open screen shows the answer at its bottom and reads it.
    runTask(a->sendMessage(QStringLiteral("응, 방금")));
    const qint64 alicesSeq = a->messages().last().seq;
    ASSERT_TRUE(runUntil([&] { return screen->rowsModel()->rowOfSeq(alicesSeq) > 0; }, 5000));
    if (c.seen) {
        EXPECT_TRUE(runUntil([&] { return aliceSeesRead(alicesSeq); }, 5000));
        return;
    }
    // Any read, its hint and the refresh after it have gone by.
    runUntil([] { return false; }, 1500);
    EXPECT_FALSE(bobsRow(bobsSeq).contains(QStringLiteral("읽음")));
    EXPECT_FALSE(aliceSeesRead(alicesSeq));
    EXPECT_EQ(a->peerReadSeq(), 0);
    // A ghost sends no reading and never asks for the others'.
    if (c.alice == ReadReceiptMode::Ghost) {
        EXPECT_EQ(requestsOf(alice, "POST", QStringLiteral("/read")), 0);
        EXPECT_EQ(requestsOf(alice, "GET", QStringLiteral("/read-state")), 0);
    }
    // The default is never watched by a ghost: it holds its own reading back.
    if (c.bob == ReadReceiptMode::Ambient)
        EXPECT_EQ(requestsOf(bob, "POST", QStringLiteral("/read")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReadReceiptsTest,
    ::testing::Values(ReadCase{"BothOnTheDefault", ReadReceiptMode::Ambient, ReadReceiptMode::Ambient, true},
                      ReadCase{"DefaultAndTransparent", ReadReceiptMode::Ambient, ReadReceiptMode::Transparent, true},
                      ReadCase{"TransparentAndDefault", ReadReceiptMode::Transparent, ReadReceiptMode::Ambient, true},
                      ReadCase{"GhostAndDefault", ReadReceiptMode::Ghost, ReadReceiptMode::Ambient, false},
                      ReadCase{"GhostAndTransparent", ReadReceiptMode::Ghost, ReadReceiptMode::Transparent, false}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });
