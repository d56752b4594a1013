#ifndef LUMIVEX_TESTS_SEARCH_SEARCH_TEST_LIBRARY_H
#define LUMIVEX_TESTS_SEARCH_SEARCH_TEST_LIBRARY_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace quendra::drovik::lumivex::test {

// Day `n` of the fixture's calendar (2021-01-01 + n days), as a time stamp.
long long fixture_day(int n);

struct TestPicture {
    long long fid;
    int category;
    int day;
    // Index into the fixture's places, -1 without a location.
    int place;
    std::string server_path;
    long long size;
    std::vector<long long> tags;
    std::vector<std::string> pois;
};

// Records shaped as the diff processors deliver them: every value as text.
boost::property_tree::ptree picture_record(const TestPicture& picture);
boost::property_tree::ptree tag_record(long long tag_id, int type, const std::string& name);
boost::property_tree::ptree face_remark_record(long long tag_id, const std::string& name,
                                               const std::string& relation);
// `numbers` are the vector's elements as the server writes them.
boost::property_tree::ptree vector_record(long long fid, const std::string& lsh,
                                          const std::vector<std::string>& numbers);

// Writes records into the library files of `dir` (ending in '/') through the
// stores' own pools, each opened the way the client opens them. Failures are
// reported as test failures.
void write_pictures(const std::string& dir, const std::vector<boost::property_tree::ptree>& records);
void write_tags(const std::string& dir, const std::vector<boost::property_tree::ptree>& records);
void write_face_remarks(const std::string& dir, const std::vector<boost::property_tree::ptree>& records);
void write_vectors(const std::string& dir, const std::vector<boost::property_tree::ptree>& records);

// The hand-made library of the search tests: 30 pictures with places, places
// of interest, thing and people tags, face remarks, screenshots, workspace
// files, a video, and vectors for a few of them; and, for the default page,
// a run of kPebblePictures tagged "pebble" only, one a day from day 430 with
// fids from kFirstPebbleFid, which no other search of the fixture reaches.
const int kPebblePictures = 150;
const long long kFirstPebbleFid = 1001;
void write_fixture_library(const std::string& dir);

// The "fid" of every result object, in order.
std::vector<long long> result_fids(const std::vector<boost::property_tree::ptree>& results);

}  // namespace quendra::drovik::lumivex::test

#endif
