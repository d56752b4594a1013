#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/database/database_connection.h"
#include "support/raw_database.h"
#include "support/store_fixture.h"
#include "support/store_records.h"

namespace quendra::drovik::lumivex::test {

namespace {

class VectorDiffDatabasePoolTest : public StoreFixture {
protected:
    // Queries through a connection that knows the "lshcode" tokenizer.
    std::vector<std::string> indexed(const std::string& sql, int* result = nullptr) {
        boost::shared_ptr<base::database::SqliteConnection> connection(new base::database::SqliteConnection());
        EXPECT_EQ(0, connection->initialize(true, vector_path.c_str(), nullptr, 0));
        return query_column(connection->native_connection(), sql, result);
    }

    std::vector<std::string> matching(const std::string& code) {
        return indexed("SELECT rowid FROM lsh_code_table WHERE lsh MATCH '\"" + code + "\"' ORDER BY rowid");
    }

    // The full-text index agrees with its content and mirrors image_vector.
    void expect_index_consistent() {
        int result = -1;
        indexed("INSERT INTO lsh_code_table(lsh_code_table) VALUES('integrity-check')", &result);
        EXPECT_EQ(SQLITE_OK, result);
        RawDatabase check(vector_path, SQLITE_OPEN_READONLY);
        EXPECT_EQ(check.rows("SELECT fid, lsh, vector FROM image_vector ORDER BY fid"),
                  check.rows("SELECT id, c0, c1 FROM lsh_code_table_content ORDER BY id"));
    }
};

}  // namespace

TEST_F(VectorDiffDatabasePoolTest, VectorsAreStoredAsBracketedTextAndMissingOnesAsNull) {
    Record empty_vector = json(R"({"fid":"3","lsh":"z"})");
    empty_vector.add_child("vector", Record());
    ASSERT_EQ(0, pools.vectors->batch_add_vectordiff_items(
                     {vector_record(1, "a#b", {"0.5", "-1", "2e-3"}), json(R"({"fid":"2"})"), empty_vector}));
    RawDatabase check(vector_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ((std::vector<std::string>{"1|a#b|text|1700000000|integer|[0.5,-1,2e-3]|blob",
                                        "2||text|0|integer|NULL|null", "3|z|text|0|integer|NULL|null"}),
              check.rows("SELECT fid, lsh, typeof(lsh), ctime, typeof(ctime), vector, typeof(vector) "
                         "FROM image_vector ORDER BY fid"));
    expect_index_consistent();

    // The stored text is what the similarity function reads.
    EXPECT_EQ((std::vector<std::string>{"1.0"}),
              indexed("SELECT lshsearch(lsh_code_table, '[0.5,-1,0.002]', 1, 1, 256) FROM lsh_code_table "
                      "WHERE lsh MATCH 'a'"));

    EXPECT_EQ(3,
              pools.vectors->batch_add_vectordiff_items(records({R"({"fid":"4"})", R"({"fid":"5","ctime":"noon"})"})));
    EXPECT_TRUE(capture.wait_for("VectorDiffDatabasePool::VectorDiffDatabase::insert_item fail["));
    EXPECT_EQ("3", check.value("SELECT count(*) FROM image_vector"));
}

TEST_F(VectorDiffDatabasePoolTest, DeletingADuplicateKeepsTheOtherFindable) {
    ASSERT_EQ(0, pools.vectors->batch_add_vectordiff_items({vector_record(1, "h1#h2", {"1", "0"}),
                                                            vector_record(2, "h1#h2", {"1", "0"}),
                                                            vector_record(3, "h9", {"0", "1"})}));
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), matching("h2"));

    ASSERT_EQ(0, pools.vectors->batch_del_vectordiff_items(records({R"({"fid":"1"})"})));
    EXPECT_EQ((std::vector<std::string>{"2"}), matching("h1"));
    EXPECT_EQ((std::vector<std::string>{"2"}), matching("h2"));

    // A new hash text for a picture replaces its index row.
    ASSERT_EQ(0, pools.vectors->batch_add_vectordiff_items({vector_record(2, "h5", {"0", "1"})}));
    EXPECT_TRUE(matching("h1").empty());
    EXPECT_EQ((std::vector<std::string>{"2"}), matching("h5"));
    expect_index_consistent();
}

TEST_F(VectorDiffDatabasePoolTest, IndexStaysConsistentThroughInsertsReplacesAndDeletes) {
    std::vector<Record> batch;
    for (int fid = 1; fid <= 40; ++fid) {
        batch.push_back(vector_record(fid, "c" + std::to_string(fid % 5) + "#d" + std::to_string(fid % 3),
                                      {std::to_string(fid), "0.25"}));
    }
    ASSERT_EQ(0, pools.vectors->batch_add_vectordiff_items(batch));

    std::vector<Record> entries;
    for (int fid = 1; fid <= 40; fid += 3) {
        entries.push_back(change(true, json("{\"fid\":\"" + std::to_string(fid) + "\"}")));
        // Replaced, half with the same hash text and half with a new one.
        entries.push_back(
            change(false, vector_record(fid + 1, fid % 2 ? "c" + std::to_string((fid + 1) % 5) : "n", {"9", "9"})));
    }
    entries.push_back(change(false, vector_record(100, "c1", {"1"})));
    ASSERT_EQ(0, pools.vectors->batch_update_vectordiff_items(update_tree(entries)));
    ASSERT_EQ(0, pools.vectors->batch_del_vectordiff_items(
                     records({R"({"fid":"2"})", R"({"fid":"100"})", R"({"fid":"404"})"})));
    expect_index_consistent();
    RawDatabase check(vector_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ("26", check.value("SELECT count(*) FROM image_vector"));
}

TEST_F(VectorDiffDatabasePoolTest, AMissingTriggerIsCreatedOnOpen) {
    close();
    {
        RawDatabase raw(vector_path);
        ASSERT_EQ(SQLITE_OK, raw.exec("DROP TRIGGER tr_delete_for_lsh_code_table"));
        ASSERT_EQ(SQLITE_OK, raw.exec("DROP TRIGGER tr_insert_for_lsh_code_table"));
    }
    open();
    RawDatabase check(vector_path, SQLITE_OPEN_READONLY);
    EXPECT_EQ((std::vector<std::string>{"tr_delete_for_lsh_code_table", "tr_insert_for_lsh_code_table"}),
              check.column("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));

    ASSERT_EQ(0,
              pools.vectors->batch_add_vectordiff_items({vector_record(1, "k", {"1"}), vector_record(2, "k", {"1"})}));
    ASSERT_EQ(0, pools.vectors->batch_del_vectordiff_items(records({R"({"fid":"1"})"})));
    EXPECT_EQ((std::vector<std::string>{"2"}), matching("k"));
}

TEST_F(VectorDiffDatabasePoolTest, TheVectorCursorLivesInTheVectorFile) {
    std::string cursor = "stale";
    int sync_count = -1;
    int cycle = -1;
    ASSERT_EQ(0, pools.vectors->select_sync_cursor(cursor, sync_count, cycle, "cloud_vector_sync_info"));
    EXPECT_EQ("", cursor);
    EXPECT_EQ(0, sync_count);
    EXPECT_EQ(50, cycle);
    ASSERT_EQ(0, pools.vectors->add_sync_cursor("v-cursor", 4, 60, "cloud_vector_sync_info"));
    reopen();
    ASSERT_EQ(0, pools.vectors->select_sync_cursor(cursor, sync_count, cycle, "cloud_vector_sync_info"));
    EXPECT_EQ("v-cursor", cursor);
    EXPECT_EQ(4, sync_count);
    EXPECT_EQ(60, cycle);
}

// The stored text of a vector is its JSON text with braces made brackets and
// quotes and colons dropped; a plain list of numbers takes a shorter way
// there, and every other shape must come out the same as before.
TEST(VectorTextTest, EveryShapeIsStoredAsItsJsonTextWithoutQuotesAndColons) {
    auto leaf = [](const std::string& value) { return Record(value); };
    auto list = [](const std::vector<Record>& items) {
        Record out;
        for (const Record& item : items) {
            out.push_back(std::make_pair(std::string(), item));
        }
        return out;
    };
    Record object;
    object.push_back(std::make_pair("a", leaf("1")));
    object.push_back(std::make_pair("b", leaf("2")));
    Record mixed_keys;
    mixed_keys.push_back(std::make_pair("k", leaf("1")));
    mixed_keys.push_back(std::make_pair(std::string(), leaf("2")));
    const std::vector<std::pair<Record, std::string>> cases = {
        {list({leaf("0.5"), leaf("-1"), leaf("2e-3")}), "[0.5,-1,2e-3]"},
        {list({leaf("1")}), "[1]"},
        {list({leaf(""), leaf("1"), leaf("")}), "[,1,]"},
        {list({leaf("\xC3\xA9")}), "[\xC3\xA9]"},
        {list({leaf("a/b")}), "[a\\/b]"},
        {list({leaf("x:y")}), "[xy]"},
        {list({leaf("{1}")}), "[[1]]"},
        {list({leaf("say \"hi\"")}), "[say \\hi\\]"},
        {list({leaf("tab\there")}), "[tab\\there]"},
        {list({leaf("back\\slash")}), "[back\\\\slash]"},
        {list({list({leaf("1"), leaf("2")}), list({leaf("3")})}), "[[1,2],[3]]"},
        {list({object}), "[[a1,b2]]"},
        {object, "[a1,b2]"},
        {mixed_keys, "[k1,2]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, VectorDiffDatabase::vector_text(&c.first)) << c.second;
    }
    EXPECT_EQ("", VectorDiffDatabase::vector_text(nullptr));
    Record empty;
    EXPECT_EQ("", VectorDiffDatabase::vector_text(&empty));
    Record text_only("1,2");
    EXPECT_THROW(VectorDiffDatabase::vector_text(&text_only), std::runtime_error);
    Record data_and_items = list({leaf("1")});
    data_and_items.data() = "x";
    EXPECT_THROW(VectorDiffDatabase::vector_text(&data_and_items), std::runtime_error);
}

}  // namespace quendra::drovik::lumivex::test
