#include "fake_service.h"

namespace velto::test {

// One line per module; each module lives in its own fake_<area>.cpp.
void installAccountFakeRoutes(FakeService &service);
void installDiagnosticsFakeRoutes(FakeService &service);
void installKtFakeRoutes(FakeService &service);
void installPreKeysFakeRoutes(FakeService &service);
void installMediaFakeRoutes(FakeService &service);
void installCallsFakeRoutes(FakeService &service);
void installConversationsFakeRoutes(FakeService &service);
void installContactsFakeRoutes(FakeService &service);
void installAlbumsFakeRoutes(FakeService &service);
void installGuardianFakeRoutes(FakeService &service);
void installDevicesFakeRoutes(FakeService &service);
void installNumbersFakeRoutes(FakeService &service);
void installRecoveryFakeRoutes(FakeService &service);
void installPasskeyFakeRoutes(FakeService &service);
void installStickersFakeRoutes(FakeService &service);

void installAllFakeRoutes(FakeService &service)
{
    installAccountFakeRoutes(service);
    installDiagnosticsFakeRoutes(service);
    installKtFakeRoutes(service);
    installPreKeysFakeRoutes(service);
    installMediaFakeRoutes(service);
    installCallsFakeRoutes(service);
    installConversationsFakeRoutes(service);
    installContactsFakeRoutes(service);
    installAlbumsFakeRoutes(service);
    installGuardianFakeRoutes(service);
    installDevicesFakeRoutes(service);
    installNumbersFakeRoutes(service);
    installRecoveryFakeRoutes(service);
    installPasskeyFakeRoutes(service);
    installStickersFakeRoutes(service);
}

} // namespace velto::test
