/*
 * Builds property-tree records in the shape the stores take and writes them through the stores'
 * own pools, so that search tests start from files the stores produced. A TestPicture becomes a
 * record in picture_record, and write_pictures puts the batch into the file list and the places;
 * tags, remarks and vectors follow through one shared template. The parts are tied together by fid
 * and tag_id alone, so these must agree across the tables of write_fixture_library. The writers
 * use ASSERT macros, which on failure return only from the function they stand in.
 */
#include "search_test_library.h"

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

// Coordinates are kept as text, so the digits reach the record as written.
struct TestPlace {
    const char* country;
    const char* province;
    const char* city;
    const char* street;
    const char* latitude;
    const char* longitude;
};

// TestPicture's place is an index into this table, and write_fixture_library gives the indexes
// names, so new places belong at the end.
const TestPlace kPlaces[] = {
    {"France", "Île-de-France", "Paris", "Rue de Rivoli", "48.856613", "2.352222"},
    {"Japan", "Tokyo", "Tokyo", "Omotesando", "35.665498", "139.712341"},
    {"Ireland", "Leinster", "Dublin", "O'Brien Road", "53.349805", "-6.260310"},
    {"Ireland", "Leinster", "Dublin", "Grafton Street", "53.341881", "-6.259818"},
};

// Appends with push_back instead of the tree's own put, which would split a key at its dots and
// replace an existing member. The members keep the order of the calls.
void put(ptree& tree, const char* key, const std::string& value) { tree.push_back(std::make_pair(key, ptree(value))); }
// Numbers are stored as decimal text. A literal 0 also lands here: converting an int to long long
// ranks ahead of building a std::string from a null pointer.
void put(ptree& tree, const char* key, long long value) { put(tree, key, std::to_string(value)); }

base::database::DatabaseKeyProvider no_key() { return base::database::DatabaseKeyProvider(); }

}  // namespace

// Seconds at the start of day n, counted from the fixed first day: n = 10 gives 1609459200 +
// 864000 = 1610323200.
long long fixture_day(int n) { return 1609459200LL + 86400LL * n; }

ptree picture_record(const TestPicture& picture) {
    // A negative place means none, and the location members below become empty strings; an index
    // must otherwise be within kPlaces.
    const TestPlace* place = picture.place >= 0 ? &kPlaces[picture.place] : nullptr;
    // An hour into the day, so a range from fixture_day(n) to fixture_day(n + 1) encloses the
    // picture with room on both sides. The other times below are offset by 30, 60 or 120 seconds,
    // except local_ctime, which equals the date taken.
    long long date = fixture_day(picture.day) + 3600;
    // For a path without a slash rfind returns npos, and adding 1 wraps to 0, so the whole path
    // becomes the name.
    std::string name = picture.server_path.substr(picture.server_path.rfind('/') + 1);
    ptree record;
    put(record, "fid", picture.fid);
    put(record, "file_category", picture.category);
    put(record, "deleted", "false");
    // Year, month and day are the same in each record and do not follow picture.day; tests that
    // depend on time have to use date_taken.
    put(record, "year", "2021");
    put(record, "month", "1");
    put(record, "day", "1");
    put(record, "action_type", 0);
    put(record, "duration", 0);
    put(record, "country", place ? place->country : "");
    put(record, "province", place ? place->province : "");
    put(record, "district", "");
    put(record, "street", place ? place->street : "");
    put(record, "latitude", place ? place->latitude : "");
    put(record, "longitude", place ? place->longitude : "");
    put(record, "date_taken", date);
    put(record, "ctime", date + 60);
    put(record, "mtime", date + 120);
    put(record, "resolution", "4032x3024");
    put(record, "orientation", "1");
    put(record, "server_path", picture.server_path);
    put(record, "file_name", name);
    put(record, "file_md5", "md5-" + std::to_string(picture.fid));
    put(record, "file_size", picture.size);
    put(record, "faceinfo", "");
    put(record, "city", place ? place->city : "");
    put(record, "local_ctime", date);
    put(record, "local_mtime", date + 30);
    ptree tags;
    // Children with empty keys form the tree's notion of an array. A tag listed twice gives two
    // relations, which picture 21 of the fixture uses.
    for (long long tag : picture.tags) {
        ptree relation;
        put(relation, "tag_id", tag);
        // The type follows from the id: 201 is a person (3), 101 and 22 are things (1). The type
        // given to tag_record for the same id must agree.
        put(relation, "tag_type", tag >= 200 && tag < 300 ? 3 : 1);
        tags.push_back(std::make_pair(std::string(), relation));
    }
    record.push_back(std::make_pair("tags_tree", tags));
    ptree pois;
    for (const std::string& name_of_poi : picture.pois) {
        ptree poi;
        put(poi, "poi_name", name_of_poi);
        put(poi, "poi_tag", "landmark");
        // A place of interest borrows the picture's street as its address, and has none when the
        // picture has no place.
        put(poi, "poi_addr", place ? place->street : "");
        put(poi, "poi_direction", "north");
        put(poi, "poi_distance", "120");
        pois.push_back(std::make_pair(std::string(), poi));
    }
    record.push_back(std::make_pair("poi_tree", pois));
    return record;
}

ptree tag_record(long long tag_id, int type, const std::string& name) {
    ptree record;
    put(record, "tag_id", tag_id);
    put(record, "type", type);
    put(record, "name", name);
    put(record, "visible", "true");
    put(record, "cover_fid", 0);
    put(record, "user_uk", "");
    put(record, "phone_num", "");
    put(record, "relation_ship", "");
    put(record, "avatar_fid", 0);
    put(record, "face_count", 0);
    return record;
}

// The type is fixed at 3, the one used for people. user_uk is derived from the tag, so 202 gives
// "41000202" and differs from person to person.
ptree face_remark_record(long long tag_id, const std::string& name, const std::string& relation) {
    ptree record;
    put(record, "tag_id", tag_id);
    put(record, "type", 3);
    put(record, "name", name);
    put(record, "visible", "true");
    put(record, "cover_fid", 0);
    put(record, "user_uk", "41000" + std::to_string(tag_id));
    put(record, "phone_num", "+1-555-0100");
    put(record, "relation_ship", relation);
    put(record, "avatar_fid", 0);
    put(record, "face_count", 2);
    return record;
}

// The vector's numbers are taken as text and passed on unrounded. The codes in `lsh` are one
// string, joined by "#".
ptree vector_record(long long fid, const std::string& lsh, const std::vector<std::string>& numbers) {
    ptree record;
    put(record, "fid", fid);
    put(record, "lsh", lsh);
    put(record, "ctime", 1700000000LL);
    ptree vector;
    for (const std::string& number : numbers) {
        vector.push_back(std::make_pair(std::string(), ptree(number)));
    }
    record.push_back(std::make_pair("vector", vector));
    return record;
}

void write_pictures(const std::string& dir, const std::vector<ptree>& records) {
    // No separator is added, so `dir` must end with a slash.
    std::string path = dir + "lumivex.db";
    // The face-remark pool is the first the client opens on the file.
    FaceRemarkDatabasePool remarks(no_key());
    ASSERT_EQ(0, remarks.initialize(path.c_str()));
    FilelistDatabasePool filelist(no_key());
    ASSERT_EQ(0, filelist.initialize(path.c_str()));
    PicPoiDatabasePool poi(no_key());
    ASSERT_EQ(0, poi.initialize(path.c_str()));
    // A file-list batch is written to the file list, then to the places.
    ASSERT_EQ(0, filelist.batch_add_filelist_items(records));
    ASSERT_EQ(0, poi.batch_add_pic_poi_items(records));
    poi.close();
    filelist.close();
    remarks.close();
}

namespace {

// Opens a pool on `path`, adds the records as one batch and closes it.
template <typename Pool>
void write_through(const std::string& path, const std::vector<ptree>& records,
                   BrowserCode (Pool::*add)(const std::vector<ptree>&)) {
    // Pool is deduced from the class of the member function passed in, so callers name only the
    // method and cannot pair it with the wrong pool.
    Pool pool(no_key());
    ASSERT_EQ(0, pool.initialize(path.c_str()));
    // The parentheses are required, since a call binds tighter than the .* operator.
    ASSERT_EQ(0, (pool.*add)(records));
    pool.close();
}

}  // namespace

void write_tags(const std::string& dir, const std::vector<ptree>& records) {
    write_through(dir + "lumivex.db", records, &TagsInfoDatabasePool::batch_add_tags_info_items);
}

void write_face_remarks(const std::string& dir, const std::vector<ptree>& records) {
    write_through(dir + "lumivex.db", records, &FaceRemarkDatabasePool::batch_add_faceremark_items);
}

// Vectors go to a file of their own and meet the pictures only through the fid; nothing here
// checks that such a picture exists.
void write_vectors(const std::string& dir, const std::vector<ptree>& records) {
    write_through(dir + "picvector.db", records, &VectorDiffDatabasePool::batch_add_vectordiff_items);
}

// Screenshots 20 to 23 carry tag 22. Counted once each they total 1000 + 2000 + 1000 + 4000 = 8000
// bytes; summing distinct sizes would give 7000, and counting relations would give 5 because 21
// lists the tag twice. Pictures 23 to 25 lie in the workspace folder in differing case, while the
// folder of 26 only resembles it. Picture 27 has another category, and 28 has apostrophes in its
// name.
void write_fixture_library(const std::string& dir) {
    // Positions in kPlaces, which have to follow that table's order; -1 stands for no place.
    const int paris = 0;
    const int tokyo = 1;
    const int obrien = 2;
    const int grafton = 3;
    const int none = -1;
    // Tags: 101 cat, 102 dog, 103 beach, 104-107 words with LIKE wildcards,
    // 108 pebble, 22 screenshot; people 201 Alice, 202 Bob, 203 (no name),
    // 204 Carol.
    const std::vector<TestPicture> pictures = {
        {1, 3, 10, paris, "/Photos/2021/IMG_0001.jpg", 2100000, {101}, {"Louvre Museum"}},
        {2, 3, 200, paris, "/Photos/2021/IMG_0002.jpg", 2200000, {201}, {"Eiffel Tower"}},
        {3, 3, 50, tokyo, "/Photos/2021/IMG_0003.jpg", 2300000, {101, 202}, {"Tokyo Tower"}},
        {4, 3, 300, none, "/Photos/2021/IMG_0004.jpg", 2400000, {101}, {}},
        {5, 3, 120, obrien, "/Photos/2021/IMG_0005.jpg", 2500000, {203}, {"Trinity College"}},
        {6, 3, 400, none, "/Photos/2022/IMG_0006.jpg", 2600000, {102, 201}, {}},
        {7, 3, 80, tokyo, "/Photos/2021/IMG_0007.jpg", 2700000, {103}, {}},
        {8, 3, 90, paris, "/Photos/2021/IMG_0008.jpg", 2800000, {204}, {}},
        {9, 3, 260, none, "/Photos/2021/IMG_0009.jpg", 2900000, {104}, {}},
        {10, 3, 270, none, "/Photos/2021/IMG_0010.jpg", 3000000, {105}, {}},
        {11, 3, 280, none, "/Photos/2021/IMG_0011.jpg", 3100000, {106}, {}},
        {12, 3, 290, none, "/Photos/2021/IMG_0012.jpg", 3200000, {107}, {}},
        {13, 3, 30, grafton, "/Photos/2021/IMG_0013.jpg", 3300000, {102}, {}},
        {14, 3, 150, none, "/Photos/2021/IMG_0014.jpg", 3400000, {202, 103}, {}},
        {15, 3, 160, tokyo, "/Photos/2021/IMG_0015.jpg", 3500000, {}, {}},
        {16, 3, 170, paris, "/Photos/2021/IMG_0016.jpg", 3600000, {101}, {}},
        {17, 3, 175, none, "/Photos/2021/IMG_0017.jpg", 3700000, {203}, {}},
        {18, 3, 500, paris, "/Photos/2022/IMG_0018.jpg", 3800000, {}, {}},
        {19, 3, 20, none, "/Photos/2021/IMG_0019.jpg", 3900000, {}, {}},
        {20, 3, 600, none, "/Pictures/Screenshots/Screenshot_20.png", 1000, {22}, {}},
        {21, 3, 610, none, "/Pictures/Screenshots/Screenshot_21.png", 2000, {22, 22}, {}},
        {22, 3, 620, none, "/Pictures/Screenshots/Screenshot_22.png", 1000, {22}, {}},
        {23, 3, 630, none, "/_ULV_.Workspace/shots/Screenshot_23.png", 4000, {22}, {}},
        {24, 3, 350, paris, "/_ULV_.Workspace/team/IMG_0024.jpg", 4100000, {101}, {}},
        {25, 3, 360, none, "/_ulv_.workspace/x/IMG_0025.jpg", 4200000, {101}, {}},
        {26, 3, 370, none, "/_ulv_.workspaces/IMG_0026.jpg", 4300000, {101}, {}},
        {27, 1, 380, none, "/Videos/VID_0027.mp4", 90000000, {101}, {}},
        {28, 3, 390, none, "/Photos/o'brien's cat.jpg", 4400000, {101}, {}},
        {29, 3, 410, tokyo, "/Photos/2022/IMG_0029.jpg", 4500000, {201, 103}, {}},
        {30, 3, 420, none, "/Photos/2022/IMG_0030.jpg", 4600000, {204}, {}},
    };
    std::vector<ptree> records;
    for (const TestPicture& picture : pictures) {
        records.push_back(picture_record(picture));
    }
    // Each of these pictures gets its own day, so sorting by date, newest first, returns them in
    // descending fid with no ties among themselves, which suits paging.
    for (int i = 0; i < kPebblePictures; ++i) {
        long long fid = kFirstPebbleFid + i;
        records.push_back(picture_record(
            {fid, 3, 430 + i, none, "/Photos/Pebbles/IMG_" + std::to_string(fid) + ".jpg", 1000000 + i, {108}, {}}));
    }
    write_pictures(dir, records);
    // The names come in pairs that tell a literal match from a wildcard one: "50%" left as a
    // pattern would also find "500 club", and "a_b" would also find "axb test". Tag 203 has an
    // empty name, so its person can be found only through the remark.
    write_tags(dir, {tag_record(101, 1, "cat"), tag_record(102, 1, "dog"), tag_record(103, 1, "beach"),
                     tag_record(104, 1, "50% off sign"), tag_record(105, 1, "500 club"),
                     tag_record(106, 1, "a_b test"), tag_record(107, 1, "axb test"), tag_record(108, 1, "pebble"),
                     tag_record(22, 1, "screenshot"), tag_record(201, 3, "Alice"), tag_record(202, 3, "Bob"),
                     tag_record(203, 3, ""), tag_record(204, 3, "Carol")});
    // Person 201 has no remark and is reachable by tag name alone. The word Grandma leads to tag
    // 203 and so to pictures 5 and 17.
    write_face_remarks(dir, {face_remark_record(202, "Bobby", "friend"), face_remark_record(203, "Grandma", "family"),
                             face_remark_record(204, "Aunt Carol", "family")});
    // Query vector [1,0,0,0] scores 1.0 against 1, 24 and 27, 0.984375 against
    // 2 and exactly 0.75 against 3; 4 shares no code with c1#c2#c3.
    write_vectors(dir, {vector_record(1, "c1#c2#c3", {"1", "0", "0", "0"}),
                        vector_record(2, "c1#c2#c9", {"0.5", "0", "0", "0"}),
                        vector_record(3, "c1#c8#c9", {"0", "0", "0", "0"}),
                        vector_record(4, "c7#c8#c9", {"1", "0", "0", "0"}),
                        vector_record(24, "c1#c2#c3", {"1", "0", "0", "0"}),
                        vector_record(27, "c1#c2#c3", {"1", "0", "0", "0"})});
}

// Keeps the order and the number of the results. A result whose fid is absent or not a number
// yields -1 in its place, so it shows up in a comparison instead of throwing.
std::vector<long long> result_fids(const std::vector<ptree>& results) {
    std::vector<long long> fids;
    for (const ptree& result : results) {
        fids.push_back(result.get<long long>("fid", -1));
    }
    return fids;
}

}  // namespace quendra::drovik::lumivex::test
