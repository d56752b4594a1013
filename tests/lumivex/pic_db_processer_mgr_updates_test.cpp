#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "pic_db_processer_mgr.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/raw_database.h"
#include "support/store_records.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace {

typedef std::vector<Record> Batch;

const LumiVexDataType kUnusedType = static_cast<LumiVexDataType>(3);

// One record of every store, keyed so that each table shows which arrived.
Batch pictures() {
    return records({R"({"fid":"7","server_path":"/a.jpg","poi_tree":[{"poi_name":"Cafe"},{"poi_name":"Park"}]})",
                    R"({"fid":"8","server_path":"/b.jpg"})"});
}
Batch tags() { return records({R"({"tag_id":"5","type":"1","name":"Cat","visible":"true"})"}); }
Batch remarks() { return records({R"({"tag_id":"9","user_uk":"u1","name":"Ann","face_count":"2"})"}); }
Batch vectors() { return {vector_record(3, "c1", {"1", "0"})}; }

class PicDBProcesserMgrUpdatesTest : public ::testing::Test {
protected:
    PicDBProcesserMgrUpdatesTest() : manager(boost::make_shared<PicDBProcesserMgr>()) { capture.install(); }
    ~PicDBProcesserMgrUpdatesTest() override {
        manager->uninit_db_manager();
        drain_queues();
    }

    void open() {
        ASSERT_EQ(0, run_on_queue(Queue::database, [&] { return manager->init_db_thread(dir.dir()); }));
    }

    template <typename Call>
    BrowserCode on_database_queue(Call call) {
        return run_on_queue(Queue::database, call);
    }

    // What every store holds, through the plain SQLite API.
    std::string stores() const { return stores_of(dir); }
    static std::string stores_of(const TempDir& where) {
        RawDatabase main(where.file("lumivex.db"));
        RawDatabase vector(where.file("picvector.db"));
        auto join = [](const std::vector<std::string>& values) {
            std::string out;
            for (const std::string& value : values) {
                out += (out.empty() ? "" : ",") + value;
            }
            return out;
        };
        return "files:" + join(main.column("SELECT fid FROM image_filelist ORDER BY fid")) +
               " places:" + join(main.rows("SELECT fid, poi_name FROM image_poi_info ORDER BY rowid")) +
               " tags:" + join(main.rows("SELECT tag_id, name FROM tags_info")) +
               " remarks:" + join(main.rows("SELECT tag_id, remark_name FROM face_remark")) +
               " vectors:" + join(vector.rows("SELECT fid, lsh FROM image_vector"));
    }

    QueuesRunning queues;
    LogCapture capture;
    TempDir dir;
    boost::shared_ptr<PicDBProcesserMgr> manager;
};

const char kEmpty[] = "files: places: tags: remarks: vectors:";

}  // namespace

// Each data type reaches its own store, and only that one; type 0 fills the
// places from the same picture records.
TEST_F(PicDBProcesserMgrUpdatesTest, EachDataTypeReachesItsStore) {
    open();
    const struct {
        const char* name;
        std::function<BrowserCode()> write;
        BrowserCode code;
        const char* stores;
    } cases[] = {
        {"pictures with places", [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); },
         0, "files:7,8 places:7|Cafe,7|Park tags: remarks: vectors:"},
        {"tags", [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_TAGS, tags()); }, 0,
         "files: places: tags:5|Cat remarks: vectors:"},
        {"face remarks", [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FACE_REMARK, remarks()); }, 0,
         "files: places: tags: remarks:9|Ann vectors:"},
        {"vectors", [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_VECTOR, vectors()); }, 0,
         "files: places: tags: remarks: vectors:3|c1"},
        {"type 3", [&] { return manager->execute_cache_update(kUnusedType, pictures()); }, 1, kEmpty},
        {"type 5", [&] { return manager->execute_cache_update(static_cast<LumiVexDataType>(5), tags()); }, 1,
         kEmpty},
        {"update tree of pictures",
         [&] {
             return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST,
                                                  update_tree({change(false, pictures()[0])}));
         },
         0, "files:7 places:7|Cafe,7|Park tags: remarks: vectors:"},
        {"update tree of tags",
         [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_TAGS, update_tree({change(false, tags()[0])})); },
         0, "files: places: tags:5|Cat remarks: vectors:"},
        {"update tree of remarks",
         [&] {
             return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FACE_REMARK,
                                                  update_tree({change(false, remarks()[0])}));
         },
         0, "files: places: tags: remarks:9|Ann vectors:"},
        {"update tree of vectors",
         [&] {
             return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_VECTOR,
                                                  update_tree({change(false, vectors()[0])}));
         },
         0, "files: places: tags: remarks: vectors:3|c1"},
        {"update tree of type 3",
         [&] { return manager->execute_cache_update(kUnusedType, update_tree({change(false, tags()[0])})); }, 1,
         kEmpty},
    };
    for (const auto& c : cases) {
        RawDatabase main(dir.file("lumivex.db"));
        ASSERT_EQ(SQLITE_OK, main.exec("DELETE FROM image_filelist; DELETE FROM image_poi_info; DELETE FROM tags_info; "
                                       "DELETE FROM face_remark;"));
        // The vector table's triggers need the component's own tokenizer.
        ASSERT_EQ(0, on_database_queue([&] { return manager->execute_cache_delete(LUMI_VEX_DATA_TYPE_VECTOR, vectors()); }));
        capture.clear();
        EXPECT_EQ(c.code, on_database_queue(c.write)) << c.name;
        EXPECT_EQ(c.stores, stores()) << c.name;
        drain_queues();
        // An unknown type is refused without a line.
        EXPECT_FALSE(capture.contains("ASSERT FAIL")) << c.name;
    }
}

// Deletions exist for the pictures (with their places) and the vectors only.
TEST_F(PicDBProcesserMgrUpdatesTest, DeletionsReachThePicturesAndPlacesAndTheVectors) {
    open();
    ASSERT_EQ(0, on_database_queue([&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); }));
    ASSERT_EQ(0, on_database_queue([&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_TAGS, tags()); }));
    ASSERT_EQ(0, on_database_queue([&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FACE_REMARK, remarks()); }));
    ASSERT_EQ(0, on_database_queue([&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_VECTOR, vectors()); }));
    const Batch keys = records({R"({"fid":"7","tag_id":"5"})", R"({"fid":"3","tag_id":"9"})"});
    const struct {
        LumiVexDataType type;
        BrowserCode code;
        const char* stores;
    } cases[] = {
        {LUMI_VEX_DATA_TYPE_TAGS, 1, "files:7,8 places:7|Cafe,7|Park tags:5|Cat remarks:9|Ann vectors:3|c1"},
        {LUMI_VEX_DATA_TYPE_FACE_REMARK, 1, "files:7,8 places:7|Cafe,7|Park tags:5|Cat remarks:9|Ann vectors:3|c1"},
        {kUnusedType, 1, "files:7,8 places:7|Cafe,7|Park tags:5|Cat remarks:9|Ann vectors:3|c1"},
        {LUMI_VEX_DATA_TYPE_FILE_LIST, 0, "files:8 places: tags:5|Cat remarks:9|Ann vectors:3|c1"},
        {LUMI_VEX_DATA_TYPE_VECTOR, 0, "files:8 places: tags:5|Cat remarks:9|Ann vectors:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, on_database_queue([&] { return manager->execute_cache_delete(c.type, keys); })) << c.type;
        EXPECT_EQ(c.stores, stores()) << c.type;
    }
    EXPECT_EQ(7, on_database_queue([&] { return manager->execute_cache_delete(LUMI_VEX_DATA_TYPE_FILE_LIST, {}); }));
}

// A page of pictures counts as written only when the pictures were: a failed
// file-list write or deletion is reported although the places went through,
// and a failed places write is reported too.
TEST_F(PicDBProcesserMgrUpdatesTest, ATypeZeroWriteOrDeletionReportsTheFileListsFailure) {
    // A failure of SQLite itself, which ends any batch (a refused single
    // item would only be skipped by an update or a deletion).
    const char* const refuse_insert = "BEFORE INSERT ON %s BEGIN DELETE FROM no_such_table; END";
    const char* const fail_delete = "BEFORE DELETE ON %s BEGIN DELETE FROM no_such_table; END";
    const struct {
        const char* name;
        const char* trigger;
        const char* table;
        bool pictures_first;
        std::function<BrowserCode(PicDBProcesserMgr&)> call;
        const char* stores;
    } cases[] = {
        {"file list add fails", refuse_insert, "image_filelist", false,
         [](PicDBProcesserMgr& m) { return m.execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); },
         "files: places:7|Cafe,7|Park tags: remarks: vectors:"},
        {"file list update fails", refuse_insert, "image_filelist", false,
         [](PicDBProcesserMgr& m) {
             return m.execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, update_tree({change(false, pictures()[0])}));
         },
         "files: places:7|Cafe,7|Park tags: remarks: vectors:"},
        {"places add fails", refuse_insert, "image_poi_info", false,
         [](PicDBProcesserMgr& m) { return m.execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); },
         "files:7,8 places: tags: remarks: vectors:"},
        {"file list delete fails", fail_delete, "image_filelist", true,
         [](PicDBProcesserMgr& m) { return m.execute_cache_delete(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); },
         "files:7,8 places: tags: remarks: vectors:"},
    };
    for (const auto& c : cases) {
        // A statement that could not be prepared again after the trigger
        // stays unusable in its store: each case on a fresh directory.
        TempDir case_dir;
        boost::shared_ptr<PicDBProcesserMgr> m = boost::make_shared<PicDBProcesserMgr>();
        ASSERT_EQ(0, on_database_queue([&] { return m->init_db_thread(case_dir.dir()); }));
        if (c.pictures_first) {
            ASSERT_EQ(0, on_database_queue([&] { return m->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); }));
        }
        char trigger[200];
        std::snprintf(trigger, sizeof(trigger), c.trigger, c.table);
        ASSERT_EQ(SQLITE_OK, RawDatabase(case_dir.file("lumivex.db")).exec(std::string("CREATE TRIGGER refuse ") + trigger))
            << c.name;
        EXPECT_EQ(3, on_database_queue([&] { return c.call(*m); })) << c.name;
        EXPECT_EQ(c.stores, stores_of(case_dir)) << c.name;
        m->uninit_db_manager();
        drain_queues();
    }
}

// Before the stores are open every route refuses, each with its own code,
// and writes nothing; an empty input is 7 whatever the state.
TEST_F(PicDBProcesserMgrUpdatesTest, RoutesRefuseBeforeTheStoresAreOpen) {
    const Batch batch = tags();
    const Record tree = update_tree({change(false, tags()[0])});
    const struct {
        const char* name;
        std::function<BrowserCode()> route;
        BrowserCode code;
    } cases[] = {
        {"file list batch", [&] { return manager->execute_filelist_update(batch); }, 1},
        {"file list tree", [&] { return manager->execute_filelist_update(tree); }, 1},
        {"places batch", [&] { return manager->execute_poi_update(batch); }, 1},
        {"places tree", [&] { return manager->execute_poi_update(tree); }, 1},
        {"file list delete", [&] { return manager->execute_filelist_delete(batch); }, 1},
        {"places delete", [&] { return manager->execute_poi_delete(batch); }, 1},
        {"tags batch", [&] { return manager->execute_tags_info_update(batch); }, 7},
        {"tags tree", [&] { return manager->execute_tags_info_update(tree); }, 7},
        {"remarks batch", [&] { return manager->execute_face_remark_update(batch); }, 7},
        {"remarks tree", [&] { return manager->execute_face_remark_update(tree); }, 1},
        {"vectors batch", [&] { return manager->execute_vector_diff_update(batch); }, 7},
        {"vectors tree", [&] { return manager->execute_vector_diff_update(tree); }, 7},
        {"vectors delete", [&] { return manager->execute_vector_diff_delete(batch); }, 7},
        {"type 0 batch", [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, batch); }, 1},
        {"type 0 delete", [&] { return manager->execute_cache_delete(LUMI_VEX_DATA_TYPE_FILE_LIST, batch); }, 1},
        {"empty batch", [&] { return manager->execute_filelist_update(Batch()); }, 7},
        {"empty tree", [&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_TAGS, Record()); }, 7},
    };
    for (const auto& c : cases) {
        capture.clear();
        EXPECT_EQ(c.code, on_database_queue(c.route)) << c.name;
        drain_queues();
        EXPECT_TRUE(capture.contains("ASSERT FAIL @ src/pic_db_processer_mgr_updates.cpp")) << c.name;
    }
    // The type-0 write logs both refusals.
    capture.clear();
    EXPECT_EQ(1, on_database_queue([&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, batch); }));
    drain_queues();
    EXPECT_EQ(2u, capture.count_containing("ASSERT FAIL"));
}

// The vector cursor lives in picvector.db, every other name in lumivex.db;
// the cursors need only their own file's pool, so they work after an
// opening that stopped before the vector pool, where the writes refuse.
TEST_F(PicDBProcesserMgrUpdatesTest, CursorsGoToTheFileOfTheirNameAndNeedOnlyThatPool) {
    {
        RawDatabase raw(dir.file("lumivex.db"));
        ASSERT_EQ(SQLITE_OK, raw.exec("CREATE VIEW tags_info AS SELECT 1 AS tag_id"));
    }
    EXPECT_EQ(1, on_database_queue([&] { return manager->init_db_thread(dir.dir()); }));
    ASSERT_FALSE(manager->is_initialized());
    EXPECT_EQ(1, on_database_queue([&] { return manager->execute_cache_update(LUMI_VEX_DATA_TYPE_FILE_LIST, pictures()); }));

    EXPECT_EQ(0, on_database_queue([&] { return manager->add_sync_cursor("c-files", 3, 50, "lumi_vex_sync_info"); }));
    EXPECT_EQ(0, on_database_queue([&] { return manager->add_sync_cursor("1700000000", 0, 0, "lumi_vex_tags_info"); }));
    EXPECT_EQ(0, on_database_queue([&] { return manager->add_sync_cursor("x", 1, 2, "cloud_vector_sync_infox"); }));
    std::string cursor = "untouched";
    int count = -1;
    int cycle = -1;
    EXPECT_EQ(7, on_database_queue([&] { return manager->add_sync_cursor("v", 1, 2, "cloud_vector_sync_info"); }));
    EXPECT_EQ(7, on_database_queue([&] {
                  return manager->select_sync_cursor(cursor, count, cycle, "cloud_vector_sync_info");
              }));
    EXPECT_EQ("untouched", cursor);
    EXPECT_EQ(0, on_database_queue([&] { return manager->select_sync_cursor(cursor, count, cycle, "lumi_vex_sync_info"); }));
    EXPECT_EQ("c-files|3|50", cursor + "|" + std::to_string(count) + "|" + std::to_string(cycle));
    EXPECT_EQ(0, on_database_queue([&] {
                  return manager->select_sync_cursor(cursor, count, cycle, "cloud_face_remark_info");
              }));
    EXPECT_EQ("|0|50", cursor + "|" + std::to_string(count) + "|" + std::to_string(cycle));

    // Once the stores open fully, the vector cursor goes to its own file.
    manager->uninit_db_manager();
    drain_queues();
    {
        RawDatabase raw(dir.file("lumivex.db"));
        ASSERT_EQ(SQLITE_OK, raw.exec("DROP VIEW tags_info"));
    }
    open();
    EXPECT_EQ(0, on_database_queue([&] { return manager->add_sync_cursor("v-cursor", 4, 9, "cloud_vector_sync_info"); }));
    EXPECT_EQ(0, on_database_queue([&] {
                  return manager->select_sync_cursor(cursor, count, cycle, "cloud_vector_sync_info");
              }));
    EXPECT_EQ("v-cursor|4|9", cursor + "|" + std::to_string(count) + "|" + std::to_string(cycle));
    RawDatabase main(dir.file("lumivex.db"));
    RawDatabase vector(dir.file("picvector.db"));
    EXPECT_EQ((std::vector<std::string>{"cloud_vector_sync_infox|x|1|2",
                                        "lumi_vex_sync_info|c-files|3|50", "lumi_vex_tags_info|1700000000|0|0"}),
              main.rows("SELECT name, cursor, sync_count, null_cursor_cycle FROM sync_cursor "
                        "ORDER BY name"));
    EXPECT_EQ((std::vector<std::string>{"cloud_vector_sync_info|v-cursor|4|9"}),
              vector.rows("SELECT name, cursor, sync_count, null_cursor_cycle FROM sync_cursor"));
}

// Every route names the database queue and checks it.
TEST(PicDBProcesserMgrUpdatesDeathTest, ARouteOffTheDatabaseQueueEndsATestProgram) {
    boost::shared_ptr<PicDBProcesserMgr> manager = boost::make_shared<PicDBProcesserMgr>();
    std::string cursor;
    int count = 0;
    int cycle = 0;
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"execute_cache_update", [&] { manager->execute_cache_update(LUMI_VEX_DATA_TYPE_TAGS, tags()); }},
        {"execute_cache_delete", [&] { manager->execute_cache_delete(LUMI_VEX_DATA_TYPE_VECTOR, vectors()); }},
        {"add_sync_cursor", [&] { manager->add_sync_cursor("c", 0, 50, "lumi_vex_sync_info"); }},
        {"select_sync_cursor", [&] { manager->select_sync_cursor(cursor, count, cycle, "cloud_vector_sync_info"); }},
        {"execute_poi_delete", [&] { manager->execute_poi_delete(pictures()); }},
    };
    for (const auto& step : steps) {
        EXPECT_DEATH(step.step(), "ASSERT FAIL @ src/pic_db_processer_mgr_updates\\.cpp") << step.name;
    }
}

}  // namespace quendra::drovik::lumivex::test
