#pragma once
// Throw-away certificates for the TLS peers of the tests, made in memory: a CA the client is told
// to trust (its PEM written to a file for tls-ca-file), a second CA nobody trusts, and server
// certificates for chosen names and validity. Each server certificate comes as a server-side TLS
// context ready for a fake's startTls step.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

class TestCertificates {
public:
    struct Leaf {
        std::string altNames = "IP:127.0.0.1,DNS:localhost";  // subjectAltName, as openssl writes it
        long validFromSeconds = -3600;                         // relative to now
        long validToSeconds = 86400;
        bool fromUnknownCa = false;
    };

    TestCertificates()
    {
        trusted_ = makeCa("Norvane test CA");
        unknown_ = makeCa("Unknown test CA");
    }
    ~TestCertificates()
    {
        for (Ca *ca : {&trusted_, &unknown_}) {
            X509_free(ca->cert);
            EVP_PKEY_free(ca->key);
        }
    }
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

    // Writes the trusted CA as PEM; false when the file cannot be written.
    bool writeCaFile(const std::string &path) const
    {
        std::FILE *f = std::fopen(path.c_str(), "w");
        if (!f)
            return false;
        bool ok = PEM_write_X509(f, trusted_.cert) == 1;
        return std::fclose(f) == 0 && ok;
    }

    // A server context presenting a certificate made to the description.
    std::shared_ptr<SSL_CTX> serverContext(const Leaf &leaf) const
    {
        const Ca &ca = leaf.fromUnknownCa ? unknown_ : trusted_;
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *cert = newCertificate(key, "test server", ca.cert, leaf.validFromSeconds, leaf.validToSeconds);
        addExtension(cert, ca.cert, NID_subject_alt_name, leaf.altNames);
        addExtension(cert, ca.cert, NID_basic_constraints, "CA:FALSE");
        X509_sign(cert, ca.key, EVP_sha256());
        SSL_CTX *context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate(context, cert) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)
            throw std::runtime_error("test certificate not usable");
        X509_free(cert);
        EVP_PKEY_free(key);
        return std::shared_ptr<SSL_CTX>(context, SSL_CTX_free);
    }

private:
    struct Ca {
        X509 *cert = nullptr;
        EVP_PKEY *key = nullptr;
    };

    static X509 *newCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, long from, long to)
    {
        static long serial = 1;
        X509 *cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), from);
        X509_gmtime_adj(X509_getm_notAfter(cert), to);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        return cert;
    }

    static void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
    {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    static Ca makeCa(const char *commonName)
    {
        Ca ca;
        ca.key = EVP_EC_gen("P-256");
        ca.cert = newCertificate(ca.key, commonName, nullptr, -3600, 30L * 86400);
        addExtension(ca.cert, nullptr, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(ca.cert, nullptr, NID_key_usage, "critical,keyCertSign,cRLSign");
        X509_sign(ca.cert, ca.key, EVP_sha256());
        return ca;
    }

    Ca trusted_, unknown_;
};
