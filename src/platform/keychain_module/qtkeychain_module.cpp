// The keychain module: the OS credential store through QtKeychain (the Secret
// Service on Linux, the credential manager on Windows). Items are named as they
// always were (the library's own naming of `service` + key), so what an earlier
// version stored is found. The one symbol the program looks up is the entry point.
#include "platform/keychain_module.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace velto {

namespace {

KeychainOutcome::Status statusOf(QKeychain::Error error)
{
    using Status = KeychainOutcome::Status;
    switch (error) {
    case QKeychain::NoError:
        return Status::Ok;
    case QKeychain::EntryNotFound:
        return Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Status::Unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Status::AccessDenied;
    default:
        return Status::Other;
    }
}

class QtKeychainBackend final : public KeychainBackend {
public:
    void run(KeychainOp op, const QString &service, const QString &key, const QString &value,
             std::function<void(const KeychainOutcome &)> done) override
    {
        QKeychain::Job *job = nullptr;
        switch (op) {
        case KeychainOp::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case KeychainOp::Write: {
            auto *write = new QKeychain::WritePasswordJob(service);
            write->setTextData(value);
            job = write;
            break;
        }
        case KeychainOp::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setKey(key);
        // The library's plain-text fallback is never enabled.
        job->setInsecureFallback(false);
        job->setAutoDelete(true); // deleted after `finished` is delivered
        QObject::connect(job, &QKeychain::Job::finished, [op, done = std::move(done)](QKeychain::Job *j) {
            KeychainOutcome outcome;
            outcome.status = statusOf(j->error());
            outcome.code = int(j->error());
            if (j->error() != QKeychain::NoError)
                outcome.message = j->errorString();
            else if (op == KeychainOp::Read)
                outcome.text = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
            done(outcome);
        });
        job->start();
    }
};

} // namespace

} // namespace velto

// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) velto::KeychainBackend *velto_keychain_module_v1()
{
    static velto::QtKeychainBackend backend;
    return &backend;
}
