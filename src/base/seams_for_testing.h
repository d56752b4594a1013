#ifndef LUMIVEX_BASE_SEAMS_FOR_TESTING_H
#define LUMIVEX_BASE_SEAMS_FOR_TESTING_H

// What only tests change in the seams of base/seams.h. Production code never
// includes this header. Each setter has a scoped form that puts back what was
// there before, also when the test fails half-way:
//
//   ScopedClockOffset clock;                       // the clock as it was comes back
//   clock.advance(std::chrono::seconds(600));      // a 600 s timer fires at once
//   ScopedSettingsDocument settings(R"({"url":{"root":"https://127.0.0.1:4443"}})");
//   ASSERT_TRUE(settings.ok());
//   ScopedSettingsDocument no_settings;            // no document: every default holds
//   ScopedSystemEncoding gbk("GBK");
//   ScopedResourceDir resources(dir.path());
//   seed_random_for_testing(42);                   // the same draws on every run
//   ScopedRandomDraw top(2147483647);              // every next_random() gives this
//   ScopedRecordedSleeps sleeps;                   // platform::sleep returns at once
//   EXPECT_EQ(50u, sleeps.waits().size());         // and keeps what it was asked for

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace seams {

// Moves monotonic and wall time forward; from then on timer waits are cut into
// short slices, so that a pending timer notices the moved clock.
void advance_clock_for_testing(std::chrono::milliseconds delta);
void reset_clock_for_testing();

// False (logged) for a text that is no JSON; the document before stays.
bool set_settings_document_for_testing(const std::string& json_text);
// No document: every lookup answers "no value".
void clear_settings_document_for_testing();

void set_resource_dir_for_testing(const std::string& absolute_dir);
void set_system_encoding_for_testing(const std::string& encoding);
void seed_random_for_testing(uint32_t seed);
// From then on next_random() gives `draw` (0..2147483647) every time; none
// gives the generator back. random_bytes() keeps drawing from the generator.
void set_random_draw_for_testing(const boost::optional<int32_t>& draw);

class ScopedClockOffset {
public:
    ScopedClockOffset();
    ~ScopedClockOffset();
    ScopedClockOffset(const ScopedClockOffset&) = delete;
    ScopedClockOffset& operator=(const ScopedClockOffset&) = delete;

    void advance(std::chrono::milliseconds delta) { advance_clock_for_testing(delta); }

private:
    std::chrono::milliseconds _offset;
    bool _moved;
};

// For the object's lifetime platform::sleep sleeps nothing and records each
// wait it was asked for, in milliseconds; sleeping comes back with the object.
class ScopedRecordedSleeps {
public:
    ScopedRecordedSleeps();
    ~ScopedRecordedSleeps();
    ScopedRecordedSleeps(const ScopedRecordedSleeps&) = delete;
    ScopedRecordedSleeps& operator=(const ScopedRecordedSleeps&) = delete;

    std::vector<int> waits() const;
};

class ScopedSettingsDocument {
public:
    // No document for the object's lifetime.
    ScopedSettingsDocument();
    // This document (an empty text: none); ok() tells whether it was read.
    explicit ScopedSettingsDocument(const std::string& json_text);
    ~ScopedSettingsDocument();
    ScopedSettingsDocument(const ScopedSettingsDocument&) = delete;
    ScopedSettingsDocument& operator=(const ScopedSettingsDocument&) = delete;

    bool ok() const { return _ok; }

private:
    boost::property_tree::ptree _document;
    bool _present;
    bool _loaded;
    bool _ok;
};

class ScopedSystemEncoding {
public:
    explicit ScopedSystemEncoding(const std::string& encoding);
    ~ScopedSystemEncoding();
    ScopedSystemEncoding(const ScopedSystemEncoding&) = delete;
    ScopedSystemEncoding& operator=(const ScopedSystemEncoding&) = delete;

private:
    std::string _previous;
};

class ScopedRandomDraw {
public:
    explicit ScopedRandomDraw(int32_t draw);
    ~ScopedRandomDraw();
    ScopedRandomDraw(const ScopedRandomDraw&) = delete;
    ScopedRandomDraw& operator=(const ScopedRandomDraw&) = delete;

private:
    boost::optional<int32_t> _previous;
};

class ScopedResourceDir {
public:
    explicit ScopedResourceDir(const std::string& absolute_dir);
    ~ScopedResourceDir();
    ScopedResourceDir(const ScopedResourceDir&) = delete;
    ScopedResourceDir& operator=(const ScopedResourceDir&) = delete;

private:
    std::string _previous;
};

}  // namespace seams
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
