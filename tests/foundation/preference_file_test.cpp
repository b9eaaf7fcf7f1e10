// The preference file against a full disk, a file that cannot be read, a tampered
// file and the leftovers of interrupted writes.
#include "foundation/json.h"
#include "foundation/preference_store.h"
#include "file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using Problem = JsonFilePreferenceStore::Problem;

namespace {

struct Reported {
    QList<Problem> problems;
    JsonFilePreferenceStore::ProblemReporter reporter()
    {
        return [this](Problem p, const QString &, const QString &) { problems << p; };
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(PreferenceFile, FullDiskKeepsThePreviousFileAndTheValuesOfTheRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    Reported reported;
    JsonFilePreferenceStore prefs(path, reported.reporter());
    for (int i = 0; i < 52; ++i)
        prefs.setString(QStringLiteral("key.%1").arg(i), QStringLiteral("value %1").arg(i));
    prefs.setInt(QStringLiteral("kt_gossip_last_tree_size"), 7);
    const QByteArray saved = fileBytes(path);
    ASSERT_GT(saved.size(), 1000);

    {
        FileSizeLimit full(600); // the next write runs out of room part-way
        prefs.setString(QStringLiteral("key.new"), QStringLiteral("x"));
        prefs.setInt(QStringLiteral("kt_gossip_last_tree_size"), 8);
    }
    // The file is the last one saved, whole; the run keeps what it set.
    EXPECT_TRUE(fileBytes(path) == saved) << "file of " << fileBytes(path).size() << " bytes, saved " << saved.size();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    EXPECT_EQ(reported.problems, QList<Problem>{Problem::WriteFailed}); // once per run of failures
    EXPECT_FALSE(prefs.isSaved());
    EXPECT_EQ(prefs.getInt(QStringLiteral("kt_gossip_last_tree_size")), 8);
    EXPECT_EQ(JsonFilePreferenceStore(path).keys().size(), 53);

    // Room again: the next change saves everything held in memory.
    prefs.setBool(QStringLiteral("after"), true);
    EXPECT_TRUE(prefs.isSaved());
    const JsonFilePreferenceStore reread(path);
    EXPECT_EQ(reread.keys().size(), 55);
    EXPECT_EQ(reread.getString(QStringLiteral("key.new")), QStringLiteral("x"));
    EXPECT_EQ(reread.getInt(QStringLiteral("kt_gossip_last_tree_size")), 8);
}

TEST(PreferenceFile, AFileThatCannotBeReadIsLeftAloneNotSetAside)
{
    QTemporaryDir dir;
    // Two I/O failures: a path that cannot be opened as a file, and a file whose
    // reading fails part-way.
    const QString folder = dir.filePath(QStringLiteral("prefs.json"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &path : {folder, QStringLiteral("/proc/self/mem")}) {
        SCOPED_TRACE(path.toStdString());
        Reported reported;
        JsonFilePreferenceStore prefs(path, reported.reporter());
        EXPECT_EQ(reported.problems, QList<Problem>{Problem::Unreadable});
        EXPECT_TRUE(prefs.isReadOnly());
        prefs.setBool(QStringLiteral("x"), true); // kept for the run, never written
        EXPECT_EQ(prefs.getBool(QStringLiteral("x")), true);
        EXPECT_EQ(reported.problems.size(), 1);
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::AllEntries).isEmpty());
}

TEST(PreferenceFile, TamperedFilesAreSetAsideAndTheStoreCarriesOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    // Nesting that once overflowed the stack on the first write, and more keys
    // than a stored file may hold.
    QByteArray entries = "{";
    for (int i = 0; i < 100'001; ++i)
        entries += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":0";
    for (const QByteArray &bad :
         {"{\"a\":" + QByteArray(200'000, '[') + QByteArray(200'000, ']') + "}", entries + "}"}) {
        writeBytes(path, bad);
        Reported reported;
        JsonFilePreferenceStore prefs(path, reported.reporter());
        EXPECT_EQ(reported.problems, QList<Problem>{Problem::Corrupt});
        prefs.setBool(QStringLiteral("ok"), true);
        EXPECT_EQ(JsonFilePreferenceStore(path).getBool(QStringLiteral("ok")), true);
        QFile::remove(path);
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("prefs.json.corrupt-*")}).size(), 2);
}

TEST(PreferenceFile, LeftoversGoAtStartAndFilesAreTheUsersOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("velto"));
    const QString path = folder + QStringLiteral("/prefs.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)); // as an earlier version left it
    writeBytes(path, R"({"kept":true})");
    QFile::setPermissions(path, QFileDevice::Permissions(0x6644));
    for (const char *leftover : {".tmp", ".Ab12Cd", ".corrupt-20260101T000000000"})
        writeBytes(path + QLatin1String(leftover), "{");

    JsonFilePreferenceStore prefs(path);
    EXPECT_EQ(prefs.getBool(QStringLiteral("kept")), true);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"prefs.json", "prefs.json.corrupt-20260101T000000000"}));
    prefs.setBool(QStringLiteral("more"), true);
    // Owner bits only: nothing for the group or others.
    const auto mode = [](const QString &p) { return int(QFile::permissions(p)) & 0x7077; };
    EXPECT_EQ(mode(path), 0x6000);
    EXPECT_EQ(mode(folder), 0x7000);

    // A store in a folder that does not exist yet creates it for the user only.
    JsonFilePreferenceStore fresh(dir.filePath(QStringLiteral("new/sub/prefs.json")));
    fresh.setInt(QStringLiteral("n"), 1);
    EXPECT_EQ(mode(dir.filePath(QStringLiteral("new/sub"))), 0x7000);
    EXPECT_EQ(mode(dir.filePath(QStringLiteral("new/sub/prefs.json"))), 0x6000);
}
