#include "base/darwin/net_if.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

const size_t g_sockaddr_dl_size = sizeof(sockaddr_dl);
const size_t g_sockaddr_in6_size = 28;

uint8_t link_type_of(unsigned short hatype) {
    switch (hatype) {
        case ARPHRD_ETHER: return ift_ether;
        case ARPHRD_LOOPBACK: return ift_loop;
        default: return ift_other;
    }
}

// Appends one record: the name and `addr_len` bytes of address (at least 16).
bool append_record(std::string& out, size_t capacity, const char* name, const unsigned char* addr, size_t addr_len) {
    size_t record = ifnamsiz + std::max<size_t>(sizeof(bsd_sockaddr), addr_len);
    if (out.size() + record > capacity) {
        return false;
    }
    std::string bytes(record, '\0');
    std::strncpy(&bytes[0], name, ifnamsiz - 1);
    std::memcpy(&bytes[ifnamsiz], addr, addr_len);
    out += bytes;
    return true;
}

std::string build_records(size_t capacity) {
    std::string out;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_name == nullptr) {
            continue;
        }
        unsigned char addr[256];
        std::memset(addr, 0, sizeof(addr));
        size_t len = 0;
        if (it->ifa_addr->sa_family == AF_PACKET) {
            const struct sockaddr_ll* ll = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
            size_t nlen = std::min<size_t>(std::strlen(it->ifa_name), ifnamsiz - 1);
            size_t alen = std::min<size_t>(ll->sll_halen, sizeof(ll->sll_addr));
            len = std::max(g_sockaddr_dl_size, sockaddr_dl_header + nlen + alen);
            addr[0] = static_cast<unsigned char>(len);
            addr[1] = af_link;
            uint16_t index = static_cast<uint16_t>(ll->sll_ifindex);
            std::memcpy(addr + 2, &index, sizeof(index));
            addr[4] = link_type_of(ll->sll_hatype);
            addr[5] = static_cast<unsigned char>(nlen);
            addr[6] = static_cast<unsigned char>(alen);
            addr[7] = 0;
            std::memcpy(addr + sockaddr_dl_header, it->ifa_name, nlen);
            std::memcpy(addr + sockaddr_dl_header + nlen, ll->sll_addr, alen);
        } else if (it->ifa_addr->sa_family == AF_INET) {
            const struct sockaddr_in* in4 = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
            len = sizeof(bsd_sockaddr);
            addr[0] = static_cast<unsigned char>(len);
            addr[1] = af_inet;
            std::memcpy(addr + 2, &in4->sin_port, 2);
            std::memcpy(addr + 4, &in4->sin_addr, 4);
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            const struct sockaddr_in6* in6 = reinterpret_cast<const struct sockaddr_in6*>(it->ifa_addr);
            len = g_sockaddr_in6_size;
            addr[0] = static_cast<unsigned char>(len);
            addr[1] = af_inet6;
            std::memcpy(addr + 2, &in6->sin6_port, 2);
            std::memcpy(addr + 4, &in6->sin6_flowinfo, 4);
            std::memcpy(addr + 8, &in6->sin6_addr, 16);
            std::memcpy(addr + 24, &in6->sin6_scope_id, 4);
        } else {
            continue;
        }
        if (!append_record(out, capacity, it->ifa_name, addr, len)) {
            break;
        }
    }
    freeifaddrs(list);
    return out;
}

}  // namespace

int ioctl(int fd, unsigned long request, ifconf* conf) {
    if (fcntl(fd, F_GETFD) == -1) {
        errno = EBADF;
        return -1;
    }
    if (request != siocgifconf) {
        errno = ENOTTY;
        return -1;
    }
    if (conf == nullptr || conf->ifc_buf == nullptr || conf->ifc_len < 0) {
        errno = EFAULT;
        return -1;
    }
    std::string records = build_records(static_cast<size_t>(conf->ifc_len));
    std::memcpy(conf->ifc_buf, records.data(), records.size());
    conf->ifc_len = static_cast<int>(records.size());
    return 0;
}

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
