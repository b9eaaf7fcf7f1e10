#include "fake_service.h"

namespace velto::test {

// Account, challenge, consents, configuration, version and diagnostics endpoints.
void installAccountFakeRoutes(FakeService &service)
{
    (void)service;
}

} // namespace velto::test
