#ifndef LUMIVEX_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H
#define LUMIVEX_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H

#include <string>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

// A connection opened the way the stores open theirs; null after a failure.
boost::shared_ptr<base::database::SqliteConnection> open_connection(const std::string& path);

// The wrapper suites' fixture: the queues running, the log captured and the
// path of "lumivex.db" in a fresh directory.
class DatabaseFileFixture : public ::testing::Test {
protected:
    void SetUp() override { capture.install(); }

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    const std::string path = dir.file("lumivex.db");
};

// The same with one connection opened on the file.
class ConnectionFixture : public DatabaseFileFixture {
protected:
    void SetUp() override {
        DatabaseFileFixture::SetUp();
        connection = open_connection(path);
        ASSERT_TRUE(connection);
    }

    boost::shared_ptr<base::database::SqliteConnection> connection;
};

}  // namespace quendra::drovik::lumivex::test

#endif
