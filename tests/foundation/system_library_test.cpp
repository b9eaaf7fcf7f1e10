// Libraries opened on first use: what they export is taken, and a missing library or
// entry point is a LibraryLoadError that names both.
#include "foundation/system_library.h"

#include <cstring>
#include <functional>
#include <string>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto;
using ::testing::HasSubstr;

namespace {

std::string loadErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const LibraryLoadError &e) {
        return e.message().toStdString();
    }
    return "(nothing thrown)";
}

TEST(SystemLibrary, TakesWhatItExportsAndNamesWhatIsMissing)
{
    const SystemLibrary libc = SystemLibrary::open(QStringLiteral("libc.so.6"), QStringLiteral("The C library"));
    decltype(&::strlen) length = nullptr;
    libc.take("strlen", length);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4U);

    EXPECT_THAT(loadErrorOf([&] { libc.take("velto_no_such_entry", length); }),
                HasSubstr("The C library libc.so.6 does not export velto_no_such_entry"));
    EXPECT_NE(length, nullptr); // a failed take leaves what was taken before
    EXPECT_THAT(loadErrorOf([] {
                    SystemLibrary::open(QStringLiteral("/nonexistent/libvelto_nothing.so.1"),
                                        QStringLiteral("The parser"));
                }),
                HasSubstr("The parser /nonexistent/libvelto_nothing.so.1 could not be loaded"));
}

} // namespace
