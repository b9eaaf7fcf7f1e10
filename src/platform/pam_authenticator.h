#pragma once
#include "foundation/local_authenticator.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

struct pam_message;
struct pam_response;

namespace velto {

struct PamOptions {
    QString serviceName = QStringLiteral("login");
    // Where PAM reads the service's configuration; empty for the system's own.
    QString configDir;
    // The user to authenticate; empty for the user this process runs as.
    QString userName;
};

// Local authentication on Linux: the current OS user types their own password,
// which PAM checks. The password is asked for on the UI thread by `PasswordPrompt`;
// PAM itself runs on a worker thread so that a slow module never blocks the UI.
class PamAuthenticator final : public LocalAuthenticator {
public:
    // Asks for the password with the reason shown; absent when the user cancels.
    using PasswordPrompt = std::function<QCoro::Task<std::optional<QByteArray>>(QString reason)>;

    using Options = PamOptions;

    explicit PamAuthenticator(PasswordPrompt prompt, Options options = {});

    QCoro::Task<bool> isSupported() override;
    QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options = {}) override;

    // The name of the user this process runs as; empty when it cannot be found.
    static QString currentUserName();

private:
    PasswordPrompt m_prompt;
    Options m_options;
};

namespace pam_detail {
// What the PAM conversation answers with: the one password the user typed.
struct Conversation {
    const QByteArray *password = nullptr;
    int secretPromptsAnswered = 0;
};
// PAM's conversation callback. It answers exactly one hidden prompt with the
// password, passes informational messages by, and refuses everything else
// (a visible prompt, a second secret) so that nothing is answered blindly.
int converse(int count, const pam_message **messages, pam_response **responses, void *appData);
} // namespace pam_detail

} // namespace velto
