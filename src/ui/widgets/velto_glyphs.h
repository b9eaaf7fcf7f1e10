#pragma once
// Small single-colour line icons that the list screens paint themselves, so they
// follow the theme's colours and stay sharp at any scale.
#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace velto {

enum class VeltoGlyph {
    // The conversation screen's bar, menus and sheets.
    CallVoice,
    CallVideo,
    Timer,
    Reply,
    ForwardArrow,
    PinMessage,
    PinMessageFilled,
    EditText,
    Bin,
    Flag,
    BlockSign,
    Info,
    Smile,
    AttachPlus,
    Image,
    RequestQuote,
    ChatBubble,
    ArrowUpRight,
    ArrowDownLeft,
    // Shared.
    PersonAdd,
    Link,
    Copy,
    Search,
    More,
    Close,
    ArrowUp,
    Lock,
    BrokenImage,
    AddPhoto,
    PhotoLibrary,
    Chevron,
    Group,
    WifiOff,
    Bookmark,
    Check,
    Share,
};

QPixmap veltoGlyph(VeltoGlyph glyph, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon veltoGlyphIcon(VeltoGlyph glyph, int size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace velto
