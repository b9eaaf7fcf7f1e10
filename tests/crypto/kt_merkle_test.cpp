// Proof checks of the log's Merkle tree, against proofs built by the fake log's own
// (separate) tree code and against published known-answer roots.
#include "foundation/codec.h"
#include "crypto/merkle.h"
#include "fake_kt.h"

#include <gtest/gtest.h>

using namespace velto;
using velto::test::FakeKtTree;

namespace {

QByteArray leafData(int i) { return QByteArray("leaf-") + QByteArray::number(i); }

FakeKtTree treeOf(int n)
{
    FakeKtTree tree;
    for (int i = 0; i < n; ++i)
        tree.append(leafData(i));
    return tree;
}

QByteArray flipped(QByteArray b)
{
    b[0] = char(b[0] ^ 0x01);
    return b;
}

constexpr int kMaxSize = 17;

} // namespace

TEST(KtMerkle, HashesMatchKnownAnswerRoots)
{
    // The eight leaves and roots of the widely used RFC 6962 test data.
    const QList<QByteArray> leaves = {hexDecode(QString()),
                                      hexDecode(QStringLiteral("00")),
                                      hexDecode(QStringLiteral("10")),
                                      hexDecode(QStringLiteral("2021")),
                                      hexDecode(QStringLiteral("3031")),
                                      hexDecode(QStringLiteral("40414243")),
                                      hexDecode(QStringLiteral("5051525354555657")),
                                      hexDecode(QStringLiteral("606162636465666768696a6b6c6d6e6f"))};
    const QStringList roots = {QStringLiteral("6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"),
                               QStringLiteral("fac54203e7cc696cf0dfcb42c92a1d9dbaf70ad9e621f4bd8d98662f00e3c125"),
                               QStringLiteral("aeb6bcfe274b70a14fb067a5e5578264db0fa9b51af5e0ba159158f329e06e77"),
                               QStringLiteral("d37ee418976dd95753c1c73862b9398fa2a2cf9b4ff0fdfe8b30cd95209614b7"),
                               QStringLiteral("4e3bbb1f7b478dcfe71fb631631519a3bca12c9aefca1612bfce4c13a86264d4"),
                               QStringLiteral("76e67dadbcdf1e10e1b74ddc608abd2f98dfb16fbce75277b5232a127f2087ef"),
                               QStringLiteral("ddb89be403809e325750d3d263cd78929c2942b7942a34b77e122c9594a74c8c"),
                               QStringLiteral("5dc9da79a70659a9ad559cb701ded9a2ab9d823aad2f4960cfe370eff4604328")};
    FakeKtTree tree;
    for (const QByteArray &leaf : leaves)
        tree.append(leaf);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(hexEncode(tree.root(n)), roots[n - 1]) << "size " << n;

    // The client's hashing agrees with the fake's: leaf and node prefixes.
    EXPECT_EQ(hexEncode(merkleLeafHash(leaves[0])), roots[0]);
    EXPECT_EQ(merkleNodeHash(merkleLeafHash(leaves[0]), merkleLeafHash(leaves[1])), tree.root(2));
}

TEST(KtMerkle, EveryConsistencyProofOfSmallTreesVerifies)
{
    const FakeKtTree tree = treeOf(kMaxSize);
    for (int n = 1; n <= kMaxSize; ++n) {
        for (int m = 1; m <= n; ++m) {
            SCOPED_TRACE(testing::Message() << "m=" << m << " n=" << n);
            const QList<QByteArray> proof = tree.consistencyProof(m, n);
            const QByteArray f = tree.root(m);
            const QByteArray s = tree.root(n);
            ASSERT_TRUE(verifyConsistency(f, m, proof, s, n));

            // Wrong roots and wrong sizes never pass.
            EXPECT_FALSE(verifyConsistency(flipped(f), m, proof, s, n));
            EXPECT_FALSE(verifyConsistency(f, m, proof, flipped(s), n));
            if (m < n) {
                // Each element matters, and so does the length of the proof.
                for (qsizetype i = 0; i < proof.size(); ++i) {
                    QList<QByteArray> tampered = proof;
                    tampered[i] = flipped(tampered[i]);
                    EXPECT_FALSE(verifyConsistency(f, m, tampered, s, n)) << "element " << i;
                }
                EXPECT_FALSE(verifyConsistency(f, m, proof.mid(0, proof.size() - 1), s, n));
                EXPECT_FALSE(verifyConsistency(f, m, proof + QList<QByteArray>{tree.root(1)}, s, n));
            }
        }
    }
}

TEST(KtMerkle, ProofsOfOtherSizesFail)
{
    // A proof checked with the true roots of another pair of sizes fails, unless it
    // happens to be that pair's proof too.
    const int max = 9;
    const FakeKtTree tree = treeOf(max);
    for (int n = 1; n <= max; ++n)
        for (int m = 1; m < n; ++m)
            for (int n2 = 1; n2 <= max; ++n2)
                for (int m2 = 1; m2 < n2; ++m2) {
                    const QList<QByteArray> proof = tree.consistencyProof(m, n);
                    if (proof == tree.consistencyProof(m2, n2))
                        continue;
                    EXPECT_FALSE(verifyConsistency(tree.root(m2), m2, proof, tree.root(n2), n2))
                        << "proof of " << m << "," << n << " checked as " << m2 << "," << n2;
                }
    for (int n = 1; n <= max; ++n)
        for (int i = 0; i < n; ++i)
            for (int n2 = 1; n2 <= max; ++n2)
                for (int i2 = 0; i2 < n2; ++i2) {
                    const QList<QByteArray> path = tree.inclusionPath(i, n);
                    if (path == tree.inclusionPath(i2, n2))
                        continue;
                    EXPECT_FALSE(verifyInclusion(merkleLeafHash(leafData(i2)), i2, n2, path, tree.root(n2)))
                        << "path of " << i << " in " << n << " checked as " << i2 << " in " << n2;
                }
}

TEST(KtMerkle, ConsistencyEdgeCases)
{
    const FakeKtTree tree = treeOf(8);
    const QByteArray f4 = tree.root(4), s8 = tree.root(8);

    // m = 4, n = 8: one element, the hash of leaves 4..7; F itself stands in front.
    const QByteArray right = merkleNodeHash(merkleNodeHash(merkleLeafHash(leafData(4)), merkleLeafHash(leafData(5))),
                                            merkleNodeHash(merkleLeafHash(leafData(6)), merkleLeafHash(leafData(7))));
    EXPECT_EQ(tree.consistencyProof(4, 8), QList<QByteArray>{right});
    EXPECT_EQ(merkleNodeHash(f4, right), s8);
    EXPECT_TRUE(verifyConsistency(f4, 4, {right}, s8, 8));

    // m = 3, n = 4: leaf 2, leaf 3, then the hash of leaves 0..1.
    const QList<QByteArray> p34 = {merkleLeafHash(leafData(2)), merkleLeafHash(leafData(3)),
                                   merkleNodeHash(merkleLeafHash(leafData(0)), merkleLeafHash(leafData(1)))};
    EXPECT_EQ(tree.consistencyProof(3, 4), p34);
    EXPECT_TRUE(verifyConsistency(tree.root(3), 3, p34, tree.root(4), 4));

    const QByteArray junk(32, 'x');
    // Empty proof: fails for 0 < m < n, passes for m = 0 whatever the roots.
    EXPECT_FALSE(verifyConsistency(tree.root(3), 3, {}, tree.root(5), 5));
    EXPECT_FALSE(verifyConsistency(f4, 4, {}, s8, 8)); // F alone is not enough
    EXPECT_TRUE(verifyConsistency(junk, 0, {}, junk, 7));
    EXPECT_FALSE(verifyConsistency(junk, 0, {junk}, s8, 8));
    // Equal sizes: equal roots and an empty proof.
    EXPECT_TRUE(verifyConsistency(s8, 8, {}, s8, 8));
    EXPECT_FALSE(verifyConsistency(s8, 8, {junk}, s8, 8));
    EXPECT_FALSE(verifyConsistency(f4, 8, {}, s8, 8));
    // A shrinking tree or a negative size never passes.
    EXPECT_FALSE(verifyConsistency(s8, 8, {}, f4, 4));
    EXPECT_FALSE(verifyConsistency(junk, -1, {}, s8, 8));
}

TEST(KtMerkle, EveryInclusionPathOfSmallTreesVerifies)
{
    const FakeKtTree tree = treeOf(kMaxSize);
    for (int n = 1; n <= kMaxSize; ++n) {
        const QByteArray root = tree.root(n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "leaf " << i << " of " << n);
            const QList<QByteArray> path = tree.inclusionPath(i, n);
            const QByteArray leaf = merkleLeafHash(leafData(i));
            ASSERT_TRUE(verifyInclusion(leaf, i, n, path, root));

            EXPECT_FALSE(verifyInclusion(merkleLeafHash(leafData(i + 1)), i, n, path, root));
            EXPECT_FALSE(verifyInclusion(leafData(i), i, n, path, root)); // unhashed data is no leaf hash
            EXPECT_FALSE(verifyInclusion(leaf, i, n, path, flipped(root)));
            if (n > 1) {
                EXPECT_FALSE(verifyInclusion(leaf, (i + 1) % n, n, path, root));
            }
            for (qsizetype k = 0; k < path.size(); ++k) {
                QList<QByteArray> tampered = path;
                tampered[k] = flipped(tampered[k]);
                EXPECT_FALSE(verifyInclusion(leaf, i, n, tampered, root));
            }
            EXPECT_FALSE(verifyInclusion(leaf, i, n, path + QList<QByteArray>{root}, root));
        }
    }
    const QByteArray leaf = merkleLeafHash(leafData(0));
    EXPECT_FALSE(verifyInclusion(leaf, 0, 0, {}, leaf));
    EXPECT_FALSE(verifyInclusion(leaf, 1, 1, {}, leaf));
    EXPECT_FALSE(verifyInclusion(leaf, -1, 1, {}, leaf));
}
