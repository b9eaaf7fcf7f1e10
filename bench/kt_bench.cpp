// Checking a consistency proof between two heads of a log of a million identity keys.
#include "crypto/merkle.h"
#include "fake_kt.h"

#include <benchmark/benchmark.h>

namespace {

struct MillionLeafProof {
    static constexpr qint64 kFirst = 700001;
    static constexpr qint64 kSecond = 1000000;
    QByteArray firstRoot;
    QByteArray secondRoot;
    QList<QByteArray> proof;

    MillionLeafProof()
    {
        velto::test::FakeKtTree tree;
        for (qint64 i = 0; i < kSecond; ++i)
            tree.appendHash(velto::merkleLeafHash(QByteArray::number(i)));
        firstRoot = tree.root(kFirst);
        secondRoot = tree.root(kSecond);
        proof = tree.consistencyProof(kFirst, kSecond);
    }
};

const MillionLeafProof &millionLeafProof()
{
    static const MillionLeafProof data; // built once, outside the timed loop
    return data;
}

void BM_VerifyConsistencyMillionLeaves(benchmark::State &state)
{
    const MillionLeafProof &d = millionLeafProof();
    for (auto _ : state) {
        const bool ok = velto::verifyConsistency(d.firstRoot, d.kFirst, d.proof, d.secondRoot, d.kSecond);
        if (!ok)
            state.SkipWithError("proof did not verify");
        benchmark::DoNotOptimize(ok);
    }
    state.counters["proof_hashes"] = double(d.proof.size());
}
BENCHMARK(BM_VerifyConsistencyMillionLeaves);

} // namespace

BENCHMARK_MAIN();
