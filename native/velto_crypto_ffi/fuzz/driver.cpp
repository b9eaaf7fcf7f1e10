// Minimal stand-in for libFuzzer under compilers without it: runs the seeds,
// then random mutations of a growing corpus for a fixed number of seconds.
//   fuzz_target SECONDS [RANDOM_SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <random>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using velto_fuzz::Bytes;
constexpr size_t kMaxInput = 1 << 16;
constexpr uint32_t kInteresting32[] = {0,    1,    2,          4,          8,          32,
                                       33,   64,   127,        128,        255,        256,
                                       1568, 3168, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};

void mutate(Bytes& b, std::mt19937_64& rng, const std::vector<Bytes>& corpus) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  switch (rng() % 9) {
    case 0:
      if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
      break;
    case 1:
      if (!b.empty()) b[pick(b.size())] = uint8_t(rng());
      break;
    case 2:
      if (!b.empty()) b[pick(b.size())] = uint8_t(std::array<int, 5>{0, 1, 0x7f, 0x80, 0xff}[rng() % 5]);
      break;
    case 3: {
      size_t at = pick(b.size() + 1), n = 1 + rng() % 8;
      for (size_t i = 0; i < n; ++i) b.insert(b.begin() + long(at), uint8_t(rng()));
      break;
    }
    case 4:
      if (!b.empty()) {
        size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 64));
        b.erase(b.begin() + long(at), b.begin() + long(at + n));
      }
      break;
    case 5:
      if (b.size() >= 4) {
        const uint32_t v = kInteresting32[rng() % std::size(kInteresting32)];
        const size_t at = pick(b.size() - 3);
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
      }
      break;
    case 6:
      b.resize(pick(b.size() + 1));
      break;
    case 7:
      if (!corpus.empty()) {
        const Bytes& other = corpus[pick(corpus.size())];
        size_t at = pick(b.size() + 1), from = pick(other.size() + 1);
        b.resize(at);
        b.insert(b.end(), other.begin() + long(from), other.end());
      }
      break;
    default:
      if (!b.empty()) {
        size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(b.size() - at, 32));
        Bytes chunk(b.begin() + long(at), b.begin() + long(at + n));
        b.insert(b.begin() + long(pick(b.size() + 1)), chunk.begin(), chunk.end());
      }
  }
  if (b.size() > kMaxInput) b.resize(kMaxInput);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                                 : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 rng(seed);
  std::vector<Bytes> corpus = velto_fuzz::seeds();
  for (const Bytes& s : corpus) LLVMFuzzerTestOneInput(s.data(), s.size());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = corpus.size();
  while (std::chrono::steady_clock::now() < deadline) {
    Bytes input = corpus.empty() ? Bytes{} : corpus[rng() % corpus.size()];
    for (int n = 1 + int(rng() % 4); n > 0; --n) mutate(input, rng, corpus);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
    // Without coverage feedback, keep a random sample of mutants to explore from.
    if (rng() % 16 == 0) {
      if (corpus.size() < 512)
        corpus.push_back(std::move(input));
      else
        corpus[rng() % corpus.size()] = std::move(input);
    }
  }
  std::printf("%s: %llu runs in %.0f s (random seed %llu)\n", argv[0], static_cast<unsigned long long>(runs),
              seconds, static_cast<unsigned long long>(seed));
  return 0;
}
