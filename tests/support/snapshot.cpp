/*
 * Runs each case of a JSON table through `read` and compares the result with the stored output,
 * or, in update mode, writes the new outputs back into the table file.
 */
#include "snapshot.h"

#include "foundation/errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

namespace velto::test {

namespace {

QString snapshotPath(const QString &name)
{
    return QDir(QStringLiteral(VELTO_SNAPSHOT_DIR)).filePath(name + QStringLiteral(".json"));
}

// The environment is read on each call, and only the exact value "1" turns updating on.
bool updating() { return qEnvironmentVariable("VELTO_UPDATE_SNAPSHOTS") == QLatin1String("1"); }

} // namespace

Json snapshotOutput(const std::function<Json()> &read)
{
    try {
        return read();
    } catch (...) {
        // Any exception becomes {"error": type name}, so a failing case still has an output to
        // compare.
        return Json{{"error", errorTypeName(std::current_exception()).toStdString()}};
    }
}

void checkSnapshot(const QString &name, const std::function<Json(const Json &input)> &read)
{
    const QString path = snapshotPath(name);
    QFile file(path);
    // ASSERT_TRUE returns from this function on failure, so later checks never run against a
    // missing or malformed table.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no table " << path.toStdString();
    Json table = Json::parse(file.readAll().toStdString());
    ASSERT_TRUE(table.is_array()) << path.toStdString() << ": a table is a list of cases";
    bool changed = false;
    for (Json &entry : table) {
        ASSERT_TRUE(entry.is_object() && entry.contains("name") && entry.contains("input"))
            << path.toStdString() << ": each case has a name and an input";
        const std::string caseName = entry["name"].get<std::string>();
        const Json output = snapshotOutput([&] { return read(entry["input"]); });
        if (updating()) {
            // The table is marked changed only when an output is new or differs, so an unchanged
            // table is never rewritten.
            changed = changed || !entry.contains("output") || entry["output"] != output;
            entry["output"] = output;
            continue;
        }
        if (!entry.contains("output")) {
            ADD_FAILURE() << name.toStdString() << " / " << caseName
                          << ": no output kept yet; run with VELTO_UPDATE_SNAPSHOTS=1 and review the diff";
            continue;
        }
        // Both sides are compared as JSON dumped with an indent of 2, so a mismatch prints
        // readably.
        EXPECT_EQ(entry["output"].dump(2), output.dump(2))
            << name.toStdString() << " / " << caseName
            << ": the output changed; if that is meant, run with VELTO_UPDATE_SNAPSHOTS=1 and review the diff";
    }
    if (updating() && changed) {
        // QSaveFile writes to a temporary file that commit() swaps in, so a failed write leaves
        // the old table intact.
        QSaveFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(table.dump(2) + "\n"));
        ASSERT_TRUE(out.commit());
    }
}

} // namespace velto::test
