#include "base/seams.h"
#include "base/seams_for_testing.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/log.h"
#include "base/platform_api_mac.h"
#include "base/util.h"

namespace quendra {
namespace drovik {
namespace base {
namespace seams {

namespace {

std::atomic<int64_t> g_clock_offset_ms(0);
std::atomic<bool> g_clock_moved(false);

// Longest single wait once the clock has been moved by a test.
const std::chrono::milliseconds g_moved_clock_slice(10);

std::atomic<bool> g_sleeps_recorded(false);
std::mutex g_sleeps_mutex;
std::vector<int> g_sleeps;

std::mutex g_settings_mutex;
bool g_settings_loaded = false;
bool g_settings_present = false;
boost::property_tree::ptree g_settings;

std::mutex g_resource_mutex;
std::string g_resource_dir_override;

std::mutex g_encoding_mutex;
std::string g_system_encoding_override;

std::mutex g_random_mutex;
boost::optional<int32_t> g_random_draw;
std::mt19937& random_engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

bool parse_settings(const std::string& text, boost::property_tree::ptree& out) {
    std::string error;
    if (!util::parse_json_text(text, out, &error)) {
        internal_log(LOG_CLASS_ERROR, "settings document unreadable[%s]", error.c_str());
        return false;
    }
    return true;
}

// Called with g_settings_mutex held.
void load_settings_from_environment() {
    if (g_settings_loaded) {
        return;
    }
    g_settings_loaded = true;
    const char* path = std::getenv("LUMIVEX_SETTINGS");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        internal_log(LOG_CLASS_ERROR, "settings document not found[%s]", path);
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    boost::property_tree::ptree tree;
    if (parse_settings(buffer.str(), tree)) {
        g_settings.swap(tree);
        g_settings_present = true;
    }
}

}  // namespace

std::chrono::milliseconds clock_offset() {
    return std::chrono::milliseconds(g_clock_offset_ms.load());
}

void advance_clock_for_testing(std::chrono::milliseconds delta) {
    g_clock_moved.store(true);
    g_clock_offset_ms.fetch_add(delta.count());
}

void reset_clock_for_testing() {
    g_clock_offset_ms.store(0);
    g_clock_moved.store(false);
}

SteadyClock::time_point SteadyClock::now() noexcept {
    long long ns = platform::get_monotonic_nanoseconds();
    return time_point(std::chrono::duration_cast<duration>(std::chrono::nanoseconds(ns > 0 ? ns : 0)));
}

SteadyClock::duration SteadyClockWaitTraits::to_wait_duration(const SteadyClock::duration& d) {
    if (g_clock_moved.load() && d > g_moved_clock_slice) {
        return g_moved_clock_slice;
    }
    return d;
}

SteadyClock::duration SteadyClockWaitTraits::to_wait_duration(const SteadyClock::time_point& t) {
    SteadyClock::time_point now = SteadyClock::now();
    if (t <= now) {
        return SteadyClock::duration::zero();
    }
    return to_wait_duration(t - now);
}

bool sleep_recorded(int ms) {
    if (!g_sleeps_recorded.load()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_sleeps_mutex);
    try {
        g_sleeps.push_back(ms);
    } catch (const std::exception&) {
        // The wait is still not slept; the test sees one fewer.
    }
    return true;
}

bool set_settings_document_for_testing(const std::string& json_text) {
    boost::property_tree::ptree tree;
    if (!parse_settings(json_text, tree)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    g_settings.swap(tree);
    g_settings_present = true;
    g_settings_loaded = true;
    return true;
}

void clear_settings_document_for_testing() {
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    g_settings.clear();
    g_settings_present = false;
    g_settings_loaded = true;
}

boost::optional<std::string> settings_value(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    load_settings_from_environment();
    if (!g_settings_present) {
        return boost::none;
    }
    auto sec = g_settings.get_child_optional(boost::property_tree::ptree::path_type(section, '\0'));
    if (!sec) {
        return boost::none;
    }
    auto value = sec->get_child_optional(boost::property_tree::ptree::path_type(key, '\0'));
    if (!value || !value->empty()) {
        return boost::none;
    }
    return value->data();
}

void set_resource_dir_for_testing(const std::string& absolute_dir) {
    std::lock_guard<std::mutex> lock(g_resource_mutex);
    g_resource_dir_override = absolute_dir;
}

std::string resource_dir_override() {
    std::lock_guard<std::mutex> lock(g_resource_mutex);
    return g_resource_dir_override;
}

void set_system_encoding_for_testing(const std::string& encoding) {
    std::lock_guard<std::mutex> lock(g_encoding_mutex);
    g_system_encoding_override = encoding;
}

std::string system_encoding_override() {
    std::lock_guard<std::mutex> lock(g_encoding_mutex);
    return g_system_encoding_override;
}

void seed_random_for_testing(uint32_t seed) {
    std::lock_guard<std::mutex> lock(g_random_mutex);
    random_engine().seed(seed);
}

void set_random_draw_for_testing(const boost::optional<int32_t>& draw) {
    std::lock_guard<std::mutex> lock(g_random_mutex);
    g_random_draw = draw;
}

int32_t next_random() {
    std::lock_guard<std::mutex> lock(g_random_mutex);
    if (g_random_draw) {
        return *g_random_draw;
    }
    std::uniform_int_distribution<int32_t> dist(0, 2147483647);
    return dist(random_engine());
}

void random_bytes(unsigned char* out, size_t len) {
    std::lock_guard<std::mutex> lock(g_random_mutex);
    std::uniform_int_distribution<int> dist(0, 255);
    for (size_t i = 0; i < len; ++i) {
        out[i] = static_cast<unsigned char>(dist(random_engine()));
    }
}

ScopedClockOffset::ScopedClockOffset() : _offset(clock_offset()), _moved(g_clock_moved.load()) {}

ScopedClockOffset::~ScopedClockOffset() {
    g_clock_offset_ms.store(_offset.count());
    g_clock_moved.store(_moved);
}

ScopedRecordedSleeps::ScopedRecordedSleeps() {
    {
        std::lock_guard<std::mutex> lock(g_sleeps_mutex);
        g_sleeps.clear();
    }
    g_sleeps_recorded.store(true);
}

ScopedRecordedSleeps::~ScopedRecordedSleeps() { g_sleeps_recorded.store(false); }

std::vector<int> ScopedRecordedSleeps::waits() const {
    std::lock_guard<std::mutex> lock(g_sleeps_mutex);
    return g_sleeps;
}

ScopedSettingsDocument::ScopedSettingsDocument() : ScopedSettingsDocument(std::string()) {}

ScopedSettingsDocument::ScopedSettingsDocument(const std::string& json_text) {
    {
        std::lock_guard<std::mutex> lock(g_settings_mutex);
        _document = g_settings;
        _present = g_settings_present;
        _loaded = g_settings_loaded;
    }
    if (json_text.empty()) {
        clear_settings_document_for_testing();
        _ok = true;
    } else {
        _ok = set_settings_document_for_testing(json_text);
    }
}

ScopedSettingsDocument::~ScopedSettingsDocument() {
    std::lock_guard<std::mutex> lock(g_settings_mutex);
    g_settings.swap(_document);
    g_settings_present = _present;
    g_settings_loaded = _loaded;
}

ScopedSystemEncoding::ScopedSystemEncoding(const std::string& encoding) : _previous(system_encoding_override()) {
    set_system_encoding_for_testing(encoding);
}

ScopedSystemEncoding::~ScopedSystemEncoding() { set_system_encoding_for_testing(_previous); }

ScopedRandomDraw::ScopedRandomDraw(int32_t draw) {
    {
        std::lock_guard<std::mutex> lock(g_random_mutex);
        _previous = g_random_draw;
    }
    set_random_draw_for_testing(draw);
}

ScopedRandomDraw::~ScopedRandomDraw() { set_random_draw_for_testing(_previous); }

ScopedResourceDir::ScopedResourceDir(const std::string& absolute_dir) : _previous(resource_dir_override()) {
    set_resource_dir_for_testing(absolute_dir);
}

ScopedResourceDir::~ScopedResourceDir() { set_resource_dir_for_testing(_previous); }

}  // namespace seams
}  // namespace base
}  // namespace drovik
}  // namespace quendra
