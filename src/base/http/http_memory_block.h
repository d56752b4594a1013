#ifndef LUMIVEX_BASE_HTTP_HTTP_MEMORY_BLOCK_H
#define LUMIVEX_BASE_HTTP_HTTP_MEMORY_BLOCK_H

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>

#include "lumivex/browser_code.h"

namespace quendra {
namespace drovik {
namespace base {
namespace http {

// A byte buffer with a data range inside it, in which bodies and sub-chunks
// travel: writers append at the data end, readers consume from the data start.
// The setters keep begin <= first <= last <= end. Always held by a shared
// pointer; not locked: one holder at a time writes a block.
//
// Every operation answers 0, 7 for a bad argument (or no storage for reset),
// 1 for an inconsistent block, 6 when no storage could be had.
class HttpMemoryBlock : private boost::noncopyable, public boost::enable_shared_from_this<HttpMemoryBlock> {
public:
    HttpMemoryBlock();
    virtual ~HttpMemoryBlock();

    // Storage of size bytes and an empty data range at its start; storage
    // held before is released first.
    BrowserCode init_capacity(unsigned size);
    // Empties the data range and moves it to the start of the storage.
    BrowserCode reset();

    BrowserCode get_begin(char** out) const;
    BrowserCode get_first(char** out) const;
    BrowserCode get_last(char** out) const;
    BrowserCode get_end(char** out) const;

    // Refused (7, nothing changes) unless p lies in the storage and on the
    // right side of the other end of the data range.
    BrowserCode set_first(char* p);
    BrowserCode set_last(char* p);

    BrowserCode get_size(unsigned* out) const;
    BrowserCode get_capacity(unsigned* out) const;

private:
    char* _begin;
    char* _first;
    char* _last;
    char* _end;
};

}  // namespace http
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
