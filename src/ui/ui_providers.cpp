/*
 * Returns this container's MotionSettings under its provider key, with a factory that reads the
 * operating system's setting.
 */
#include "ui/ui_providers.h"

#include "ui/theme/motion_settings.h"

namespace velto {

std::shared_ptr<MotionSettings> motionSettingsProvider(AppContainer &c)
{
    return c.get(motionSettingsProviderKey,
                 [] { return std::make_shared<MotionSettings>(MotionSettings::readSystemSetting()); });
}

} // namespace velto
