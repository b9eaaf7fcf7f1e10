#include "platform/pam_authenticator.h"

#include "foundation/system_library.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace velto {

namespace pam_detail {

int converse(int count, const pam_message **messages, pam_response **responses, void *appData)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !messages || !responses || !appData)
        return PAM_CONV_ERR;
    auto *conv = static_cast<Conversation *>(appData);
    auto *out = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!out)
        return PAM_BUF_ERR;
    auto fail = [&] {
        for (int i = 0; i < count; ++i) {
            if (out[i].resp) {
                sodium_memzero(out[i].resp, std::strlen(out[i].resp));
                std::free(out[i].resp);
            }
        }
        std::free(out);
        return PAM_CONV_ERR;
    };
    for (int i = 0; i < count; ++i) {
        const pam_message *m = messages[i];
        if (!m)
            return fail();
        switch (m->msg_style) {
        case PAM_PROMPT_ECHO_OFF: {
            if (!conv->password || conv->secretPromptsAnswered > 0)
                return fail();
            const QByteArray &pw = *conv->password;
            if (pw.contains('\0') || pw.size() >= PAM_MAX_RESP_SIZE)
                return fail();
            char *copy = static_cast<char *>(std::malloc(size_t(pw.size()) + 1));
            if (!copy)
                return fail();
            std::memcpy(copy, pw.constData(), size_t(pw.size()));
            copy[pw.size()] = '\0';
            out[i].resp = copy; // PAM owns and frees it
            ++conv->secretPromptsAnswered;
            break;
        }
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default: // a visible prompt or a style we do not know
            return fail();
        }
    }
    *responses = out;
    return PAM_SUCCESS;
}

} // namespace pam_detail

namespace {

struct PamOutcome {
    int startStatus = PAM_SUCCESS;
    int authStatus = PAM_SUCCESS;
    QString message;
};

// PAM (and the audit and capability libraries it brings) is opened on the first
// check of the system password instead of being linked: most starts never ask.
struct PamLibrary {
    decltype(&pam_start_confdir) startConfdir = nullptr;
    decltype(&pam_authenticate) authenticate = nullptr;
    decltype(&pam_acct_mgmt) acctMgmt = nullptr;
    decltype(&pam_strerror) errorText = nullptr;
    decltype(&pam_end) end = nullptr;
};

// Throws LibraryLoadError while PAM cannot be opened.
const PamLibrary &pamLibrary()
{
    static const PamLibrary lib = [] {
        const SystemLibrary pam = SystemLibrary::open(QStringLiteral("libpam.so.0"), QStringLiteral("PAM"));
        PamLibrary l;
        pam.take("pam_start_confdir", l.startConfdir);
        pam.take("pam_authenticate", l.authenticate);
        pam.take("pam_acct_mgmt", l.acctMgmt);
        pam.take("pam_strerror", l.errorText);
        pam.take("pam_end", l.end);
        return l;
    }();
    return lib;
}

// Runs on a worker thread: no Qt objects, only the copied inputs.
PamOutcome runPam(QByteArray service, QByteArray user, QByteArray configDir, const QByteArray *password)
{
    PamOutcome outcome;
    const PamLibrary *lib = nullptr;
    try {
        lib = &pamLibrary();
    } catch (const LibraryLoadError &e) {
        outcome.startStatus = PAM_SYSTEM_ERR;
        outcome.message = e.message();
        return outcome;
    }
    pam_detail::Conversation state{password, 0};
    const pam_conv conv{&pam_detail::converse, &state};
    pam_handle_t *handle = nullptr;
    outcome.startStatus = lib->startConfdir(service.constData(), user.constData(), &conv,
                                            configDir.isEmpty() ? nullptr : configDir.constData(), &handle);
    if (outcome.startStatus != PAM_SUCCESS || !handle) {
        outcome.message = QString::fromUtf8(lib->errorText(handle, outcome.startStatus));
        if (handle)
            lib->end(handle, outcome.startStatus);
        return outcome;
    }
    // An account without a password must not pass the check.
    outcome.authStatus = lib->authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (outcome.authStatus == PAM_SUCCESS)
        outcome.authStatus = lib->acctMgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    outcome.message = QString::fromUtf8(lib->errorText(handle, outcome.authStatus));
    lib->end(handle, outcome.authStatus);
    return outcome;
}

// The typed password, shared with the worker and wiped when both sides are done.
struct Secret {
    QByteArray bytes;
    ~Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
};

bool serviceConfigured(const PamAuthenticator::Options &o)
{
    if (!o.configDir.isEmpty())
        return QFileInfo::exists(QDir(o.configDir).filePath(o.serviceName));
    // Without its own file a service falls back to "other", which is often "deny";
    // we only claim support when the service is set up.
    for (const char *dir : {"/etc/pam.d", "/usr/lib/pam.d", "/usr/share/pam.d"})
        if (QFileInfo::exists(QDir(QString::fromLatin1(dir)).filePath(o.serviceName)))
            return true;
    return QFileInfo::exists(QStringLiteral("/etc/pam.conf"));
}

} // namespace

PamAuthenticator::PamAuthenticator(PasswordPrompt prompt, Options options)
    : m_prompt(std::move(prompt)), m_options(std::move(options))
{
    if (m_options.userName.isEmpty())
        m_options.userName = currentUserName();
}

QString PamAuthenticator::currentUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

QCoro::Task<bool> PamAuthenticator::isSupported()
{
    const bool ok = bool(m_prompt) && !m_options.userName.isEmpty() && !m_options.serviceName.isEmpty() &&
                    !m_options.serviceName.contains(QLatin1Char('/')) && serviceConfigured(m_options);
    co_return ok;
}

QCoro::Task<bool> PamAuthenticator::authenticate(QString reason, LocalAuthOptions)
{
    // Copies: this object may go away while the prompt or PAM runs.
    const auto prompt = m_prompt;
    const auto options = m_options;
    if (!(co_await isSupported()))
        throw LocalAuthError(LocalAuthError::Code::NotAvailable,
                             QStringLiteral("PAM service \"%1\" is not set up for this user").arg(options.serviceName));

    std::optional<QByteArray> typed = co_await prompt(reason);
    if (!typed)
        co_return false; // cancelled

    auto secret = std::make_shared<Secret>();
    secret->bytes = QByteArray(typed->constData(), typed->size()); // own, unshared buffer
    sodium_memzero(typed->data(), size_t(typed->size()));
    typed.reset();

    const QByteArray service = options.serviceName.toUtf8();
    const QByteArray user = options.userName.toLocal8Bit();
    const QByteArray configDir = QFile::encodeName(options.configDir);
    QFuture<PamOutcome> running = QtConcurrent::run(
        [secret, service, user, configDir] { return runPam(service, user, configDir, &secret->bytes); });
    secret.reset();
    const PamOutcome outcome = co_await running;

    if (outcome.startStatus != PAM_SUCCESS)
        throw LocalAuthError(LocalAuthError::Code::NotAvailable,
                             QStringLiteral("PAM start failed: %1").arg(outcome.message));
    switch (outcome.authStatus) {
    case PAM_SUCCESS:
        co_return true;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_CRED_INSUFFICIENT:
    case PAM_CONV_ERR:
    case PAM_ACCT_EXPIRED:
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_PERM_DENIED:
        qDebug().noquote() << "[LocalAuth] PAM refused:" << outcome.message;
        co_return false;
    case PAM_MAXTRIES:
        throw LocalAuthError(LocalAuthError::Code::LockedOut, outcome.message);
    case PAM_AUTHINFO_UNAVAIL:
        throw LocalAuthError(LocalAuthError::Code::NotAvailable, outcome.message);
    default:
        throw LocalAuthError(LocalAuthError::Code::Other, outcome.message);
    }
}

} // namespace velto
