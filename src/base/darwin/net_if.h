#ifndef LUMIVEX_BASE_DARWIN_NET_IF_H
#define LUMIVEX_BASE_DARWIN_NET_IF_H

// SIOCGIFCONF in the BSD layout: the interface list as a run of records, each
// a 16-byte name followed by an address that begins with its own length
// (sa_len, at least 16) and family. Link-level records (AF_LINK) carry a
// sockaddr_dl with the interface type and its hardware address. The records
// are built from the Linux interface list (getifaddrs): packet entries become
// link-level records, IPv4 and IPv6 entries address records.

#include <cstdint>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

const uint8_t af_inet = 2;
const uint8_t af_link = 18;
const uint8_t af_inet6 = 30;

// Interface types of sockaddr_dl.sdl_type.
const uint8_t ift_other = 0x1;
const uint8_t ift_ether = 0x6;
const uint8_t ift_loop = 0x18;

const int ifnamsiz = 16;

struct bsd_sockaddr {
    uint8_t sa_len;
    uint8_t sa_family;
    char sa_data[14];
};

struct sockaddr_dl {
    uint8_t sdl_len;
    uint8_t sdl_family;
    uint16_t sdl_index;
    uint8_t sdl_type;
    uint8_t sdl_nlen;  // name length, the name starting sdl_data
    uint8_t sdl_alen;  // link-level address length, the address following the name
    uint8_t sdl_slen;
    char sdl_data[12];
};

// Offset of sdl_data in a sockaddr_dl.
const int sockaddr_dl_header = 8;

struct ifreq {
    char ifr_name[ifnamsiz];
    bsd_sockaddr ifr_addr;
};

struct ifconf {
    int ifc_len;  // in: buffer size; out: bytes of records written
    char* ifc_buf;
};

const unsigned long siocgifconf = 0xc00c6924;

// ioctl for SIOCGIFCONF on an open socket; other requests fail with ENOTTY.
// Records that do not fit whole into the buffer are left out.
int ioctl(int fd, unsigned long request, ifconf* conf);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
