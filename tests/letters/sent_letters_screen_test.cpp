// The sent box against the fake service: the merge of both kinds of letters, the
// filter, the taps of each state, and the failure of either list.
#include "letters/ui/letters_texts.h"
#include "letters/ui/sent_letters_screen.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "fake_letters.h"
#include "../messaging/screen_harness.h"

#include <QListView>
#include <QDir>
#include <QGraphicsEffect>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

// Exercises the sent box, which merges the user's glass and voice letters into one list of
// statuses, filters that list without fetching again, and turns a tap into navigation that depends
// on each letter's state. The fixture seeds the fake service's FakeLetters state through addGlass
// and addVoice before openBox builds the screen, so the first fetch sees those letters. Anything
// added afterwards appears only after a pull to refresh. SetUp starts navigation at /openchat, the
// location every tap result is compared with. One plain test checks mergeSentLetters and
// filterSentLetters directly, without a screen.
class SentLettersBox : public ScreenHarness {
protected:
    void SetUp() override
    {
        ScreenHarness::SetUp();
        // Starting at /openchat gives the tap test a known location to compare with and to return
        // to.
        nav->start(QStringLiteral("/openchat"));
    }
    // Returns a reference into the fake's own state, so letters pushed through it are what the
    // next fetch of either list returns.
    FakeLetters &letters() { return service.state<FakeLetters>(); }
    void addGlass(const QString &id, const QString &body, const QString &status, const QString &stamp,
                  std::optional<QString> conversation = {})
    {
        FakeGlassLetter l;
        l.id = id;
        // Every seeded letter is authored by the harness account me; the status is the fake's raw
        // string, which the screen maps when it loads.
        l.authorId = me.accountId;
        l.body = body;
        l.status = status;
        l.createdAt = stamp;
        // Left empty by default; the tap test shows that a replied letter without a conversation
        // does nothing when tapped.
        l.conversationId = std::move(conversation);
        letters().glass.push_back(l);
    }
    void addVoice(const QString &id, const QString &status, const QString &stamp,
                  std::optional<QString> conversation = {})
    {
        FakeVoiceLetter l;
        l.id = id;
        l.authorId = me.accountId;
        l.status = status;
        l.createdAt = stamp;
        // The voice fake keeps the conversation under replyConvId, not conversationId.
        l.replyConvId = std::move(conversation);
        letters().voice.push_back(l);
    }
    SentLettersScreen *openBox()
    {
        auto *box = host(new SentLettersScreen(*container, *nav));
        // EXPECT rather than ASSERT, so the box is still returned on a timeout and the caller's
        // own check of view() reports the state it reached.
        EXPECT_TRUE(runUntil([box] { return box->view() != SentLettersScreen::View::Loading; }));
        return box;
    }
    // One string per row, accessible text then display text, e.g. "텍스트 편지. 물결 위 | 텍스트 편지" for a
    // waiting glass letter with an empty body, so a single comparison covers both roles.
    static QStringList shown(SentLettersScreen *box)
    {
        QStringList out;
        for (int row = 0; row < box->model()->rowCount(); ++row)
            out << box->model()->index(row, 0).data(Qt::AccessibleTextRole).toString() + QStringLiteral(" | ") +
                       box->model()->index(row, 0).data(Qt::DisplayRole).toString();
        return out;
    }
    // Reads the "letter" argument of the current page's leaf route; callers convert it to
    // GlassLetter or VoiceLetter depending on the route they expect.
    QVariant letterOnTop() const { return nav->currentPage()->match.leaf().args.value(QStringLiteral("letter")); }
    // Calls open() with the model index directly instead of clicking the list.
    void tap(SentLettersScreen *box, int row) { box->open(box->model()->index(row, 0)); }
};

} // namespace

TEST(SentLetterMerge, MapsStatusesAndOrdersNewestFirstWithUnstampedLast)
{
    const auto glass = [](GlassLetterStatus status, QString body, QString stamp) {
        return GlassLetter{QStringLiteral("g"), std::move(body), status, std::move(stamp), std::nullopt};
    };
    const auto voice = [](VoiceLetterStatus status, QString stamp) {
        return VoiceLetter{QStringLiteral("v"), status, std::move(stamp), std::nullopt};
    };
    // Each row pairs one service status with the SentStatus it must map to: sent, floating and
    // delivered wait; replied stays replied; expired, blocked and withdrawn are all gone.
    const struct {
        SentLetter entry;
        SentStatus status;
    } statuses[] = {
        {SentLetter::fromGlass(glass(GlassLetterStatus::sent, {}, {})), SentStatus::waiting},
        {SentLetter::fromGlass(glass(GlassLetterStatus::replied, {}, {})), SentStatus::replied},
        {SentLetter::fromGlass(glass(GlassLetterStatus::expired, {}, {})), SentStatus::gone},
        {SentLetter::fromGlass(glass(GlassLetterStatus::blocked, {}, {})), SentStatus::gone},
        {SentLetter::fromVoice(voice(VoiceLetterStatus::floating, {})), SentStatus::waiting},
        {SentLetter::fromVoice(voice(VoiceLetterStatus::delivered, {})), SentStatus::waiting},
        {SentLetter::fromVoice(voice(VoiceLetterStatus::replied, {})), SentStatus::replied},
        {SentLetter::fromVoice(voice(VoiceLetterStatus::expired, {})), SentStatus::gone},
        {SentLetter::fromVoice(voice(VoiceLetterStatus::withdrawn, {})), SentStatus::gone},
    };
    for (const auto &c : statuses)
        EXPECT_EQ(c.entry.status, c.status) << c.entry.preview.toStdString();

    // Newest stamp first across both kinds and unstamped entries last: the stamped voice letter
    // leads, then the two stamped glass letters by stamp, then the unstamped glass letter ahead of
    // the unstamped voice one. A glass letter with an empty body previews as the glass label, and
    // both voice letters preview as the voice label.
    const QList<SentLetter> merged = mergeSentLetters(
        {glass(GlassLetterStatus::sent, {}, QStringLiteral("2026-06-19T10:00:00Z")),
         glass(GlassLetterStatus::sent, QStringLiteral("unstamped"), {}),
         glass(GlassLetterStatus::sent, QStringLiteral("oldest"), QStringLiteral("2026-06-01T00:00:00Z"))},
        {voice(VoiceLetterStatus::floating, QStringLiteral("2026-06-20T09:00:00Z")),
         voice(VoiceLetterStatus::floating, {})});
    QStringList order;
    for (const SentLetter &s : merged)
        order << s.preview;
    EXPECT_EQ(order, (QStringList{QStringLiteral("음성 편지"), QStringLiteral("텍스트 편지"), QStringLiteral("oldest"),
                                  QStringLiteral("unstamped"), QStringLiteral("음성 편지")}));
    // The voice filter keeps the unstamped voice entry too, so both voice letters remain.
    EXPECT_EQ(filterSentLetters(merged, SentFilter::voice).size(), 2);
    // Filtering keeps the merged order, so the first glass entry is the stamped one with the empty
    // body.
    EXPECT_EQ(filterSentLetters(merged, SentFilter::glass).first().preview, QStringLiteral("텍스트 편지"));
}

TEST_F(SentLettersBox, ListsBothKindsAndFiltersWithoutReloading)
{
    addGlass(QStringLiteral("g1"), {}, QStringLiteral("sent"), QStringLiteral("2026-06-19T10:00:00Z"));
    addGlass(QStringLiteral("g2"), QStringLiteral("막힌 편지"), QStringLiteral("blocked"),
             QStringLiteral("2026-06-18T10:00:00Z"));
    addVoice(QStringLiteral("v1"), QStringLiteral("delivered"), QStringLiteral("2026-06-20T09:00:00Z"));
    addVoice(QStringLiteral("v2"), QStringLiteral("floating"), QStringLiteral("2026-06-17T09:00:00Z"));
    // Turns v2 from floating to gone in the fake before the box loads, so it is listed as gone.
    expireFakeVoiceLetter(service, QStringLiteral("v2"));
    auto *box = openBox();
    ASSERT_EQ(box->view(), SentLettersScreen::View::List);
    // A picture for review, beside the test executable, once the list has faded in.
    ASSERT_TRUE(runUntil([box] { return box->list()->graphicsEffect() == nullptr; }, 2000));
    EXPECT_TRUE(window->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("letters_sent_box.png"))));
    // Rows follow the stamps: v1, g1, g2, v2. g1's empty body shows the glass label, and the
    // blocked g2 and the expired v2 both read as gone.
    EXPECT_EQ(shown(box), (QStringList{QStringLiteral("음성 편지. 물결 위 | 음성 편지"),
                                       QStringLiteral("텍스트 편지. 물결 위 | 텍스트 편지"),
                                       QStringLiteral("텍스트 편지. 흘러감 | 막힌 편지"),
                                       QStringLiteral("음성 편지. 흘러감 | 음성 편지")}));

    // A filter only narrows what is loaded; a new letter appears after a refresh alone.
    addGlass(QStringLiteral("g3"), QStringLiteral("새 편지"), QStringLiteral("sent"),
             QStringLiteral("2026-06-21T00:00:00Z"));
    box->segment(SentFilter::voice)->click();
    EXPECT_EQ(box->filter(), SentFilter::voice);
    EXPECT_TRUE(box->segment(SentFilter::voice)->isChecked());
    EXPECT_FALSE(box->segment(SentFilter::all)->isChecked());
    // Only v1 and v2: g3 was added after loading, and switching the filter does not fetch.
    EXPECT_EQ(box->model()->rowCount(), 2);
    box->segment(SentFilter::glass)->click();
    EXPECT_EQ(shown(box), (QStringList{QStringLiteral("텍스트 편지. 물결 위 | 텍스트 편지"),
                                       QStringLiteral("텍스트 편지. 흘러감 | 막힌 편지")}));
    // The pull fetches both lists again; g1, g2 and g3 now pass the glass filter, and the chosen
    // filter survives the refresh.
    box->pull()->trigger();
    ASSERT_TRUE(runUntil([box] { return !box->pull()->isRefreshing(); }));
    EXPECT_EQ(box->model()->rowCount(), 3);
    EXPECT_EQ(box->filter(), SentFilter::glass);
}

TEST_F(SentLettersBox, TapsFollowEachState)
{
    addGlass(QStringLiteral("g-open"), QStringLiteral("떠 있는 편지"), QStringLiteral("sent"),
             QStringLiteral("2026-06-20T06:00:00Z"));
    addGlass(QStringLiteral("g/answered"), QStringLiteral("답 받은 편지"), QStringLiteral("replied"),
             QStringLiteral("2026-06-20T05:00:00Z"), QStringLiteral("conv/1"));
    addVoice(QStringLiteral("v-answered"), QStringLiteral("replied"), QStringLiteral("2026-06-20T04:00:00Z"));
    addVoice(QStringLiteral("v-delivered"), QStringLiteral("delivered"), QStringLiteral("2026-06-20T03:00:00Z"));
    addVoice(QStringLiteral("v-withdrawn"), QStringLiteral("withdrawn"), QStringLiteral("2026-06-20T02:00:00Z"));
    addGlass(QStringLiteral("g-expired"), QStringLiteral("흘러간 편지"), QStringLiteral("expired"),
             QStringLiteral("2026-06-20T01:00:00Z"));
    auto *box = openBox();
    // Rows come out in stamp order, which here is the order the letters were added, so row n is
    // the n-th letter above.
    ASSERT_EQ(box->model()->rowCount(), 6);

    tap(box, 0);
    // A waiting glass letter opens its waiting page and carries the letter itself as the route's
    // letter argument.
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/waiting"));
    EXPECT_EQ(letterOnTop().value<GlassLetter>().id, QStringLiteral("g-open"));
    nav->pop();
    tap(box, 1); // the conversation id is one path segment
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/messages/chat/conv%2F1"));
    // Returns to /openchat after the conversation, so that row 2's check has that location to
    // compare with.
    nav->go(QStringLiteral("/openchat"));
    tap(box, 2); // answered, but without a conversation: nothing happens
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat"));
    // Row 3 is v-delivered, a waiting voice letter, so it opens the voice waiting page with a
    // VoiceLetter argument.
    tap(box, 3);
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/voice-letter/waiting"));
    EXPECT_EQ(letterOnTop().value<VoiceLetter>().letterId, QStringLiteral("v-delivered"));
    nav->pop();

    // A gone letter only says so, one snack bar at a time.
    tap(box, 4);
    EXPECT_EQ(toastText(), QStringLiteral("이 편지는 흘러가 버렸어요."));
    // Held in a QPointer, so the final check still works if the first snack bar has been deleted
    // by then.
    const QPointer<VeltoToast> first = VeltoToast::current(window.get());
    tap(box, 5);
    // Lets pending events run, so the second snack bar has replaced the first before either is
    // inspected.
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat"));
    VeltoToast *second = VeltoToast::current(window.get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->duration(), std::chrono::milliseconds(4000));
    // Passes whether the first snack bar was deleted or only hidden.
    EXPECT_TRUE(!first || !first->isVisible());
}

TEST_F(SentLettersBox, EitherListFailingShowsTheFailureUntilARetry)
{
    addGlass(QStringLiteral("g1"), QStringLiteral("글 편지"), QStringLiteral("sent"),
             QStringLiteral("2026-06-19T10:00:00Z"));
    // Only the voice list fails. The glass list loads, yet the box shows Failed instead of showing
    // the glass letter alone.
    service.failNext("GET", QStringLiteral("/v1/voice-letters/me"), 500);
    auto *box = openBox();
    EXPECT_EQ(box->view(), SentLettersScreen::View::Failed);
    box->retryButton()->click();
    ASSERT_TRUE(runUntil([box] { return box->view() == SentLettersScreen::View::List; }));
    // The retry fetches both lists; the fake's voice list is empty, so only the glass letter
    // remains.
    EXPECT_EQ(box->model()->rowCount(), 1);

    // A failed pull shows the failure too, not a partial box.
    service.failNext("GET", QStringLiteral("/v1/glass-letters/me"), 200, R"([{"id":"x","body":3}])");
    box->pull()->trigger();
    ASSERT_TRUE(runUntil([box] { return box->view() == SentLettersScreen::View::Failed; }));
}

TEST_F(SentLettersBox, EmptyAfterTheFilterOffersToWrite)
{
    addGlass(QStringLiteral("g1"), QStringLiteral("글만 있어요"), QStringLiteral("sent"),
             QStringLiteral("2026-06-19T10:00:00Z"));
    auto *box = openBox();
    // The box holds one glass letter, so only the voice filter leaves it empty; Empty follows the
    // filtered rows, not the loaded ones.
    box->setFilter(SentFilter::voice);
    EXPECT_EQ(box->view(), SentLettersScreen::View::Empty);
    EXPECT_TRUE(box->composeButton()->isVisibleTo(box));
    EXPECT_EQ(box->composeButton()->text(), QStringLiteral("편지 쓰기"));
    box->composeButton()->click();
    // The compose button opens the text-letter composer route.
    EXPECT_EQ(nav->currentLocation(), QStringLiteral("/openchat/letter/compose"));
}
