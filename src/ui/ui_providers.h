#pragma once
// The providers of the shared user interface.
#include "foundation/app_container.h"

#include <memory>

namespace velto {

class MotionSettings;

// The "disable animations" setting of this container, from the operating system
// until the desktop's settings say otherwise; the root view puts it in force.
VELTO_PROVIDER_KEY(motionSettingsProvider, MotionSettings);
std::shared_ptr<MotionSettings> motionSettingsProvider(AppContainer &c);

} // namespace velto
