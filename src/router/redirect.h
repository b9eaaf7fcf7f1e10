#pragma once
#include "foundation/async_value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// The onboarding steps' routes in step order; a step's index is its position.
const QStringList &onboardingStepRoutes();

// Everything the redirect looks at. Each provider reading is an `AsyncValue`:
// Loading without a value is a first load; Loading that still carries a value is
// a reload after invalidation, which keeps answering with that previous value.
struct RedirectInput {
    QString location;          // path, optionally with a query; only the path is looked at
    bool updateForced = false; // the last known update state has the status `force`
    AsyncValue<bool> firstLaunch;
    AsyncValue<bool> hasSession;       // a non-null session exists
    AsyncValue<QString> accountStatus; // e.g. "active", "suspended"
    int onboardingStep = 0;            // index into `onboardingStepRoutes()`; clamped to it
};

// Decides whether the user belongs at `input.location`: no value means the
// location stays, otherwise the location to go to instead.
std::optional<QString> redirect(const RedirectInput &input);

} // namespace velto
