#include "platform/secret_service_client.h"

#include "foundation/signal_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

// Randomness and HMAC-SHA256 come from libsodium; big numbers and AES from libgcrypt.
#include <gcrypt.h>
#include <sodium.h>

#include <memory>
#include <type_traits>

namespace velto::secret_service::detail {

// The Secret Service's secret: (session, parameters, value, content type), "(oayays)".
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &a, const SecretValue &s)
{
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, SecretValue &s)
{
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

using StringMap = QMap<QString, QString>;

// Waits for a prompt's Completed signal.
class PromptWatch final : public QObject {
    Q_OBJECT
public:
    bool dismissed = true;
public slots:
    void completed(bool wasDismissed, const QDBusVariant &)
    {
        dismissed = wasDismissed;
        emit done();
    }
signals:
    void done();
};

} // namespace velto::secret_service::detail

Q_DECLARE_METATYPE(velto::secret_service::detail::SecretValue)

namespace velto::secret_service {

namespace {

using detail::PromptWatch;
using detail::SecretValue;
using detail::StringMap;
using Status = KeychainOutcome::Status;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceIface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionIface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemIface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSessionIface = QStringLiteral("org.freedesktop.Secret.Session");
const QString kPromptIface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kDhAlgorithm = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
const QString kNoObject = QStringLiteral("/");
const QString kPromptMethod = QStringLiteral("Prompt");
const QString kUnlockWhat = QStringLiteral("unlock");
const QString kStoreWhat = QStringLiteral("store");
const QString kDeleteWhat = QStringLiteral("delete");
constexpr int kPrimeBytes = 128;
constexpr int kKeyBytes = 16;
constexpr int kBlockBytes = 16; // AES

// A failed step; run() turns it into the outcome.
struct Failure {
    Status status;
    QString message;
};

void needSodium()
{
    if (sodium_init() < 0)
        throw Failure{Status::Other, QStringLiteral("libsodium could not start")};
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<StringMap>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    (void)registered;
}

Failure failureOf(const QDBusMessage &reply)
{
    static const char *const unavailable[] = {
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NoServer",
        "org.freedesktop.DBus.Error.Disconnected",   "org.freedesktop.DBus.Error.UnknownObject",
        "org.freedesktop.Secret.Error.NoSuchObject",
    };
    Status status = Status::Other;
    for (const char *name : unavailable)
        if (reply.errorName() == QLatin1String(name))
            status = Status::Unavailable;
    return Failure{status, QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage())};
}

bool isError(const QDBusMessage &reply, const char *name = nullptr)
{
    return reply.type() == QDBusMessage::ErrorMessage && (!name || reply.errorName() == QLatin1String(name));
}

// Answers the reply's arguments, or throws the failure it carries (or a reply of
// the wrong shape).
QList<QVariant> argumentsOf(const QDBusMessage &reply, int count)
{
    if (isError(reply))
        throw failureOf(reply);
    if (reply.arguments().size() < count)
        throw Failure{Status::Other, QStringLiteral("the Secret Service answered %1 with %2 values, not %3")
                                         .arg(reply.member())
                                         .arg(reply.arguments().size())
                                         .arg(count)};
    return reply.arguments();
}

QDBusObjectPath pathOf(const QVariant &v) { return qvariant_cast<QDBusObjectPath>(v); }
QList<QDBusObjectPath> pathsOf(const QVariant &v) { return qdbus_cast<QList<QDBusObjectPath>>(v); }

QCoro::Task<QDBusMessage> call(QString path, QString iface, QString method, QList<QVariant> args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, iface, method);
    message.setArguments(args);
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(message));
    auto finished = nextEmission(&watcher, &QDBusPendingCallWatcher::finished);
    if (!watcher.isFinished())
        co_await std::move(finished);
    co_return watcher.reply();
}

// The arguments' list is made here, outside any coroutine: GCC cannot keep an
// initializer list alive across a co_await.
template <class... Args>
QCoro::Task<QDBusMessage> callWith(const QString &path, const QString &iface, const QString &method,
                                   const Args &...args)
{
    return call(path, iface, method, QList<QVariant>{QVariant::fromValue(args)...});
}

// Connects or disconnects the watch to the prompt's Completed signal.
void watchPrompt(const QDBusObjectPath &prompt, PromptWatch *watch, bool on)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString signal = QStringLiteral("Completed");
    const char *slot = SLOT(completed(bool, QDBusVariant));
    if (on)
        bus.connect(kService, prompt.path(), kPromptIface, signal, watch, slot);
    else
        bus.disconnect(kService, prompt.path(), kPromptIface, signal, watch, slot);
}

// Shows the service's prompt (unlocking, or confirming a change) and waits for the
// user's answer; a dismissed prompt is AccessDenied.
QCoro::Task<> complete(QDBusObjectPath prompt, QString what)
{
    if (prompt.path().isEmpty() || prompt.path() == kNoObject)
        co_return;
    PromptWatch watch;
    watchPrompt(prompt, &watch, true);
    auto done = nextEmission(&watch, &PromptWatch::done);
    const QDBusMessage reply = co_await callWith(prompt.path(), kPromptIface, kPromptMethod, QString());
    argumentsOf(reply, 0);
    co_await std::move(done);
    watchPrompt(prompt, &watch, false);
    if (watch.dismissed)
        throw Failure{Status::AccessDenied, QString::fromLatin1("the %1 prompt was dismissed").arg(what)};
}

QCoro::Task<> unlock(const QList<QDBusObjectPath> &objects)
{
    const QList<QVariant> out =
        argumentsOf(co_await callWith(kServicePath, kServiceIface, QString::fromLatin1("Unlock"), objects), 2);
    co_await complete(pathOf(out.at(1)), kUnlockWhat);
}

struct Session {
    QDBusObjectPath path;
    QByteArray key; // empty: secrets travel in the clear
};

QCoro::Task<Session> openSession()
{
    // On a pool thread: the key pair's exponentiation, and libcrypto's opening the
    // first time, would otherwise hold up the screen that asked for a secret.
    struct Made {
        std::optional<DhKeys> keys;
        Failure failure;
    };
    QFuture<Made> making = QtConcurrent::run([]() -> Made {
        try {
            return Made{dhGenerate(), {}};
        } catch (const Failure &f) {
            return Made{std::nullopt, f};
        }
    });
    const Made made = co_await making;
    if (!made.keys)
        throw made.failure;
    const DhKeys &keys = *made.keys;
    QDBusMessage reply = co_await callWith(kServicePath, kServiceIface, QString::fromLatin1("OpenSession"),
                                           kDhAlgorithm, QDBusVariant(keys.publicKey));
    if (isError(reply, "org.freedesktop.DBus.Error.NotSupported")) {
        reply = co_await callWith(kServicePath, kServiceIface, QString::fromLatin1("OpenSession"),
                                  QString::fromLatin1("plain"), QDBusVariant(QString()));
        const QList<QVariant> out = argumentsOf(reply, 2);
        co_return Session{pathOf(out.at(1)), {}};
    }
    const QList<QVariant> out = argumentsOf(reply, 2);
    const QByteArray peer = qdbus_cast<QDBusVariant>(out.at(0)).variant().toByteArray();
    Session session{pathOf(out.at(1)), dhSessionKey(keys.privateKey, peer)};
    if (session.key.isEmpty())
        throw Failure{Status::Other, QString::fromLatin1("the Secret Service sent an unusable session key")};
    co_return session;
}

void closeSession(const Session &session)
{
    if (session.path.path().isEmpty() || session.path.path() == kNoObject)
        return;
    // Nobody waits for the answer.
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, session.path.path(), kSessionIface, QString::fromLatin1("Close")));
}

SecretValue seal(const Session &session, const QByteArray &plain)
{
    SecretValue s{session.path, {}, plain, QString::fromLatin1("text/plain")};
    if (!session.key.isEmpty()) {
        needSodium();
        s.parameters.resize(kBlockBytes);
        randombytes_buf(s.parameters.data(), size_t(s.parameters.size()));
        s.value = encrypt(session.key, s.parameters, plain);
    }
    return s;
}

QByteArray unseal(const Session &session, const SecretValue &s)
{
    if (session.key.isEmpty())
        return s.value;
    const std::optional<QByteArray> plain = decrypt(session.key, s.parameters, s.value);
    if (!plain)
        throw Failure{Status::Other, QString::fromLatin1("the Secret Service sent a secret that does not decrypt")};
    return *plain;
}

// The items with these attributes, unlocked through a prompt where needed.
QCoro::Task<QList<QDBusObjectPath>> find(const StringMap &attributes)
{
    const QList<QVariant> out =
        argumentsOf(co_await callWith(kServicePath, kServiceIface, QString::fromLatin1("SearchItems"), attributes), 2);
    QList<QDBusObjectPath> items = pathsOf(out.at(0));
    const QList<QDBusObjectPath> locked = pathsOf(out.at(1));
    if (!locked.isEmpty()) {
        co_await unlock(locked);
        items += locked;
    }
    co_return items;
}

StringMap lookupAttributes(const QString &service, const QString &key)
{
    return {{QString::fromLatin1("user"), key}, {QString::fromLatin1("server"), service}};
}

QCoro::Task<QList<QDBusObjectPath>> findItems(const QString &service, const QString &key)
{
    StringMap attributes = lookupAttributes(service, key);
    attributes.insert(QString::fromLatin1("type"), QString::fromLatin1("plaintext"));
    co_return co_await find(attributes);
}

QCoro::Task<KeychainOutcome> readItem(const Session &session, const QList<QDBusObjectPath> &items)
{
    KeychainOutcome outcome;
    const QList<QVariant> out = argumentsOf(
        co_await callWith(items.first().path(), kItemIface, QString::fromLatin1("GetSecret"), session.path), 1);
    outcome.status = Status::Ok;
    outcome.text = QString::fromUtf8(unseal(session, qdbus_cast<SecretValue>(out.at(0))));
    co_return outcome;
}

QCoro::Task<KeychainOutcome> writeItem(const Session &session, const QString &service, const QString &key,
                                       const QString &value)
{
    const QList<QVariant> alias =
        argumentsOf(co_await callWith(kServicePath, kServiceIface, QString::fromLatin1("ReadAlias"),
                                      QString::fromLatin1("default")),
                    1);
    const QDBusObjectPath collection = pathOf(alias.at(0));
    if (collection.path().isEmpty() || collection.path() == kNoObject)
        throw Failure{Status::Unavailable,
                      QString::fromLatin1("No such secret collection: the service has no default one")};

    StringMap attributes = lookupAttributes(service, key);
    attributes.insert(QString::fromLatin1("type"), QString::fromLatin1("plaintext"));
    attributes.insert(QString::fromLatin1("xdg:schema"), QString::fromLatin1("org.qt.keychain"));
    QVariantMap properties;
    properties.insert(QString::fromLatin1("org.freedesktop.Secret.Item.Label"), service);
    properties.insert(QString::fromLatin1("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes));
    const SecretValue secret = seal(session, value.toUtf8());

    QDBusMessage reply = co_await callWith(collection.path(), kCollectionIface, QString::fromLatin1("CreateItem"),
                                           properties, secret, true);
    if (isError(reply, "org.freedesktop.Secret.Error.IsLocked")) {
        co_await unlock(QList<QDBusObjectPath>() << collection);
        reply = co_await callWith(collection.path(), kCollectionIface, QString::fromLatin1("CreateItem"), properties,
                                  secret, true);
    }
    const QList<QVariant> out = argumentsOf(reply, 2);
    co_await complete(pathOf(out.at(1)), kStoreWhat);
    co_return KeychainOutcome{Status::Ok, 0, {}, {}};
}

QCoro::Task<KeychainOutcome> removeItems(const QString &service, const QString &key)
{
    const QList<QDBusObjectPath> items = co_await find(lookupAttributes(service, key));
    if (items.isEmpty())
        co_return KeychainOutcome{Status::NotFound, 0, {}, {}};
    for (const QDBusObjectPath &item : items) {
        const QList<QVariant> out =
            argumentsOf(co_await callWith(item.path(), kItemIface, QString::fromLatin1("Delete")), 1);
        co_await complete(pathOf(out.at(0)), kDeleteWhat);
    }
    co_return KeychainOutcome{Status::Ok, 0, {}, {}};
}

int statusCode(Status s) { return int(s); }

// Big numbers and AES come from libgcrypt, which every program here already has
// mapped (the system's logging library links it): libcrypto would cost more than a
// MiB of resident memory for one key exchange. Initialised as the logging library
// would, so whichever comes first leaves it in the same state.
void needGcrypt()
{
    static const bool ready = [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) != 0)
            return true;
        if (gcry_check_version(GCRYPT_VERSION) == nullptr)
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    if (!ready)
        throw Failure{Status::Other, QStringLiteral("libgcrypt is older than the one this program was built with")};
}

// The big-number helpers below own what they allocate.
struct MpiDeleter {
    void operator()(gcry_mpi_t m) const { gcry_mpi_release(m); }
};
using Mpi = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, MpiDeleter>;

Mpi mpiOf(const QByteArray &bytes)
{
    gcry_mpi_t m = nullptr;
    if (gcry_mpi_scan(&m, GCRYMPI_FMT_USG, bytes.constData(), size_t(bytes.size()), nullptr) != 0)
        return nullptr;
    return Mpi(m);
}

// Big-endian, left-padded with zeros to `width` bytes; empty when it does not fit.
QByteArray bytesOf(gcry_mpi_t n, int width)
{
    const size_t bytes = (gcry_mpi_get_nbits(n) + 7) / 8;
    if (bytes > size_t(width))
        return {};
    QByteArray out(width, '\0');
    size_t written = 0;
    if (bytes > 0 &&
        gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char *>(out.data()) + (width - int(bytes)), bytes,
                       &written, n) != 0)
        return {};
    return out;
}

// The second Oakley group (RFC 2409, 1024 bits), generator 2.
Mpi prime()
{
    static const QByteArray kPrime = QByteArray::fromHex("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
                                                         "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                                                         "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
                                                         "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                                                         "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                                                         "FFFFFFFFFFFFFFFF");
    return mpiOf(kPrime);
}

} // namespace

DhKeys dhGenerate()
{
    needSodium();
    needGcrypt();
    QByteArray secret(kPrimeBytes, '\0');
    randombytes_buf(secret.data(), size_t(secret.size()));
    const Mpi p = prime();
    const Mpi x = mpiOf(secret);
    const Mpi g(gcry_mpi_set_ui(nullptr, 2));
    const Mpi y(gcry_mpi_new(0));
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (!p || !x || !g || !y)
        throw Failure{Status::Other, QStringLiteral("could not make a session key pair")};
    gcry_mpi_mod(x.get(), x.get(), p.get());
    gcry_mpi_powm(y.get(), g.get(), x.get(), p.get());
    return DhKeys{bytesOf(x.get(), kPrimeBytes), bytesOf(y.get(), int((gcry_mpi_get_nbits(y.get()) + 7) / 8))};
}

QByteArray dhSessionKey(const QByteArray &privateKey, const QByteArray &peerPublic)
{
    needGcrypt();
    const Mpi p = prime();
    const Mpi x = mpiOf(privateKey);
    const Mpi peer = mpiOf(peerPublic);
    const Mpi limit(gcry_mpi_new(0));
    const Mpi shared(gcry_mpi_new(0));
    if (!p || !x || !peer || !limit || !shared)
        return {};
    gcry_mpi_sub_ui(limit.get(), p.get(), 1);
    // 1 < peer < p - 1: anything else gives a secret an attacker knows.
    if (gcry_mpi_cmp_ui(peer.get(), 1) <= 0 || gcry_mpi_cmp(peer.get(), limit.get()) >= 0)
        return {};
    gcry_mpi_powm(shared.get(), peer.get(), x.get(), p.get());
    QByteArray ikm = bytesOf(shared.get(), kPrimeBytes);
    if (ikm.isEmpty())
        return {};
    // HKDF-SHA256 without salt or info; one block of output holds the 16 bytes.
    unsigned char zeroSalt[crypto_auth_hmacsha256_KEYBYTES] = {};
    unsigned char prk[crypto_auth_hmacsha256_BYTES];
    unsigned char okm[crypto_auth_hmacsha256_BYTES];
    const unsigned char counter = 1;
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, zeroSalt, sizeof zeroSalt);
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(ikm.constData()), size_t(ikm.size()));
    crypto_auth_hmacsha256_final(&st, prk);
    crypto_auth_hmacsha256_init(&st, prk, sizeof prk);
    crypto_auth_hmacsha256_update(&st, &counter, 1);
    crypto_auth_hmacsha256_final(&st, okm);
    QByteArray key(reinterpret_cast<const char *>(okm), kKeyBytes);
    sodium_memzero(ikm.data(), size_t(ikm.size()));
    sodium_memzero(prk, sizeof prk);
    sodium_memzero(okm, sizeof okm);
    sodium_memzero(&st, sizeof st);
    return key;
}

namespace {
// AES-128-CBC with PKCS#7 padding over the bare block cipher.
std::optional<QByteArray> aes(bool encrypting, const QByteArray &key, const QByteArray &iv, const QByteArray &in)
{
    if (key.size() != kKeyBytes || iv.size() != kBlockBytes)
        return std::nullopt;
    QByteArray data = in;
    if (encrypting) {
        const int pad = kBlockBytes - int(data.size() % kBlockBytes);
        data.append(QByteArray(pad, char(pad)));
    } else if (data.isEmpty() || data.size() % kBlockBytes != 0) {
        return std::nullopt;
    }
    needGcrypt();
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) != 0)
        return std::nullopt;
    QByteArray out(data.size(), '\0');
    const bool done =
        gcry_cipher_setkey(cipher, key.constData(), size_t(key.size())) == 0 &&
        gcry_cipher_setiv(cipher, iv.constData(), size_t(iv.size())) == 0 &&
        (encrypting
             ? gcry_cipher_encrypt(cipher, out.data(), size_t(out.size()), data.constData(), size_t(data.size()))
             : gcry_cipher_decrypt(cipher, out.data(), size_t(out.size()), data.constData(), size_t(data.size()))) == 0;
    gcry_cipher_close(cipher); // wipes the key schedule
    sodium_memzero(data.data(), size_t(data.size()));
    if (!done) {
        sodium_memzero(out.data(), size_t(out.size()));
        return std::nullopt;
    }
    if (encrypting)
        return out;
    const int pad = static_cast<unsigned char>(out.back());
    bool ok = pad >= 1 && pad <= kBlockBytes;
    for (int i = 0; ok && i < pad; ++i)
        ok = static_cast<unsigned char>(out.at(out.size() - 1 - i)) == pad;
    if (!ok) {
        sodium_memzero(out.data(), size_t(out.size()));
        return std::nullopt;
    }
    out.truncate(out.size() - pad);
    return out;
}
} // namespace

QByteArray encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    std::optional<QByteArray> out = aes(true, key, iv, plain);
    if (!out)
        throw Failure{Status::Other, QStringLiteral("could not encrypt the secret")};
    return *out;
}

std::optional<QByteArray> decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher)
{
    return aes(false, key, iv, cipher);
}

QCoro::Task<KeychainOutcome> run(KeychainOp op, QString service, QString key, QString value)
{
    registerTypes();
    if (!QDBusConnection::sessionBus().isConnected()) {
        const QDBusError e = QDBusConnection::sessionBus().lastError();
        co_return KeychainOutcome{
            Status::Unavailable,
            statusCode(Status::Unavailable),
            QString::fromLatin1("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS): %1").arg(e.message()),
            {}};
    }
    Session session;
    KeychainOutcome outcome;
    try {
        if (op == KeychainOp::Remove) {
            outcome = co_await removeItems(service, key);
        } else if (op == KeychainOp::Read) {
            // A session (a key exchange) only for a secret that is there: a start
            // looks up several that are not.
            const QList<QDBusObjectPath> items = co_await findItems(service, key);
            if (items.isEmpty()) {
                outcome.status = Status::NotFound;
            } else {
                session = co_await openSession();
                outcome = co_await readItem(session, items);
            }
        } else {
            session = co_await openSession();
            outcome = co_await writeItem(session, service, key, value);
        }
    } catch (const Failure &f) {
        outcome = KeychainOutcome{f.status, statusCode(f.status), f.message, {}};
    }
    closeSession(session);
    co_return outcome;
}

} // namespace velto::secret_service

#include "secret_service_client.moc"
