#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_REQUEST_LOG_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_REQUEST_LOG_H

// The service's record of every request: one JSON object per line, flushed
// at once so that a test can read it while the service runs.

#include <cstdio>
#include <string>

namespace lumivex_cloud {

class RequestLog {
public:
    // Throws std::runtime_error when the file cannot be made.
    explicit RequestLog(const std::string& path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void write(const std::string& line);

private:
    std::FILE* _file;
};

}  // namespace lumivex_cloud

#endif
