#include "database_test_support.h"

#include <gtest/gtest.h>

namespace lumivex_test {

boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> open_connection(const std::string& path) {
    boost::shared_ptr<quendra::drovik::base::database::SqliteConnection> connection(
        new quendra::drovik::base::database::SqliteConnection());
    int ret = connection->initialize(true, path.c_str(), nullptr, 0);
    EXPECT_EQ(0, ret) << path;
    if (ret != 0) {
        connection.reset();
    }
    return connection;
}

}  // namespace lumivex_test
