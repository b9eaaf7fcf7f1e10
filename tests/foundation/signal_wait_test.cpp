// Waiting for a signal in a coroutine: a double emission, a sender that goes, an
// emission before the wait and a wait given up.
#include "foundation/async_value.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"

#include "run_task.h"

#include <QCoroTask>
#include <QMetaMethod>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runUntil;
using velto::test::spin;

TEST(SignalWait, ResumesOnceFromTheEventLoopWhateverTheSenderDoes)
{
    // Two emissions before the loop runs: one resume, and the second touches nothing
    // (the sanitizers watch the finished wait).
    {
        auto sender = std::make_unique<ChangeNotifier>();
        int resumed = 0;
        detach([](ChangeNotifier *n, int &count) -> QCoro::Task<> {
            co_await nextEmission(n, &ChangeNotifier::changed);
            ++count;
        }(sender.get(), resumed));
        emit sender->changed();
        emit sender->changed();
        EXPECT_EQ(resumed, 0); // never inside the emitter
        spin(20);
        EXPECT_EQ(resumed, 1);
    }
    // The sender goes while waited on: the waiter resumes (and checks its guard).
    {
        auto sender = std::make_unique<ChangeNotifier>();
        bool resumed = false;
        QPointer<ChangeNotifier> guard(sender.get());
        detach([](ChangeNotifier *n, bool &done) -> QCoro::Task<> {
            co_await nextEmission(n, &ChangeNotifier::changed);
            done = true;
        }(sender.get(), resumed));
        sender.reset();
        EXPECT_TRUE(runUntil([&] { return resumed; }));
    }
    // An emission between construction and the await is not missed.
    {
        ChangeNotifier sender;
        bool resumed = false;
        detach([](ChangeNotifier *n, bool &done) -> QCoro::Task<> {
            auto wait = nextEmission(n, &ChangeNotifier::changed);
            emit n->changed();
            co_await std::move(wait);
            done = true;
        }(&sender, resumed));
        EXPECT_TRUE(runUntil([&] { return resumed; }));
    }
    // A wait given up before it was awaited leaves no connection behind.
    {
        struct Probe : ChangeNotifier {
            bool listened() const { return isSignalConnected(QMetaMethod::fromSignal(&ChangeNotifier::changed)); }
        } sender;
        {
            auto wait = nextEmission(&sender, &ChangeNotifier::changed);
            EXPECT_TRUE(sender.listened());
        }
        EXPECT_FALSE(sender.listened());
    }
}
