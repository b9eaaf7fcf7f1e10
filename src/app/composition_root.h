#pragma once
// The one place that wires the application: `main` calls it, and so does every
// test that needs "the application" rather than a few services.
#include "app/app_start.h"
#include "foundation/app_container.h"

#include <memory>

namespace velto {

class LocalAuthenticator;

// What a test may replace in the application's wiring: only what cannot run
// unattended here.
struct CompositionSeams {
    // The local authentication (the OS password prompt); null: the platform's own.
    std::shared_ptr<LocalAuthenticator> authenticator;
};

// The application's container: the settings, the platform layers (credential
// store, local authentication, notifications), the native identity keypairs, and
// every area's providers declared for the start-up check.
std::unique_ptr<AppContainer> buildAppContainer(AppSettings settings = {}, CompositionSeams seams = {});

class ScreenRegistry;
// Every area's screens (the composition root calls it; tests that build their own
// container call it too).
void registerAllScreens(ScreenRegistry &registry);

// The application's start-up options over that container: the key-transparency
// consistency check runs on the container's gossip service.
StartOptions appStartOptions(AppContainer &container);

} // namespace velto
