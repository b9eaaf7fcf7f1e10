// Handing pages back: only never-written pages of loaded files, and their content
// reads the same afterwards.
#include "foundation/process_memory.h"

#include <array>
#include <cstdint>
#include <link.h>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

using namespace velto;

namespace {

// The page size that the alignment and the whole-page checks below assume.
constexpr std::size_t kPage = 4096;

// This is evaluated at compile time, so kConstant starts out in the loaded file and is never
// written at run time. Byte i is (i * 31 + 7) mod 256; bytes 0 and 1 are 7 and 38.
constexpr std::array<std::uint8_t, 3 * kPage> pattern()
{
    std::array<std::uint8_t, 3 * kPage> a{};
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return a;
}

// Page alignment makes the three pages whole, so all 12288 bytes can be handed back.
alignas(kPage) const std::array<std::uint8_t, 3 *kPage> kConstant = pattern();
// Writable and page-aligned; it is filled with 0x5a at run time, so its pages become written.
alignas(kPage) std::array<std::uint8_t, 2 * kPage> g_written{};

unsigned sum(const std::uint8_t *p, std::size_t n) { return std::accumulate(p, p + n, 0u); }

// The program's part that the loader relocates and then makes read-only.
std::pair<const void *, qsizetype> relocatedReadOnlyPart()
{
    std::pair<const void *, qsizetype> out{nullptr, 0};
    // The callback returns 1, so only the first object is visited; with glibc that is the main
    // program. The range is its load base plus p_vaddr of its PT_GNU_RELRO header, with p_memsz as
    // the length.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            auto &out = *static_cast<std::pair<const void *, qsizetype> *>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO)
                    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the loader gave
                    out = {reinterpret_cast<const void *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr),
                           qsizetype(info->dlpi_phdr[i].p_memsz)};
            }
            return 1;
        },
        &out);
    return out;
}

} // namespace

TEST(ProcessMemory, ConstantDataIsDroppedAndReadsTheSameAfterwards)
{
    const unsigned before = sum(kConstant.data(), kConstant.size());
    // The return value is the number of bytes released, here all 3 * 4096 = 12288.
    EXPECT_EQ(releaseCleanPages(kConstant.data(), qsizetype(kConstant.size())), qsizetype(kConstant.size()));
    EXPECT_EQ(sum(kConstant.data(), kConstant.size()), before);
    EXPECT_EQ(kConstant, pattern());
    // Only whole pages: a range smaller than a page drops nothing.
    EXPECT_EQ(releaseCleanPages(kConstant.data() + 1, qsizetype(kPage)), 0);
}

TEST(ProcessMemory, WhatWasWrittenIsNeverDropped)
{
    g_written.fill(0x5a);
    std::vector<std::uint8_t> heap(16 * kPage, 0x33);
    const auto relro = relocatedReadOnlyPart();
    struct Case {
        const char *what;
        const void *data;
        qsizetype size;
    };
    // Each case must release 0 bytes: written, heap, relocated, null, or a range that reaches into
    // written data.
    for (const Case &c :
         {Case{"writable data", g_written.data(), qsizetype(g_written.size())},
          Case{"heap", heap.data(), qsizetype(heap.size())},
          Case{"relocated read-only data", relro.first, relro.second}, Case{"nothing", nullptr, 4 * qsizetype(kPage)},
          Case{"a range across constants and written data", kConstant.data(),
               qsizetype(reinterpret_cast<std::uintptr_t>(g_written.data() + g_written.size()) -
                         reinterpret_cast<std::uintptr_t>(kConstant.data()))}}) {
        EXPECT_EQ(releaseCleanPages(c.data, c.size), 0) << c.what;
    }
    // Written pages keep their contents: every byte is still 0x5a, and every heap byte still 0x33.
    EXPECT_EQ(sum(g_written.data(), g_written.size()), 0x5au * unsigned(g_written.size()));
    EXPECT_EQ(sum(heap.data(), heap.size()), 0x33u * unsigned(heap.size()));
}

TEST(ProcessMemory, StartupOnlyPagesGoAndTheProgramGoesOn)
{
    releaseStartupOnlyMemory();
    releaseStartupOnlyMemory(); // twice is harmless
    EXPECT_EQ(kConstant, pattern());
    std::vector<int> after(1000);
    std::iota(after.begin(), after.end(), 0);
    // 0 + 1 + … + 999 = 499500, so ordinary allocation and arithmetic still work after the
    // release.
    EXPECT_EQ(std::accumulate(after.begin(), after.end(), 0), 499500);
}
