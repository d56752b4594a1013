#ifndef LUMIVEX_BROWSER_CODE_H
#define LUMIVEX_BROWSER_CODE_H

// Result of the component's operations and callbacks. Server error numbers
// travel in it as well, so it is a plain int with the well-known values below.
typedef int BrowserCode;

enum : int {
    BROWSER_CODE_SUCCESS = 0,
    BROWSER_CODE_FAILED = 1,
    BROWSER_CODE_STORE_FAILED = 3,
    BROWSER_CODE_NOT_INITIALIZED = 5,
    BROWSER_CODE_CREATE_FAILED = 6,
    BROWSER_CODE_INVALID_ARGUMENT = 7,
    BROWSER_CODE_READ_ONLY_DATABASE = 8,
    BROWSER_CODE_CURSOR_NOT_READY = 9,
    BROWSER_CODE_SERVER_UNPARSABLE = 99998,
    BROWSER_CODE_SERVER_INVALID = 99999,
    BROWSER_CODE_RETRY_RESTART = 1200000
};

#endif
