#include "platform/media/media_types.h"

#include "foundation/build_config.h"

namespace velto {

MediaDeviceItem MediaDeviceItem::fromDevice(const MediaDeviceInfo &device)
{
    return MediaDeviceItem{device.deviceId,
                           device.label.isEmpty() ? QStringLiteral("카메라 ") + device.deviceId : device.label};
}

MediaSettings defaultMediaSettings()
{
    MediaSettings s;
    s.iceServers = {IceServer{{QStringLiteral(VELTO_STUN_SERVER)}, {}, {}}};
    return s;
}

} // namespace velto
