#ifndef LUMIVEX_LOG_CLASS_H
#define LUMIVEX_LOG_CLASS_H

namespace quendra {
namespace drovik {
namespace lumivex {

// Level of a log line, handed to the client's log callback as its number.
// Any int may travel in it, not only the named levels.
enum LogClass : int {
    LOG_CLASS_TRACE = 0,
    LOG_CLASS_DEBUG = 16,
    LOG_CLASS_INFO = 32,
    LOG_CLASS_WARNING = 48,
    LOG_CLASS_ERROR = 64
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

// The client's log callback: the level and the NUL-terminated line, valid only
// during the call. Lines arrive on the component's worker thread.
typedef void (*LumiVexLogCallback)(quendra::drovik::lumivex::LogClass level, const char* text);

#endif
