#include "request_log.h"

#include <stdexcept>

namespace lumivex_cloud {

RequestLog::RequestLog(const std::string& path) : _file(std::fopen(path.c_str(), "w")) {
    if (_file == nullptr) {
        throw std::runtime_error("cannot write the request log " + path);
    }
}

RequestLog::~RequestLog() { std::fclose(_file); }

void RequestLog::write(const std::string& line) {
    std::fputs(line.c_str(), _file);
    std::fputc('\n', _file);
    std::fflush(_file);
}

}  // namespace lumivex_cloud
