#ifndef LUMIVEX_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H
#define LUMIVEX_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "base/database/database_connection.h"
#include "support/raw_database.h"

namespace lumivex_test {

// A connection opened the way the stores open theirs; null after a failure.
boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> open_connection(const std::string& path);

}  // namespace lumivex_test

#endif
