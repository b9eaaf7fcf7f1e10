// The client's stand-in for libFuzzer under compilers without it: runs the seeds,
// then random mutations of a growing corpus for a fixed number of seconds.
//   fuzz_target SECONDS [RANDOM_SEED]
#include "fuzz_common.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using velto_fuzz::Bytes;
constexpr size_t kMaxInput = 1 << 16;
// Bytes that matter to texts: separators, quotes, escapes, digits, line ends.
constexpr uint8_t kInteresting[] = {0,   '\r', '\n', ' ', '"', '\\', ':',  '=', '/',
                                    '0', '9',  '-',  '.', '{', '}',  0x80, 0xff};

void mutate(Bytes &b, std::mt19937_64 &rng, const std::vector<Bytes> &corpus)
{
    const auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    switch (rng() % 7) {
    case 0:
        if (!b.empty())
            b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1:
        if (!b.empty())
            b[pick(b.size())] = kInteresting[rng() % std::size(kInteresting)];
        break;
    case 2: {
        const size_t at = pick(b.size() + 1);
        for (size_t i = 0, n = 1 + rng() % 8; i < n; ++i)
            b.insert(b.begin() + long(at), uint8_t(rng()));
        break;
    }
    case 3:
        if (!b.empty()) {
            const size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 64));
            b.erase(b.begin() + long(at), b.begin() + long(at + n));
        }
        break;
    case 4:
        b.resize(pick(b.size() + 1));
        break;
    case 5:
        if (!corpus.empty()) {
            const Bytes &other = corpus[pick(corpus.size())];
            const size_t at = pick(b.size() + 1), from = pick(other.size() + 1);
            b.resize(at);
            b.insert(b.end(), other.begin() + long(from), other.end());
        }
        break;
    default:
        if (!b.empty()) {
            const size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 32));
            const Bytes chunk(b.begin() + long(at), b.begin() + long(at + n));
            b.insert(b.begin() + long(pick(b.size() + 1)), chunk.begin(), chunk.end());
        }
    }
    if (b.size() > kMaxInput)
        b.resize(kMaxInput);
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                                   : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 rng(seed);
    std::vector<Bytes> corpus = velto_fuzz::seeds();
    for (const Bytes &s : corpus)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = corpus.size();
    while (std::chrono::steady_clock::now() < deadline) {
        Bytes input = corpus.empty() ? Bytes{} : corpus[rng() % corpus.size()];
        for (int n = 1 + int(rng() % 4); n > 0; --n)
            mutate(input, rng, corpus);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        if (rng() % 16 == 0) {
            if (corpus.size() < 512)
                corpus.push_back(std::move(input));
            else
                corpus[rng() % corpus.size()] = std::move(input);
        }
    }
    std::printf("%s: %llu runs in %.0f s (random seed %llu)\n", argv[0], static_cast<unsigned long long>(runs), seconds,
                static_cast<unsigned long long>(seed));
    return 0;
}
