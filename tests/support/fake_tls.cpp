#include "fake_tls.h"

#include <QSslConfiguration>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace velto::test {

namespace {

template <class T, void (*Free)(T *)>
struct OpenSslDeleter {
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

void needTls(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("fake TLS identity: ") + what);
}

void addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    needTls(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

QByteArray pemOf(const std::function<int(BIO *)> &write)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    needTls(bio && write(bio.get()) == 1, "PEM");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

FakeTlsIdentity makeIdentity()
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    needTls(key != nullptr, "key");
    X509Ptr cert(X509_new());
    needTls(cert != nullptr, "certificate");
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    needTls(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // From a day ago: a clock a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Velto fake service (tests)"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    needTls(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    FakeTlsIdentity identity;
    identity.certificate = QSslCertificate(pemOf([&](BIO *b) { return PEM_write_bio_X509(b, cert.get()); }));
    identity.key = QSslKey(
        pemOf([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
        QSsl::Ec);
    needTls(!identity.certificate.isNull() && !identity.key.isNull(), "Qt could not read it");
    return identity;
}

} // namespace

const FakeTlsIdentity &fakeTlsIdentity()
{
    static const FakeTlsIdentity identity = makeIdentity();
    return identity;
}

void trustFakeTlsIdentity()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QSslCertificate &cert = fakeTlsIdentity().certificate;
    if (config.caCertificates().contains(cert))
        return;
    config.addCaCertificate(cert);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace velto::test
