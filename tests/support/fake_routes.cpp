#include "fake_service.h"

namespace velto::test {

// The fake service's modules, one line each; each lives in its own fake_<module>.cpp,
// which defines install<Module>FakeRoutes. A new area adds its file and a line here.
#define VELTO_FAKE_MODULES(X)                                                                                          \
    X(Account)                                                                                                         \
    X(Diagnostics)                                                                                                     \
    X(Kt)                                                                                                              \
    X(PreKeys)                                                                                                         \
    X(Media)                                                                                                           \
    X(Calls)                                                                                                           \
    X(Match)                                                                                                           \
    X(Conversations)                                                                                                   \
    X(Contacts)                                                                                                        \
    X(Albums)                                                                                                          \
    X(Guardian)                                                                                                        \
    X(Anthropic)                                                                                                       \
    X(AiVendors)                                                                                                       \
    X(Devices)                                                                                                         \
    X(Numbers)                                                                                                         \
    X(Recovery)                                                                                                        \
    X(Passkey)                                                                                                         \
    X(Stickers)                                                                                                        \
    X(Profile)                                                                                                         \
    X(Rooms)                                                                                                           \
    X(Letters)                                                                                                         \
    X(Care)                                                                                                            \
    X(Publish)                                                                                                         \
    X(Work)                                                                                                            \
    X(Todos)                                                                                                           \
    X(TodoCollab)                                                                                                      \
    X(Agent)                                                                                                           \
    X(Commerce)                                                                                                        \
    X(Store)

#define VELTO_FAKE_MODULE_DECLARE(Module) void install##Module##FakeRoutes(FakeService &service);
VELTO_FAKE_MODULES(VELTO_FAKE_MODULE_DECLARE)
#undef VELTO_FAKE_MODULE_DECLARE

void installAllFakeRoutes(FakeService &service)
{
#define VELTO_FAKE_MODULE_INSTALL(Module) install##Module##FakeRoutes(service);
    VELTO_FAKE_MODULES(VELTO_FAKE_MODULE_INSTALL)
#undef VELTO_FAKE_MODULE_INSTALL
}

} // namespace velto::test
