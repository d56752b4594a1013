// The main job's two programs: the stand-in client, loaded with the library
// by dlopen and driving it through the exported interface only, syncs a
// small library from the stand-in cloud service in real time (its refresh
// timer included) and searches it; its output tells a reader what happened.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/cloud_service_process.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "synced_library.h"

namespace quendra::drovik::lumivex::test {

TEST(StandInClient, SyncsEveryDataTypeFromTheServiceAndSearchesIt) {
    TempDir dir;
    const int count = 300;
    CloudServiceProcess service(dir.file("service"), {"--count", std::to_string(count), "--seed", "8", "--page-size", "50"});
    ASSERT_TRUE(service.ready());
    const std::string output = dir.file("client.out");
    const std::string data = dir.file("client/");
    ChildProcess client({built_program("tools/lumivex_client"), "--data", data, "--service", service.run().dir(),
                         "--timeout", "150"},
                        output);
    ASSERT_TRUE(client.started());
    const int status = client.wait(std::chrono::seconds(200));
    const std::string text = file_contents(output);
    EXPECT_EQ(0, status) << text;
    // The progress lines: name, rows in the stores "of" what the service serves.
    auto progress = [&](const char* name, const char* what) {
        char line[64];
        std::snprintf(line, sizeof(line), "%-8s %8lld of %lld", name, service.count(what), service.count(what));
        return std::string(line);
    };
    for (const std::string& expected :
         {std::string("set_common_param(client.json"), std::string("set_internal_param(login_state.json"),
          std::string("== the uptime rule"), std::string("the component took it"), progress("pictures", "pictures"),
          progress("tags", "tags"), progress("people", "people"), progress("vectors", "vectors"),
          std::string("8 searches, 0 failed")}) {
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
    }
    EXPECT_EQ(std::string::npos, text.find("found 0 results")) << text;
    EXPECT_EQ(std::string::npos, text.find("[component log, error]")) << text;
    const std::vector<std::string> problems = request_log_problems(service.request_log());
    EXPECT_TRUE(problems.empty()) << joined(problems);
    EXPECT_EQ(0, service.stop());
}

}  // namespace quendra::drovik::lumivex::test
