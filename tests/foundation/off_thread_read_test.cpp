// Reading off the UI thread: the read runs on a pool thread, its value comes back,
// and a failure comes back as the type it was thrown as.
#include "foundation/errors.h"
#include "foundation/off_thread_read.h"

#include "run_task.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

TEST(OffThreadRead, RunsOnAPoolThreadAndHandsBackTheValueOrTheFailure)
{
    QThread *const uiThread = QThread::currentThread();
    auto read = [] { return QThread::currentThread(); };
    EXPECT_NE(runTask(readOffUiThread<QThread *>(std::move(read))), uiThread) << "the read ran on the UI thread";

    auto failing = []() -> int { throw FormatError(QStringLiteral("not a list")); };
    try {
        (void)runTask(readOffUiThread<int>(std::move(failing)));
        ADD_FAILURE() << "the failure was lost";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("not a list"));
    }
}
