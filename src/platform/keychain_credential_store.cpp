#include "platform/keychain_credential_store.h"
#include "foundation/signal_wait.h"
#include "foundation/errors.h"

#include "foundation/library_load_error.h"
#include "platform/keychain_module.h"
#include "platform/on_demand_module.h"
#include "platform/secret_service_client.h"

#include <QDebug>
#include <QPointer>

namespace velto {
namespace {

using Code = CredentialStoreError::Code;

constexpr const char *kKeychainModuleFile = "libvelto_keychain.so";

// Never closed: what QtKeychain starts (its D-Bus clients, GLib's threads) lives
// for the rest of the run.
OnDemandModule<KeychainBackend> &keychainModule()
{
    static OnDemandModule<KeychainBackend> module("keychain module", VELTO_KEYCHAIN_MODULE_ENTRY, kKeychainModuleFile,
                                                  "CredentialStore");
    return module;
}

// A Secret Service that is not running reaches us as a generic error carrying the
// D-Bus failure; it means the same as "no backend".
bool looksUnavailable(const QString &text)
{
    static const char *const markers[] = {
        "org.freedesktop.secrets",
        "ServiceUnknown",
        "not provided by any .service files",
        "Cannot autolaunch D-Bus",
        "Could not connect: No such file",
        "DBUS_SESSION_BUS_ADDRESS",
        "No such secret collection",
        // A Secret Service without any keyring to keep items in (a fresh headless session).
        "Object does not exist at path",
    };
    for (const char *m : markers)
        if (text.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

CredentialStoreError errorOf(const KeychainOutcome &outcome, const char *operation)
{
    using Status = KeychainOutcome::Status;
    Code code = Code::Other;
    if (outcome.status == Status::Unavailable)
        code = Code::Unavailable;
    else if (outcome.status == Status::AccessDenied)
        code = Code::AccessDenied;
    if (code == Code::Other && looksUnavailable(outcome.message))
        code = Code::Unavailable;
    return CredentialStoreError(code, QStringLiteral("credential store %1 failed (%2): %3")
                                          .arg(QLatin1String(operation))
                                          .arg(outcome.code)
                                          .arg(outcome.message));
}

// Carries one operation's outcome from the module's callback to the waiting coroutine.
class KeychainCall final : public QObject {
    Q_OBJECT
public:
    KeychainOutcome outcome;
signals:
    void finished();
};

// QtKeychain keeps a KDE session's credentials in KWallet and everything else's on
// Linux in the Secret Service. The Secret Service is spoken directly; a KDE session
// (or another system) goes through QtKeychain in the module, as it always did.
bool useSecretService()
{
#ifdef Q_OS_LINUX
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower().split(':');
    const QByteArray session = qgetenv("DESKTOP_SESSION").toLower();
    const bool kde = desktops.contains("kde") || session.startsWith("kde") || session.startsWith("plasma") ||
                     qEnvironmentVariableIsSet("KDE_FULL_SESSION");
    return !kde;
#else
    return false;
#endif
}

// Runs one operation and waits for its outcome without blocking the event loop. On
// the module's path a module that cannot be opened leaves the OS store out of
// reach: "unavailable", as when no Secret Service answers.
QCoro::Task<KeychainOutcome> runOp(KeychainOp op, const QString &service, const QString &key, const QString &value,
                                   const char *operation)
{
    if (useSecretService())
        co_return co_await secret_service::run(op, service, key, value);
    KeychainBackend *backend = nullptr;
    try {
        backend = &KeychainModule::shared();
    } catch (const LibraryLoadError &e) {
        throw CredentialStoreError(
            Code::Unavailable,
            QStringLiteral("credential store %1 failed: %2").arg(QLatin1String(operation), e.message()));
    }
    auto call = std::make_unique<KeychainCall>();
    // Listen before starting, so a quick finish cannot be missed.
    auto finished = nextEmission(call.get(), &KeychainCall::finished);
    backend->run(op, service, key, value, [guard = QPointer<KeychainCall>(call.get())](const KeychainOutcome &o) {
        if (!guard)
            return;
        guard->outcome = o;
        emit guard->finished();
    });
    co_await std::move(finished);
    co_return KeychainOutcome(call->outcome);
}

} // namespace

QString KeychainModule::defaultFile() { return QLatin1String(kKeychainModuleFile); }

KeychainBackend &KeychainModule::shared() { return keychainModule().shared(); }

KeychainBackend *KeychainModule::loaded() { return keychainModule().loaded(); }

void KeychainModule::setFile(const QString &file) { keychainModule().setFile(file); }

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    const KeychainOutcome o = co_await runOp(KeychainOp::Read, m_service, key, {}, "read");
    if (o.status == KeychainOutcome::Status::NotFound)
        co_return std::nullopt;
    if (o.status != KeychainOutcome::Status::Ok)
        throw errorOf(o, "read");
    co_return QString(o.text);
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value)
{
    const KeychainOutcome o = co_await runOp(KeychainOp::Write, m_service, key, value, "write");
    if (o.status != KeychainOutcome::Status::Ok)
        throw errorOf(o, "write");
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    const KeychainOutcome o = co_await runOp(KeychainOp::Remove, m_service, key, {}, "delete");
    if (o.status != KeychainOutcome::Status::Ok && o.status != KeychainOutcome::Status::NotFound)
        throw errorOf(o, "delete");
}

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> os, QObject *parent)
    : QObject(parent), m_os(std::move(os))
{}

QCoro::Task<CredentialStore *> FallbackCredentialStore::backend()
{
    QPointer<FallbackCredentialStore> self(this);
    // Callers that arrive while the probe runs wait for its outcome.
    while (m_state == State::Probing) {
        co_await nextEmission(this, &FallbackCredentialStore::probeFinished);
        if (!self)
            throw StateError(QStringLiteral("credential store closed"));
    }
    if (m_state == State::Os)
        co_return m_os.get();
    if (m_state == State::Memory)
        co_return &m_memory;

    m_state = State::Probing;
    auto os = m_os;
    std::exception_ptr failure;
    bool unavailable = false;
    try {
        // A read alone can succeed where nothing can be kept (no keyring at all), so
        // the probe stores a marker and removes it again; it holds no credential.
        co_await os->write(probeKey(), QStringLiteral("probe"));
        co_await os->remove(probeKey());
    } catch (const CredentialStoreError &e) {
        unavailable = e.code() == CredentialStoreError::Code::Unavailable;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw StateError(QStringLiteral("credential store closed"));

    if (!failure) {
        m_state = State::Os;
    } else if (unavailable) {
        m_state = State::Memory;
        qDebug().noquote()
            << "[CredentialStore] the OS credential store is unavailable; credentials are kept in memory for this run only:"
            << errorText(failure);
    } else {
        // Locked or refused: not a missing store. Tell this caller; probe again next time.
        m_state = State::Unknown;
    }
    emit probeFinished();
    if (m_state == State::Memory)
        emit memoryFallbackStarted();
    if (m_state == State::Unknown)
        std::rethrow_exception(failure);
    co_return m_state == State::Os ? m_os.get() : static_cast<CredentialStore *>(&m_memory);
}

void FallbackCredentialStore::loseOsStore(const QString &why)
{
    if (m_state == State::Memory)
        return;
    m_state = State::Memory;
    m_lostMidRun = true;
    qDebug().noquote() << "[CredentialStore] the OS credential store went away; what is written is kept in memory "
                          "for the rest of this run only:"
                       << why;
    emit memoryFallbackStarted();
}

namespace {
bool isUnavailable(const CredentialStoreError &e) { return e.code() == CredentialStoreError::Code::Unavailable; }
} // namespace

QCoro::Task<std::optional<QString>> FallbackCredentialStore::read(QString key)
{
    auto keep = m_os;
    QPointer<FallbackCredentialStore> self(this);
    CredentialStore *store = co_await backend();
    if (store == m_os.get()) {
        std::optional<CredentialStoreError> lost;
        try {
            co_return co_await store->read(key);
        } catch (const CredentialStoreError &e) {
            if (!isUnavailable(e))
                throw;
            lost = e;
        }
        if (self)
            loseOsStore(lost->message());
        throw *lost;
    }
    if (m_lostMidRun && !m_touchedSinceLoss.contains(key))
        throw CredentialStoreError(
            CredentialStoreError::Code::Unavailable,
            QStringLiteral("the credential store went away during this run; %1 is out of reach").arg(key));
    co_return co_await m_memory.read(key);
}

QCoro::Task<> FallbackCredentialStore::write(QString key, QString value)
{
    auto keep = m_os;
    QPointer<FallbackCredentialStore> self(this);
    CredentialStore *store = co_await backend();
    if (store == m_os.get()) {
        std::optional<CredentialStoreError> lost;
        try {
            co_await store->write(key, value);
            co_return;
        } catch (const CredentialStoreError &e) {
            if (!isUnavailable(e))
                throw;
            lost = e;
        }
        if (!self)
            throw *lost;
        loseOsStore(lost->message());
    }
    if (m_lostMidRun)
        m_touchedSinceLoss.insert(key);
    co_await m_memory.write(key, value);
}

QCoro::Task<> FallbackCredentialStore::remove(QString key)
{
    auto keep = m_os;
    QPointer<FallbackCredentialStore> self(this);
    CredentialStore *store = co_await backend();
    if (store == m_os.get()) {
        std::optional<CredentialStoreError> lost;
        try {
            co_await store->remove(key);
            co_return;
        } catch (const CredentialStoreError &e) {
            if (!isUnavailable(e))
                throw;
            lost = e;
        }
        if (!self)
            throw *lost;
        loseOsStore(lost->message());
    }
    if (m_lostMidRun)
        m_touchedSinceLoss.insert(key);
    co_await m_memory.remove(key);
}

std::shared_ptr<FallbackCredentialStore> openCredentialStore(QString service)
{
    return std::make_shared<FallbackCredentialStore>(std::make_shared<KeychainCredentialStore>(std::move(service)));
}

} // namespace velto

#include "keychain_credential_store.moc"
