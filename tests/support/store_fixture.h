#ifndef LUMIVEX_TESTS_SUPPORT_STORE_FIXTURE_H
#define LUMIVEX_TESTS_SUPPORT_STORE_FIXTURE_H

// The five store pools of a fresh data directory, for the store suites and
// whatever writes through the stores.
//
//   class FilelistTest : public StoreFixture {};           // every pool open
//   TEST_F(FilelistTest, ...) {
//       ASSERT_EQ(0, pools.files->batch_add_filelist_items(records({R"({"fid":"1"})"})));
//       EXPECT_EQ(..., rows("SELECT fid FROM image_filelist"));  // through a second connection
//       reopen();                                           // closed and opened again
//   }
//
//   class OpeningTest : public StoreFixture {
//       OpeningTest() : StoreFixture(Opening::by_the_test) {}   // the test opens them
//   };
//
// The queues run and the log is captured (`capture`) for the fixture's life.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/shared_ptr.hpp>

#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"
#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace quendra::drovik::lumivex::test {

// The five pools the way the picture database manager makes them (no key).
struct StorePools {
    StorePools();

    boost::shared_ptr<FaceRemarkDatabasePool> remarks;
    boost::shared_ptr<FilelistDatabasePool> files;
    boost::shared_ptr<PicPoiDatabasePool> places;
    boost::shared_ptr<TagsInfoDatabasePool> tags;
    boost::shared_ptr<VectorDiffDatabasePool> vectors;
};

class StoreFixture : public ::testing::Test {
protected:
    enum class Opening { on_set_up, by_the_test };

    explicit StoreFixture(Opening opening = Opening::on_set_up);

    void SetUp() override;
    void TearDown() override;

    // Opens every pool on its file in the manager's order (face remarks
    // first); a pool that does not open fails the test.
    void open();
    // Closes every pool (idle stores at once, lent ones when they come back).
    void close();
    void reopen();

    // Every row of `sql` on lumivex.db / picvector.db, read through a second
    // connection (columns joined by "|", NULL as "NULL").
    std::vector<std::string> rows(const std::string& sql) const;
    std::vector<std::string> vector_rows(const std::string& sql) const;

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    const std::string main_path;
    const std::string vector_path;
    StorePools pools;

private:
    Opening _opening;
};

}  // namespace quendra::drovik::lumivex::test

#endif
