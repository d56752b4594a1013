#ifndef LUMIVEX_TOOLS_STAND_IN_CLIENT_STORE_WATCH_H
#define LUMIVEX_TOOLS_STAND_IN_CLIENT_STORE_WATCH_H

// How far a sync has come, read from the component's two database files by
// a read-only connection of the client's own: the files use write-ahead
// logging, so reading them never holds up the component's writes.

#include <map>
#include <string>

struct StoreCounts {
    long long pictures = 0;
    long long places = 0;  // place rows: a picture's place and its places of interest
    long long tags = 0;
    long long people = 0;
    long long vectors = 0;
    // Stored sync cursors by cursor table name ("lumi_vex_sync_info", ...).
    std::map<std::string, std::string> cursors;
};

// False while a file is not there yet or cannot be read.
bool read_store_counts(const std::string& data_dir, StoreCounts* counts);

#endif
