#include "crypto/bridge/native_api.h"
#include "foundation/errors.h"
#include "foundation/off_thread_read.h"

#include <exception>

namespace velto {

namespace {

const SignalSession &handleOf(const SessionHandle &session)
{
    if (!session)
        throw ArgumentError(QStringLiteral("No session handle given"));
    return *session;
}

QByteArray readBytes(ReplyReader &r) { return r.bytes(); }
QString readText(ReplyReader &r) { return r.text(); }

constexpr auto kCrypto = NativeErrorKind::Crypto;
constexpr auto kSession = NativeErrorKind::Session;
constexpr auto kNone = NativeErrorKind::None;

} // namespace

template <class Encode, class Decode>
auto CoreLibApi::invoke(int32_t functionId, NativeErrorKind errors, Encode encode, Decode decode)
    -> QCoro::Task<std::invoke_result_t<Decode, ReplyReader &>>
{
    using Result = std::invoke_result_t<Decode, ReplyReader &>;
    const QByteArray reply = co_await m_lib.call(functionId, encode);
    ReplyReader reader = openReply(reply, errors);
    if constexpr (std::is_void_v<Result>)
        decode(reader);
    else
        co_return decode(reader);
}

// --- api ----------------------------------------------------------------------------

QCoro::Task<QByteArray> CoreLibApi::aeadOpen(QByteArray key, QByteArray nonce, QByteArray ciphertext)
{
    return invoke(
        VELTO_FN_AEAD_OPEN, kCrypto, [=](RequestWriter &w) { w.bytes(key).bytes(nonce).bytes(ciphertext); }, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::aeadOpenAad(QByteArray key, QByteArray nonce, QByteArray ciphertext,
                                                QByteArray associatedData)
{
    return invoke(
        VELTO_FN_AEAD_OPEN_AAD, kCrypto,
        [=](RequestWriter &w) { w.bytes(key).bytes(nonce).bytes(ciphertext).bytes(associatedData); }, readBytes);
}

QCoro::Task<QList<std::optional<QByteArray>>> CoreLibApi::aeadOpenAadMany(QByteArray key, QList<AeadSealedItem> items)
{
    const qsizetype count = items.size();
    return invoke(
        VELTO_FN_AEAD_OPEN_AAD_MANY, kCrypto,
        [key = std::move(key), items = std::move(items)](RequestWriter &w) {
            w.bytes(key).u32(quint32(items.size()));
            for (const AeadSealedItem &item : items)
                w.bytes(item.nonce).bytes(item.ciphertext).bytes(item.associatedData);
        },
        [count](ReplyReader &r) {
            const quint32 answered = r.u32();
            if (answered != quint64(count))
                throw FormatError(QStringLiteral("%1 texts opened, %2 asked").arg(answered).arg(count));
            QList<std::optional<QByteArray>> out;
            out.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                if (r.boolean()) {
                    out.append(r.bytes());
                    continue;
                }
                const qint32 index = r.i32();
                if (index < 0 || index >= VeltoCryptoError::valueCount)
                    throw FormatError(QStringLiteral("unknown error index %1 of text %2").arg(index).arg(i));
                out.append(std::nullopt);
            }
            if (r.remaining() != 0)
                throw FormatError(QStringLiteral("%1 bytes after the last opened text").arg(r.remaining()));
            return out;
        });
}

QCoro::Task<QByteArray> CoreLibApi::aeadSeal(QByteArray key, QByteArray nonce, QByteArray plaintext)
{
    return invoke(
        VELTO_FN_AEAD_SEAL, kCrypto, [=](RequestWriter &w) { w.bytes(key).bytes(nonce).bytes(plaintext); }, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::aeadSealAad(QByteArray key, QByteArray nonce, QByteArray plaintext,
                                                QByteArray associatedData)
{
    return invoke(
        VELTO_FN_AEAD_SEAL_AAD, kCrypto,
        [=](RequestWriter &w) { w.bytes(key).bytes(nonce).bytes(plaintext).bytes(associatedData); }, readBytes);
}

QCoro::Task<QString> CoreLibApi::btcAddressFromSecret(QByteArray walletSecret)
{
    return invoke(
        VELTO_FN_BTC_ADDRESS_FROM_SECRET, kCrypto, [=](RequestWriter &w) { w.bytes(walletSecret); }, readText);
}

QCoro::Task<QByteArray> CoreLibApi::frankCommit(QByteArray openingKey, QByteArray message)
{
    return invoke(
        VELTO_FN_FRANK_COMMIT, kCrypto, [=](RequestWriter &w) { w.bytes(openingKey).bytes(message); }, readBytes);
}

QCoro::Task<std::pair<QByteArray, QByteArray>> CoreLibApi::generateIdentity()
{
    return invoke(
        VELTO_FN_GENERATE_IDENTITY, kNone, [](RequestWriter &) {},
        [](ReplyReader &r) {
            QByteArray publicKey = r.bytes();
            return std::pair(std::move(publicKey), r.bytes());
        });
}

QCoro::Task<QByteArray> CoreLibApi::generateMediaKey()
{
    return invoke(
        VELTO_FN_GENERATE_MEDIA_KEY, kNone, [](RequestWriter &) {}, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::generateMediaNonce()
{
    return invoke(
        VELTO_FN_GENERATE_MEDIA_NONCE, kNone, [](RequestWriter &) {}, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::publicFromSecret(QByteArray secretKey)
{
    return invoke(
        VELTO_FN_PUBLIC_FROM_SECRET, kCrypto, [=](RequestWriter &w) { w.bytes(secretKey); }, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::sign(QByteArray secretKey, QByteArray message)
{
    return invoke(
        VELTO_FN_SIGN, kCrypto, [=](RequestWriter &w) { w.bytes(secretKey).bytes(message); }, readBytes);
}

QCoro::Task<bool> CoreLibApi::verify(QByteArray publicKey, QByteArray message, QByteArray signature)
{
    return invoke(
        VELTO_FN_VERIFY, kCrypto, [=](RequestWriter &w) { w.bytes(publicKey).bytes(message).bytes(signature); },
        [](ReplyReader &r) { return r.boolean(); });
}

QCoro::Task<QString> CoreLibApi::walletAddressFromSecret(QByteArray walletSecret)
{
    return invoke(
        VELTO_FN_WALLET_ADDRESS_FROM_SECRET, kCrypto, [=](RequestWriter &w) { w.bytes(walletSecret); }, readText);
}

QCoro::Task<std::pair<QByteArray, QString>> CoreLibApi::walletGenerate()
{
    return invoke(
        VELTO_FN_WALLET_GENERATE, kNone, [](RequestWriter &) {},
        [](ReplyReader &r) {
            QByteArray secret = r.bytes();
            return std::pair(std::move(secret), r.text());
        });
}

QCoro::Task<QByteArray> CoreLibApi::walletKeccak256(QByteArray data)
{
    return invoke(
        VELTO_FN_WALLET_KECCAK256, kNone, [=](RequestWriter &w) { w.bytes(data); }, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::walletSignDigest(QByteArray walletSecret, QByteArray digest)
{
    return invoke(
        VELTO_FN_WALLET_SIGN_DIGEST, kCrypto, [=](RequestWriter &w) { w.bytes(walletSecret).bytes(digest); },
        readBytes);
}

// --- session ------------------------------------------------------------------------

QCoro::Task<SessionHandle> CoreLibApi::sessionCreate(QString localName, quint32 localDeviceNumber)
{
    return invoke(
        VELTO_FN_SESSION_CREATE, kSession, [=](RequestWriter &w) { w.text(localName).u32(localDeviceNumber); },
        [this](ReplyReader &r) {
            auto [native, size] = r.session();
            return m_lib.adoptSession(native, size);
        });
}

QCoro::Task<SessionHandle> CoreLibApi::sessionCreateFromIdentity(QByteArray identity, quint32 registrationId,
                                                                 QString localName, quint32 localDeviceNumber)
{
    return invoke(
        VELTO_FN_SESSION_CREATE_FROM_IDENTITY, kSession,
        [=](RequestWriter &w) { w.bytes(identity).u32(registrationId).text(localName).u32(localDeviceNumber); },
        [this](ReplyReader &r) {
            auto [native, size] = r.session();
            return m_lib.adoptSession(native, size);
        });
}

QCoro::Task<QByteArray> CoreLibApi::sessionDecrypt(SessionHandle session, QString senderName,
                                                   quint32 senderDeviceNumber, bool isPreKey, QByteArray ciphertext)
{
    return invoke(
        VELTO_FN_SESSION_DECRYPT, kSession,
        [=](RequestWriter &w) {
            w.session(handleOf(session)).text(senderName).u32(senderDeviceNumber).boolean(isPreKey).bytes(ciphertext);
        },
        readBytes);
}

QCoro::Task<std::pair<bool, QByteArray>> CoreLibApi::sessionEncrypt(SessionHandle session, QString recipientName,
                                                                    quint32 recipientDeviceNumber, QByteArray plaintext)
{
    return invoke(
        VELTO_FN_SESSION_ENCRYPT, kSession,
        [=](RequestWriter &w) {
            w.session(handleOf(session)).text(recipientName).u32(recipientDeviceNumber).bytes(plaintext);
        },
        [](ReplyReader &r) {
            const bool isPreKey = r.boolean();
            return std::pair(isPreKey, r.bytes());
        });
}

QCoro::Task<QByteArray> CoreLibApi::sessionExportIdentity(SessionHandle session)
{
    return invoke(
        VELTO_FN_SESSION_EXPORT_IDENTITY, kSession, [=](RequestWriter &w) { w.session(handleOf(session)); }, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::sessionExportState(SessionHandle session)
{
    return invoke(
        VELTO_FN_SESSION_EXPORT_STATE, kSession, [=](RequestWriter &w) { w.session(handleOf(session)); }, readBytes);
}

QCoro::Task<QByteArray> CoreLibApi::sessionGeneratePrekeyBundle(SessionHandle session, quint32 oneTimePreKeyId,
                                                                quint32 signedPreKeyId, quint32 kemPreKeyId)
{
    return invoke(
        VELTO_FN_SESSION_GENERATE_PREKEY_BUNDLE, kSession,
        [=](RequestWriter &w) {
            w.session(handleOf(session)).u32(oneTimePreKeyId).u32(signedPreKeyId).u32(kemPreKeyId);
        },
        readBytes);
}

QCoro::Task<SessionHandle> CoreLibApi::sessionImportState(QByteArray identity, quint32 registrationId,
                                                          QString localName, quint32 localDeviceNumber,
                                                          QByteArray state)
{
    return invoke(
        VELTO_FN_SESSION_IMPORT_STATE, kSession,
        [=](RequestWriter &w) {
            w.bytes(identity).u32(registrationId).text(localName).u32(localDeviceNumber).bytes(state);
        },
        [this](ReplyReader &r) {
            auto [native, size] = r.session();
            return m_lib.adoptSession(native, size);
        });
}

QCoro::Task<> CoreLibApi::sessionProcessPeerBundle(SessionHandle session, QString peerName, quint32 peerDeviceNumber,
                                                   QByteArray bundle)
{
    return invoke(
        VELTO_FN_SESSION_PROCESS_PEER_BUNDLE, kSession,
        [=](RequestWriter &w) { w.session(handleOf(session)).text(peerName).u32(peerDeviceNumber).bytes(bundle); },
        [](ReplyReader &) {});
}

QCoro::Task<quint32> CoreLibApi::sessionRegistrationId(SessionHandle session)
{
    return invoke(
        VELTO_FN_SESSION_REGISTRATION_ID, kSession, [=](RequestWriter &w) { w.session(handleOf(session)); },
        [](ReplyReader &r) { return r.u32(); });
}

QCoro::Task<ProvenDecrypt> CoreLibApi::sessionDecryptProven(SessionHandle session, QString senderName,
                                                            quint32 senderDeviceNumber, bool isPreKey,
                                                            QByteArray ciphertext, quint32 commitDevice)
{
    return invoke(
        VELTO_FN_SESSION_DECRYPT_PROVEN, kSession,
        [=](RequestWriter &w) {
            w.session(handleOf(session))
                .text(senderName)
                .u32(senderDeviceNumber)
                .boolean(isPreKey)
                .bytes(ciphertext)
                .u32(commitDevice);
        },
        [](ReplyReader &r) {
            ProvenDecrypt out;
            const quint32 status = r.u32();
            if (status > 1)
                throw FormatError(QStringLiteral("unknown decrypt status %1").arg(status));
            out.known = status == 0;
            out.plaintext = r.bytes();
            out.senderIdentity = r.bytes();
            out.senderDevice = r.u32();
            return out;
        });
}

QCoro::Task<QList<NativePeerDevice>> CoreLibApi::sessionPeerDevices(SessionHandle session, QString name)
{
    return invoke(
        VELTO_FN_SESSION_PEER_DEVICES, kSession, [=](RequestWriter &w) { w.session(handleOf(session)).text(name); },
        [](ReplyReader &r) {
            const quint32 count = r.u32();
            // Each entry takes at least 12 bytes: a count beyond the reply is malformed.
            if (count > quint64(r.remaining()) / 12)
                throw FormatError(QStringLiteral("peer device count %1 exceeds the reply").arg(count));
            QList<NativePeerDevice> out;
            out.reserve(qsizetype(count));
            for (quint32 i = 0; i < count; ++i) {
                NativePeerDevice d;
                d.device = r.u32();
                d.identity = r.bytes();
                const quint32 flags = r.u32();
                d.hasSession = flags & 1;
                d.hybrid = flags & 2;
                d.awaitingAnswer = flags & 4;
                d.unnumbered = flags & 8;
                out.append(std::move(d));
            }
            return out;
        });
}

QCoro::Task<> CoreLibApi::sessionReplacePeerDevice(SessionHandle session, QString name, quint32 deviceNumber,
                                                   QByteArray bundle)
{
    return invoke(
        VELTO_FN_SESSION_REPLACE_PEER_DEVICE, kSession,
        [=](RequestWriter &w) { w.session(handleOf(session)).text(name).u32(deviceNumber).bytes(bundle); },
        [](ReplyReader &) {});
}

QCoro::Task<quint32> CoreLibApi::sessionRetirePrekeys(SessionHandle session, quint32 keepSignedPreKeysFrom,
                                                      quint32 keepKemPreKeysFrom)
{
    return invoke(
        VELTO_FN_SESSION_RETIRE_PREKEYS, kSession,
        [=](RequestWriter &w) { w.session(handleOf(session)).u32(keepSignedPreKeysFrom).u32(keepKemPreKeysFrom); },
        [](ReplyReader &r) { return r.u32(); });
}

// --- off the UI thread ----------------------------------------------------------------

QByteArray aeadOpenDirect(const DirectChannel &channel, QByteArrayView key, QByteArrayView nonce,
                          QByteArrayView ciphertext)
{
    QByteArray reply =
        channel.call(VELTO_FN_AEAD_OPEN, [&](RequestWriter &w) { w.bytes(key).bytes(nonce).bytes(ciphertext); });
    return takeBytesReply(std::move(reply), kCrypto);
}

QByteArray aeadSealDirect(const DirectChannel &channel, QByteArrayView key, QByteArrayView nonce,
                          QByteArrayView plaintext)
{
    QByteArray reply =
        channel.call(VELTO_FN_AEAD_SEAL, [&](RequestWriter &w) { w.bytes(key).bytes(nonce).bytes(plaintext); });
    return takeBytesReply(std::move(reply), kCrypto);
}

namespace {

using DirectAead = QByteArray (*)(const DirectChannel &, QByteArrayView, QByteArrayView, QByteArrayView);

QCoro::Task<QByteArray> aeadOffThread(DirectAead aead, QByteArray key, QByteArray nonce, QByteArray data)
{
    // Taken here, on the UI thread: fails at once while the binding is uninitialised.
    const DirectChannel channel = CoreLib::instance().directChannel();
    auto work = [aead, channel, key = std::move(key), nonce = std::move(nonce), data = std::move(data)] {
        return aead(channel, key, nonce, data);
    };
    co_return co_await readOffUiThread<QByteArray>(std::move(work));
}

} // namespace

QCoro::Task<QByteArray> aeadOpenOffThread(QByteArray key, QByteArray nonce, QByteArray ciphertext)
{
    return aeadOffThread(&aeadOpenDirect, std::move(key), std::move(nonce), std::move(ciphertext));
}

QCoro::Task<QByteArray> aeadSealOffThread(QByteArray key, QByteArray nonce, QByteArray plaintext)
{
    return aeadOffThread(&aeadSealDirect, std::move(key), std::move(nonce), std::move(plaintext));
}

// --- the process-wide binding ---------------------------------------------------------

namespace {
CoreLibApi &api() { return CoreLib::instance().api(); }
} // namespace

QCoro::Task<QByteArray> aeadOpen(QByteArray key, QByteArray nonce, QByteArray ciphertext)
{
    return api().aeadOpen(std::move(key), std::move(nonce), std::move(ciphertext));
}
QCoro::Task<QByteArray> aeadOpenAad(QByteArray key, QByteArray nonce, QByteArray ciphertext, QByteArray associatedData)
{
    return api().aeadOpenAad(std::move(key), std::move(nonce), std::move(ciphertext), std::move(associatedData));
}
QCoro::Task<QList<std::optional<QByteArray>>> aeadOpenAadMany(QByteArray key, QList<AeadSealedItem> items)
{
    return api().aeadOpenAadMany(std::move(key), std::move(items));
}
QCoro::Task<QByteArray> aeadSeal(QByteArray key, QByteArray nonce, QByteArray plaintext)
{
    return api().aeadSeal(std::move(key), std::move(nonce), std::move(plaintext));
}
QCoro::Task<QByteArray> aeadSealAad(QByteArray key, QByteArray nonce, QByteArray plaintext, QByteArray associatedData)
{
    return api().aeadSealAad(std::move(key), std::move(nonce), std::move(plaintext), std::move(associatedData));
}
QCoro::Task<QString> btcAddressFromSecret(QByteArray walletSecret)
{
    return api().btcAddressFromSecret(std::move(walletSecret));
}
QCoro::Task<QByteArray> frankCommit(QByteArray openingKey, QByteArray message)
{
    return api().frankCommit(std::move(openingKey), std::move(message));
}
QCoro::Task<std::pair<QByteArray, QByteArray>> generateIdentity() { return api().generateIdentity(); }
QCoro::Task<QByteArray> generateMediaKey() { return api().generateMediaKey(); }
QCoro::Task<QByteArray> generateMediaNonce() { return api().generateMediaNonce(); }
QCoro::Task<QByteArray> publicFromSecret(QByteArray secretKey) { return api().publicFromSecret(std::move(secretKey)); }
QCoro::Task<SessionHandle> sessionCreate(QString localName, quint32 localDeviceNumber)
{
    return api().sessionCreate(std::move(localName), localDeviceNumber);
}
QCoro::Task<SessionHandle> sessionCreateFromIdentity(QByteArray identity, quint32 registrationId, QString localName,
                                                     quint32 localDeviceNumber)
{
    return api().sessionCreateFromIdentity(std::move(identity), registrationId, std::move(localName),
                                           localDeviceNumber);
}
QCoro::Task<QByteArray> sessionDecrypt(SessionHandle session, QString senderName, quint32 senderDeviceNumber,
                                       bool isPreKey, QByteArray ciphertext)
{
    return api().sessionDecrypt(std::move(session), std::move(senderName), senderDeviceNumber, isPreKey,
                                std::move(ciphertext));
}
QCoro::Task<std::pair<bool, QByteArray>> sessionEncrypt(SessionHandle session, QString recipientName,
                                                        quint32 recipientDeviceNumber, QByteArray plaintext)
{
    return api().sessionEncrypt(std::move(session), std::move(recipientName), recipientDeviceNumber,
                                std::move(plaintext));
}
QCoro::Task<QByteArray> sessionExportIdentity(SessionHandle session)
{
    return api().sessionExportIdentity(std::move(session));
}
QCoro::Task<QByteArray> sessionExportState(SessionHandle session)
{
    return api().sessionExportState(std::move(session));
}
QCoro::Task<QByteArray> sessionGeneratePrekeyBundle(SessionHandle session, quint32 oneTimePreKeyId,
                                                    quint32 signedPreKeyId, quint32 kemPreKeyId)
{
    return api().sessionGeneratePrekeyBundle(std::move(session), oneTimePreKeyId, signedPreKeyId, kemPreKeyId);
}
QCoro::Task<SessionHandle> sessionImportState(QByteArray identity, quint32 registrationId, QString localName,
                                              quint32 localDeviceNumber, QByteArray state)
{
    return api().sessionImportState(std::move(identity), registrationId, std::move(localName), localDeviceNumber,
                                    std::move(state));
}
QCoro::Task<> sessionProcessPeerBundle(SessionHandle session, QString peerName, quint32 peerDeviceNumber,
                                       QByteArray bundle)
{
    return api().sessionProcessPeerBundle(std::move(session), std::move(peerName), peerDeviceNumber, std::move(bundle));
}
QCoro::Task<quint32> sessionRegistrationId(SessionHandle session)
{
    return api().sessionRegistrationId(std::move(session));
}
QCoro::Task<QByteArray> sign(QByteArray secretKey, QByteArray message)
{
    return api().sign(std::move(secretKey), std::move(message));
}
QCoro::Task<bool> verify(QByteArray publicKey, QByteArray message, QByteArray signature)
{
    return api().verify(std::move(publicKey), std::move(message), std::move(signature));
}
QCoro::Task<QString> walletAddressFromSecret(QByteArray walletSecret)
{
    return api().walletAddressFromSecret(std::move(walletSecret));
}
QCoro::Task<std::pair<QByteArray, QString>> walletGenerate() { return api().walletGenerate(); }
QCoro::Task<QByteArray> walletKeccak256(QByteArray data) { return api().walletKeccak256(std::move(data)); }
QCoro::Task<QByteArray> walletSignDigest(QByteArray walletSecret, QByteArray digest)
{
    return api().walletSignDigest(std::move(walletSecret), std::move(digest));
}

QCoro::Task<ProvenDecrypt> sessionDecryptProven(SessionHandle session, QString senderName, quint32 senderDeviceNumber,
                                                bool isPreKey, QByteArray ciphertext, quint32 commitDevice)
{
    return api().sessionDecryptProven(std::move(session), std::move(senderName), senderDeviceNumber, isPreKey,
                                      std::move(ciphertext), commitDevice);
}
QCoro::Task<QList<NativePeerDevice>> sessionPeerDevices(SessionHandle session, QString name)
{
    return api().sessionPeerDevices(std::move(session), std::move(name));
}
QCoro::Task<> sessionReplacePeerDevice(SessionHandle session, QString name, quint32 deviceNumber, QByteArray bundle)
{
    return api().sessionReplacePeerDevice(std::move(session), std::move(name), deviceNumber, std::move(bundle));
}
QCoro::Task<quint32> sessionRetirePrekeys(SessionHandle session, quint32 keepSignedPreKeysFrom,
                                          quint32 keepKemPreKeysFrom)
{
    return api().sessionRetirePrekeys(std::move(session), keepSignedPreKeysFrom, keepKemPreKeysFrom);
}

} // namespace velto
