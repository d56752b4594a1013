// A full sync from the stand-in cloud service, run as its own program, into
// the component in this process, driven through the exported interface: every
// record lands in the files once, the cursor rows are those of a finished
// sync, every request was correctly signed, and no secret reached the log.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/util.h"
#include "support/cloud_service_process.h"
#include "support/component_sync.h"
#include "support/temp_dir.h"
#include "synced_library.h"

namespace quendra::drovik::lumivex::test {

namespace {

// The session's secrets as the service handed them out.
std::vector<std::string> secrets_of(const boost::property_tree::ptree& login) {
    std::vector<std::string> secrets;
    for (const char* key : {"sign_key", "qxuss", "stoken"}) {
        secrets.push_back(login.get<std::string>(key, ""));
    }
    if (const auto cookies = login.get_child_optional("cookies")) {
        for (const auto& cookie : *cookies) {
            const std::string text = cookie.second.data();
            secrets.push_back(text.substr(text.find('=') + 1));
        }
    }
    return secrets;
}

}  // namespace

struct SyncCase {
    const char* name;
    std::vector<std::string> flags;
    bool vectors;
    std::vector<std::string> endpoints;
};

// One service a process: the component keeps the service roots it read first.
class FullSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(FullSync, EveryRecordOnceWithTheCursorsOfAFinishedSyncAndEveryRequestSigned) {
    const SyncCase& c = GetParam();
    const int count = 450;
    const uint32_t seed = 11;
    TempDir dir;
    std::vector<std::string> flags = {"--count", std::to_string(count), "--seed", std::to_string(seed)};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    CloudServiceProcess service(dir.file("service"), flags);
    ASSERT_TRUE(service.ready());
    const ExpectedLibrary expected(count, seed, c.vectors);
    const std::string data = dir.file("data/");
    {
        ComponentSync sync(service.run(), data);
        ASSERT_TRUE(sync.refresh());
        EXPECT_TRUE(sync.drive([&] { return expected.complete(data); }, std::chrono::seconds(120)))
            << sync.log_tail();
        sync.stop();
        boost::property_tree::ptree login;
        std::string error;
        ASSERT_TRUE(base::util::parse_json_text(service.run().login_state_document(), login, &error));
        EXPECT_EQ("", sync.log().line_with_secret(secrets_of(login)));
    }
    const std::vector<std::string> differences = expected.differences(data);
    EXPECT_TRUE(differences.empty()) << joined(differences);
    const auto requests = service.request_log();
    const std::vector<std::string> problems = request_log_problems(requests);
    EXPECT_TRUE(problems.empty()) << joined(problems);
    EXPECT_EQ(c.endpoints, endpoints_requested(requests));
    EXPECT_EQ(0, service.stop());
}

INSTANTIATE_TEST_SUITE_P(
    EachDiffForm, FullSync,
    ::testing::Values(SyncCase{"plain_picture_diff", {"--page-size", "70"}, true,
                               {"picture_diff", "tag_list", "vector_diff"}},
                      SyncCase{"framed_picture_diff", {"--page-size", "70", "--frames", "2", "--batch-diff"}, true,
                               {"batch_picture_diff", "tag_list", "vector_diff"}},
                      SyncCase{"vector_sync_off", {"--page-size", "200", "--no-vector-diff"}, false,
                               {"picture_diff", "tag_list"}}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

}  // namespace quendra::drovik::lumivex::test
