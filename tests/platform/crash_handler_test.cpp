// Crashes of a child process are written down by the crash handler and read back,
// symbolised, by the next process; stacks of the running process are symbolised too.
#include "platform/crash_handler.h"
#include "platform/stack_trace.h"

#include "crash_child.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

VELTO_CRASH_CHILD_ENTRY([](const char *file) { installCrashHandler(QString::fromLocal8Bit(file)); });

namespace {

[[gnu::noinline]] QString stackOfANamedFunction() { return currentStackTrace(); }

} // namespace

TEST(CrashHandler, AChildsCrashIsReadBackOnceWithASymbolisedStack)
{
    struct Case {
        const char *mode;
        const char *type;
        const char *message;
        const char *function;
    };
    for (const Case &c :
         {Case{"segv", "SIGSEGV", "fatal signal SIGSEGV at 0x0", "crashChildInvalidWrite"},
          Case{"abort", "SIGABRT", "fatal signal SIGABRT", "crashChildAbort"},
          Case{"terminate", "std::runtime_error", "crash test: the session token is", "crashChildTerminate"}}) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir dir;
        const QString file = crashFilePath(dir.path());
        ASSERT_TRUE(runCrashingChild(QString::fromLatin1(c.mode), file));
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp")));

        const std::optional<CrashRecord> record = takeCrashRecord(file);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->errorType, QLatin1String(c.type));
        EXPECT_TRUE(record->message.startsWith(QLatin1String(c.message))) << record->message.toStdString();
        // The crashing function and its caller, with their source file.
        EXPECT_TRUE(record->stack.contains(QLatin1String(c.function))) << record->stack.toStdString();
        EXPECT_TRUE(record->stack.contains(QLatin1String("runCrashChildIfAsked"))) << record->stack.toStdString();
        EXPECT_TRUE(record->stack.contains(QLatin1String("crash_child.h:"))) << record->stack.toStdString();
        EXPECT_TRUE(record->stack.startsWith(QLatin1String("#0 "))) << record->stack.toStdString();
        if (QLatin1String(c.mode) == QLatin1String("segv")) // the faulting function comes first
            EXPECT_TRUE(record->stack.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String(c.function)))
                << record->stack.toStdString();

        // Reported once: the file is gone.
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(takeCrashRecord(file).has_value());
    }
}

TEST(CrashHandler, AFileThatIsNoCrashRecordIsDroppedAndATruncatedOneKeepsWhatItHas)
{
    QTemporaryDir dir;
    const QString file = crashFilePath(dir.path());
    for (const QByteArray &junk : {QByteArray("not a crash record\n"), QByteArray(), QByteArray("\xff\xfe\x00", 3)}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
        f.close();
        EXPECT_FALSE(takeCrashRecord(file).has_value());
        EXPECT_FALSE(QFile::exists(file));
    }

    // Cut off before the mappings: the frames cannot be placed, but the record stands.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("velto-crash 1\ntype SIGBUS\nmessage fatal signal SIGBUS\nframe 1234\nframe zz\n");
    f.close();
    const std::optional<CrashRecord> record = takeCrashRecord(file);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->errorType, QStringLiteral("SIGBUS"));
    EXPECT_EQ(record->stack, QStringLiteral("#0 0x1234"));
}

TEST(StackTrace, TheRunningStackNamesItsFunctionsAndFiles)
{
    const QString stack = stackOfANamedFunction();
    const QString first = stack.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(first.startsWith(QLatin1String("#0 "))) << stack.toStdString();
    EXPECT_TRUE(first.contains(QLatin1String("stackOfANamedFunction"))) << stack.toStdString();
    EXPECT_TRUE(first.contains(QLatin1String("(crash_handler_test.cpp:"))) << stack.toStdString();
    // No folders: the build machine's paths stay out of reports.
    EXPECT_FALSE(stack.contains(QLatin1String("/tests/platform/"))) << stack.toStdString();
}

TEST(StackTrace, ModuleMappingsParseAndUnknownAddressesKeepTheirModule)
{
    const QList<ModuleMapping> maps =
        parseModuleMappings(QStringLiteral("55d0c0000000-55d0c0001000 r--p 00000000 fd:01 1234 /opt/velto/bin/velto\n"
                                           "55d0c0001000-55d0c0005000 r-xp 00001000 fd:01 1234 /opt/velto/bin/velto\n"
                                           "7f0000000000-7f0000001000 rw-p 00000000 00:00 0 \n"
                                           "7f0000002000-7f0000003000 r-xp 00000000 fd:01 99 /lib/with space/libx.so\n"
                                           "garbage line\n"));
    ASSERT_EQ(maps.size(), 3);
    EXPECT_EQ(maps[1].start, quintptr(0x55d0c0001000));
    EXPECT_EQ(maps[1].fileOffset, quintptr(0x1000));
    EXPECT_EQ(maps[1].inode, 1234u);
    EXPECT_EQ(maps[2].path, QStringLiteral("/lib/with space/libx.so"));

    // A file this process does not have: module and offset in the file.
    const QString stack = symbolisePastFrames({0x55d0c0002345, 0x10}, maps, true);
    EXPECT_EQ(stack, QStringLiteral("#0 velto+0x2345\n#1 0x10"));
}
