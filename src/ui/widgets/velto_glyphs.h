#pragma once
// The app's one set of single-colour line icons, drawn in code so that they follow
// the theme's colours and stay sharp at any scale: a delegate paints them straight
// into a row, widgets take them as pixmaps or icons. An area that needs a glyph the
// set lacks adds it here rather than drawing its own.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace velto {

enum class VeltoGlyph {
    // The conversation screen's bar, menus and sheets.
    CallVoice,
    CallVideo,
    Timer,
    Reply,
    ForwardArrow,
    Flag,
    BlockSign,
    Info,
    Smile,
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
    More, // three dots, stacked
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
    PinOutlined,
    PinFilled,
    MuteOutlined,
    MuteFilled,
    Folder,
    FolderOpen,
    Archive,
    MoreHorizontal, // three dots, side by side
    Pencil,
    Plus,
    Trash,
    Forum,
    Back,
    Rocket,
    Shield,
    // Profile, settings and the trust pages.
    Settings,
    Heart,
    Badge,
    Payments,
    Checklist,
    Gavel,
    Verified,       // a scalloped seal with a check
    VerifiedFilled, // the seal filled, its check cut in white
    VerifiedUser,   // a shield with a check
    Restore,
    Devices,
    Person,
    PersonOff,
    FactCheck,
    Download,
    Explicit,
    Wallet,
    Contrast,
    Bell,
    BellRinging,
    Swap,
    Leaf,
    Logout,
    Moon,
    Clock,
    Hourglass,
    Question,
    Warning,
    Diamond,
    CloudOff,
    CheckCircle,
    Dialpad,
    Dot,
    Calendar,
    Microphone,
    MicrophoneOff,
    LockOpen,
};

// How many glyphs there are: the set is numbered from 0 without gaps.
inline constexpr int kVeltoGlyphCount = int(VeltoGlyph::LockOpen) + 1;

// The line weight: the chat list draws its glyphs a little heavier than the rest.
enum class GlyphWeight { Regular, Bold };

// Paints `glyph` into the square at the top left of `box`; the painter's state is
// left as it was.
void paintVeltoGlyph(QPainter &p, const QRectF &box, VeltoGlyph glyph, const QColor &color,
                     GlyphWeight weight = GlyphWeight::Regular);
QPixmap veltoGlyph(VeltoGlyph glyph, int size, const QColor &color, qreal devicePixelRatio = 1.0,
                   GlyphWeight weight = GlyphWeight::Regular);
QIcon veltoGlyphIcon(VeltoGlyph glyph, int size, const QColor &color, qreal devicePixelRatio = 1.0,
                     GlyphWeight weight = GlyphWeight::Regular);

} // namespace velto
