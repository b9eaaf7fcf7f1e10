/*
 * Reads and writes the matching consent flags in the preference store and provides the portal's
 * mode request from the app container.
 */
#include "calls/match_consent.h"

#include "foundation/preference_store.h"

namespace velto {

bool hasConsented(const PreferenceStore &store, bool forVideo)
{
    // A key never written reads as no consent.
    return store.getBool(forVideo ? kConsentVideoMatchKey : kConsentVoiceMatchKey).value_or(false);
}

void saveConsent(PreferenceStore &store, bool forVideo)
{
    store.setBool(forVideo ? kConsentVideoMatchKey : kConsentVoiceMatchKey, true);
}

OpenChatModeRequest &openChatModeRequestProvider(AppContainer &c)
{
    return *c.get(openChatModeRequestProviderKey, [] { return std::make_shared<OpenChatModeRequest>(); });
}

} // namespace velto
