// Each fault the stand-in cloud service can be ordered to make, in the middle
// of a full sync: after the component's own retries and, where it gave up
// for 600 s, the client's next refresh, the library is complete and correct,
// with nothing twice.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cloud_service_process.h"
#include "support/component_sync.h"
#include "support/temp_dir.h"
#include "synced_library.h"

namespace quendra::drovik::lumivex::test {

namespace {

struct FaultCase {
    const char* name;
    const char* order;
    std::vector<std::string> flags;
};

class SyncFault : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(SyncFault, TheLibraryEndsCompleteAndCorrect) {
    const FaultCase& c = GetParam();
    const int count = 400;
    const uint32_t seed = 23;
    TempDir dir;
    std::vector<std::string> flags = {"--count", std::to_string(count), "--seed", std::to_string(seed),
                                      "--page-size", "60"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    CloudServiceProcess service(dir.file("service"), flags);
    ASSERT_TRUE(service.ready());
    ASSERT_TRUE(service.order_fault(c.order));
    const ExpectedLibrary expected(count, seed);
    const std::string data = dir.file("data/");
    {
        ComponentSync sync(service.run(), data);
        ASSERT_TRUE(sync.refresh());
        EXPECT_TRUE(sync.drive([&] { return expected.complete(data); }, std::chrono::seconds(150)))
            << sync.log_tail();
        sync.stop();
    }
    const std::vector<std::string> differences = expected.differences(data);
    EXPECT_TRUE(differences.empty()) << joined(differences);
    EXPECT_TRUE(expected.invariant_violations(data).empty()) << joined(expected.invariant_violations(data));
    const boost::property_tree::ptree state = service.state();
    EXPECT_GE(state.get<int>("faulted", 0), 1) << "the fault was never applied";
    const auto pending = state.get_child_optional("pending_faults");
    EXPECT_TRUE(!pending || pending->empty()) << "a fault was never applied";
    // Faulted answers aside, every request was signed and answered correctly.
    const std::vector<std::string> problems = request_log_problems(service.request_log());
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// Mid-sync: the first requests of the listing go through. An HTTP error
// status is final at once and an error number is retried twice, so three of
// them end the sync, which waits for the next refresh.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, SyncFault,
    ::testing::Values(
        FaultCase{"http_500", R"({"kind":"http_500","count":1,"skip":2,"endpoint":"picture_diff"})", {}},
        FaultCase{"http_503_on_the_tag_list", R"({"kind":"http_500","status":503,"count":1,"endpoint":"tag_list"})",
                  {}},
        FaultCase{"errno_answer_retried",
                  R"({"kind":"errno","errno":31066,"count":1,"skip":3,"endpoint":"picture_diff"})", {}},
        FaultCase{"errno_answer_outlasting_retries",
                  R"({"kind":"errno","errno":31066,"count":3,"skip":3,"endpoint":"picture_diff"})", {}},
        FaultCase{"dropped_connection", R"({"kind":"drop","count":1,"skip":2,"endpoint":"picture_diff"})", {}},
        FaultCase{"dropped_mid_body", R"({"kind":"drop","after_bytes":300,"count":1,"skip":1,"endpoint":"vector_diff"})",
                  {"--frames", "2"}},
        FaultCase{"stall_until_the_time_out", R"({"kind":"stall","count":1,"skip":2,"endpoint":"picture_diff"})", {}},
        FaultCase{"unreadable_json", R"({"kind":"bad_json","count":1,"skip":2,"endpoint":"picture_diff"})", {}},
        FaultCase{"unreadable_json_in_a_frame", R"({"kind":"bad_json","count":1,"skip":1,"endpoint":"batch_picture_diff"})",
                  {"--batch-diff", "--frames", "2"}},
        FaultCase{"truncated_gzip", R"({"kind":"truncated_gzip","count":1,"skip":2,"endpoint":"picture_diff"})", {}},
        FaultCase{"cursor_reset", R"({"kind":"cursor_reset","count":1,"skip":3,"endpoint":"picture_diff"})", {}},
        FaultCase{"cursor_reset_of_the_vectors",
                  R"({"kind":"cursor_reset","count":1,"skip":1,"endpoint":"vector_diff"})", {"--frames", "2"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace quendra::drovik::lumivex::test
