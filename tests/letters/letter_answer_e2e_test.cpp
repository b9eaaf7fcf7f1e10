// Two people, each device with its own container and the real native library, over
// the fake service: the answer to a glass letter or a daily thought reaches its
// author inside the conversation it opened, sealed end to end like any message,
// and goes out once however often the answerer opens that conversation again.
#include "conversation/conversation_module.h"
#include "conversation/ui/conversation_screen.h"
#include "letters/daily_thoughts_api_service.h"
#include "letters/glass_letters_api_service.h"
#include "letters/letter_events.h"
#include "letters/letters_module.h"
#include "letters/letters_providers.h"
#include "letters/ui/daily_thought_screens.h"
#include "letters/ui/glass_letter_reply_screen.h"
#include "letters/ui/glass_letter_waiting_screen.h"
#include "letters/ui/letter_reply_screen.h"
#include "letters/ui/letter_widgets.h"
#include "router/screen_registry.h"
#include "ui/widgets/velto_busy_button.h"
#include "../conversation/conversation_devices.h"
#include "../crypto/native_lib_support.h"
#include "fake_conversations.h"
#include "fake_letters.h"

#include <QPushButton>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

enum class AnsweredKind { GlassLetter, DailyThought };

struct AnswerCase {
    const char *name;
    AnsweredKind kind;
};

class LetterAnswerE2eTest : public ::testing::TestWithParam<AnswerCase> {
protected:
    struct Side {
        Device device;
        NavigatorModel nav{};
        std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
        QPointer<QWidget> screen{};
    };

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ensureCoreLibInstance();
        registerLettersScreens(registry);
        registerConversationScreens(registry);
        for (Side *s : {&alice, &bob}) {
            registerDevice(service, s->device);
            ASSERT_TRUE(runUntil([&] { return wsClientProvider(*s->device.container)->isConnected(); }, 5000));
            s->window->resize(480, 860);
            new QVBoxLayout(s->window.get());
            s->window->show();
            s->nav.start(QStringLiteral("/openchat"));
        }
        // Alice listens for answers on her websocket.
        letterEventsProvider(*alice.device.container);
    }
    void TearDown() override
    {
        for (Side *s : {&alice, &bob})
            s->window.reset();
        QCoreApplication::processEvents();
    }

    // Shows the screen the side's navigator has on top, as the app's navigator does.
    template <class S>
    S *current(Side &side)
    {
        delete side.screen;
        side.screen = registry.create(*side.device.container, side.nav, side.nav.currentPage()->match);
        side.window->layout()->addWidget(side.screen);
        side.screen->show();
        auto *typed = qobject_cast<S *>(side.screen.data());
        EXPECT_TRUE(typed) << side.nav.currentLocation().toStdString();
        return typed;
    }

    // Alice floats a text of the given kind (a glass letter waits on her waiting
    // screen); Bob finds it in the pool and answers it with `answer`, padded with
    // blanks. Answers where Bob lands.
    QString floatAndAnswer(AnsweredKind kind, const QString &answer)
    {
        AppContainer &a = *alice.device.container;
        AppContainer &b = *bob.device.container;
        LetterReplyScreen *reply = nullptr;
        if (kind == AnsweredKind::GlassLetter) {
            const GlassLetter letter = runTask(glassLettersApiServiceProvider(a)->send(
                QStringLiteral("바다가 잔잔했어요"), {}, std::nullopt, std::nullopt));
            alice.nav.push(QStringLiteral("/openchat/letter/waiting"), QVariant::fromValue(letter));
            waiting = current<GlassLetterWaitingScreen>(alice);
            const QList<PoolLetter> pool = runTask(glassLettersApiServiceProvider(b)->fetchPool());
            EXPECT_EQ(pool.size(), 1);
            bob.nav.push(QStringLiteral("/openchat/letter/reply/") + pool.first().id,
                         QVariant::fromValue(pool.first()));
            reply = current<GlassLetterReplyScreen>(bob);
        } else {
            runTask(dailyThoughtsApiServiceProvider(a)->send(QStringLiteral("산책이 좋았다"), QStringLiteral("#산책")));
            const QList<PoolThought> pool = runTask(dailyThoughtsApiServiceProvider(b)->fetchPool());
            EXPECT_EQ(pool.size(), 1);
            bob.nav.push(QStringLiteral("/openchat/thought/reply/") + pool.first().id,
                         QVariant::fromValue(pool.first()));
            reply = current<DailyThoughtReplyScreen>(bob);
        }
        reply->field()->insertPlainText(QStringLiteral("  ") + answer + QStringLiteral("\n"));
        reply->sendButton()->click();
        EXPECT_TRUE(runUntil([&] { return bob.nav.currentLocation().startsWith(QStringLiteral("/messages/chat/")); }));
        return bob.nav.currentLocation();
    }

    // Bob leaves the conversation, opens it again and waits for it to settle.
    ConversationScreen *bobReopens(const QString &location)
    {
        bob.nav.pop();
        bob.nav.push(location);
        auto *screen = current<ConversationScreen>(bob);
        EXPECT_TRUE(
            runUntil([&] { return screen->controller().e2eReady() && !screen->controller().loading(); }, 30000));
        // Time for a send that must not happen.
        QTest::qWait(1500);
        return screen;
    }

    static std::optional<ChatMessage> textOnScreen(const ConversationScreen *screen, const QString &text)
    {
        for (const ChatMessage &m : screen->controller().messages())
            if (m.text == text)
                return m;
        return std::nullopt;
    }

    FakeConversation *conversationOf(const QString &location)
    {
        return service.state<FakeConversations>().byId(location.section(QLatin1Char('/'), -1));
    }

    FakeService service;
    ScreenRegistry registry;
    Side alice{Device{QStringLiteral("alice")}};
    Side bob{Device{QStringLiteral("bob")}};
    GlassLetterWaitingScreen *waiting = nullptr;
};

} // namespace

TEST_P(LetterAnswerE2eTest, AnswerIsTheConversationsFirstMessageForTheAuthorAndGoesOutOnce)
{
    const QString answer = QStringLiteral("저도 오늘 바다를 보고 왔어요");
    const QString location = floatAndAnswer(GetParam().kind, answer);
    // The service's own call carries the answer as it always did.
    const FakeLetters &letters = service.state<FakeLetters>();
    const QList<Json> replies =
        GetParam().kind == AnsweredKind::GlassLetter ? letters.glass.front().replies : letters.thoughts.front().replies;
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().dump(), R"({"body":"저도 오늘 바다를 보고 왔어요"})");

    // Bob lands in the conversation with his answer as his own first message.
    auto *bobs = current<ConversationScreen>(bob);
    ASSERT_TRUE(runUntil([&] { return textOnScreen(bobs, answer).has_value(); }, 30000))
        << bobs->controller().error().value_or(QString()).toStdString();
    EXPECT_TRUE(textOnScreen(bobs, answer)->isMine);
    EXPECT_TRUE(bobs->controller().composerText().isEmpty());
    ASSERT_NE(conversationOf(location), nullptr);
    EXPECT_EQ(conversationOf(location)->messages.size(), 1u);

    // Alice opens the conversation (from the waiting screen's button for a letter)
    // and reads the answer, opened on her device.
    if (waiting) {
        ASSERT_TRUE(runUntil([&] { return waiting->conversationButton()->isVisibleTo(waiting); }));
        waiting->conversationButton()->click();
    } else {
        alice.nav.push(location);
    }
    ASSERT_EQ(alice.nav.currentLocation(), location);
    auto *alices = current<ConversationScreen>(alice);
    ASSERT_TRUE(runUntil([&] { return textOnScreen(alices, answer).has_value(); }, 30000))
        << alices->controller().error().value_or(QString()).toStdString();
    EXPECT_FALSE(textOnScreen(alices, answer)->isMine);

    // Bob opens the conversation again: the answer is there once, and nothing more
    // goes out.
    bobs = bobReopens(location);
    ASSERT_TRUE(runUntil([&] { return textOnScreen(bobs, answer).has_value(); }, 30000));
    EXPECT_EQ(conversationOf(location)->messages.size(), 1u);
    int shown = 0;
    for (const ChatMessage &m : bobs->controller().messages())
        shown += m.text == answer ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, LetterAnswerE2eTest,
                         ::testing::Values(AnswerCase{"GlassLetter", AnsweredKind::GlassLetter},
                                           AnswerCase{"DailyThought", AnsweredKind::DailyThought}),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST_F(LetterAnswerE2eTest, RefusedFirstSendLeavesTheAnswerInTheComposerAndSendsNothingOnReopening)
{
    const QString answer = QStringLiteral("답장이 늦었어요");
    service.failNext("POST", QStringLiteral("/v1/conversations/:id/messages"), 500);
    const QString location = floatAndAnswer(AnsweredKind::GlassLetter, answer);
    auto *bobs = current<ConversationScreen>(bob);
    ASSERT_TRUE(runUntil([&] { return bobs->controller().composerText() == answer; }, 30000));
    EXPECT_TRUE(bobs->controller().error().has_value());
    EXPECT_TRUE(conversationOf(location)->messages.empty());

    // Kept as the conversation's draft, it waits in the composer for Bob's own send.
    bobs = bobReopens(location);
    EXPECT_EQ(bobs->controller().composerText(), answer);
    EXPECT_TRUE(conversationOf(location)->messages.empty());
    runTask(bobs->controller().sendMessage(bobs->controller().composerText()));
    EXPECT_EQ(conversationOf(location)->messages.size(), 1u);
}
