#pragma once
// Hashing and proof checks of an append-only Merkle tree log (SHA-256, leaf
// prefix 0x00, interior-node prefix 0x01), as a key-transparency log publishes it.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace velto {

// SHA-256(0x00 || data): the hash of one leaf.
QByteArray merkleLeafHash(const QByteArray &data);
// SHA-256(0x01 || left || right): the hash of an interior node.
QByteArray merkleNodeHash(const QByteArray &left, const QByteArray &right);

// Whether `proof` shows that the tree of `secondSize` leaves with root `secondRoot`
// extends the tree of `firstSize` leaves with root `firstRoot`: equal sizes need
// equal roots and an empty proof, a first size of 0 needs an empty proof, and
// 0 < first < second follows the iterative check of RFC 9162, 2.1.4.2. Negative
// sizes and a shrinking tree never pass.
bool verifyConsistency(const QByteArray &firstRoot, qint64 firstSize, const QList<QByteArray> &proof,
                       const QByteArray &secondRoot, qint64 secondSize);

// Whether `path` proves that the leaf whose hash is `leafHash` stands at `leafIndex`
// in the tree of `treeSize` leaves whose root is `root` (RFC 9162, 2.1.3.2).
bool verifyInclusion(const QByteArray &leafHash, qint64 leafIndex, qint64 treeSize, const QList<QByteArray> &path,
                     const QByteArray &root);

} // namespace velto
