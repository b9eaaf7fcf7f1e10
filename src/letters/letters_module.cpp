#include "letters/letters_module.h"

#include "letters/letter_events.h"

namespace velto {

void declareLettersProviders(AppContainer &c) { VELTO_DECLARE_PROVIDER(c, letterEventsProvider); }

AreaModule lettersModule() { return {.name = "letters", .declareProviders = declareLettersProviders}; }

} // namespace velto
