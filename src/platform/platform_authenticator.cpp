#include "platform/platform_authenticator.h"
#include "platform/pam_authenticator.h"
#include "platform/ui/password_prompt_dialog.h"

#include <QApplication>

namespace velto {

std::shared_ptr<LocalAuthenticator> createPlatformAuthenticator()
{
    return std::make_shared<PamAuthenticator>(
        [](QString reason) { return PasswordPromptDialog::ask(std::move(reason), QApplication::activeWindow()); });
}

} // namespace velto
