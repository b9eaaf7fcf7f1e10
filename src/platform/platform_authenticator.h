#pragma once
#include "foundation/local_authenticator.h"

#include <memory>

namespace velto {

// This platform's local authentication: on Linux the user's own password, checked
// by PAM, asked for in a prompt over the active window.
std::shared_ptr<LocalAuthenticator> createPlatformAuthenticator();

} // namespace velto
