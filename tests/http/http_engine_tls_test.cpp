// Certificate checks: the engine trusts the bundle in its resource folder,
// verifies peer and host, and falls back to the system store without one.

#include <string>

#include <boost/filesystem.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "support/http_engine_harness.h"

namespace quendra::drovik::lumivex::test {
namespace {

int fetch_result(EngineHarness& h, const std::string& url, int* curl_code) {
    h.server.route("/tls", reply(200, "secure"));
    int id = 0;
    EXPECT_EQ(0, h.engine->download_to_memory(url, "", {}, h.recorder.callback(), &id));
    EXPECT_TRUE(h.recorder.wait_done(id));
    *curl_code = h.recorder.outcome(id).curl_code;
    return h.recorder.outcome(id).result;
}

TEST(HttpEngineTls, TrustedCaAndMatchingNamesPass) {
    EngineHarness h(ServerName::all_names);
    int curl_code = -1;
    EXPECT_EQ(0, fetch_result(h, h.server.https_url("/tls", "127.0.0.1"), &curl_code));
    EXPECT_EQ(0, fetch_result(h, h.server.https_url("/tls", "localhost"), &curl_code));
}

TEST(HttpEngineTls, CertificateForAnotherNameFails) {
    EngineHarness h(ServerName::wrong_name);
    int curl_code = -1;
    EXPECT_EQ(1, fetch_result(h, h.server.https_url("/tls", "localhost"), &curl_code));
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, curl_code);
}

TEST(HttpEngineTls, UntrustedCaFails) {
    EngineHarness h(ServerName::all_names);
    boost::filesystem::copy_file(h.pki.other_ca_file(), h.dir.file("cacert.pem"),
                                 boost::filesystem::copy_options::overwrite_existing);
    int curl_code = -1;
    EXPECT_EQ(1, fetch_result(h, h.server.https_url("/tls"), &curl_code));
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, curl_code);
}

TEST(HttpEngineTls, MissingBundleFallsBackToTheSystemStore) {
    EngineHarness h(ServerName::all_names);
    boost::filesystem::remove(h.dir.file("cacert.pem"));
    int curl_code = -1;
    EXPECT_EQ(1, fetch_result(h, h.server.https_url("/tls"), &curl_code));
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, curl_code);
    EXPECT_EQ(0, fetch_result(h, h.server.http_url("/tls"), &curl_code));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
