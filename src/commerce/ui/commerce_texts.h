#pragma once
// The texts of the sticker picker and sticker messages, fixed Korean.
#include <QString>

namespace velto::commerce_text {

inline QString stickers() { return QStringLiteral("이모티콘"); }
inline QString animated() { return QStringLiteral("움직이는"); }
inline QString stickerNamed(const QString &name) { return QStringLiteral("이모티콘 ") + name; }
inline QString stickerImage() { return QStringLiteral("이미지 이모티콘"); }

} // namespace velto::commerce_text
