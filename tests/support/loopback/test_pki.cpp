#include "support/loopback/test_pki.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quendra::drovik::lumivex::test {

const char* const TestPki::second_name = "alt.loopback.test";
const char* const TestPki::wrong_name = "wrong.loopback.test";
const char* const TestPki::unresolvable_name = "photos.loopback.invalid";
const char* const TestPki::lookup_name = "httpdns.loopback.invalid";

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

[[noreturn]] void fail(const char* what) {
    char text[256] = {0};
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    throw std::runtime_error(std::string("test PKI: ") + what + ": " + text);
}

void check(bool ok, const char* what) {
    if (!ok) {
        fail(what);
    }
}

Key make_key() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr),
                                                                      EVP_PKEY_CTX_free);
    check(ctx != nullptr, "key context");
    check(EVP_PKEY_keygen_init(ctx.get()) == 1, "keygen init");
    check(EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) == 1, "curve");
    EVP_PKEY* key = nullptr;
    check(EVP_PKEY_keygen(ctx.get(), &key) == 1, "keygen");
    return Key(key, EVP_PKEY_free);
}

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    check(added, "add extension");
}

// Serials differ between runs too, so no client-side cache can confuse two PKIs.
long next_serial() {
    static std::uint32_t counter = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<long>((std::chrono::duration_cast<std::chrono::seconds>(now).count() & 0xffffff) << 8) +
           static_cast<long>(++counter & 0xff);
}

// A CA when `issuer` is null (self-signed), else a server certificate for `alt_names`.
Cert make_cert(const std::string& common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
               const std::string& alt_names) {
    Cert cert(X509_new(), X509_free);
    check(cert != nullptr, "certificate");
    X509* x = cert.get();
    check(X509_set_version(x, 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(x), next_serial()) == 1, "serial");
    check(X509_gmtime_adj(X509_getm_notBefore(x), -24L * 3600) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600) != nullptr, "not after");
    check(X509_set_pubkey(x, key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(x);
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Lumivex tests"), -1, -1, 0) == 1,
          "organisation");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1,
          "common name");
    check(X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1, "issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer != nullptr ? issuer : x, x, nullptr, nullptr, 0);
    add_extension(x, &ctx, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        add_extension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(x, &ctx, NID_authority_key_identifier, "keyid:always");
        add_extension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(x, &ctx, NID_key_usage, "critical,digitalSignature");
        add_extension(x, &ctx, NID_ext_key_usage, "serverAuth");
        add_extension(x, &ctx, NID_subject_alt_name, alt_names);
    }
    check(X509_sign(x, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

template <typename Write>
std::string to_pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    check(bio != nullptr && write(bio.get()), "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string cert_pem(X509* cert) {
    return to_pem([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert) == 1; });
}

std::string key_pem(EVP_PKEY* key) {
    return to_pem([key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

std::string write_file(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("test PKI: cannot write " + path);
    }
    return path;
}

}  // namespace

TestPki::TestPki(const std::string& dir) : _dir(dir) {
    const Key ca_key = make_key();
    const Cert ca = make_cert("Lumivex Test CA", ca_key.get(), nullptr, nullptr, "");
    _ca_pem = cert_pem(ca.get());
    _ca_file = write_file(dir, "cacert.pem", _ca_pem);

    const Key other_key = make_key();
    const Cert other = make_cert("Lumivex Unrelated CA", other_key.get(), nullptr, nullptr, "");
    _other_ca_file = write_file(dir, "other-ca.pem", cert_pem(other.get()));

    const std::string second = std::string("DNS:") + second_name;
    const struct {
        ServerName name;
        const char* file;
        std::string alt_names;
    } servers[] = {
        {ServerName::loopback_ip, "server-ip", "IP:127.0.0.1"},
        {ServerName::localhost, "server-localhost", "DNS:localhost"},
        {ServerName::second_name, "server-second-name", second},
        {ServerName::all_names, "server-all-names",
         "IP:127.0.0.1,DNS:localhost," + second + ",DNS:" + unresolvable_name + ",DNS:" + lookup_name},
        {ServerName::wrong_name, "server-wrong-name", std::string("DNS:") + wrong_name},
    };
    for (const auto& server : servers) {
        const Key key = make_key();
        const Cert cert = make_cert(server.file, key.get(), ca.get(), ca_key.get(), server.alt_names);
        ServerIdentity identity;
        identity.cert_pem = cert_pem(cert.get());
        identity.key_pem = key_pem(key.get());
        identity.cert_file = write_file(dir, std::string(server.file) + ".pem", identity.cert_pem);
        identity.key_file = write_file(dir, std::string(server.file) + ".key", identity.key_pem);
        _servers.emplace(server.name, std::move(identity));
    }
}

}  // namespace quendra::drovik::lumivex::test
