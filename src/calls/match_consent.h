#pragma once
// The device's consent to random matching, one flag per kind, and the portal's modes
// with the way other screens ask it to switch.
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <QString>
#include <optional>

namespace velto {

class PreferenceStore;

inline const QString kConsentVideoMatchKey = QStringLiteral("consent_video_match");
inline const QString kConsentVoiceMatchKey = QStringLiteral("consent_voice_match");

// True only when the store holds true under the key of that kind.
bool hasConsented(const PreferenceStore &store, bool forVideo);
// Stores the consent of that kind; a store failure is passed on.
void saveConsent(PreferenceStore &store, bool forVideo);

enum class OpenChatMode { chat, video, voice };

// A mode written here asks the portal to switch to it; the portal sets it back to none.
using OpenChatModeRequest = StateHolder<std::optional<OpenChatMode>>;
VELTO_PROVIDER_KEY(openChatModeRequestProvider, OpenChatModeRequest);
OpenChatModeRequest &openChatModeRequestProvider(AppContainer &c);

} // namespace velto
