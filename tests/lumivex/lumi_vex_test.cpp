/*
 * Drives the component through its exported functions and the IPicProcesser behind them, against
 * real SQLite files in temporary directories. init queues the opening of the stores, so a test
 * drains the queues before it searches, registers on_result with an Answers object, and matches
 * what arrives there to the cookies execute_search handed out. The component is one per process,
 * so a test that starts it also has to stop it, or the next test begins with queues still running.
 * The later tests cover stopping under load, process exit, and requests or stored bytes that are
 * too deep, too large or ill-formed.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/message_loop.h"
#include "base/platform_api_mac.h"
#include "base/seams_for_testing.h"
#include "base/util.h"
#include "client_database_fixture.h"
#include "lumivex/lumi_vex.h"
#include "lumivex/lumi_vex_for_testing.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/store_fixture.h"
#include "support/store_records.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace quendra::drovik::lumivex::test {

namespace {

// One call of the search callback. The vector in Answers keeps these in arrival order, which
// several tests rely on when they compare answer i with query i.
struct Answer {
    long long cookie;
    BrowserCode code;
    std::string text;
};

// What the client's search callback received.
struct Answers {
    // Guards received: the component appends from its own thread while the test thread waits or
    // copies.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Answer> received;

    // Returns false on a timeout. More answers than asked for also satisfy it, so a test that must
    // rule out an extra answer drains the queues afterwards and checks the exact number.
    bool wait_for(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return received.size() >= count; });
    }
    // Hands out a copy made under the lock, so a caller can walk it while further answers are
    // still being appended.
    std::vector<Answer> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
};

// user_data must be an Answers that stays alive as long as the callback can still be called with
// it.
void on_result(void* user_data, long long cookie, BrowserCode code, std::string text) {
    Answers* answers = static_cast<Answers*>(user_data);
    std::lock_guard<std::mutex> lock(answers->mutex);
    answers->received.push_back({cookie, code, text});
    // Notifying with the mutex still held means that a waiter cannot return, and its Answers go
    // out of scope, before this call is done.
    answers->cv.notify_all();
}

// Waits until the opening of the stores, queued by init, has run.
void wait_for_stores() { drain_queues(); }

// Reduces an answer to its fids in row order, so rows 3, 2 and 1 give "3,2,1". An empty result
// array gives an empty string, which stays distinct from "no result" for an answer without that
// key; a row without a fid shows as "?".
std::string fids_of(const std::string& answer_text) {
    boost::property_tree::ptree tree = base::util::convert_string_to_ptree(answer_text);
    std::string fids;
    auto result = tree.get_child_optional("result");
    if (!result) {
        return "no result";
    }
    // Array elements have empty keys in a property tree, so only the second half of the pair
    // carries the row.
    for (const auto& row : *result) {
        if (!fids.empty()) {
            fids += ",";
        }
        fids += row.second.get<std::string>("fid", "?");
    }
    return fids;
}

// Against the fixture's dates 100, 200, 300 and 900 this finds fids 1 to 3: both bounds are
// inclusive, and 900 lies outside. The newest comes first, hence the "3,2,1" expected throughout.
const char g_time_query[] = "{\"search_type\":1,\"time\":[{\"from\":100,\"to\":300}]}";

// Gives each test its own directory with a four-picture lumivex.db, but leaves init to the test,
// so that it can add rows or further files before the stores open.
class LumiVexTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string schema = g_client_lumivex_schema;
        // The schema has to come first, as the rows go into its image_filelist table. Fids 1 and 3
        // share the city Lisbon, so a city search has more than one row to order.
        ASSERT_TRUE(write_database(_dir.file("lumivex.db"), schema +
                                                                picture_row_sql(1, 100, "/photos/a.jpg", "Lisbon") +
                                                                picture_row_sql(2, 200, "/photos/b.jpg", "Porto") +
                                                                picture_row_sql(3, 300, "/photos/c.jpg", "Lisbon") +
                                                                picture_row_sql(4, 900, "/photos/d.jpg", "Faro")));
    }
    // Runs even when an assertion ended the test early, and before _dir and _answers are
    // destroyed, so the component is stopped while its files and the callback's target still
    // exist. A test that already called uninit just makes a second call that finds nothing
    // running.
    void TearDown() override { uninit(); }

    TempDir _dir;
    Answers _answers;
};

}  // namespace

TEST(LumiVexEntryPoints, InitWithEmptyDirectoryStartsNothing) {
    // The refusal comes before the message loop is started, so there is nothing for the following
    // uninit to stop.
    EXPECT_EQ(7, init(""));
    EXPECT_FALSE(base::messageloop::message_loop_manager());
    uninit();
    EXPECT_FALSE(base::messageloop::message_loop_manager());
}

TEST(LumiVexEntryPoints, UninitWithoutInitAndSearchesBeforeInit) {
    IPicProcesser* processer = get_lumi_vex_processer();
    ASSERT_NE(nullptr, processer);
    long long cookie = -5;
    // The same early search is reported differently on the two paths: the interface returns 5, the
    // exported function returns 0. A caller of the exported function can only tell from the
    // cookie, which keeps its -5.
    EXPECT_EQ(5, processer->execute_search(&cookie, g_time_query));
    EXPECT_EQ(0, execute_search(&cookie, g_time_query));
    EXPECT_EQ(-5, cookie);
    EXPECT_EQ(0, processer->refresh_cache());
    EXPECT_EQ(0, refresh_cache());
    uninit();
    // A later start still starts the queues.
    TempDir dir;
    EXPECT_EQ(0, init(dir.dir()));
    EXPECT_TRUE(base::messageloop::message_loop_manager());
    uninit();
}

TEST_F(LumiVexTest, SearchesAnswerInCookieOrderWithTheExactText) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    std::vector<long long> cookies;
    for (int i = 0; i < 3; ++i) {
        long long cookie = 0;
        ASSERT_EQ(0, execute_search(&cookie, g_time_query));
        cookies.push_back(cookie);
    }
    // Cookies count up from 1 within one start, and the answers below arrive in that same order.
    EXPECT_EQ((std::vector<long long>{1, 2, 3}), cookies);
    ASSERT_TRUE(_answers.wait_for(3));
    auto answers = _answers.all();
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(cookies[i], answers[i].cookie);
        EXPECT_EQ(0, answers[i].code);
        EXPECT_EQ("3,2,1", fids_of(answers[i].text));
    }
    // find returning 0 pins the beginning of the text: the space after the first comma, the
    // escaped slashes, and server_path as the first field of the newest picture.
    EXPECT_EQ(0u, answers[0].text.find("{\"search_type\":1, \"result\":[{\"server_path\":\"\\/photos\\/c.jpg\","));
    EXPECT_EQ('}', answers[0].text.back());

    // With only a lower bound of 5000, above the latest date of 900, nothing matches. The client
    // still gets an answer, with an empty array.
    long long cookie = 0;
    ASSERT_EQ(0, execute_search(&cookie, "{\"search_type\":1,\"time\":[{\"from\":5000}]}"));
    ASSERT_TRUE(_answers.wait_for(4));
    EXPECT_EQ("{\"search_type\":1, \"result\":[]}", _answers.all()[3].text);
}

TEST_F(LumiVexTest, RefusedSearchesLeaveTheCookieUntouched) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    IPicProcesser* processer = get_lumi_vex_processer();
    long long cookie = 77;
    // An empty query is refused with 7 by the interface but gives 0 from the exported function; a
    // null cookie pointer gives 7 from both.
    EXPECT_EQ(7, processer->execute_search(&cookie, ""));
    EXPECT_EQ(0, execute_search(&cookie, ""));
    EXPECT_EQ(77, cookie);
    EXPECT_EQ(7, processer->execute_search(nullptr, g_time_query));
    EXPECT_EQ(7, execute_search(nullptr, g_time_query));
    // The refusals consumed no cookie.
    ASSERT_EQ(0, processer->execute_search(&cookie, g_time_query));
    EXPECT_EQ(1, cookie);

    // Both halves of the registration are required. As with searches, the exported function
    // answers 0 where the interface answers 7, so its return value does not show that the pair was
    // refused.
    EXPECT_EQ(7, processer->set_search_result_callback(nullptr, &on_result));
    Answers other;
    EXPECT_EQ(7, processer->set_search_result_callback(&other, nullptr));
    EXPECT_EQ(0, set_search_result_callback(&other, nullptr));
    EXPECT_EQ(0, set_search_result_callback(nullptr, &on_result));
    // The refused registrations kept the earlier pair.
    ASSERT_EQ(0, processer->execute_search(&cookie, g_time_query));
    EXPECT_EQ(2, cookie);
    ASSERT_TRUE(_answers.wait_for(2));
    // An answer sent to the wrong receiver could still be under way after the second one arrived;
    // draining first gives the check that other is empty its meaning.
    drain_queues();
    EXPECT_EQ(2, _answers.all().back().cookie);
    EXPECT_TRUE(other.all().empty());
}

TEST_F(LumiVexTest, WithoutACallbackAnswersAreDropped) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    long long cookie = 0;
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    // Without this drain the first search might be answered only after the callback is registered
    // below, and would then reach it.
    drain_queues();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    ASSERT_TRUE(_answers.wait_for(1));
    drain_queues();
    auto answers = _answers.all();
    ASSERT_EQ(1u, answers.size());
    // The unheard search still used up cookie 1, so the only answer received carries 2.
    EXPECT_EQ(2, answers[0].cookie);
}

TEST_F(LumiVexTest, ManyClientThreadsEachGetAUniqueCookieAndOneAnswer) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    const int threads = 8;
    const int per_thread = 25;
    // Guards only the list of cookies the client threads collect; the answers have their own
    // mutex.
    std::mutex mutex;
    std::vector<long long> cookies;
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) {
                long long cookie = 0;
                EXPECT_EQ(0, execute_search(&cookie, g_time_query));
                std::lock_guard<std::mutex> lock(mutex);
                cookies.push_back(cookie);
            }
        });
    }
    // After the joins no thread writes to cookies any more, so it is read below without the lock.
    for (auto& client : clients) {
        client.join();
    }
    ASSERT_TRUE(_answers.wait_for(threads * per_thread, std::chrono::seconds(60)));
    // Waiting for 8 * 25 = 200 answers would not notice a 201st; the drain lets any extra one
    // arrive before the comparison.
    drain_queues();
    std::set<long long> unique(cookies.begin(), cookies.end());
    EXPECT_EQ(static_cast<size_t>(threads * per_thread), unique.size());
    // A multiset keeps duplicates, so a cookie answered twice makes the comparison fail where a
    // plain set would hide it.
    std::multiset<long long> answered;
    for (const auto& answer : _answers.all()) {
        answered.insert(answer.cookie);
        EXPECT_EQ(0, answer.code);
    }
    EXPECT_EQ(std::multiset<long long>(cookies.begin(), cookies.end()), answered);
}

TEST_F(LumiVexTest, InitUninitInitOpensTheStoresAgainAndCookiesStartAtOne) {
    LogCapture capture;
    capture.install();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, init(_dir.dir()));
        wait_for_stores();
        ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
        long long cookie = 0;
        ASSERT_EQ(0, get_lumi_vex_processer()->execute_search(&cookie, g_time_query)) << round;
        EXPECT_EQ(1, cookie);
        // _answers is not cleared between the rounds, so round 0 waits for one answer and round 1
        // for two, while the cookie is 1 in both.
        ASSERT_TRUE(_answers.wait_for(static_cast<size_t>(round + 1)));
        EXPECT_EQ("3,2,1", fids_of(_answers.all().back().text));
        uninit();
        EXPECT_FALSE(base::messageloop::message_loop_manager());
    }
    // Logging works again after a completed stop.
    ASSERT_EQ(0, init(_dir.dir()));
    capture.install();
    internal_log(32, "after the restarts");
    EXPECT_TRUE(capture.wait_for("after the restarts"));
}

TEST(LumiVexStores, StoresThatCannotOpenStillAnswerInitAndRefuseSearches) {
    TempDir dir;
    ASSERT_TRUE(write_database(dir.file("blocker"), "CREATE TABLE t(x);"));
    // A data directory below a regular file: no database can be created there.
    std::string data_dir = dir.file("blocker") + "/";
    // init reports success because the opening is only queued. The failure shows later, as a 6
    // from the interface's execute_search, where a component that was never started gives 5.
    ASSERT_EQ(0, init(data_dir));
    wait_for_stores();
    IPicProcesser* processer = get_lumi_vex_processer();
    long long cookie = 9;
    EXPECT_EQ(6, processer->execute_search(&cookie, g_time_query));
    EXPECT_EQ(0, execute_search(&cookie, g_time_query));
    EXPECT_EQ(9, cookie);
    uninit();
}

TEST_F(LumiVexTest, AnExistingClientDatabaseIsSearchedWithoutBeingChanged) {
    std::string database = _dir.file("lumivex.db");
    // Ties a tag to picture 2 and a place name to picture 4, so that each query below has its own
    // answer. No query here reads the sync_cursor row; it is there to show that it survives.
    ASSERT_TRUE(write_database(database,
                               "INSERT INTO tags_info(tag_id, type, name) VALUES (501, 3, 'Grandma');"
                               "INSERT INTO image_face_relation_tags VALUES (2, 501, 3);"
                               "INSERT INTO image_poi_info(fid, poi_name) VALUES (4, 'Old Lighthouse');"
                               "INSERT INTO sync_cursor VALUES ('lumi_vex_sync_info', 'cursor-1', 3, 50);"));
    // Taken after the extra rows and before init, so that any difference found later comes from
    // the component.
    const std::string before = database_snapshot(database);
    ASSERT_FALSE(before.empty());

    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    const char* queries[] = {
        "{\"search_type\":1,\"people\":[\"Grandma\"]}",
        "{\"search_type\":1,\"site\":{\"Street\":[\"Lighthouse\"]}}",
        "{\"search_type\":1,\"site\":{\"City\":[\"Lisbon\"]}}",
    };
    for (const char* query : queries) {
        long long cookie = 0;
        ASSERT_EQ(0, execute_search(&cookie, query));
    }
    ASSERT_TRUE(_answers.wait_for(3));
    auto answers = _answers.all();
    // The three answers show that people are found through the tag relation, that "Lighthouse"
    // matches inside the stored "Old Lighthouse", and that a city search also lists the newest
    // picture first.
    EXPECT_EQ("2", fids_of(answers[0].text));
    EXPECT_EQ("4", fids_of(answers[1].text));
    EXPECT_EQ("3,1", fids_of(answers[2].text));
    uninit();

    // The component adds the vector database beside it and the two relation
    // indexes the search reads; everything else in this one stays as it was:
    // same schema, same rows.
    std::string after = database_snapshot(database);
    for (const char* index :
         {"index|idx_image_face_relation_tags_$_fid|image_face_relation_tags|CREATE INDEX "
          "idx_image_face_relation_tags_$_fid ON image_face_relation_tags(fid)\n",
          "index|idx_image_face_relation_tags_$_tag_id_fid|image_face_relation_tags|CREATE INDEX "
          "idx_image_face_relation_tags_$_tag_id_fid ON image_face_relation_tags(tag_id, fid)\n"}) {
        // Each expected index entry must be there and is cut out exactly, so the final comparison
        // covers everything else. The assertion has to come before erase, which throws when given
        // npos.
        size_t at = after.find(index);
        ASSERT_NE(std::string::npos, at) << index;
        after.erase(at, std::string(index).size());
    }
    EXPECT_EQ(before, after);
}

namespace {
struct ReentrantClient {
    Answers answers;
    // Atomic because the callback sets it on the component's thread and the test thread reads it.
    std::atomic<bool> returned{false};
};
void uninit_from_callback(void* user_data, long long cookie, BrowserCode code, std::string text) {
    ReentrantClient* client = static_cast<ReentrantClient*>(user_data);
    uninit();
    // Set before on_result publishes the answer, so a test that has seen the answer is certain to
    // see this flag as well.
    client->returned = true;
    on_result(&client->answers, cookie, code, text);
}
}  // namespace

TEST_F(LumiVexTest, UninitFromInsideTheSearchCallbackIsRefusedWithoutDeadlock) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ReentrantClient client;
    ASSERT_EQ(0, set_search_result_callback(&client, &uninit_from_callback));
    long long cookie = 0;
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    ASSERT_TRUE(client.answers.wait_for(1));
    EXPECT_TRUE(client.returned.load());
    // The component is still running and answers the next search.
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    // Cookie 2 shows that the refused uninit did not end the session; a new start would have
    // counted from 1 again.
    EXPECT_EQ(2, cookie);
    ASSERT_TRUE(client.answers.wait_for(2));
}

namespace {

// Binary mode keeps the bytes as stored, so the comparison is exact. A file that cannot be opened
// reads as an empty string.
std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory iterator gives its entries in no particular order, so the names are sorted to make
// them comparable.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// However deep a query nests, the search answers its failure code and the
// component goes on: the reader refuses the nesting before it can exhaust
// the database queue's stack.
TEST_F(LumiVexTest, DeeplyNestedQueriesAnswerTheFailureCodeAndTheComponentGoesOn) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    const std::string head = R"({"search_type":1,"thing":)";
    struct Case {
        std::string what;
        std::string query;
        BrowserCode code;
        std::string text;
    };
    // Within the limit (the request object is the first level) it is searched.
    std::vector<Case> cases = {{"at the limit", head + std::string(63, '[') + std::string(63, ']') + "}", 0,
                                "{\"search_type\":1, \"result\":[]}"}};
    // The case above has 63 arrays inside the request object, 64 levels in all, and is searched.
    // 65 arrays make 66 levels and are refused, and the greater depths must end the same way.
    for (int depth : {65, 5000, 200000}) {
        const std::string arrays = std::string(depth, '[');
        // Each repeat opens one more object as the value of "k", and the 1 is the innermost value.
        // The closed variant below needs depth braces plus one for the request object in head.
        const std::string objects = repeated(R"({"k":)", depth) + "1";
        // A refused request is answered with search_type -1, not with the 1 that it carries.
        const std::string refused = "{\"search_type\":-1, \"result\":[]}";
        const std::string at = std::to_string(depth) + " deep";
        cases.push_back({"arrays " + at, head + arrays + std::string(depth, ']') + "}", 3, refused});
        cases.push_back({"arrays " + at + ", unclosed", head + arrays, 3, refused});
        cases.push_back({"objects " + at, head + objects + std::string(depth, '}') + "}", 3, refused});
        cases.push_back({"objects " + at + ", unclosed", head + objects, 3, refused});
    }
    for (const Case& c : cases) {
        long long cookie = 0;
        // The refusal is not visible here: execute_search still returns 0 and hands out a cookie,
        // and code 3 comes through the callback. Cases and answers can be paired by index because
        // answers arrive in cookie order.
        ASSERT_EQ(0, execute_search(&cookie, c.query)) << c.what;
    }
    long long cookie = 0;
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    ASSERT_TRUE(_answers.wait_for(cases.size() + 1));
    auto answers = _answers.all();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].code, answers[i].code);
        EXPECT_EQ(cases[i].text, answers[i].text);
    }
    EXPECT_EQ(0, answers.back().code);
    EXPECT_EQ("3,2,1", fids_of(answers.back().text));
}

// uninit closes the stores however busy the database queue is: the searches
// still queued are abandoned, a running one is interrupted, and the close
// that the stopped queue dropped runs once the queue threads are joined. The
// next start then searches its own directory.
TEST_F(LumiVexTest, UninitClosesTheStoresAtOnceWhateverTheDatabaseQueueHolds) {
    ASSERT_TRUE(write_shared_code_vectors(_dir.dir(), 3000));
    // A second library whose dates 150 and 250 also fall within g_time_query. An answer of "8,7"
    // therefore proves that the restarted component reads this directory and not the first one.
    TempDir other;
    ASSERT_TRUE(write_database(other.file("lumivex.db"), std::string(g_client_lumivex_schema) +
                                                            picture_row_sql(7, 150, "/other/g.jpg", "Braga") +
                                                            picture_row_sql(8, 250, "/other/h.jpg", "Braga")));
    LogCapture capture;
    capture.install();
    const struct {
        const char* what;
        int searches;
    } cases[] = {
        {"one slow similarity search running", 1},
        {"a backlog of 1,000 slow similarity searches", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the log lines of the previous round, so the wait below is met only by a search of
        // this round.
        capture.clear();
        ASSERT_EQ(0, init(_dir.dir()));
        wait_for_stores();
        Answers answers;
        ASSERT_EQ(0, set_search_result_callback(&answers, &on_result));
        // 1,000 repeats is the most a similarity search may name, since 1,001 are refused. Over
        // 3,000 pictures that makes 3,000,000 matches for one search.
        const std::string slow = shared_code_similarity_query(1000);
        for (int i = 0; i < c.searches; ++i) {
            long long cookie = 0;
            ASSERT_EQ(0, execute_search(&cookie, slow));
        }
        // The first search has begun on the database queue; alone it runs for seconds.
        ASSERT_TRUE(capture.wait_for("FileSearchDatabase::execute_search query = "));
        // The clock starts only once a search is known to be running, so the three seconds measure
        // the interruption, the joins and the closing, and not the start of the search.
        const auto started = std::chrono::steady_clock::now();
        uninit();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        // Neither the interrupted search nor the abandoned ones may reach the callback, not even
        // with a failure code.
        EXPECT_TRUE(answers.all().empty());
        // The last connection of a file closed: SQLite took its write-ahead log away.
        EXPECT_FALSE(boost::filesystem::exists(_dir.file("lumivex.db-wal")));
        EXPECT_FALSE(boost::filesystem::exists(_dir.file("picvector.db-wal")));

        ASSERT_EQ(0, init(other.dir()));
        wait_for_stores();
        ASSERT_EQ(0, set_search_result_callback(&answers, &on_result));
        long long cookie = 0;
        ASSERT_EQ(0, execute_search(&cookie, g_time_query));
        EXPECT_EQ(1, cookie);
        ASSERT_TRUE(answers.wait_for(1));
        // Gives a late answer from the stopped session the chance to arrive; it would make the
        // size 2 or change the cookie.
        drain_queues();
        auto received = answers.all();
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(1, received[0].cookie);
        EXPECT_EQ("8,7", fids_of(received[0].text));
        uninit();
    }
}

// The message loop counts starts, so after init, init, uninit the queues still
// run; what was asked before the uninit is abandoned, and the cookies of the
// next start, which count from 1 again, are each answered once with their
// own search.
TEST_F(LumiVexTest, AnswersOfAnEarlierStartNeverReachTheClient) {
    ASSERT_TRUE(write_shared_code_vectors(_dir.dir(), 3000));
    LogCapture capture;
    capture.install();
    ASSERT_EQ(0, init(_dir.dir()));
    // The second start raises the count to two, so the single uninit below closes the stores but
    // leaves the queues running.
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    const int counts = 300;
    {
        // While the database queue is held, the 300 old searches, the close, the new opening and
        // the 300 new searches all pile up behind it. This is the order in which an old answer
        // could be mistaken for a new one.
        QueueHold hold(Queue::database);
        for (int i = 0; i < 300; ++i) {
            long long cookie = 0;
            ASSERT_EQ(0, execute_search(&cookie, shared_code_similarity_query(1)));
        }
        uninit();
        EXPECT_TRUE(base::messageloop::message_loop_manager());
        ASSERT_EQ(0, init(_dir.dir()));
        // The same receiver is registered again, so an answer from the earlier start would land in
        // _answers and be seen.
        ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
        for (int i = 1; i <= counts; ++i) {
            long long cookie = 0;
            // These cookies run from 1 to 300 just like the abandoned ones, so a cookie alone
            // cannot tell the two apart. The search type can: the old searches were similarity
            // searches, and each expected text is that of a type 3 query.
            ASSERT_EQ(0, execute_search(&cookie, "{\"search_type\":3}"));
            EXPECT_EQ(i, cookie);
        }
    }
    ASSERT_TRUE(_answers.wait_for(counts));
    drain_queues();
    auto answers = _answers.all();
    ASSERT_EQ(static_cast<size_t>(counts), answers.size());
    for (int i = 0; i < counts; ++i) {
        EXPECT_EQ(i + 1, answers[i].cookie);
        EXPECT_EQ(0, answers[i].code);
        EXPECT_EQ("{\"search_type\":3, \"result\":[{\"total_cnt\":\"0\",\"total_size\":\"0\"}]}", answers[i].text);
    }
    // The abandoned searches never asked the (closed) search pool for a store.
    EXPECT_EQ(0u, capture.count_containing("src/search/file_search_database_pool.cpp"));
    // Each query of the new start was run, and logged, exactly once.
    EXPECT_EQ(static_cast<size_t>(counts), capture.count_containing("query = {\"search_type\":3}"));
    // Both starts stopped: the queues go.
    uninit();
    // Three starts in all against the one stop above, so two more are needed before the message
    // loop goes away.
    uninit();
    EXPECT_FALSE(base::messageloop::message_loop_manager());
}

// A client that exits with the queues still running (two starts, one stop)
// has them stopped and joined before the statics they use are destroyed: a
// task under way finishes first, and what it reaches is still there. Each row
// starts its task after init, so the statics it makes on first use come after
// the message loop hooked process exit.
TEST(LumiVexExitDeathTest, QueuesLeftRunningAreJoinedAtProcessExit) {
    using Post = void (*)(std::function<void()>);
    const struct {
        const char* what;
        Post post;
        std::function<bool(const TempDir& dir)> work;
    } rows[] = {
        {"a worker task", [](std::function<void()> task) { base::messageloop::post_worker_task(task); },
         [](const TempDir&) { return true; }},
        {"a database task writing a picture to a store of its own",
         [](std::function<void()> task) { base::messageloop::post_database_task(task); },
         [](const TempDir& dir) {
             StorePools pools;
             return pools.files->initialize(dir.file("own.db").c_str()) == BROWSER_CODE_SUCCESS &&
                    pools.files->batch_add_filelist_items({full_picture_record(5)}) == BROWSER_CODE_SUCCESS;
         }},
        {"a logic task reaching the component",
         [](std::function<void()> task) { base::messageloop::post_logic_task(task); },
         [](const TempDir&) { return get_lumi_vex_processer() != nullptr && refresh_cache() == BROWSER_CODE_SUCCESS; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        // The statement runs in a child process, so the start left open there does not reach the
        // other tests. The child must exit with 0 and also have printed the success line, which
        // rules out a task that was cut off or whose work failed.
        EXPECT_EXIT(
            {
                init(dir.dir());
                init(dir.dir());
                uninit();
                std::atomic<bool> started(false);
                row.post([&] {
                    // Lets the main thread go on to std::exit only when the task is really
                    // running. The references captured here stay valid through the exit, because
                    // std::exit does not unwind the stack and so does not destroy dir, row or
                    // started.
                    started = true;
                    // Long enough for the main thread to be inside std::exit when the work begins,
                    // which is the overlap the test is about.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    std::fprintf(stderr, row.work(dir) ? "the task under way ended\n" : "the task under way failed\n");
                });
                while (!started) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "the task under way ended");
    }
}

// The file names are appended to the directory and opened as C strings; a
// NUL byte would have opened (and turned into a database) the file before it.
TEST(LumiVexEntryPoints, ADirectoryWithANulByteIsRefusedAndOpensNothing) {
    TempDir dir;
    const std::string notes = dir.file("notes.txt");
    {
        std::ofstream out(notes, std::ios::binary);
        out << "plain text, not a database\n";
    }
    // Built by count, because a std::string made from the literal "\0" would stop at the NUL and
    // be empty.
    const std::string nul(1, '\0');
    // The NUL stands in the middle, alone, at the end and at the start. Read as a C string, the
    // first case is exactly the path of notes.txt.
    const std::string cases[] = {notes + nul + "/subdir/", nul, dir.dir() + nul, nul + dir.dir()};
    for (const std::string& data_dir : cases) {
        EXPECT_EQ(7, init(data_dir));
        EXPECT_FALSE(base::messageloop::message_loop_manager());
    }
    uninit();
    EXPECT_EQ("plain text, not a database\n", file_contents(notes));
    // The text file is still the only entry, so no database was created beside it either.
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, names_in(dir.path()));
}

// Over the size limits a search answers its failure code at once and the
// component goes on.
TEST_F(LumiVexTest, OversizedQueriesAnswerTheFailureCode) {
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    std::string words;
    // The bound is inclusive: w0 to w1000 are 1,001 words, one more than the limit.
    for (int i = 0; i <= 1000; ++i) {
        words += (i > 0 ? ",\"w" : "\"w") + std::to_string(i) + "\"";
    }
    const struct {
        const char* what;
        std::string query;
        const char* text;
    } cases[] = {
        {"10 MB of text", R"({"search_type":1,"thing":[")" + std::string(10 * 1000 * 1000, 'x') + "\"]}",
         "{\"search_type\":-1, \"result\":[]}"},
        {"1,001 words", R"({"search_type":1,"thing":[)" + words + "]}", "{\"search_type\":1, \"result\":[]}"},
        {"1,001 similarity codes", shared_code_similarity_query(1001), "{\"search_type\":2, \"result\":[]}"},
    };
    // The expected texts show where each request was stopped. The 10,000,000 characters are
    // refused with search_type -1, while the two lists that are one entry too long are answered
    // under their own types, 1 and 2.
    for (const auto& c : cases) {
        long long cookie = 0;
        ASSERT_EQ(0, execute_search(&cookie, c.query)) << c.what;
    }
    long long cookie = 0;
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    ASSERT_TRUE(_answers.wait_for(4));
    auto answers = _answers.all();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(3, answers[i].code);
        EXPECT_EQ(cases[i].text, answers[i].text);
    }
    EXPECT_EQ("3,2,1", fids_of(answers[3].text));
}

// Every query is logged; a long one in a multi-byte script is cut at the end
// of a character, wherever the byte limit falls.
TEST_F(LumiVexTest, ALongMultibyteQueryIsLoggedOnACharacterBoundary) {
    LogCapture capture;
    capture.install();
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    const std::string prefix = "FileSearchDatabase::execute_search query = ";
    std::vector<std::string> queries;
    // The repeated character takes three bytes, so pads of 0, 1 and 2 shift it through every
    // position relative to the byte limit. At least one of the queries therefore has the limit
    // inside a character.
    for (int pad = 0; pad < 3; ++pad) {
        queries.push_back(R"({"search_type":1,"thing":[")" + std::string(pad, 'a') + repeated("\xE6\xBC\xA2", 1000) +
                          "\"]}");
        long long cookie = 0;
        ASSERT_EQ(0, execute_search(&cookie, queries.back()));
    }
    ASSERT_TRUE(_answers.wait_for(queries.size()));
    drain_queues();
    size_t found = 0;
    for (const LogLine& line : capture.lines()) {
        if (line.text.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        SCOPED_TRACE(found);
        // Stops the test before queries[found] would be read past its end, should more query lines
        // be logged than were sent.
        ASSERT_LT(found, queries.size());
        const std::string whole = prefix + queries[found];
        // Backing up to a character boundary gives away two bytes at most, so a line much shorter
        // than the limit means that too much was cut.
        EXPECT_GE(line.text.size(), 2045u);
        // The logged text must be an unchanged beginning of the query, with no ellipsis or
        // replacement character added at the cut.
        EXPECT_EQ(whole.substr(0, line.text.size()), line.text);
        EXPECT_TRUE(base::util::is_valid_utf8(line.text));
        ++found;
    }
    EXPECT_EQ(queries.size(), found);
}

// The stores keep whatever bytes the server sent; the answer is always valid
// JSON, with U+FFFD for what is not UTF-8.
TEST_F(LumiVexTest, AStoredIllFormedNameComesBackAsAReplacementInValidJson) {
    // CAST makes SQLite store the bytes as TEXT without checking them. E9 opens a multi-byte
    // sequence that the next byte, 2E, does not continue, and 80 is a continuation byte with
    // nothing to continue, so each column holds exactly one ill-formed byte.
    ASSERT_TRUE(write_database(_dir.file("lumivex.db"),
                               "UPDATE image_filelist SET file_name = CAST(X'636166E92E6A7067' AS TEXT),"
                               " server_path = CAST(X'2F70686F746F732F80622E6A7067' AS TEXT) WHERE fid = 2;"));
    ASSERT_EQ(0, init(_dir.dir()));
    wait_for_stores();
    ASSERT_EQ(0, set_search_result_callback(&_answers, &on_result));
    long long cookie = 0;
    ASSERT_EQ(0, execute_search(&cookie, g_time_query));
    ASSERT_TRUE(_answers.wait_for(1));
    const std::string text = _answers.all()[0].text;
    EXPECT_TRUE(base::util::is_valid_utf8(text));
    // The literal is split before b.jpg because a hex escape takes every hex digit that follows
    // it, and b is one.
    EXPECT_NE(std::string::npos, text.find("\"server_path\":\"\\/photos\\/\xEF\xBF\xBD" "b.jpg\""));
    boost::property_tree::ptree tree;
    ASSERT_TRUE(base::util::convert_string_to_ptree(text, tree));
    EXPECT_EQ("3,2,1", fids_of(text));
    // The changed picture has fid 2, which is the second row of "3,2,1".
    EXPECT_EQ("caf\xEF\xBF\xBD.jpg", std::next(tree.get_child("result").begin())->second.get<std::string>(
                                         "server_filename"));
}

TEST(PicProcesser, PassThroughOperations) {
    // The update numbers belong to the process and not to a start, so the 1 and 2 below hold only
    // while no other test in this program calls execute_update before this one.
    IPicProcesser* processer = get_lumi_vex_processer();
    boost::property_tree::ptree tree;
    // Numbered from 1 in the process, and on across stops and starts.
    EXPECT_EQ(1, processer->execute_update(LUMI_VEX_DATA_TYPE_FILE_LIST, tree));
    EXPECT_EQ(2, processer->execute_update(LUMI_VEX_DATA_TYPE_TAGS, tree));
    EXPECT_EQ(0, processer->update_filelist_db(false, "[{\"fs_id\":12}]"));
    EXPECT_EQ(0, processer->set_internal_param(""));
    EXPECT_EQ(0, processer->set_common_param("{}"));
    EXPECT_EQ(0, processer->set_lumi_vex_log_cb(nullptr));
    Answers answers;
    // Unlike the calls above, registering a callback needs a started component and returns 5
    // without one.
    EXPECT_EQ(5, processer->set_search_result_callback(&answers, &on_result));

    TempDir dir;
    ASSERT_EQ(0, init(dir.dir()));
    EXPECT_EQ(3, processer->execute_update(LUMI_VEX_DATA_TYPE_FILE_LIST, tree));
    uninit();
    // The numbering goes on while the component is stopped: 3 was given during a start, 4 comes
    // after its uninit, and 5 in the next start.
    EXPECT_EQ(4, processer->execute_update(LUMI_VEX_DATA_TYPE_FACE_REMARK, tree));
    ASSERT_EQ(0, init(dir.dir()));
    EXPECT_EQ(5, processer->execute_update(LUMI_VEX_DATA_TYPE_VECTOR, tree));
    uninit();
}

// The stand-in client moves the component's clock through this one export.
TEST(LumiVexForTesting, TheClockHookMovesTheComponentsTickAndNothingElse) {
    base::seams::ScopedClockOffset restore;
    // Advancing by 0 moves nothing and just returns the current tick.
    const long long before = lumi_vex_advance_clock_for_testing(0);
    EXPECT_LE(before, base::platform::get_tick_count());
    // A negative step is refused with -1, so the clock cannot be turned back through this call.
    EXPECT_EQ(-1, lumi_vex_advance_clock_for_testing(-5));
    const long long wall = base::platform::get_now_milliseconds_time();
    const long long after = lumi_vex_advance_clock_for_testing(600000);
    EXPECT_GE(after, before + 600000);
    // Allows a minute of real running time on top of the 600,000 ms step, so a slow machine does
    // not fail the test while a step applied twice still would.
    EXPECT_LT(after, before + 600000 + 60000);
    // The wall-clock reading has moved forward by the same step as the tick.
    EXPECT_GE(base::platform::get_now_milliseconds_time(), wall + 600000);
}

}  // namespace quendra::drovik::lumivex::test
