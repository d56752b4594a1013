#include "database_test_support.h"

#include <gtest/gtest.h>

namespace quendra::drovik::lumivex::test {

boost::shared_ptr<base::database::SqliteConnection> open_connection(const std::string& path) {
    boost::shared_ptr<base::database::SqliteConnection> connection(new base::database::SqliteConnection());
    int ret = connection->initialize(true, path.c_str(), nullptr, 0);
    EXPECT_EQ(0, ret) << path;
    if (ret != 0) {
        connection.reset();
    }
    return connection;
}

}  // namespace quendra::drovik::lumivex::test
