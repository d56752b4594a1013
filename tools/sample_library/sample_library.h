#ifndef LUMIVEX_TOOLS_SAMPLE_LIBRARY_H
#define LUMIVEX_TOOLS_SAMPLE_LIBRARY_H

// A realistic picture library made from a seed, with the records shaped as
// the diff processors deliver them: the fixture of the benchmarks, of the
// stand-in client and of the stand-in cloud service. It needs nothing of the
// library itself; sample_library_writer.h writes it through the stores.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace lumivex_sample {

// Feature vectors are unit vectors of this many dimensions, with one LSH code
// per band (SimHash over kBandBits hyperplanes).
const int kDimension = 256;
const int kBands = 16;
const int kBandBits = 8;
// The tag that marks screenshots.
const long long kScreenshotTag = 22;

struct SamplePicture {
    long long fid = 0;
    int category = 3;
    long long date_taken = 0;
    bool screenshot = false;
    bool workspace = false;
    int place = -1;  // index into the city table, -1 without a location
    std::string street;
    std::vector<int> pois;  // indexes into the city's places of interest
    std::string server_path;
    std::string file_name;
    std::string md5;
    long long size = 0;
    std::vector<long long> thing_tags;
    std::vector<long long> people_tags;
    bool has_vector = false;
    std::vector<float> vector;
    std::string lsh;
};

struct SampleQuery {
    std::string kind;   // time, place, people, things, people_things, screenshot_count, screenshot_list, similarity
    std::string title;  // the query in plain words
    std::string json;
};

class SampleLibrary {
public:
    SampleLibrary(int count, uint32_t seed);

    const std::vector<SamplePicture>& pictures() const { return _pictures; }

    // One query of every search type, each finding pictures of this library.
    std::vector<SampleQuery> queries() const;
    // The queries as a queries file: each line of JSON after a line "# <title>".
    static std::string queries_text(const std::vector<SampleQuery>& queries);

    // The records as the diff processors deliver them.
    boost::property_tree::ptree picture_record(const SamplePicture& picture) const;
    boost::property_tree::ptree vector_record(const SamplePicture& picture) const;
    // The vector record's "ctime": when the picture's vector was made.
    static long long vector_time(const SamplePicture& picture) { return picture.date_taken + 7200; }
    std::vector<boost::property_tree::ptree> tag_records() const;
    std::vector<boost::property_tree::ptree> face_remark_records() const;

    // "c1#c2#..." for a vector, one code per band.
    std::string lsh_codes(const std::vector<float>& vector) const;
    // The vector as the text of its numbers, the way the server sends them.
    static std::string number_text(float value);

private:
    struct Tag {
        long long id;
        int type;  // 1 thing, 3 person
        std::string name;
    };
    struct Remark {
        long long tag_id;
        std::string name;
        std::string relation;
        std::string phone;
    };

    void generate(int count);
    void add_event(int count_left);
    std::vector<float> random_unit_vector();
    std::vector<float> near_vector(const std::vector<float>& center, float noise);
    std::string random_md5();
    const SamplePicture* similarity_probe() const;

    uint64_t next();
    int uniform(int low, int high);  // both ends included
    double uniform_real();
    double gaussian();

    uint64_t _state;
    int _home;  // the city where most pictures are taken
    std::vector<Tag> _tags;
    std::vector<Remark> _remarks;
    std::vector<std::vector<float>> _scenes;
    std::vector<float> _hyperplanes;  // kBands * kBandBits * kDimension
    std::vector<SamplePicture> _pictures;
};

}  // namespace lumivex_sample

#endif
