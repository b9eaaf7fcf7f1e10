/*
 * Wraps a platform authenticator so that callers get only a yes or no. Both methods copy the
 * shared platform handle before awaiting, log each failure with a "[LocalUnlock]" prefix and turn
 * every exception into false. authenticate checks support first and opens the prompt only when
 * that check answered true.
 */
#include "core/local_unlock_service.h"

#include <QDebug>

namespace velto {

LocalUnlockService::LocalUnlockService(std::shared_ptr<LocalAuthenticator> platform) : m_platform(std::move(platform))
{}

QCoro::Task<bool> LocalUnlockService::isSupported()
{
    // The local copy keeps the authenticator alive across the suspension, even if the service is
    // destroyed meanwhile.
    auto platform = m_platform;
    if (!platform)
        co_return false;
    try {
        co_return co_await platform->isSupported();
    } catch (...) {
        qDebug().noquote() << "[LocalUnlock] support check failed:" << errorText(std::current_exception());
        co_return false;
    }
}

QCoro::Task<bool> LocalUnlockService::authenticate(QString reason)
{
    auto platform = m_platform; // the service may go away while the prompt is open
    // A device without local authentication cannot confirm anyone: the check fails,
    // so re-verification, account creation and staff step-up never go on unchecked.
    if (!platform) {
        qDebug().noquote() << "[LocalUnlock] no local authentication on this device; the check fails";
        co_return false;
    }
    // A support check that throws leaves this false, so it is treated like a device without local
    // authentication.
    bool supported = false;
    try {
        supported = co_await platform->isSupported();
    } catch (...) {
        qDebug().noquote() << "[LocalUnlock] support check failed:" << errorText(std::current_exception());
    }
    if (!supported) {
        qDebug().noquote() << "[LocalUnlock] no local authentication on this device; the check fails";
        co_return false;
    }
    // Error dialogs on, sticky, sensitive, and not biometric-only, so methods other than
    // biometrics may also confirm the user.
    LocalAuthOptions options;
    options.useErrorDialogs = true;
    options.stickyAuth = true;
    options.sensitiveTransaction = true;
    options.biometricOnly = false;
    try {
        co_return co_await platform->authenticate(reason, options);
    } catch (const LocalAuthError &e) {
        // NotAvailable only changes the log text; both outcomes end in false below.
        const bool notAvailable = e.code() == LocalAuthError::Code::NotAvailable;
        qDebug().noquote() << QStringLiteral("[LocalUnlock] local authentication %1: %2")
                                  .arg(notAvailable ? QStringLiteral("not available") : QStringLiteral("failed"),
                                       e.message());
    } catch (...) {
        qDebug().noquote() << "[LocalUnlock] local authentication failed:" << errorText(std::current_exception());
    }
    // Reached only after a caught failure; a cancel that the platform answers with false returns
    // from the try above.
    co_return false;
}

} // namespace velto
