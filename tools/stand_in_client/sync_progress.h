#ifndef LUMIVEX_TOOLS_STAND_IN_CLIENT_SYNC_PROGRESS_H
#define LUMIVEX_TOOLS_STAND_IN_CLIENT_SYNC_PROGRESS_H

// The sync as a person watching it sees it: per data type, when it starts,
// how many rows the stores hold, when it is complete (all rows there and its
// cursor stored), and how long the component waited for its refresh timer
// in between.

#include <string>
#include <vector>

#include "cloud_run.h"
#include "store_watch.h"

class SyncProgress {
public:
    explicit SyncProgress(const CloudRun& run);

    // The component logged the start of a data type's diff.
    void started(int data_type, double at_s);
    // Shows what changed since the last look; true once every type is complete.
    bool update(const StoreCounts& counts, double at_s);
    // The types not complete yet, by name.
    std::string missing() const;

    double waited_s() const { return _waited_s; }
    const StoreCounts& last() const { return _last; }

private:
    enum class State { waiting, syncing, complete };
    struct Type {
        int data_type;
        const char* name;
        const char* cursor_table;
        long long expected;
        State state = State::waiting;
        double started_s = 0;
        double shown_s = -1;
        long long shown_count = -1;
    };

    long long count_of(const Type& type, const StoreCounts& counts) const;
    void show(const Type& type, long long count, double at_s, const char* note) const;

    std::vector<Type> _types;
    StoreCounts _last;
    bool _idle_shown = false;
    double _idle_since_s = 0;
    double _waited_s = 0;
};

#endif
