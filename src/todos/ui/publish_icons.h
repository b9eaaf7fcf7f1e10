#pragma once
// The publish screens' platform icons, drawn rather than loaded: a player for
// "youtube", a note for "tiktok", a camera for "instagram", a globe for any other.
// The empty list's rocket and the custody footer's shield come from the shared set.
#include <QColor>
#include <QIcon>
#include <QString>

namespace velto {

enum class PublishIcon { Player, Note, Camera, Globe };

PublishIcon publishPlatformIcon(const QString &platform);
QIcon publishIcon(PublishIcon icon, int size, const QColor &colour);

} // namespace velto
