#include "base/util.h"

#include <time.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <sstream>

#include <zlib.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "base/create_pc_guid.h"
#include "base/log.h"
#include "base/platform_api_mac.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

std::string get_device_id(bool use_random) {
    static const char prefix[] = "QXIMXV2-O_";
    std::string guid;
    platform::CreatePCGuid::get_pc_guid(guid, use_random);
    std::string middle;
    if (use_random) {
        for (char c : generate_uuid_text()) {
            if (c != '-') {
                middle += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        middle = middle.substr(0, 24) + "00000000";
    } else {
        middle.assign(32, '0');
    }
    std::string text = prefix + middle + "-" + guid;
    unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    char crc_text[9] = {0};
    std::snprintf(crc_text, sizeof(crc_text), "%08X", static_cast<unsigned>(crc));
    return prefix + middle.substr(0, 24) + crc_text + "-" + guid;
}

long long get_timestamp(const std::string& date) {
    if (date.empty()) {
        return 0;
    }
    try {
        namespace pt = boost::posix_time;
        // Read as UTC: the text names GMT, whatever the machine's zone is.
        std::istringstream in(date);
        in.imbue(std::locale(std::locale::classic(), new pt::time_input_facet("%a, %d %b %Y %H:%M:%S GMT")));
        pt::ptime when(pt::not_a_date_time);
        in >> when;
        if (in.fail() || when.is_special()) {
            return 0;
        }
        return (when - pt::ptime(boost::gregorian::date(1970, 1, 1))).total_seconds();
    } catch (const std::exception& e) {
        internal_log(LOG_CLASS_ERROR, "get_timestamp error, msg:%s", e.what());
        return 0;
    }
}

long long get_timestamp() {
    const long long day_ms = 86400000LL;
    long long now_ms = platform::get_now_milliseconds_time();
    time_t seconds = static_cast<time_t>(now_ms / 1000);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        internal_log(LOG_CLASS_ERROR, "get_timestamp error, msg:%s", "localtime_r failed");
        return 0;
    }
    long long local_ms = now_ms + static_cast<long long>(local.tm_gmtoff) * 1000;
    return ((local_ms % day_ms) + day_ms) % day_ms;
}

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
