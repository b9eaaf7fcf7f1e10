#pragma once
// The chat list's single-colour icons, drawn in code so that a delegate can paint
// them straight into a row and widgets can use them as pixmaps.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace velto {

enum class ChatIcon {
    PinOutlined,
    PinFilled,
    MuteOutlined,
    MuteFilled,
    Folder,
    FolderOpen,
    Archive,
    More,
    Bookmark,
    Search,
    Pencil,
    WifiOff,
    Chevron,
    Plus,
    Trash,
    PersonAdd,
    Forum,
    Back,
};

void paintChatIcon(QPainter &p, const QRectF &box, ChatIcon icon, const QColor &color);
QIcon chatIcon(ChatIcon icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace velto
