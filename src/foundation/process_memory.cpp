#include "foundation/process_memory.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velto {

#if defined(__linux__)

namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The loader describes the program's memory by integer addresses.
template <class T>
T *pointerAt(std::uintptr_t address)
{
    return reinterpret_cast<T *>(address); // NOLINT(performance-no-int-to-ptr): an address the loader gave
}

std::uintptr_t pageSize() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

// The whole pages inside [begin, end).
Range innerPages(std::uintptr_t begin, std::uintptr_t end)
{
    const std::uintptr_t page = pageSize();
    Range r{(begin + page - 1) & ~(page - 1), end & ~(page - 1)};
    if (r.end < r.begin)
        r.end = r.begin;
    return r;
}

bool overlaps(const Range &a, const Range &b) { return a.begin < b.end && b.begin < a.end; }

// The object's dynamic section, or null when it has none.
const ElfW(Dyn) * dynamicSection(const dl_phdr_info *info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            return pointerAt<const ElfW(Dyn)>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    return nullptr;
}

bool hasTextRelocations(const dl_phdr_info *info)
{
    for (const ElfW(Dyn) *d = dynamicSection(info); d && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)))
            return true;
    }
    return false;
}

// True when `pages` lies inside one read-only segment of a loaded file that nothing
// wrote: not in a writable segment, not in the part the loader relocates and then
// makes read-only, and not in an object whose code the loader patches.
bool cleanFilePages(const Range &pages)
{
    struct Search {
        Range pages;
        bool clean = false;
    } search{pages};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            auto &s = *static_cast<Search *>(data);
            bool inside = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                const Range seg{info->dlpi_addr + ph.p_vaddr,
                                info->dlpi_addr + ph.p_vaddr + std::min(ph.p_filesz, ph.p_memsz)};
                if (ph.p_type == PT_GNU_RELRO && overlaps(seg, s.pages))
                    return 1; // written by the loader: refused
                if (ph.p_type == PT_LOAD && overlaps(seg, s.pages)) {
                    if ((ph.p_flags & PF_W) || s.pages.begin < seg.begin || s.pages.end > seg.end)
                        return 1; // writable, or reaching past the segment: refused
                    inside = true;
                }
            }
            if (!inside)
                return 0; // another object's
            s.clean = !hasTextRelocations(info);
            return 1;
        },
        &search);
    return search.clean;
}

qsizetype drop(const Range &pages)
{
    if (pages.end <= pages.begin || !cleanFilePages(pages))
        return 0;
    if (madvise(pointerAt<void>(pages.begin), pages.end - pages.begin, MADV_DONTNEED) != 0)
        return 0;
    return static_cast<qsizetype>(pages.end - pages.begin);
}

// The program's relocation table and the code of its static initialisers.
std::vector<Range> startupOnlyRanges()
{
    std::vector<Range> out;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            auto &out = *static_cast<std::vector<Range> *>(data);
            const std::uintptr_t base = info->dlpi_addr;
            // The loader adjusts some of these entries to addresses in place; an entry
            // below the load address is still relative to it.
            const auto at = [base](std::uintptr_t v) { return v < base ? base + v : v; };
            std::uintptr_t rela = 0, relaSize = 0, inits = 0, initsSize = 0;
            for (const ElfW(Dyn) *d = dynamicSection(info); d && d->d_tag != DT_NULL; ++d) {
                if (d->d_tag == DT_RELA)
                    rela = d->d_un.d_ptr;
                else if (d->d_tag == DT_RELASZ)
                    relaSize = d->d_un.d_val;
                else if (d->d_tag == DT_INIT_ARRAY)
                    inits = d->d_un.d_ptr;
                else if (d->d_tag == DT_INIT_ARRAYSZ)
                    initsSize = d->d_un.d_val;
            }
            if (rela && relaSize)
                out.push_back({at(rela), at(rela) + relaSize});
            if (!inits || !initsSize)
                return 1;
            // The static initialisers lie side by side; an entry far from the rest (the
            // C runtime's own) is not part of that run.
            const auto *fns = pointerAt<const std::uintptr_t>(at(inits));
            std::vector<std::uintptr_t> sorted(fns, fns + initsSize / sizeof(std::uintptr_t));
            std::sort(sorted.begin(), sorted.end());
            constexpr std::uintptr_t kGap = 256 * 1024;
            std::size_t bestFirst = 0, bestCount = 0;
            for (std::size_t first = 0; first < sorted.size();) {
                std::size_t last = first;
                while (last + 1 < sorted.size() && sorted[last + 1] - sorted[last] <= kGap)
                    ++last;
                if (last - first + 1 > bestCount) {
                    bestFirst = first;
                    bestCount = last - first + 1;
                }
                first = last + 1;
            }
            if (bestCount > 1)
                out.push_back({sorted[bestFirst], sorted[bestFirst + bestCount - 1]});
            return 1; // the program is the first object; the libraries are not ours
        },
        &out);
    return out;
}

} // namespace

qsizetype releaseCleanPages(const void *data, qsizetype size)
{
    if (!data || size <= 0)
        return 0;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    return drop(innerPages(begin, begin + static_cast<std::uintptr_t>(size)));
}

qsizetype releaseStartupOnlyMemory()
{
    qsizetype dropped = 0;
    for (const Range &r : startupOnlyRanges())
        dropped += drop(innerPages(r.begin, r.end));
    malloc_trim(0);
    return dropped;
}

#else

qsizetype releaseCleanPages(const void *, qsizetype) { return 0; }
qsizetype releaseStartupOnlyMemory() { return 0; }

#endif

} // namespace velto
