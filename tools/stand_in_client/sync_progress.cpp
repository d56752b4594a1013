/*
 * Turns repeated looks at the stores into printed progress. Each data type moves from waiting
 * through syncing to complete, pushed on by started() or by update() when it finds rows first; a
 * complete type is not looked at again. Looks that find nothing syncing while a type still waits
 * open an idle span, whose length goes into _waited_s when syncing resumes. Both methods need at_s
 * from the same clock.
 */
#include "sync_progress.h"

#include <cstdio>

#include "search_output.h"

SyncProgress::SyncProgress(const CloudRun& run) {
    _types.push_back({0, "pictures", "lumi_vex_sync_info", run.pictures});
    _types.push_back({1, "tags", "lumi_vex_tags_info", run.tags});
    _types.push_back({2, "people", "cloud_face_remark_info", run.people});
    if (run.vector_diff) {
        _types.push_back({4, "vectors", "cloud_vector_sync_info", run.vectors});
    }
}

long long SyncProgress::count_of(const Type& type, const StoreCounts& counts) const {
    switch (type.data_type) {
        case 0: return counts.pictures;
        case 1: return counts.tags;
        case 2: return counts.people;
        default: return counts.vectors;
    }
}

void SyncProgress::show(const Type& type, long long count, double at_s, const char* note) const {
    std::string places;
    // The place count comes from _last, so update() stores the new counts before it shows
    // anything.
    if (type.data_type == 0) {
        places = " (" + grouped(_last.places) + " place rows)";
    }
    std::printf("   %6.1f s  %-8s %8s of %s%s%s\n", at_s, type.name, grouped(count).c_str(),
                grouped(type.expected).c_str(), places.c_str(), note);
}

void SyncProgress::started(int data_type, double at_s) {
    for (Type& type : _types) {
        // Only a waiting type reacts, so a repeated call neither restarts its clock nor prints
        // again.
        if (type.data_type == data_type && type.state == State::waiting) {
            type.state = State::syncing;
            type.started_s = at_s;
            std::printf("   %6.1f s  %-8s the component asks the service for them\n", at_s, type.name);
        }
    }
}

bool SyncProgress::update(const StoreCounts& counts, double at_s) {
    _last = counts;
    bool all_complete = true;
    bool any_syncing = false;
    for (Type& type : _types) {
        if (type.state == State::complete) {
            continue;
        }
        const long long count = count_of(type, counts);
        const bool cursor_stored = counts.cursors.count(type.cursor_table) != 0;
        if (type.state == State::waiting && count > 0) {
            started(type.data_type, at_s);
        }
        if (count >= type.expected && cursor_stored) {
            // Still waiting here means no rows were found and none expected; starting the clock
            // now makes it complete in 0.0 s.
            if (type.state == State::waiting) {
                type.started_s = at_s;
            }
            type.state = State::complete;
            char note[96];
            std::snprintf(note, sizeof(note), ": complete in %.1f s, sync cursor stored", at_s - type.started_s);
            show(type, count, at_s, note);
            _idle_shown = false;
            continue;
        }
        all_complete = false;
        if (type.state != State::syncing) {
            continue;
        }
        any_syncing = true;
        // Limits each type to one line a second, and only for a changed count: after a line at 5.0
        // s, new rows at 5.4 s stay unshown until a look at 6.0 s or later.
        if (count != type.shown_count && at_s - type.shown_s >= 1.0) {
            show(type, count, at_s, "");
            type.shown_count = count;
            type.shown_s = at_s;
        }
    }
    if (all_complete || any_syncing) {
        if (_idle_shown) {
            // A span opened at 10.0 s and closed at 18.5 s adds 8.5.
            _waited_s += at_s - _idle_since_s;
            _idle_shown = false;
        }
        return all_complete;
    }
    if (!_idle_shown) {
        _idle_shown = true;
        _idle_since_s = at_s;
        std::printf("   %6.1f s  waiting for the component's refresh timer: every 13 s it starts the next data type\n",
                    at_s);
    }
    return false;
}

std::string SyncProgress::missing() const {
    std::string names;
    for (const Type& type : _types) {
        if (type.state != State::complete) {
            names += (names.empty() ? "" : ", ") + std::string(type.name);
        }
    }
    return names;
}
