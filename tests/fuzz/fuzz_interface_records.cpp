// Interface records of the SIOCGIFCONF layout: lengths inside the records
// decide how far the walker steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/create_pc_guid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quendra::drovik::base::platform::CreatePCGuid;
    if (size > 4096) {
        return 0;
    }
    // An exact-size copy, so that any read past the end is caught.
    std::vector<char> records(data, data + size);
    for (bool use_new : {false, true}) {
        std::string mac = "0";
        int found =
            CreatePCGuid::walk_interface_records(records.data(), static_cast<int>(records.size()), use_new, mac);
        if ((found != 0 && found != 1) || (mac != "0" && mac.size() != 12)) {
            std::abort();
        }
    }
    return 0;
}
