#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_SERVICE_ERRORS_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_SERVICE_ERRORS_H

// The error numbers of the service's error answer ("errno" and "error_code").
// They are the service's own: none of them is one that the component treats
// as final, so the component retries them as it would any refusal.

namespace lumivex_cloud {

enum ServiceErrno {
    kErrnoInvalidParameter = 9001,  // method, fixed query, query tail, User-Agent, content type or body fields
    kErrnoNotLoggedIn = 9002,       // a login cookie missing or not the one handed out
    kErrnoBadSignature = 9003,      // "rand" or "time" missing, or the signature does not match
    kErrnoUnknownCursor = 9004,     // a cursor this service never handed out for that listing
    kErrnoNoSuchApi = 9005,         // a path that is no part of the API
};

}  // namespace lumivex_cloud

#endif
