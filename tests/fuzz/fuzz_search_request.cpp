// Search requests from the client, run against a small real library written
// through the stores: no request may crash, leak or change a stored row.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "search/file_search_database.h"
#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace {

using boost::property_tree::ptree;
using namespace quendra::drovik::lumivex;

// Ends in "/", so file names are appended to it directly.
std::string g_dir;
FileSearchDatabase* g_store = nullptr;
std::string g_fingerprint;

// push_back keeps the given order and takes each name literally, where put() would split it at
// dots.
ptree record(const std::vector<std::pair<const char*, std::string>>& fields) {
    ptree tree;
    for (const auto& field : fields) {
        tree.push_back(std::make_pair(field.first, ptree(field.second)));
    }
    return tree;
}

// Children with empty names are how a property tree holds a JSON array.
ptree list_of(const std::vector<ptree>& items) {
    ptree list;
    for (const ptree& item : items) {
        list.push_back(std::make_pair(std::string(), item));
    }
    return list;
}

// abort() skips the atexit handlers, so after a failure the temporary directory stays on disk.
void fail(const char* what) {
    std::fprintf(stderr, "fuzz_search_request: %s\n", what);
    std::abort();
}

void write_library() {
    quendra::drovik::base::database::DatabaseKeyProvider no_key;
    std::string main_path = g_dir + "lumivex.db";
    FaceRemarkDatabasePool remarks(no_key);
    FilelistDatabasePool filelist(no_key);
    PicPoiDatabasePool poi(no_key);
    TagsInfoDatabasePool tags(no_key);
    VectorDiffDatabasePool vectors(no_key);
    // Four stores share lumivex.db, while the vectors go to picvector.db; the chain stops at the
    // first store that fails.
    if (remarks.initialize(main_path.c_str()) != 0 || filelist.initialize(main_path.c_str()) != 0 ||
        poi.initialize(main_path.c_str()) != 0 || tags.initialize(main_path.c_str()) != 0 ||
        vectors.initialize((g_dir + "picvector.db").c_str()) != 0) {
        fail("the stores did not open");
    }
    std::vector<ptree> pictures;
    std::vector<ptree> vector_records;
    // Indexed by fid % 4: pictures 4, 8 and 12 get Paris, and 2, 6 and 10 an empty city. The quote
    // in O'Brien would end an SQL literal if it were pasted in unescaped.
    const char* const cities[] = {"Paris", "Tokyo", "", "O'Brien"};
    for (int fid = 1; fid <= 12; ++fid) {
        // Values vary with fid, so a filter can match part of the set: 3, 6, 9 and 12 are in
        // Japan, 2, 6 and 10 have an empty latitude, 5 has another category, 7 another kind of
        // path, and the dates lie one day apart. The % and _ in the street are wildcards to LIKE.
        ptree picture = record({{"fid", std::to_string(fid)},
                                {"file_category", fid == 5 ? "1" : "3"},
                                {"deleted", "false"},
                                {"country", fid % 3 == 0 ? "Japan" : "France"},
                                {"street", "Rue 50% a_b"},
                                {"latitude", fid % 4 == 2 ? "" : "48.85"},
                                {"date_taken", std::to_string(1600000000 + fid * 86400)},
                                {"server_path", fid == 7 ? "/_ULV_.workspace/x.jpg" : "/p/" + std::to_string(fid)},
                                {"file_name", "IMG_" + std::to_string(fid) + ".jpg"},
                                {"file_md5", "md5"},
                                {"file_size", std::to_string(fid * 1000)},
                                {"city", cities[fid % 4]}});
        // Odd fids carry tag 1 and even ones tag 22, which gets no row in the tag store below; tag
        // 3 is on every picture.
        picture.push_back(std::make_pair(
            "tags_tree", list_of({record({{"tag_id", fid % 2 ? "1" : "22"}, {"tag_type", "1"}}),
                                  record({{"tag_id", "3"}, {"tag_type", "3"}})})));
        picture.push_back(std::make_pair("poi_tree", list_of({record({{"poi_name", "Tower " + std::to_string(fid)}})})));
        pictures.push_back(picture);
        // For fid 4 the codes are "a#b1#OR"; OR is also an operator word in FTS5 queries.
        ptree vector = record({{"fid", std::to_string(fid)}, {"lsh", "a#b" + std::to_string(fid % 3) + "#OR"}});
        // The first number repeats: fids 1, 6 and 11 share the vector (1, 0.5, -1) although their
        // codes differ.
        vector.push_back(std::make_pair("vector", list_of({ptree(std::to_string(fid % 5)), ptree("0.5"), ptree("-1")})));
        vector_records.push_back(vector);
    }
    if (filelist.batch_add_filelist_items(pictures) != 0 || poi.batch_add_pic_poi_items(pictures) != 0 ||
        tags.batch_add_tags_info_items({record({{"tag_id", "1"}, {"type", "1"}, {"name", "cat"}}),
                                        record({{"tag_id", "3"}, {"type", "3"}, {"name", "Alice"}})}) != 0 ||
        remarks.batch_add_faceremark_items(
            {record({{"tag_id", "3"}, {"name", "Mom"}, {"relation_ship", "mother"}})}) != 0 ||
        vectors.batch_add_vectordiff_items(vector_records) != 0) {
        fail("the library could not be written");
    }
    // Closed before fingerprint() and the search store open the finished files on connections of
    // their own.
    vectors.close();
    tags.close();
    poi.close();
    filelist.close();
    remarks.close();
}

// Every stored row of both files, in one text.
std::string fingerprint() {
    std::string out;
    for (const char* file : {"lumivex.db", "picvector.db"}) {
        sqlite3* db = nullptr;
        // Read-only, so taking the fingerprint cannot create a missing file or change a row.
        if (sqlite3_open_v2((g_dir + file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            fail("a library file did not open");
        }
        sqlite3_stmt* tables = nullptr;
        // Sorted by name, so that two fingerprints list the tables in the same order and can be
        // compared as text.
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &tables,
                           nullptr);
        while (sqlite3_step(tables) == SQLITE_ROW) {
            // Copied at once, because SQLite's pointer is valid just until the next step of this
            // statement.
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
            out += name + ":";
            sqlite3_stmt* rows = nullptr;
            // If this cannot be prepared, rows stays null, the step below returns an error and the
            // table adds just its name.
            sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\"").c_str(), -1, &rows, nullptr);
            while (sqlite3_step(rows) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(rows); ++i) {
                    const unsigned char* text = sqlite3_column_text(rows, i);
                    // SQL NULL arrives as a null pointer, which a string cannot append; the row
                    // (1, NULL) reads "1|NULL|".
                    out += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
                    out += '|';
                }
            }
            sqlite3_finalize(rows);
        }
        // Statements have to be finalized first, since sqlite3_close refuses a connection that
        // still has some.
        sqlite3_finalize(tables);
        sqlite3_close(db);
    }
    return out;
}

// The library is made afresh for every run and removed when it ends.
void remove_library() {
    // The handler is registered before the store is made, so the pointer can still be null here.
    if (g_store != nullptr) {
        g_store->close();
    }
    boost::filesystem::remove_all(g_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/lumivex_fuzz_search_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        fail("no temporary directory");
    }
    g_dir = std::string(pattern) + "/";
    // Registered after g_dir was constructed, so at exit the handler runs before that string is
    // destroyed.
    std::atexit(&remove_library);
    write_library();
    // Taken before the search store opens, so a row altered by its opening would count as a change
    // too.
    g_fingerprint = fingerprint();
    g_store = new FileSearchDatabase();
    if (g_store->initialize((g_dir + "lumivex.db").c_str(), nullptr, 0) != 0) {
        fail("the search store did not open");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static unsigned long runs = 0;
    std::string query(reinterpret_cast<const char*>(data), size);
    std::vector<ptree> results;
    int search_type = 0;
    // The return value is ignored, so a request may be refused; what counts is the results and the
    // stored rows.
    g_store->execute_search(query, results, search_type);
    if (results.size() > 13) {
        fail("more results than pictures");
    }
    // Comparing every row is slow; a sample of the runs is enough.
    if (++runs % 64 == 0 && fingerprint() != g_fingerprint) {
        fail("a search changed the library");
    }
    return 0;
}
