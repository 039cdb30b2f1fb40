#pragma once
// The scripted peers' TLS identity: a key and a self-signed certificate for fake.test and
// 127.0.0.1, made once per test process in memory. A test trusts it by writing certificatePem()
// to a file and naming that file as tls-ca-file; nothing else trusts it.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string>

class FakeTlsIdentity {
public:
    static FakeTlsIdentity &get()
    {
        static FakeTlsIdentity identity;
        return identity;
    }

    const std::string &certificatePem() const { return pem_; }
    // A server context with the identity; owned here.
    SSL_CTX *serverContext() const { return context_; }

    FakeTlsIdentity(const FakeTlsIdentity &) = delete;
    FakeTlsIdentity &operator=(const FakeTlsIdentity &) = delete;

private:
    FakeTlsIdentity()
    {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("fake.test"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:fake.test,IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());

        BIO *out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, cert);
        char *data = nullptr;
        long size = BIO_get_mem_data(out, &data);
        pem_.assign(data, static_cast<size_t>(size));
        BIO_free(out);

        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, cert);
        SSL_CTX_use_PrivateKey(context_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    ~FakeTlsIdentity() { SSL_CTX_free(context_); }

    std::string pem_;
    SSL_CTX *context_ = nullptr;
};
