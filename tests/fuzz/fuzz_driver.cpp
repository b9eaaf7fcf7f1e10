// Stand-in for libFuzzer under compilers without it, as the native library's fuzz
// runs have: the seeds first, then random mutations of a growing corpus for a fixed
// number of seconds.
//   fuzz_target SECONDS [RANDOM_SEED]
#include "fuzz_seeds.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

// The target linked with the driver defines this function, and the driver calls it the way
// libFuzzer would, with a pointer and a length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using velto_fuzz::Bytes;
// Each mutant is cut back to 64 KiB after its edit, so stacked inserts, splices and repeats can't
// grow inputs without bound.
constexpr size_t kMaxInput = 1 << 16;

// Pieces that markup and JSON readers care about, spliced in whole.
const char *const kTokens[] = {
    "<",       ">",        "</",    "<meta ", "property=", "content=", "\"",      "'",       "og:title",
    "<title>", "</title>", "&amp;", "&lt;",   "charset=",  "{",        "}",       "[",       "]",
    ":",       ",",        "null",  "true",   "1e309",     "-1",       "\\u0000", "\\ud800", "\"s\"",
    "\"seq\"", "<div>",    "<!--",  "-->",    "<script>",  "\xff",     "\xc3",    "=="};

// Applies one edit chosen at random from eight. Edits that need a byte to touch leave an empty
// input as it is.
void mutate(Bytes &b, std::mt19937_64 &rng, const std::vector<Bytes> &corpus)
{
    // Gives an index below n, or 0 when n is 0. Callers pass size()+1 when the end itself is a
    // valid place to insert.
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    switch (rng() % 8) {
    case 0:
        if (!b.empty())
            b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1:
        if (!b.empty())
            b[pick(b.size())] = uint8_t(rng());
        break;
    case 2: {
        const char *t = kTokens[rng() % std::size(kTokens)];
        // A token is inserted whole at any position from the start to just past the last byte.
        b.insert(b.begin() + long(pick(b.size() + 1)), t, t + std::char_traits<char>::length(t));
        break;
    }
    case 3:
        if (!b.empty()) {
            // Erases 1 to 64 bytes and never runs past the end: with 10 bytes and at 7, n is 1 +
            // pick(3), at most 3.
            size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 64));
            b.erase(b.begin() + long(at), b.begin() + long(at + n));
        }
        break;
    case 4:
        // Truncates to a random length from 0 up to the current size, both included.
        b.resize(pick(b.size() + 1));
        break;
    case 5:
        if (!corpus.empty()) {
            const Bytes &other = corpus[pick(corpus.size())];
            // Keeps b up to at and appends the tail of a corpus entry from offset from. The input
            // is a copy, so other never aliases b.
            size_t at = pick(b.size() + 1), from = pick(other.size() + 1);
            b.resize(at);
            b.insert(b.end(), other.begin() + long(from), other.end());
        }
        break;
    case 6:
        if (!b.empty()) {
            size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 32));
            // The chunk of 1 to 32 bytes is copied out first, because each insert into b can
            // invalidate iterators into it. It is then inserted 1 to 8 times at random places.
            Bytes chunk(b.begin() + long(at), b.begin() + long(at + n));
            for (int k = int(rng() % 8); k >= 0; --k)
                b.insert(b.begin() + long(pick(b.size() + 1)), chunk.begin(), chunk.end());
        }
        break;
    default:
        // Inserts 1 to 8 random bytes, each at its own random position.
        for (int n = 1 + int(rng() % 8); n > 0; --n)
            b.insert(b.begin() + long(pick(b.size() + 1)), uint8_t(rng()));
    }
    if (b.size() > kMaxInput)
        b.resize(kMaxInput);
}

} // namespace

int main(int argc, char **argv)
{
    // With no argument the run lasts 10 seconds. Text that atof can't read gives 0, which runs the
    // seeds and nothing more.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    // Without a seed argument the clock seeds the generator. The seed is printed at the end so the
    // same run can be made again.
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                                   : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 rng(seed);
    // The seeds run once each, then become the starting corpus that inputs are copied and spliced
    // from.
    std::vector<Bytes> corpus = velto_fuzz::seeds();
    for (const Bytes &s : corpus)
        LLVMFuzzerTestOneInput(s.data(), s.size());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = corpus.size();
    while (std::chrono::steady_clock::now() < deadline) {
        // Each run works on a copy, so corpus entries change only by being replaced whole.
        Bytes input = corpus.empty() ? Bytes{} : corpus[rng() % corpus.size()];
        for (int n = 1 + int(rng() % 4); n > 0; --n)
            mutate(input, rng, corpus);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        // Without coverage feedback, keep a random sample of mutants to explore from.
        if (rng() % 16 == 0) {
            // The corpus grows to 512 entries, then each kept mutant overwrites a random entry,
            // which bounds its memory.
            if (corpus.size() < 512)
                corpus.push_back(std::move(input));
            else
                corpus[rng() % corpus.size()] = std::move(input);
        }
    }
    // The count includes the seed runs.
    std::printf("%s: %llu runs in %.0f s (random seed %llu)\n", argv[0], static_cast<unsigned long long>(runs), seconds,
                static_cast<unsigned long long>(seed));
    return 0;
}
