#include "platform/keychain_credential_store.h"
#include "foundation/signal_wait.h"
#include "foundation/errors.h"

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace velto {
namespace {

using Code = CredentialStoreError::Code;

Code codeOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Code::Unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Code::AccessDenied;
    default:
        return Code::Other;
    }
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

CredentialStoreError errorOf(const QKeychain::Job &job, const char *operation)
{
    auto code = codeOf(job.error());
    if (code == Code::Other && looksUnavailable(job.errorString()))
        code = Code::Unavailable;
    return CredentialStoreError(code, QStringLiteral("credential store %1 failed (%2): %3")
                                          .arg(QLatin1String(operation))
                                          .arg(int(job.error()))
                                          .arg(job.errorString()));
}

// Starts the job and waits for its `finished` signal without blocking the event loop.
template <class JobT>
QCoro::Task<> runJob(JobT &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    // Listen before starting, so a quick finish cannot be missed.
    auto finished = nextEmission(static_cast<QKeychain::Job *>(&job), &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(*job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw errorOf(*job, "read");
    co_return job->textData();
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(*job);
    if (job->error() != QKeychain::NoError)
        throw errorOf(*job, "write");
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw errorOf(*job, "delete");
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
