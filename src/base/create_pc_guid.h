#ifndef LUMIVEX_BASE_CREATE_PC_GUID_H
#define LUMIVEX_BASE_CREATE_PC_GUID_H

// The machine identifier the servers know a machine by. Its form must not
// change: "M_" + adapter MAC + "_C_" + CPU id.

#include <string>

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

class CreatePCGuid {
public:
    // Always 1; the MAC part is "0" when no adapter was chosen.
    static int get_pc_guid(std::string& out, bool use_new_device_id);

    // 1 when an Ethernet adapter was seen. The old rule leaves out at "0"; the
    // new one takes the MAC of the first of en0..en4 present.
    static int get_adapter_mac(std::string& out, bool use_new_device_id);

    // 32 '0' characters; always 1.
    static int get_cpu_id(std::string& out, bool flag);

    // Walks interface records of the SIOCGIFCONF layout (a 16-byte name, then
    // an address whose first byte is its length, at least 16 bytes) and applies
    // the rules of get_adapter_mac. out is not preset.
    static int walk_interface_records(const char* records, int length, bool use_new_device_id, std::string& out);
};

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
