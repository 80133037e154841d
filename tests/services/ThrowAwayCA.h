/*
 * Builds a self-signed authority and a server certificate signed by it, all in memory, and hands
 * them over as Qt objects. OpenSSL does the making; the results pass through PEM text into Qt's
 * classes, so no OpenSSL handle outlives the call.
 */
#pragma once
// A certificate authority made for one test run and a server certificate for 127.0.0.1 signed by it,
// so the TLS case checks real verification without any file from outside.
#include <QList>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vltest {

struct ThrowAwayCA {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    // The authority comes first because the server certificate needs its key to sign and its name
    // as issuer. The Qt objects are built from copies, so everything allocated here can be freed
    // before returning.
    static ThrowAwayCA make() {
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        EVP_PKEY* serverKey = EVP_EC_gen("P-256");
        X509* ca = certificate(caKey, caKey, nullptr, "Velmora Test CA", true);
        X509* leaf = certificate(serverKey, caKey, ca, "127.0.0.1", false);
        ThrowAwayCA out{QSslCertificate(pem(ca)), QSslCertificate(pem(leaf)),
                        QSslKey(keyPem(serverKey), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
        X509_free(leaf);
        X509_free(ca);
        EVP_PKEY_free(serverKey);
        EVP_PKEY_free(caKey);
        return out;
    }

private:
    // A null issuer means self-signed: the certificate then names itself as issuer. The caller
    // frees the result.
    static X509* certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name, bool isCA) {
        X509* cert = X509_new();
        // Versions count from zero, so 2 means X.509 v3, which extensions require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), isCA ? 1 : 2);
        // Starts an hour back, so a slightly slow clock doesn't reject it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        // Copies the name, so the subject must be filled in before this.
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        auto add = [&](int nid, const char* value) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // Adds a copy, which is why the extension is freed right after.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        };
        if (isCA) {
            add(NID_basic_constraints, "critical,CA:TRUE");
            add(NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            add(NID_basic_constraints, "CA:FALSE");
            add(NID_subject_alt_name, "IP:127.0.0.1");
            add(NID_ext_key_usage, "serverAuth");
        }
        // Must stay last: the signature covers all fields set above.
        X509_sign(cert, signer, EVP_sha256());
        return cert;
    }
    static QByteArray pem(X509* cert) {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        return take(bio);
    }
    static QByteArray keyPem(EVP_PKEY* key) {
        BIO* bio = BIO_new(BIO_s_mem());
        // No cipher is given, so the key is written unencrypted and loads without a passphrase.
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        return take(bio);
    }
    // Frees the BIO it is given. The data pointer belongs to the BIO, so the bytes are copied
    // first.
    static QByteArray take(BIO* bio) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray out(data, int(n));
        BIO_free(bio);
        return out;
    }
};

} // namespace vltest
