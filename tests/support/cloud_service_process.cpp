/*
 * Runs the cloud service as a child process and reads back what it leaves in its run folder. The
 * constructor starts the program and polls for service.json, whose entries then supply the paths
 * and control address used by the other methods. Faults and state go over HTTP, while the request
 * log is read straight from its file.
 */
#include "support/cloud_service_process.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/util.h"
#include "support/curl_fetch.h"
#include "support/file_contents.h"

namespace quendra::drovik::lumivex::test {

namespace {

// The parse result and error text are dropped, so callers judge by the tree alone.
boost::property_tree::ptree parsed(const std::string& text) {
    boost::property_tree::ptree tree;
    std::string error;
    base::util::parse_json_text(text, tree, &error);
    return tree;
}

// "run" becomes "run/". An empty name stays empty and does not turn into the root folder.
std::string with_slash(const std::string& dir) { return dir.empty() || dir.back() == '/' ? dir : dir + "/"; }

}  // namespace

std::string built_program(const std::string& relative) {
    const char* dir = std::getenv("LUMIVEX_TEST_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/" + relative;
}

ServiceRun::ServiceRun(const std::string& run_dir) : _dir(with_slash(run_dir)) {
    _status = parsed(file_contents(_dir + "service.json"));
}

std::string ServiceRun::settings_document() const { return file_contents(path("settings")); }

std::string ServiceRun::login_state_document() const { return file_contents(path("login_state")); }

std::string ServiceRun::client_document() const { return file_contents(path("client")); }

CloudServiceProcess::CloudServiceProcess(const std::string& run_dir, const std::vector<std::string>& flags) {
    const std::string dir = with_slash(run_dir);
    std::vector<std::string> argv = {built_program("tools/lumivex_cloud_service"), "--dir", dir};
    argv.insert(argv.end(), flags.begin(), flags.end());
    _process = std::make_unique<ChildProcess>(argv);
    // The folder must not hold a service.json from an earlier run, since that would count as ready
    // at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat info;
    while (_process->started() && std::chrono::steady_clock::now() < end) {
        // Written last and renamed into place: once there, it is whole.
        if (::stat((dir + "service.json").c_str(), &info) == 0) {
            _run = ServiceRun(dir);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Does not end the test, so callers check ready() themselves.
    EXPECT_TRUE(_run.ok()) << "the cloud service did not come up in " << dir;
}

CloudServiceProcess::~CloudServiceProcess() { stop(); }

int CloudServiceProcess::stop() {
    if (!_process) {
        return -1;
    }
    _process->send_signal(SIGTERM);
    const int status = _process->wait(std::chrono::seconds(30));
    // Destroying the ChildProcess kills a service that outlasted the 30 seconds. It also makes a
    // second stop(), such as the destructor's, return -1 without signalling.
    _process.reset();
    return status;
}

bool CloudServiceProcess::order_fault(const std::string& order) const {
    Fetch f;
    // The control entry serves as a plain prefix with no slash added, as does resource_dir below.
    f.url = _run.path("control") + "fault";
    f.ca_file = _run.resource_dir() + "cacert.pem";
    f.post = order;
    f.post_set = true;
    const Fetched got = fetch(f);
    return got.code == CURLE_OK && got.status == 200;
}

boost::property_tree::ptree CloudServiceProcess::state() const {
    Fetch f;
    f.url = _run.path("control") + "state";
    f.ca_file = _run.resource_dir() + "cacert.pem";
    // The transfer result is not checked here, unlike in order_fault.
    return parsed(fetch(f).body);
}

std::vector<boost::property_tree::ptree> CloudServiceProcess::request_log() const {
    std::vector<boost::property_tree::ptree> lines;
    std::istringstream in(file_contents(_run.request_log_path()));
    std::string line;
    // No line is skipped, so positions in the result match those in the log.
    while (std::getline(in, line)) {
        lines.push_back(parsed(line));
    }
    return lines;
}

}  // namespace quendra::drovik::lumivex::test
