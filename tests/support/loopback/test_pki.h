#ifndef LUMIVEX_TESTS_SUPPORT_LOOPBACK_TEST_PKI_H
#define LUMIVEX_TESTS_SUPPORT_LOOPBACK_TEST_PKI_H

#include <map>
#include <string>

namespace quendra::drovik::lumivex::test {

// The names a server certificate is made for.
enum class ServerName {
    loopback_ip,  // IP 127.0.0.1
    localhost,    // DNS "localhost"
    second_name,  // DNS TestPki::second_name, reached through a resolve entry
    all_names,    // the three above and the two .invalid names in one certificate
    wrong_name,   // DNS TestPki::wrong_name only: trusted, but for no name a test connects to
};

// A server certificate signed by the test CA and its private key.
struct ServerIdentity {
    std::string cert_pem;
    std::string key_pem;
    std::string cert_file;
    std::string key_file;
};

// A throw-away PKI made with the OpenSSL API when constructed: a test CA, one
// server certificate per ServerName signed by it, and an unrelated second CA.
// Every certificate and key is also written as PEM into `dir` (which must
// exist); the test CA goes to "cacert.pem" so that `dir` can stand in as the
// resource folder whose CA bundle the engine loads. Keys are P-256: fast
// enough to make afresh in every test process.
class TestPki {
public:
    static const char* const second_name;
    static const char* const wrong_name;
    // Names no resolver knows (RFC 6761): reached only through a resolve
    // entry, as the service's own hosts are when the host-address cache pins them.
    static const char* const unresolvable_name;
    static const char* const lookup_name;

    explicit TestPki(const std::string& dir);
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    const std::string& dir() const { return _dir; }
    const std::string& ca_file() const { return _ca_file; }
    const std::string& ca_pem() const { return _ca_pem; }
    const std::string& other_ca_file() const { return _other_ca_file; }
    const ServerIdentity& server(ServerName name) const { return _servers.at(name); }

private:
    std::string _dir;
    std::string _ca_pem;
    std::string _ca_file;
    std::string _other_ca_file;
    std::map<ServerName, ServerIdentity> _servers;
};

}  // namespace quendra::drovik::lumivex::test

#endif
