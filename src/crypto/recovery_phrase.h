#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velto {

// The 256 words of the recovery phrase, index 0 to 255, each in NFC form.
const QStringList &recoveryWordList();

// The twelve words of a secret: SHA-256 over "velto-mnemonic-v1", the seed and a
// counter byte 0; word i is the list entry indexed by digest byte i. An
// ArgumentError for an empty seed.
QStringList mnemonicFromEntropy(const QByteArray &seed);

} // namespace velto
