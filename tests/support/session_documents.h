#ifndef LUMIVEX_TESTS_SUPPORT_SESSION_DOCUMENTS_H
#define LUMIVEX_TESTS_SUPPORT_SESSION_DOCUMENTS_H

// The client's documents as the tests hand them in: the login state
// (support/login_document.h) and the common parameters the golden query tail
// is made from, and the secrets in them that must never reach a log line.

#include <string>
#include <vector>

#include "support/login_document.h"

namespace quendra::drovik::lumivex::test {

// The client document that the golden tail is made from.
std::string golden_client_document();
const char* golden_tail();

// The secrets of the default login state and of the golden client document.
std::vector<std::string> session_secrets();

// The value of a query parameter in a URL, "" when it is absent.
std::string query_value(const std::string& url, const std::string& name);

}  // namespace quendra::drovik::lumivex::test

#endif
