#pragma once
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_errors.h"
#include "crypto/bridge/signal_session.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <utility>

namespace velto {

using SessionHandle = std::shared_ptr<SignalSession>;

// What `sessionDecryptProven` proved about a message.
struct ProvenDecrypt {
    // False: a prekey message from an identity the session does not know under
    // that name; nothing changed and the plaintext is empty.
    bool known = false;
    QByteArray plaintext;
    QByteArray senderIdentity; // the identity public key the message proved
    quint32 senderDevice = 0;  // the device number it was taken in under; 0 unless known
};

// One text of an `aeadOpenAadMany` call, sealed under the call's key.
struct AeadSealedItem {
    QByteArray nonce;
    QByteArray ciphertext;
    QByteArray associatedData;
};

// One device of a peer as the native session holds it.
struct NativePeerDevice {
    quint32 device = 0;
    QByteArray identity; // empty when the session holds none
    bool hasSession = false;
    bool hybrid = false;         // its current session was set up with the KEM prekey
    bool awaitingAnswer = false; // the peer has not answered: messages still set up the session
    bool unnumbered = false;     // a device that wrote before its bundle was processed

    bool operator==(const NativePeerDevice &) const = default;
};

// The native functions of one CoreLib, grouped as the library's modules are: the
// `api` functions (AEAD, identity, signing, media keys, franking, wallet) fail with
// VeltoCryptoError, the `session` functions with SessionError, and the functions
// without an error enumeration with NativeReplyError. Every one fails at once with
// a StateError while the binding is uninitialised.
class CoreLibApi {
public:
    explicit CoreLibApi(CoreLib &lib) : m_lib(lib) {}

    // api
    QCoro::Task<QByteArray> aeadOpen(QByteArray key, QByteArray nonce, QByteArray ciphertext);
    QCoro::Task<QByteArray> aeadOpenAad(QByteArray key, QByteArray nonce, QByteArray ciphertext,
                                        QByteArray associatedData);
    // `aeadOpenAad` of many texts under one key in one call: per item, in order, the
    // plaintext or nothing when that item does not open (wrong nonce length, does
    // not authenticate). A key that is not 32 bytes, or more items or argument bytes
    // than the library's bounds (VELTO_AEAD_OPEN_MANY_MAX_*), fail the whole call
    // with VeltoCryptoError.badInput.
    QCoro::Task<QList<std::optional<QByteArray>>> aeadOpenAadMany(QByteArray key, QList<AeadSealedItem> items);
    QCoro::Task<QByteArray> aeadSeal(QByteArray key, QByteArray nonce, QByteArray plaintext);
    QCoro::Task<QByteArray> aeadSealAad(QByteArray key, QByteArray nonce, QByteArray plaintext,
                                        QByteArray associatedData);
    QCoro::Task<QString> btcAddressFromSecret(QByteArray walletSecret);
    QCoro::Task<QByteArray> frankCommit(QByteArray openingKey, QByteArray message);
    // (public key, secret key)
    QCoro::Task<std::pair<QByteArray, QByteArray>> generateIdentity();
    QCoro::Task<QByteArray> generateMediaKey();
    QCoro::Task<QByteArray> generateMediaNonce();
    QCoro::Task<QByteArray> publicFromSecret(QByteArray secretKey);
    QCoro::Task<QByteArray> sign(QByteArray secretKey, QByteArray message);
    QCoro::Task<bool> verify(QByteArray publicKey, QByteArray message, QByteArray signature);
    QCoro::Task<QString> walletAddressFromSecret(QByteArray walletSecret);
    // (wallet secret key, address)
    QCoro::Task<std::pair<QByteArray, QString>> walletGenerate();
    QCoro::Task<QByteArray> walletKeccak256(QByteArray data);
    QCoro::Task<QByteArray> walletSignDigest(QByteArray walletSecret, QByteArray digest);

    // session
    QCoro::Task<SessionHandle> sessionCreate(QString localName, quint32 localDeviceNumber);
    QCoro::Task<SessionHandle> sessionCreateFromIdentity(QByteArray identity, quint32 registrationId, QString localName,
                                                         quint32 localDeviceNumber);
    QCoro::Task<QByteArray> sessionDecrypt(SessionHandle session, QString senderName, quint32 senderDeviceNumber,
                                           bool isPreKey, QByteArray ciphertext);
    // (prekey flag, ciphertext)
    QCoro::Task<std::pair<bool, QByteArray>> sessionEncrypt(SessionHandle session, QString recipientName,
                                                            quint32 recipientDeviceNumber, QByteArray plaintext);
    QCoro::Task<QByteArray> sessionExportIdentity(SessionHandle session);
    QCoro::Task<QByteArray> sessionExportState(SessionHandle session);
    QCoro::Task<QByteArray> sessionGeneratePrekeyBundle(SessionHandle session, quint32 oneTimePreKeyId,
                                                        quint32 signedPreKeyId, quint32 kemPreKeyId);
    QCoro::Task<SessionHandle> sessionImportState(QByteArray identity, quint32 registrationId, QString localName,
                                                  quint32 localDeviceNumber, QByteArray state);
    QCoro::Task<> sessionProcessPeerBundle(SessionHandle session, QString peerName, quint32 peerDeviceNumber,
                                           QByteArray bundle);
    QCoro::Task<quint32> sessionRegistrationId(SessionHandle session);
    QCoro::Task<ProvenDecrypt> sessionDecryptProven(SessionHandle session, QString senderName,
                                                    quint32 senderDeviceNumber, bool isPreKey, QByteArray ciphertext,
                                                    quint32 commitDevice);
    QCoro::Task<QList<NativePeerDevice>> sessionPeerDevices(SessionHandle session, QString name);
    QCoro::Task<> sessionReplacePeerDevice(SessionHandle session, QString name, quint32 deviceNumber,
                                           QByteArray bundle);
    QCoro::Task<quint32> sessionRetirePrekeys(SessionHandle session, quint32 keepSignedPreKeysFrom,
                                              quint32 keepKemPreKeysFrom);

private:
    template <class Encode, class Decode>
    auto invoke(int32_t functionId, NativeErrorKind errors, Encode encode, Decode decode)
        -> QCoro::Task<std::invoke_result_t<Decode, ReplyReader &>>;

    CoreLib &m_lib;
};

// The AEAD functions for media-sized payloads, called on the thread that needs the
// result (a pool thread): each blocks that thread until the library answers, and
// fails as `aeadOpen`/`aeadSeal` do. The channel comes from `CoreLib::directChannel`.
QByteArray aeadOpenDirect(const DirectChannel &channel, QByteArrayView key, QByteArrayView nonce,
                          QByteArrayView ciphertext);
QByteArray aeadSealDirect(const DirectChannel &channel, QByteArrayView key, QByteArrayView nonce,
                          QByteArrayView plaintext);

// `aeadOpen` and `aeadSeal` of the process-wide binding with the bytes written and
// read on a pool thread, so that a large payload costs the UI thread no copy.
QCoro::Task<QByteArray> aeadOpenOffThread(QByteArray key, QByteArray nonce, QByteArray ciphertext);
QCoro::Task<QByteArray> aeadSealOffThread(QByteArray key, QByteArray nonce, QByteArray plaintext);

// The native functions of the process-wide binding (CoreLib::instance()).
QCoro::Task<QByteArray> aeadOpen(QByteArray key, QByteArray nonce, QByteArray ciphertext);
QCoro::Task<QByteArray> aeadOpenAad(QByteArray key, QByteArray nonce, QByteArray ciphertext, QByteArray associatedData);
QCoro::Task<QList<std::optional<QByteArray>>> aeadOpenAadMany(QByteArray key, QList<AeadSealedItem> items);
QCoro::Task<QByteArray> aeadSeal(QByteArray key, QByteArray nonce, QByteArray plaintext);
QCoro::Task<QByteArray> aeadSealAad(QByteArray key, QByteArray nonce, QByteArray plaintext, QByteArray associatedData);
QCoro::Task<QString> btcAddressFromSecret(QByteArray walletSecret);
QCoro::Task<QByteArray> frankCommit(QByteArray openingKey, QByteArray message);
QCoro::Task<std::pair<QByteArray, QByteArray>> generateIdentity();
QCoro::Task<QByteArray> generateMediaKey();
QCoro::Task<QByteArray> generateMediaNonce();
QCoro::Task<QByteArray> publicFromSecret(QByteArray secretKey);
QCoro::Task<SessionHandle> sessionCreate(QString localName, quint32 localDeviceNumber);
QCoro::Task<SessionHandle> sessionCreateFromIdentity(QByteArray identity, quint32 registrationId, QString localName,
                                                     quint32 localDeviceNumber);
QCoro::Task<QByteArray> sessionDecrypt(SessionHandle session, QString senderName, quint32 senderDeviceNumber,
                                       bool isPreKey, QByteArray ciphertext);
QCoro::Task<std::pair<bool, QByteArray>> sessionEncrypt(SessionHandle session, QString recipientName,
                                                        quint32 recipientDeviceNumber, QByteArray plaintext);
QCoro::Task<QByteArray> sessionExportIdentity(SessionHandle session);
QCoro::Task<QByteArray> sessionExportState(SessionHandle session);
QCoro::Task<QByteArray> sessionGeneratePrekeyBundle(SessionHandle session, quint32 oneTimePreKeyId,
                                                    quint32 signedPreKeyId, quint32 kemPreKeyId);
QCoro::Task<SessionHandle> sessionImportState(QByteArray identity, quint32 registrationId, QString localName,
                                              quint32 localDeviceNumber, QByteArray state);
QCoro::Task<> sessionProcessPeerBundle(SessionHandle session, QString peerName, quint32 peerDeviceNumber,
                                       QByteArray bundle);
QCoro::Task<quint32> sessionRegistrationId(SessionHandle session);
// Decrypts only as a device the session knows (see the library's header); with a
// non-zero `commitDevice` an unknown identity is taken in under that number.
QCoro::Task<ProvenDecrypt> sessionDecryptProven(SessionHandle session, QString senderName, quint32 senderDeviceNumber,
                                                bool isPreKey, QByteArray ciphertext, quint32 commitDevice);
QCoro::Task<QList<NativePeerDevice>> sessionPeerDevices(SessionHandle session, QString name);
// Archives the device's session and identity and, with a bundle, sets up its new one.
QCoro::Task<> sessionReplacePeerDevice(SessionHandle session, QString name, quint32 deviceNumber, QByteArray bundle);
// Removes signed and KEM prekeys below the given ids that no unanswered session needs.
QCoro::Task<quint32> sessionRetirePrekeys(SessionHandle session, quint32 keepSignedPreKeysFrom,
                                          quint32 keepKemPreKeysFrom);
QCoro::Task<QByteArray> sign(QByteArray secretKey, QByteArray message);
QCoro::Task<bool> verify(QByteArray publicKey, QByteArray message, QByteArray signature);
QCoro::Task<QString> walletAddressFromSecret(QByteArray walletSecret);
QCoro::Task<std::pair<QByteArray, QString>> walletGenerate();
QCoro::Task<QByteArray> walletKeccak256(QByteArray data);
QCoro::Task<QByteArray> walletSignDigest(QByteArray walletSecret, QByteArray digest);

} // namespace velto
