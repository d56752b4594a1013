#ifndef LUMIVEX_WORKSPACE_IPC_BASE_H
#define LUMIVEX_WORKSPACE_IPC_BASE_H

#include <map>
#include <string>
#include <vector>

#include <boost/function.hpp>

namespace quendra {
namespace drovik {
namespace workspace {

// An event from the peer: its name and its values ("path", "status").
typedef boost::function<void(const std::string& event, const std::map<std::string, std::string>& data)>
    IPCObserverCallback;

// A link between the host and a process that helps it: events both ways and
// a store of values both sides read and write.
class IPCBase {
public:
    virtual ~IPCBase() {}

    virtual bool add_observer(const std::string& event, const IPCObserverCallback& callback) = 0;
    virtual bool post_event(const std::string& event, const std::map<std::string, std::string>& data) = 0;
    virtual bool write_value(const std::string& key, const std::string& value) = 0;
    virtual bool read_value(const std::string& key, std::string& value) = 0;
    virtual std::vector<std::string> get_key_supported() = 0;
    virtual std::string get_describe_from_key(const std::string& key) = 0;
    virtual bool write_value_with_xml(const std::string& xml) = 0;
};

}  // namespace workspace
}  // namespace drovik
}  // namespace quendra

#endif
