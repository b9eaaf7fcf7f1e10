#pragma once
// The publish screens' line icons, drawn rather than loaded: a rocket for the empty
// list, one per platform (a player for "youtube", a note for "tiktok", a camera for
// "instagram", a globe for any other), and the custody footer's shield.
#include <QColor>
#include <QIcon>
#include <QString>

namespace velto {

enum class PublishIcon { Rocket, Player, Note, Camera, Globe, Shield };

PublishIcon publishPlatformIcon(const QString &platform);
QIcon publishIcon(PublishIcon icon, int size, const QColor &colour);

} // namespace velto
