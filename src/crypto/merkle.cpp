/*
 * Computes domain-separated SHA-256 hashes of leaves and nodes and checks consistency and
 * inclusion proofs by walking the path. Two indices, fn and sn, start from the first tree's last
 * leaf (or the proven leaf) and the second tree's last leaf, and are shifted right level by level.
 */
#include "crypto/merkle.h"

#include <QCryptographicHash>

namespace velto {

namespace {

QByteArray sha256WithPrefix(char prefix, const QByteArray &a, const QByteArray &b = {})
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(&prefix, 1));
    hash.addData(a);
    // An empty second part adds nothing to the hash, so skipping it leaves the result unchanged.
    if (!b.isEmpty())
        hash.addData(b);
    return hash.result();
}

// Zero is excluded: 8 & 7 is 0, so 8 passes; 6 & 5 is 4, so 6 fails.
bool isPowerOfTwo(quint64 n) { return n != 0 && (n & (n - 1)) == 0; }

} // namespace

QByteArray merkleLeafHash(const QByteArray &data) { return sha256WithPrefix('\x00', data); }

QByteArray merkleNodeHash(const QByteArray &left, const QByteArray &right)
{
    return sha256WithPrefix('\x01', left, right);
}

bool verifyConsistency(const QByteArray &firstRoot, qint64 firstSize, const QList<QByteArray> &proof,
                       const QByteArray &secondRoot, qint64 secondSize)
{
    if (firstSize < 0 || secondSize < firstSize)
        return false;
    if (firstSize == secondSize)
        return proof.isEmpty() && firstRoot == secondRoot;
    if (firstSize == 0)
        return proof.isEmpty();

    // A first tree that is a complete subtree is its own first node of the path.
    QList<QByteArray> path = proof;
    // Example: first 4, second 8. Since 4 is a power of two, the path becomes [root4, c]. fn=3 and
    // sn=7 shift to 0 and 1, and the single step sets sr = H(root4, c) and sn to 0, so the proof
    // holds when sr equals root8.
    if (isPowerOfTwo(quint64(firstSize)))
        path.prepend(firstRoot);

    quint64 fn = quint64(firstSize) - 1;
    quint64 sn = quint64(secondSize) - 1;
    while (fn & 1) {
        fn >>= 1;
        sn >>= 1;
    }
    if (path.isEmpty())
        return false;

    QByteArray fr = path.first();
    QByteArray sr = path.first();
    for (qsizetype i = 1; i < path.size(); ++i) {
        const QByteArray &c = path[i];
        // The tree runs out of levels before the path ends, so the path is too long.
        if (sn == 0)
            return false;
        if ((fn & 1) || fn == sn) {
            fr = merkleNodeHash(c, fr);
            sr = merkleNodeHash(c, sr);
            while (fn != 0 && !(fn & 1)) {
                fn >>= 1;
                sn >>= 1;
            }
        } else {
            sr = merkleNodeHash(sr, c);
        }
        fn >>= 1;
        sn >>= 1;
    }
    // sn must reach exactly 0; a path too short for the tree leaves it non-zero and fails.
    return sn == 0 && fr == firstRoot && sr == secondRoot;
}

bool verifyInclusion(const QByteArray &leafHash, qint64 leafIndex, qint64 treeSize, const QList<QByteArray> &path,
                     const QByteArray &root)
{
    if (leafIndex < 0 || treeSize <= 0 || leafIndex >= treeSize)
        return false;
    quint64 fn = quint64(leafIndex);
    quint64 sn = quint64(treeSize) - 1;
    // Example: leaf 2 of 3 gives fn=sn=2. The one entry p sets r = H(p, leaf), and the shifts
    // bring both to 0, so r must equal H(H(l0,l1), l2).
    QByteArray r = leafHash;
    for (const QByteArray &p : path) {
        if (sn == 0)
            return false;
        if ((fn & 1) || fn == sn) {
            r = merkleNodeHash(p, r);
            while (fn != 0 && !(fn & 1)) {
                fn >>= 1;
                sn >>= 1;
            }
        } else {
            r = merkleNodeHash(r, p);
        }
        fn >>= 1;
        sn >>= 1;
    }
    return sn == 0 && r == root;
}

} // namespace velto
