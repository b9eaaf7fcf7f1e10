#pragma once
// The fake service's TLS identity: a self-signed certificate for 127.0.0.1 with a
// fresh key, made once per process (nothing secret is kept in the sources), and the
// trust of it for this process's connections. Outside services whose rules accept
// only https (the guardian vendor of a release build) are reached through it.
#include <QSslCertificate>
#include <QSslKey>

namespace velto::test {

struct FakeTlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Made on first use: valid from a day ago for a year, for "127.0.0.1" and "localhost".
const FakeTlsIdentity &fakeTlsIdentity();

// Adds the certificate to the process's default TLS configuration, so that clients
// made afterwards accept the fake's https origin (and nothing else changes).
void trustFakeTlsIdentity();

} // namespace velto::test
