#ifndef LUMIVEX_TESTS_SUPPORT_CLOUD_SERVICE_PROCESS_H
#define LUMIVEX_TESTS_SUPPORT_CLOUD_SERVICE_PROCESS_H

// The stand-in cloud service as its own program, the way the main job runs
// it: started in a run folder, ready once service.json is there, stopped
// with SIGTERM when the object goes.
//
//   CloudServiceProcess service(dir.file("run"), {"--count", "300", "--seed", "4", "--page-size", "50"});
//   ASSERT_TRUE(service.ready());
//   service.order_fault(R"({"kind":"http_500","count":3,"skip":2})");
//   std::vector<boost::property_tree::ptree> requests = service.request_log();

#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "support/child_process.h"

namespace quendra::drovik::lumivex::test {

// What a run of the service left in its folder: service.json and the
// documents it names.
class ServiceRun {
public:
    // Empty (ok() false) until service.json of `run_dir` has been read.
    ServiceRun() = default;
    explicit ServiceRun(const std::string& run_dir);

    bool ok() const { return !_status.empty(); }
    const boost::property_tree::ptree& status() const { return _status; }
    // The run folder, ending with '/'.
    const std::string& dir() const { return _dir; }
    long long count(const char* what) const { return _status.get<long long>(what, 0); }
    std::string path(const char* what) const { return _status.get<std::string>(what, ""); }

    std::string settings_document() const;
    std::string login_state_document() const;
    std::string client_document() const;
    std::string resource_dir() const { return path("resource_dir"); }
    std::string request_log_path() const { return path("request_log"); }

private:
    std::string _dir;
    boost::property_tree::ptree _status;
};

class CloudServiceProcess {
public:
    // `flags` follow --dir RUN_DIR on the command line.
    CloudServiceProcess(const std::string& run_dir, const std::vector<std::string>& flags);
    ~CloudServiceProcess();
    CloudServiceProcess(const CloudServiceProcess&) = delete;
    CloudServiceProcess& operator=(const CloudServiceProcess&) = delete;

    // True once service.json was read (within 60 s of the start).
    bool ready() const { return _run.ok(); }
    const ServiceRun& run() const { return _run; }
    long long count(const char* what) const { return _run.count(what); }

    // A fault order through the control route; false when it was refused.
    bool order_fault(const std::string& order) const;
    // GET state of the control route.
    boost::property_tree::ptree state() const;
    // Every line of the request log so far, one tree each.
    std::vector<boost::property_tree::ptree> request_log() const;

    // SIGTERM and the exit status (0 for an orderly stop).
    int stop();

private:
    std::unique_ptr<ChildProcess> _process;
    ServiceRun _run;
};

// A program built beside the tests: LUMIVEX_TEST_BINARY_DIR + "/" + relative.
std::string built_program(const std::string& relative);

}  // namespace quendra::drovik::lumivex::test

#endif
