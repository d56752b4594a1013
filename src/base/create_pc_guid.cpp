#include "base/create_pc_guid.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "base/darwin/net_if.h"
#include "base/log.h"

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

const int g_ifconf_buffer_size = 4096;
const size_t g_ether_addr_len = 6;

std::string format_mac(const unsigned char* addr) {
    char text[13] = {0};
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", addr[0], addr[1], addr[2], addr[3], addr[4], addr[5]);
    return text;
}

std::string lower_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

int CreatePCGuid::get_pc_guid(std::string& out, bool use_new_device_id) {
    std::string mac;
    std::string cpu;
    get_adapter_mac(mac, use_new_device_id);
    get_cpu_id(cpu, false);
    out = "M_" + mac + "_C_" + cpu;
    return 1;
}

int CreatePCGuid::get_adapter_mac(std::string& out, bool use_new_device_id) {
    out = "0";
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        internal_log(LOG_CLASS_ERROR, "get_adapter_mac socket error %d", errno);
        return 0;
    }
    std::vector<char> buffer(g_ifconf_buffer_size, '\0');
    darwin::ifconf conf;
    conf.ifc_len = g_ifconf_buffer_size;
    conf.ifc_buf = buffer.data();
    if (darwin::ioctl(fd, darwin::siocgifconf, &conf) < 0) {
        internal_log(LOG_CLASS_ERROR, "ioctl SIOCGIFCONF error %d", errno);
        close(fd);
        return 0;
    }
    std::printf("get_adapter_mac interface num = %d\n", conf.ifc_len / static_cast<int>(sizeof(darwin::ifreq)));
    int found = walk_interface_records(buffer.data(), conf.ifc_len, use_new_device_id, out);
    close(fd);
    return found;
}

int CreatePCGuid::get_cpu_id(std::string& out, bool /*flag*/) {
    char text[33] = {0};
    std::snprintf(text, sizeof(text), "%08X%08X%08X%08X", 0u, 0u, 0u, 0u);
    out = text;
    internal_log(LOG_CLASS_INFO, "CreatePCGuid::get_cpu_id %s", out.c_str());
    return 1;
}

int CreatePCGuid::walk_interface_records(const char* records, int length, bool use_new_device_id, std::string& out) {
    if (records == nullptr || length <= 0) {
        return 0;
    }
    const size_t total = static_cast<size_t>(length);
    std::map<std::string, std::string> macs;
    bool seen = false;
    size_t offset = 0;
    // Records are copied out before they are read: their lengths vary, so they
    // need not be aligned, and a length is trusted only within the buffer.
    while (offset + sizeof(darwin::ifreq) <= total) {
        darwin::ifreq request;
        std::memcpy(&request, records + offset, sizeof(request));
        size_t addr_len = std::max<size_t>(sizeof(darwin::bsd_sockaddr), request.ifr_addr.sa_len);
        size_t record_len = darwin::ifnamsiz + addr_len;
        if (offset + record_len > total) {
            break;
        }
        const unsigned char* addr = reinterpret_cast<const unsigned char*>(records + offset + darwin::ifnamsiz);
        offset += record_len;
        if (request.ifr_addr.sa_family != darwin::af_link) {
            continue;
        }
        darwin::sockaddr_dl link;
        std::memset(&link, 0, sizeof(link));
        std::memcpy(&link, addr, std::min(addr_len, sizeof(link)));
        if (link.sdl_type != darwin::ift_ether || link.sdl_alen < g_ether_addr_len ||
            static_cast<size_t>(darwin::sockaddr_dl_header) + link.sdl_nlen + g_ether_addr_len > addr_len) {
            continue;
        }
        seen = true;
        std::string name(request.ifr_name, strnlen(request.ifr_name, darwin::ifnamsiz));
        std::string mac = format_mac(addr + darwin::sockaddr_dl_header + link.sdl_nlen);
        internal_log(LOG_CLASS_INFO, "name = %s mac = %s type=%d use_new_device_id=%d", name.c_str(), mac.c_str(),
                     static_cast<int>(link.sdl_type), use_new_device_id ? 1 : 0);
        if (!use_new_device_id) {
            return 1;
        }
        macs[lower_case(name)] = mac;
    }
    for (int n = 0; n < 5; ++n) {
        std::string name = "en" + std::to_string(n);
        auto it = macs.find(name);
        if (it != macs.end()) {
            out = it->second;
            internal_log(LOG_CLASS_INFO, "find name=%s mac_addr=%s", name.c_str(), out.c_str());
            break;
        }
    }
    return seen ? 1 : 0;
}

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
