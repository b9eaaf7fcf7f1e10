#pragma once
// The front door of one area: what the composition root asks of every area, as one
// value. Each area that offers providers or screens defines `<area>Module()` in its
// `<area>_module.cpp`, and the root loops over the list of them instead of naming
// every area's functions.
namespace velto {

class AppContainer;
class ScreenRegistry; // router/screen_registry.h; areas below the router register no screens

struct AreaModule {
    // The area's folder, as cmake/areas.txt names it.
    const char *name = nullptr;
    // Declares the area's providers (its websocket event hubs among them) for the
    // start-up check.
    void (*declareProviders)(AppContainer &) = nullptr;
    // Registers the area's routed screens; null for an area without any.
    void (*registerScreens)(ScreenRegistry &) = nullptr;
    // Adds what the area puts into the registries of areas it uses (the kinds of
    // message it sends in conversations), after every area has declared; null for an
    // area that adds nothing. Tests that build their own container call the area's
    // function themselves.
    void (*extend)(AppContainer &) = nullptr;
    // Binds the area's real platform pieces into a new container, after every area
    // has declared; null for an area with none. Tests that build their own container
    // leave it out or call it themselves.
    void (*install)(AppContainer &) = nullptr;
};

} // namespace velto
