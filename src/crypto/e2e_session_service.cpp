/*
 * Wraps one native session handle. The three factories await a native creation from a new
 * identity, a stored identity, or a stored identity plus its state, and wrap the handle that comes
 * back. Every other method forwards one native call on that handle. Creation passes the local
 * device number, and both decrypt paths pass 1 as the sender's device.
 */
#include "crypto/e2e_session_service.h"

namespace velto {

QCoro::Task<E2eSessionService> E2eSessionService::create(QString localName)
{
    // kLocalDeviceNumber is 1, so the session registers itself as device 1 of localName.
    co_return E2eSessionService(co_await sessionCreate(std::move(localName), kLocalDeviceNumber));
}

QCoro::Task<E2eSessionService> E2eSessionService::fromIdentity(QByteArray identity, quint32 registrationId,
                                                               QString localName)
{
    // No state is given, so the rebuilt session starts with no sessions with peers.
    co_return E2eSessionService(co_await sessionCreateFromIdentity(std::move(identity), registrationId,
                                                                   std::move(localName), kLocalDeviceNumber));
}

QCoro::Task<E2eSessionService> E2eSessionService::fromState(QByteArray identity, quint32 registrationId,
                                                            QString localName, QByteArray state)
{
    // Same inputs plus the bytes from exportState, so saved sessions come back with the identity.
    co_return E2eSessionService(co_await sessionImportState(std::move(identity), registrationId, std::move(localName),
                                                            kLocalDeviceNumber, std::move(state)));
}

// Returns the native task directly, with no coroutine frame of its own; the same holds for the
// other one-line forwarders.
QCoro::Task<QByteArray> E2eSessionService::exportIdentity() const { return sessionExportIdentity(m_handle); }

QCoro::Task<QByteArray> E2eSessionService::exportState() const { return sessionExportState(m_handle); }

QCoro::Task<quint32> E2eSessionService::registrationId() const { return sessionRegistrationId(m_handle); }

QCoro::Task<EncryptedMessage> E2eSessionService::encrypt(QString peerName, quint32 deviceNumber,
                                                         QByteArray plaintext) const
{
    // The native call yields a pair, which is unpacked into the prekey flag and the ciphertext.
    const auto [isPreKey, ciphertext] =
        co_await sessionEncrypt(m_handle, std::move(peerName), deviceNumber, std::move(plaintext));
    co_return EncryptedMessage{isPreKey, ciphertext};
}

QCoro::Task<QByteArray> E2eSessionService::decrypt(QString senderName, bool isPreKey, QByteArray ciphertext) const
{
    // 1 goes down as the sender's device whoever sent the message.
    return sessionDecrypt(m_handle, std::move(senderName), 1, isPreKey, std::move(ciphertext));
}

QCoro::Task<ProvenDecrypt> E2eSessionService::decryptProven(QString senderName, bool isPreKey, QByteArray ciphertext,
                                                            quint32 commitDevice) const
{
    // commitDevice is passed through unchanged, including its default of 0.
    return sessionDecryptProven(m_handle, std::move(senderName), 1, isPreKey, std::move(ciphertext), commitDevice);
}

QCoro::Task<QList<NativePeerDevice>> E2eSessionService::peerDevices(QString name) const
{
    return sessionPeerDevices(m_handle, std::move(name));
}

QCoro::Task<> E2eSessionService::replacePeerDevice(QString name, quint32 deviceNumber, QByteArray bundle) const
{
    return sessionReplacePeerDevice(m_handle, std::move(name), deviceNumber, std::move(bundle));
}

QCoro::Task<quint32> E2eSessionService::retirePrekeys(quint32 keepSignedPreKeysFrom, quint32 keepKemPreKeysFrom) const
{
    return sessionRetirePrekeys(m_handle, keepSignedPreKeysFrom, keepKemPreKeysFrom);
}

} // namespace velto
