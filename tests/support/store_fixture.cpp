#include "support/store_fixture.h"

#include <sqlite3.h>

#include <boost/make_shared.hpp>

#include "support/raw_database.h"

namespace quendra::drovik::lumivex::test {

StorePools::StorePools()
    : remarks(boost::make_shared<FaceRemarkDatabasePool>(base::database::DatabaseKeyProvider())),
      files(boost::make_shared<FilelistDatabasePool>(base::database::DatabaseKeyProvider())),
      places(boost::make_shared<PicPoiDatabasePool>(base::database::DatabaseKeyProvider())),
      tags(boost::make_shared<TagsInfoDatabasePool>(base::database::DatabaseKeyProvider())),
      vectors(boost::make_shared<VectorDiffDatabasePool>(base::database::DatabaseKeyProvider())) {}

StoreFixture::StoreFixture(Opening opening)
    : main_path(dir.file("lumivex.db")), vector_path(dir.file("picvector.db")), _opening(opening) {}

void StoreFixture::SetUp() {
    capture.install();
    if (_opening == Opening::on_set_up) {
        open();
    }
}

void StoreFixture::TearDown() { close(); }

void StoreFixture::open() {
    ASSERT_EQ(0, pools.remarks->initialize(main_path.c_str()));
    ASSERT_EQ(0, pools.files->initialize(main_path.c_str()));
    ASSERT_EQ(0, pools.places->initialize(main_path.c_str()));
    ASSERT_EQ(0, pools.tags->initialize(main_path.c_str()));
    ASSERT_EQ(0, pools.vectors->initialize(vector_path.c_str()));
}

void StoreFixture::close() {
    for (int ret : {pools.remarks->close(), pools.files->close(), pools.places->close(), pools.tags->close(),
                    pools.vectors->close()}) {
        EXPECT_EQ(0, ret);
    }
}

void StoreFixture::reopen() {
    close();
    open();
}

std::vector<std::string> StoreFixture::rows(const std::string& sql) const {
    RawDatabase check(main_path, SQLITE_OPEN_READONLY);
    return check.rows(sql);
}

std::vector<std::string> StoreFixture::vector_rows(const std::string& sql) const {
    RawDatabase check(vector_path, SQLITE_OPEN_READONLY);
    return check.rows(sql);
}

}  // namespace quendra::drovik::lumivex::test
