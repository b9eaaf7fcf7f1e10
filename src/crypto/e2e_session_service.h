#pragma once
// A thin holder of one native end-to-end session: each operation is one call of
// the native library on the session's handle. The session is addressed as device 1
// of its own local name (the account id).
#include "crypto/bridge/native_api.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>

namespace velto {

struct EncryptedMessage {
    bool isPreKey = false; // the ciphertext opens a new session on the receiving side
    QByteArray ciphertext;

    bool operator==(const EncryptedMessage &) const = default;
};

class E2eSessionService {
public:
    explicit E2eSessionService(SessionHandle handle) : m_handle(std::move(handle)) {}

    // A new session with a new identity.
    static QCoro::Task<E2eSessionService> create(QString localName);
    // A session over a stored identity, with no sessions with anyone yet.
    static QCoro::Task<E2eSessionService> fromIdentity(QByteArray identity, quint32 registrationId, QString localName);
    // A session over a stored identity and its stored whole state.
    static QCoro::Task<E2eSessionService> fromState(QByteArray identity, quint32 registrationId, QString localName,
                                                    QByteArray state);

    QCoro::Task<QByteArray> exportIdentity() const;
    QCoro::Task<QByteArray> exportState() const;
    QCoro::Task<quint32> registrationId() const;
    QCoro::Task<EncryptedMessage> encrypt(QString peerName, quint32 deviceNumber, QByteArray plaintext) const;
    // The library picks the sending device from the ciphertext, so the sender's
    // device number passed down is always 1.
    QCoro::Task<QByteArray> decrypt(QString senderName, bool isPreKey, QByteArray ciphertext) const;
    // Decrypts only as a device the session knows, with the sender identity and
    // device it proved; `commitDevice` takes an unknown identity in under that number.
    QCoro::Task<ProvenDecrypt> decryptProven(QString senderName, bool isPreKey, QByteArray ciphertext,
                                             quint32 commitDevice = 0) const;
    QCoro::Task<QList<NativePeerDevice>> peerDevices(QString name) const;
    // Archives the device's session and identity; with a bundle, sets up the new one.
    QCoro::Task<> replacePeerDevice(QString name, quint32 deviceNumber, QByteArray bundle) const;
    QCoro::Task<quint32> retirePrekeys(quint32 keepSignedPreKeysFrom, quint32 keepKemPreKeysFrom) const;

    const SessionHandle &handle() const { return m_handle; }

    // This session is device 1 of its local name.
    static constexpr quint32 kLocalDeviceNumber = 1;

private:
    SessionHandle m_handle;
};

} // namespace velto
