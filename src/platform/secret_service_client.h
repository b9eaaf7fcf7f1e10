#pragma once
// The Secret Service (org.freedesktop.secrets, what the desktop's keyring
// serves on the session bus) spoken directly over QtDBus, which the toolkit has
// loaded already: the program needs neither libsecret nor GIO for it.
//
// Items are named exactly as QtKeychain's Secret Service back end names them, so
// what an earlier version stored is found and what this one stores is found by it:
// label `service`; attributes user = key, server = `service`, type = "plaintext",
// xdg:schema = "org.qt.keychain"; the text as UTF-8, content type text/plain, in
// the default collection. Secrets travel encrypted (dh-ietf1024-sha256-aes128-cbc-
// pkcs7); a service that offers no encryption gets them in the clear ("plain") on
// the user's own session bus, as libsecret does then. A locked item or collection is
// unlocked through the service's own prompt.
#include "platform/keychain_module.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace velto {

namespace secret_service {

// One operation on `service` + `key` (`value` is written by Write only). Failures
// come back in the outcome, never as exceptions: no bus or no service is
// Unavailable, a dismissed prompt AccessDenied.
QCoro::Task<KeychainOutcome> run(KeychainOp op, QString service, QString key, QString value);

// The session key agreement and the cipher, apart from the bus, for tests.
struct DhKeys {
    QByteArray privateKey; // big-endian, 128 bytes
    QByteArray publicKey;  // 2^private mod p, big-endian
};
DhKeys dhGenerate();
// The AES-128 key both ends derive (HKDF-SHA256 over the shared secret padded to
// 128 bytes, no salt, no info); empty when the peer's public key is out of range.
QByteArray dhSessionKey(const QByteArray &privateKey, const QByteArray &peerPublic);
// AES-128-CBC with PKCS#7 padding; decryption answers std::nullopt on a wrong key,
// IV or padding.
QByteArray encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
std::optional<QByteArray> decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);

} // namespace secret_service

} // namespace velto
