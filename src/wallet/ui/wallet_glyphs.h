#pragma once
// The wallet's own line icons: a wallet and the verified seal.
#include <QColor>
#include <QIcon>

namespace velto {

QIcon walletGlyph(int size, const QColor &color);
QIcon verifiedGlyph(int size, const QColor &color);

} // namespace velto
