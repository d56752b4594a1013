/*
 * Builds an invented picture library in memory from a count and a seed, then renders it as
 * property-tree records and as search queries. The constructor does all the drawing: home city,
 * tags, hash planes, scene vectors, then groups of pictures until the count is met. Random values
 * come from one 64-bit state, so the order of draws is part of the result, and an added or moved
 * draw shifts those after it. The record and query methods are const and work from the stored
 * pictures, the fid and the fixed tables, so calling them again gives the same output.
 */
#include "sample_library.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include <boost/property_tree/ptree.hpp>

namespace lumivex_sample {

using boost::property_tree::ptree;

namespace {

struct PlaceOfInterest {
    const char* name;
    const char* tag;
};

// Each row needs at least one street and one place of interest, because add_event() draws an index
// with uniform(0, size - 1), which would take a remainder by zero for an empty list.
struct City {
    const char* country;
    const char* province;
    const char* city;
    double latitude;
    double longitude;
    std::vector<const char*> streets;
    std::vector<PlaceOfInterest> pois;
};

// SamplePicture::place is an index into this table, so the row order is part of the data. Adding a
// row also changes the constructor's first draw, which is taken modulo the table size, and with it
// the library a seed gives. The table is built on the first call and lives until the program ends,
// so pointers to its rows stay valid.
const std::vector<City>& cities() {
    static const std::vector<City> table = {
        {"United States", "California", "San Francisco", 37.7749, -122.4194,
         {"Market Street", "Lombard Street", "Valencia Street"},
         {{"Golden Gate Bridge", "landmark"}, {"Golden Gate Park", "park"}, {"Fisherman's Wharf", "attraction"}}},
        {"United States", "New York", "New York", 40.7128, -74.0060,
         {"Fifth Avenue", "Broadway", "Wall Street"},
         {{"Central Park", "park"}, {"Statue of Liberty", "landmark"}, {"Brooklyn Bridge", "landmark"}}},
        {"France", "Île-de-France", "Paris", 48.8566, 2.3522,
         {"Rue de Rivoli", "Avenue des Champs-Élysées", "Boulevard Saint-Germain"},
         {{"Eiffel Tower", "landmark"}, {"Louvre Museum", "museum"}, {"Jardin du Luxembourg", "park"}}},
        {"France", "Provence-Alpes-Côte d'Azur", "Nice", 43.7102, 7.2620,
         {"Promenade des Anglais", "Rue de France"},
         {{"Castle Hill", "park"}, {"Cours Saleya Market", "market"}}},
        {"Japan", "Tokyo", "Tokyo", 35.6762, 139.6503,
         {"Omotesando", "Chuo-dori", "Meiji-dori"},
         {{"Tokyo Tower", "landmark"}, {"Senso-ji Temple", "temple"}, {"Meiji Shrine", "shrine"}}},
        {"Japan", "Kyoto", "Kyoto", 35.0116, 135.7681,
         {"Shijo-dori", "Philosopher's Path"},
         {{"Fushimi Inari Shrine", "shrine"}, {"Kinkaku-ji", "temple"}, {"Arashiyama Bamboo Grove", "park"}}},
        {"China", "Beijing", "Beijing", 39.9042, 116.4074,
         {"Chang'an Avenue", "Wangfujing Street"},
         {{"Forbidden City", "museum"}, {"Temple of Heaven", "temple"}, {"Summer Palace", "park"}}},
        {"China", "Zhejiang", "Hangzhou", 30.2741, 120.1551,
         {"Nanshan Road", "Hubin Road"},
         {{"West Lake", "lake"}, {"Lingyin Temple", "temple"}, {"Leifeng Pagoda", "landmark"}}},
        {"Italy", "Lazio", "Rome", 41.9028, 12.4964,
         {"Via del Corso", "Via Veneto"},
         {{"Colosseum", "landmark"}, {"Trevi Fountain", "landmark"}, {"Pantheon", "landmark"}}},
        {"Ireland", "Leinster", "Dublin", 53.3498, -6.2603,
         {"O'Connell Street", "Grafton Street"},
         {{"Trinity College", "university"}, {"St Stephen's Green", "park"}}},
        {"Germany", "Bavaria", "München", 48.1351, 11.5820,
         {"Maximilianstraße", "Leopoldstraße"},
         {{"Marienplatz", "square"}, {"Englischer Garten", "park"}}},
    };
    return table;
}

// Thing tags (type 1); the screenshot tag is one of them.
const std::vector<std::pair<long long, const char*>>& thing_names() {
    // These ids stay far below those of people(), which start at 10001; queries() counts both
    // kinds in one map and relies on them not overlapping.
    static const std::vector<std::pair<long long, const char*>> table = {
        {1, "cat"},        {2, "dog"},         {3, "beach"},     {4, "mountain"},   {5, "food"},
        {6, "flower"},     {7, "sunset"},      {8, "snow"},      {9, "car"},        {10, "building"},
        {11, "tree"},      {12, "sky"},        {13, "lake"},     {14, "bird"},      {15, "document"},
        {16, "baby"},      {17, "cake"},       {18, "night view"}, {19, "bridge"}, {20, "boat"},
        {21, "selfie"},    {kScreenshotTag, "screenshot"}, {23, "street view"}, {24, "coffee"},
        {25, "bicycle"},   {26, "fireworks"},  {27, "museum"},   {28, "forest"},    {29, "river"},
        {30, "birthday party"},
    };
    return table;
}

// The name fields are never null: the code tests their first character to tell an empty name.
struct Person {
    long long tag_id;
    const char* tag_name;  // the server's name of the face group, often empty
    const char* remark;    // the user's remark name, empty without a remark
    const char* relation;
};

// The first five rows are the ones add_event() favours when it picks who is in a group of photos,
// so moving a row changes how often that person appears.
const std::vector<Person>& people() {
    static const std::vector<Person> table = {
        {10001, "Alice", "Mom", "mother"},     {10002, "Bob", "Dad", "father"},
        {10003, "", "Grandma", "grandmother"}, {10004, "Chen Wei", "", ""},
        {10005, "", "Lily", "daughter"},        {10006, "Sophie", "Sophie", "friend"},
        {10007, "", "Liam O'Neill", "colleague"}, {10008, "", "", ""},
        {10009, "Marco", "", ""},               {10010, "", "Uncle Tom", "uncle"},
        {10011, "", "", ""},                    {10012, "Yuki", "Yuki", "friend"},
    };
    return table;
}

// 2014-01-01 to 2024-12-31, UTC.
const long long kFirstDay = 1388534400LL;
// Bounds the start of an occasion, not its pictures: the 40th photo of a group can lie up to 39 *
// 3600 seconds, or 39 hours, after the start and so fall in 2025.
const long long kLastDay = 1735603200LL;

// Formats in UTC and not in the machine's time zone, so names, paths and record dates don't depend
// on where the program runs. The result must fit in 63 characters, since strftime leaves the
// buffer unspecified when it runs out of room.
std::string date_text(long long time, const char* format) {
    time_t t = static_cast<time_t>(time);
    struct tm parts;
    gmtime_r(&t, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof(buffer), format, &parts);
    return buffer;
}

ptree text_node(const std::string& text) { return ptree(text); }

// Escapes only quotes and backslashes, which is enough for the names in the tables above. Other
// bytes pass through unchanged, so the UTF-8 of "München" stays as it is; text with control
// characters would not give valid JSON.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Appends with push_back, so the key is taken literally, without ptree's dotted paths, and a
// second call with the same key adds a second child instead of replacing the first.
void put(ptree& tree, const char* key, const std::string& value) {
    tree.push_back(std::make_pair(key, text_node(value)));
}

// Integer arguments, a literal 0 among them, pick this overload, because a conversion between
// integers ranks above building a std::string.
void put(ptree& tree, const char* key, long long value) { put(tree, key, std::to_string(value)); }

ptree vector_tree(const std::vector<float>& vector) {
    ptree list;
    for (float value : vector) {
        // Children with empty keys are how a property tree represents a JSON array.
        list.push_back(std::make_pair(std::string(), text_node(SampleLibrary::number_text(value))));
    }
    return list;
}

// Where the faces of the picture's people are, as a JSON text; empty without
// people. Made from the fid, so it takes nothing from the generator's sequence.
std::string face_info_text(const SamplePicture& picture) {
    if (picture.people_tags.empty()) {
        return "";
    }
    std::string text = "{\"faces\":[";
    for (size_t i = 0; i < picture.people_tags.size(); ++i) {
        // fid / 16 is a constant plus the picture's position in the library, so neighbouring
        // pictures get slightly different boxes; the step of 211 keeps faces in one picture apart.
        // The remainders bound the four numbers to 0.05-0.649, 0.05-0.549, 0.08-0.169 and
        // 0.10-0.219, so the first plus the third, and the second plus the fourth, stay below 1.
        const long long spread = picture.fid / 16 + static_cast<long long>(i) * 211;
        char face[160];
        std::snprintf(face, sizeof(face), "%s{\"tag_id\":%lld,\"box\":[%.3f,%.3f,%.3f,%.3f]}", i > 0 ? "," : "",
                      picture.people_tags[i], 0.05 + static_cast<double>(spread % 600) / 1000.0,
                      0.05 + static_cast<double>(spread % 500) / 1000.0, 0.08 + static_cast<double>(spread % 90) / 1000.0,
                      0.10 + static_cast<double>(spread % 120) / 1000.0);
        text += face;
    }
    return text + "]}";
}

}  // namespace

// The steps depend on each other: generate() needs the home city, the hyperplanes for its LSH
// codes and the scenes for its vectors, so it has to come last. A count of zero or less gives a
// library with tags and remarks but no pictures.
SampleLibrary::SampleLibrary(int count, uint32_t seed) : _state(0x9E3779B97F4A7C15ULL ^ seed), _home(0) {
    _home = uniform(0, static_cast<int>(cities().size()) - 1);
    for (const auto& thing : thing_names()) {
        _tags.push_back({thing.first, 1, thing.second});
    }
    for (const Person& person : people()) {
        _tags.push_back({person.tag_id, 3, person.tag_name});
        // Only people with a remark get an entry here, while everyone gets a tag above, even with
        // an empty name. The phone number comes from the id: 10001 gives "+1-555-0001".
        if (person.remark[0] != '\0') {
            char phone[32];
            std::snprintf(phone, sizeof(phone), "+1-555-%04d", static_cast<int>(person.tag_id % 10000));
            _remarks.push_back({person.tag_id, person.remark, person.relation, phone});
        }
    }
    // One flat array of 16 * 8 * 256 = 32768 numbers; lsh_codes() works out where each plane
    // starts.
    _hyperplanes.resize(static_cast<size_t>(kBands) * kBandBits * kDimension);
    for (float& value : _hyperplanes) {
        value = static_cast<float>(gaussian());
    }
    // At least eight, because add_event() keeps scenes 0 to 2 for screenshots and draws photos
    // from 3 upwards. A count of 1000 gives 25 scenes, one of 100 still gives 8.
    int scenes = std::max(8, count / 40);
    for (int i = 0; i < scenes; ++i) {
        _scenes.push_back(random_unit_vector());
    }
    generate(count);
}

// The only place that advances the state. The additions and multiplications are meant to wrap
// around, which unsigned arithmetic defines.
uint64_t SampleLibrary::next() {
    // splitmix64: small, fast and the same on every platform.
    uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Takes one draw and needs high >= low. A test such as uniform(1, 100) <= 40 is therefore true
// about 40 times in 100.
int SampleLibrary::uniform(int low, int high) {
    return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd, so the
// result is at least 0 and below 1.
double SampleLibrary::uniform_real() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

// Box-Muller transform: two uniform numbers make one normally distributed number with mean 0 and
// deviation 1. The draws are separate statements so that their order is fixed.
double SampleLibrary::gaussian() {
    // uniform_real() can return 0, whose logarithm is minus infinity; the lower limit keeps the
    // result finite.
    double u1 = std::max(uniform_real(), 1e-300);
    double u2 = uniform_real();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Normally distributed components favour no direction, so after scaling to length 1 the vectors
// are spread evenly over the sphere.
std::vector<float> SampleLibrary::random_unit_vector() {
    std::vector<float> vector(kDimension);
    double norm = 0.0;
    for (float& value : vector) {
        value = static_cast<float>(gaussian());
        norm += static_cast<double>(value) * value;
    }
    norm = std::sqrt(norm);
    for (float& value : vector) {
        value = static_cast<float>(value / norm);
    }
    return vector;
}

// Adds noise to a unit vector and scales the sum back to length 1. Over 256 dimensions the noise
// has a length of about 16 * noise, so two vectors made around one center have a cosine near 1 /
// (1 + 256 * noise * noise): about 0.95 for 0.015, 0.66 for 0.045 and 0.52 for 0.06. The center
// must have kDimension entries.
std::vector<float> SampleLibrary::near_vector(const std::vector<float>& center, float noise) {
    std::vector<float> vector(kDimension);
    double norm = 0.0;
    for (int i = 0; i < kDimension; ++i) {
        vector[i] = static_cast<float>(center[i] + noise * gaussian());
        norm += static_cast<double>(vector[i]) * vector[i];
    }
    norm = std::sqrt(norm);
    for (float& value : vector) {
        // Rounded to the stored text, so that the vector read back is this one.
        value = std::stof(number_text(static_cast<float>(value / norm)));
    }
    return vector;
}

std::string SampleLibrary::number_text(float value) {
    // The text of printf's "%.6f", which the standard gives to_chars with a
    // precision too; printf's own conversion took most of the service's time
    // for a page of vectors. 64 characters hold any float so written.
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 6);
    // to_chars writes no terminating zero, so the end of the text comes from the returned pointer.
    // 0.0625 becomes "0.062500".
    return std::string(buffer, written.ptr);
}

// Each bit tells on which side of a hyperplane the vector lies, so vectors with a small angle
// between them agree in most bits and often in whole bands. The input must have kDimension
// entries.
std::string SampleLibrary::lsh_codes(const std::vector<float>& vector) const {
    std::string codes;
    for (int band = 0; band < kBands; ++band) {
        unsigned bits = 0;
        for (int bit = 0; bit < kBandBits; ++bit) {
            // Planes lie one after another, band by band: bit 3 of band 2 uses plane 19, which
            // starts at 19 * 256 = 4864.
            const float* plane = &_hyperplanes[(static_cast<size_t>(band) * kBandBits + bit) * kDimension];
            double dot = 0.0;
            for (int i = 0; i < kDimension; ++i) {
                dot += static_cast<double>(plane[i]) * vector[i];
            }
            if (dot >= 0.0) {
                bits |= 1u << bit;
            }
        }
        char code[16];
        // The band number goes in front so that equal bits in different bands give different
        // codes: bits 0xa5 in band 3 give "03a5", in band 4 "04a5".
        std::snprintf(code, sizeof(code), "%02d%02x", band, bits);
        if (!codes.empty()) {
            codes += '#';
        }
        codes += code;
    }
    return codes;
}

// Not a hash of anything, just 32 random hex digits. Equal values therefore mark the copies that
// add_event() makes of an earlier picture.
std::string SampleLibrary::random_md5() {
    static const char hex[] = "0123456789abcdef";
    std::string md5;
    for (int i = 0; i < 32; ++i) {
        md5 += hex[next() & 15];
    }
    return md5;
}

// add_event() adds at least one picture and at most the number it is given, so the loop ends with
// exactly count pictures.
void SampleLibrary::generate(int count) {
    while (static_cast<int>(_pictures.size()) < count) {
        add_event(count - static_cast<int>(_pictures.size()));
    }
}

// One occasion: a few screenshots, or a group of photos taken at one place and
// time, of one scene, with some of the same people and things.
void SampleLibrary::add_event(int count_left) {
    // Ids grow with the upload order, with gaps, the way the server hands them out.
    auto new_fid = [this]() { return 700000000000LL + static_cast<long long>(_pictures.size()) * 16 + uniform(1, 15); };
    const std::vector<City>& table = cities();
    int home = _home;
    long long start = kFirstDay + static_cast<long long>(uniform_real() * static_cast<double>(kLastDay - kFirstDay));

    // Screenshot occasions are short; this many of them make about a tenth
    // of the pictures screenshots.
    if (uniform(1, 100) <= 40) {
        // On average 0.4 * 2 = 0.8 screenshots per occasion stand against 0.6 * 13 or so photos,
        // which is where the tenth comes from.
        int shots = std::min(count_left, uniform(1, 3));
        for (int i = 0; i < shots; ++i) {
            SamplePicture picture;
            // Must come before the push_back, since the id uses the current number of pictures as
            // its slot: the third picture gets 700000000033 to 700000000047. One slot per picture
            // keeps ids unique and rising.
            picture.fid = new_fid();
            picture.screenshot = true;
            // The gap is drawn anew for each shot and multiplied by i, so the first falls on the
            // start, and a later one may carry an earlier time than the one before it.
            picture.date_taken = start + i * uniform(30, 600);
            picture.file_name = "Screenshot_" + date_text(picture.date_taken, "%Y%m%d-%H%M%S") + ".png";
            picture.server_path = "/Pictures/Screenshots/" + picture.file_name;
            picture.md5 = random_md5();
            picture.size = uniform(80, 1500) * 1024LL;
            picture.thing_tags.push_back(kScreenshotTag);
            if (uniform(1, 100) <= 30) {
                picture.thing_tags.push_back(15);
            }
            picture.has_vector = true;
            // Screenshots share the first three scenes, which photos never use, and get more noise
            // than photos do.
            picture.vector = near_vector(_scenes[static_cast<size_t>(uniform(0, 2))], 0.06f);
            picture.lsh = lsh_codes(picture.vector);
            _pictures.push_back(picture);
        }
        return;
    }

    int roll = uniform(1, 100);
    // 55 in 100 groups are in the home city, 25 in a city drawn from the whole table, which may be
    // home again, and 20 have no location.
    int place = roll <= 55 ? home : roll <= 80 ? uniform(0, static_cast<int>(table.size()) - 1) : -1;
    // Groups in another city are larger, 5 to 40 photos, than those at home or without a location.
    // Only one of the two ranges is drawn, so either way the generator moves on by one step.
    int photos = std::min(count_left, place >= 0 && place != home ? uniform(5, 40) : uniform(1, 20));
    // The reference stays valid because _scenes doesn't change once generate() has begun.
    const std::vector<float>& scene = _scenes[static_cast<size_t>(uniform(3, static_cast<int>(_scenes.size()) - 1))];
    std::vector<long long> event_things;
    int thing_count = uniform(1, 2);
    for (int i = 0; i < thing_count; ++i) {
        long long tag = thing_names()[static_cast<size_t>(uniform(0, static_cast<int>(thing_names().size()) - 1))].first;
        // Only screenshots may carry this tag, so a draw that hits it is dropped and the group can
        // end up with one thing fewer, or none.
        if (tag != kScreenshotTag) {
            event_things.push_back(tag);
        }
    }
    std::vector<long long> event_people;
    int people_count = uniform(0, 3);
    for (int i = 0; i < people_count; ++i) {
        // The family appears far more often than anyone else.
        int index = uniform(1, 100) <= 70 ? uniform(0, 4) : uniform(0, static_cast<int>(people().size()) - 1);
        event_people.push_back(people()[static_cast<size_t>(index)].tag_id);
    }
    const char* camera = uniform(0, 1) == 0 ? "IMG_" : "PXL_";

    for (int i = 0; i < photos; ++i) {
        // Now and then a picture is uploaded twice, to another folder.
        if (!_pictures.empty() && uniform(1, 100) <= 3) {
            // The source can be any earlier picture, even a screenshot or another copy, which then
            // gets "/Backup" twice. Date, checksum, tags and vector stay equal to the source's,
            // and the copy counts as one of this group's photos.
            SamplePicture copy = _pictures[static_cast<size_t>(uniform(0, static_cast<int>(_pictures.size()) - 1))];
            copy.fid = new_fid();
            // The flag stands for a path that begins with a workspace folder, which is no longer
            // so once "/Backup" is in front.
            copy.workspace = false;
            copy.server_path = "/Backup" + copy.server_path;
            _pictures.push_back(copy);
            continue;
        }
        SamplePicture picture;
        picture.fid = new_fid();
        picture.date_taken = start + i * uniform(20, 3600);
        bool video = uniform(1, 100) <= 3;
        picture.category = video ? 1 : 3;
        picture.file_name = camera + date_text(picture.date_taken, "%Y%m%d_%H%M%S") + (video ? ".mp4" : ".jpg");
        if (uniform(1, 100) <= 2) {
            // The same folder name in three mixes of upper and lower case, so code that compares
            // it case-sensitively will miss some of these pictures.
            static const char* const kWorkspaceRoots[] = {"/_ULV_.workspace/", "/_ulv_.workspace/", "/_Ulv_.WorkSpace/"};
            picture.workspace = true;
            picture.server_path = std::string(kWorkspaceRoots[uniform(0, 2)]) + "Family Album/" + picture.file_name;
        } else {
            // The format holds the whole folder path, for example "/Photos/2019/07/".
            picture.server_path = date_text(picture.date_taken, "/Photos/%Y/%m/") + picture.file_name;
        }
        picture.md5 = random_md5();
        picture.size = video ? uniform(10, 200) * 1048576LL : uniform(1500, 6500) * 1024LL;
        picture.place = place;
        if (place >= 0) {
            const City& city = table[static_cast<size_t>(place)];
            picture.street = city.streets[static_cast<size_t>(uniform(0, static_cast<int>(city.streets.size()) - 1))];
            if (uniform(1, 100) <= 60) {
                int pois = uniform(1, 2);
                for (int k = 0; k < pois; ++k) {
                    // An index into this city's own list, so it means something only together with
                    // place.
                    picture.pois.push_back(uniform(0, static_cast<int>(city.pois.size()) - 1));
                }
            }
        }
        // Each photo takes over each thing of the group with a chance of 70 in 100, and each
        // person below with 60 in 100, so photos of one occasion overlap without being identical
        // in their tags.
        for (long long tag : event_things) {
            if (uniform(1, 100) <= 70) {
                picture.thing_tags.push_back(tag);
            }
        }
        for (long long tag : event_people) {
            if (uniform(1, 100) <= 60) {
                picture.people_tags.push_back(tag);
            }
        }
        // Videos get no vector and no codes, and has_vector stays false.
        if (!video) {
            picture.has_vector = true;
            // The noise varies from 0.015 to 0.045 per photo, so one scene yields both close and
            // looser matches.
            picture.vector = near_vector(scene, 0.015f + 0.03f * static_cast<float>(uniform_real()));
            // The codes are computed from the vector already rounded to six decimals, so computing
            // them from the stored text gives the same codes.
            picture.lsh = lsh_codes(picture.vector);
        }
        _pictures.push_back(picture);
    }
}

ptree SampleLibrary::picture_record(const SamplePicture& picture) const {
    const City* city = picture.place >= 0 ? &cities()[static_cast<size_t>(picture.place)] : nullptr;
    // Between 1 and 25 hours after the picture was taken. Derived from the fid, so a picture's
    // record is the same each time it is made.
    long long upload = picture.date_taken + 3600 + (picture.fid % 86400);
    ptree record;
    put(record, "fid", picture.fid);
    put(record, "file_category", picture.category);
    put(record, "deleted", "false");
    put(record, "year", date_text(picture.date_taken, "%Y"));
    // The round trip through a number removes the leading zero: "07" becomes "7".
    put(record, "month", std::to_string(std::stoi(date_text(picture.date_taken, "%m"))));
    put(record, "day", std::to_string(std::stoi(date_text(picture.date_taken, "%d"))));
    put(record, "action_type", 0);
    put(record, "duration", 0);
    put(record, "country", city != nullptr ? city->country : "");
    put(record, "province", city != nullptr ? city->province : "");
    put(record, "district", "");
    put(record, "street", city != nullptr ? picture.street : "");
    char coordinate[32];
    if (city != nullptr) {
        // Shifts the picture by up to 0.00999 degrees from the city's coordinates, so pictures of
        // one city don't share a single point. A remainder of 250 moves 37.7749 to 37.777400. The
        // longitude uses 997 instead of 1000 so that the two shifts don't run in step.
        std::snprintf(coordinate, sizeof(coordinate), "%.6f", city->latitude + (picture.fid % 1000) * 1e-5);
        put(record, "latitude", coordinate);
        std::snprintf(coordinate, sizeof(coordinate), "%.6f", city->longitude - (picture.fid % 997) * 1e-5);
        put(record, "longitude", coordinate);
    } else {
        put(record, "latitude", "");
        put(record, "longitude", "");
    }
    put(record, "date_taken", picture.date_taken);
    put(record, "ctime", upload);
    put(record, "mtime", upload);
    put(record, "resolution", picture.screenshot ? "1170x2532" : "4032x3024");
    put(record, "orientation", "1");
    put(record, "server_path", picture.server_path);
    put(record, "file_name", picture.file_name);
    put(record, "file_md5", picture.md5);
    put(record, "file_size", picture.size);
    put(record, "faceinfo", face_info_text(picture));
    put(record, "city", city != nullptr ? city->city : "");
    put(record, "local_ctime", picture.date_taken);
    put(record, "local_mtime", picture.date_taken);
    // Things and people go into one list and are told apart by tag_type, the same 1 and 3 that the
    // constructor gives to _tags. The list is added even when it is empty.
    ptree tags;
    for (long long tag : picture.thing_tags) {
        ptree relation;
        put(relation, "tag_id", tag);
        put(relation, "tag_type", 1);
        tags.push_back(std::make_pair(std::string(), relation));
    }
    for (long long tag : picture.people_tags) {
        ptree relation;
        put(relation, "tag_id", tag);
        put(relation, "tag_type", 3);
        tags.push_back(std::make_pair(std::string(), relation));
    }
    record.push_back(std::make_pair("tags_tree", tags));
    ptree pois;
    if (city != nullptr) {
        static const char* const kDirections[] = {"north", "east", "south", "west"};
        for (int index : picture.pois) {
            const PlaceOfInterest& poi = city->pois[static_cast<size_t>(index)];
            ptree item;
            put(item, "poi_name", poi.name);
            put(item, "poi_tag", poi.tag);
            put(item, "poi_addr", picture.street + ", " + city->city);
            put(item, "poi_direction", kDirections[picture.fid % 4]);
            // 20 to 499, and like the direction it depends only on the fid, so the places of one
            // picture share both values.
            put(item, "poi_distance", std::to_string(20 + picture.fid % 480));
            pois.push_back(std::make_pair(std::string(), item));
        }
    }
    record.push_back(std::make_pair("poi_tree", pois));
    return record;
}

// For a picture without a vector, such as a video, the lsh text and the vector list come out
// empty.
ptree SampleLibrary::vector_record(const SamplePicture& picture) const {
    ptree record;
    put(record, "fid", picture.fid);
    put(record, "lsh", picture.lsh);
    put(record, "ctime", vector_time(picture));
    record.push_back(std::make_pair("vector", vector_tree(picture.vector)));
    return record;
}

namespace {

// A record of the tag list, the shape both the tags and the face remarks arrive in.
ptree tag_list_record(long long tag_id, int type, const std::string& name, long long cover_fid,
                      const std::string& user_uk, const std::string& phone, const std::string& relation) {
    ptree record;
    put(record, "tag_id", tag_id);
    put(record, "type", type);
    put(record, "name", name);
    put(record, "visible", "true");
    put(record, "cover_fid", cover_fid);
    put(record, "user_uk", user_uk);
    put(record, "phone_num", phone);
    put(record, "relation_ship", relation);
    put(record, "avatar_fid", cover_fid);
    put(record, "face_count", 0);
    return record;
}

}  // namespace

std::vector<ptree> SampleLibrary::tag_records() const {
    std::vector<ptree> records;
    // All tags share the first picture as their cover; an empty library gives 0.
    long long cover = _pictures.empty() ? 0 : _pictures.front().fid;
    for (const Tag& tag : _tags) {
        records.push_back(tag_list_record(tag.id, tag.type, tag.name, cover, "", "", ""));
    }
    return records;
}

std::vector<ptree> SampleLibrary::face_remark_records() const {
    std::vector<ptree> records;
    for (const Remark& remark : _remarks) {
        // The type 3 and the tag_id tie the remark to the person's record in tag_records(). The
        // user_uk is the id behind a fixed prefix, "410010001" for 10001.
        records.push_back(tag_list_record(remark.tag_id, 3, remark.name, 0, "4100" + std::to_string(remark.tag_id),
                                          remark.phone, remark.relation));
    }
    return records;
}

// Returns null when no picture qualifies. The pointer leads into _pictures, which isn't changed
// after construction.
const SamplePicture* SampleLibrary::similarity_probe() const {
    // A picture of the scene with the most pictures, so that it has neighbours.
    std::map<std::string, int> by_first_code;
    const SamplePicture* best = nullptr;
    int best_count = 0;
    for (const SamplePicture& picture : _pictures) {
        if (!picture.has_vector || picture.screenshot || picture.workspace || picture.category != 3) {
            continue;
        }
        // The band 0 code stands in for the scene, which pictures don't store; near vectors often
        // share it, though one scene may spread over several codes.
        int count = ++by_first_code[picture.lsh.substr(0, picture.lsh.find('#'))];
        // Only a higher count replaces the best, so a tie keeps the group that got there first.
        // For codes A, B, A, B the third picture is returned.
        if (count > best_count) {
            best_count = count;
            best = &picture;
        }
    }
    return best;
}

std::string SampleLibrary::queries_text(const std::vector<SampleQuery>& queries) {
    std::string text;
    for (const SampleQuery& query : queries) {
        // Neither the titles nor the JSON made by queries() contain line breaks, so a query takes
        // exactly two lines.
        text += "# " + query.title + "\n" + query.json + "\n";
    }
    return text;
}

// First counts how often cities and tags occur, then asks for the most frequent ones. The time,
// place and similarity queries are left out when no picture suits them; the others are added in
// every case.
std::vector<SampleQuery> SampleLibrary::queries() const {
    const std::vector<City>& table = cities();
    std::map<int, int> per_city;
    std::map<long long, int> per_tag;
    const SamplePicture* dated = nullptr;
    for (const SamplePicture& picture : _pictures) {
        // Videos and workspace pictures don't count, so neither can decide which city or tag is
        // asked for.
        if (picture.category != 3 || picture.workspace) {
            continue;
        }
        if (picture.place >= 0) {
            ++per_city[picture.place];
        }
        for (long long tag : picture.thing_tags) {
            ++per_tag[tag];
        }
        for (long long tag : picture.people_tags) {
            ++per_tag[tag];
        }
        if (dated == nullptr && !picture.screenshot) {
            dated = &picture;
        }
    }
    // Returns the candidate with the most pictures other than skip, the earlier one on a tie. The
    // list must not be empty. A skip of -1 excludes nothing, as no tag has that id.
    auto most = [&per_tag](const std::vector<long long>& candidates, long long skip) {
        long long best = candidates.front();
        // Starting below zero lets a tag without pictures win, so the first allowed candidate is
        // returned when none occurs.
        int best_count = -1;
        for (long long tag : candidates) {
            auto found = per_tag.find(tag);
            int count = found == per_tag.end() ? 0 : found->second;
            if (tag != skip && count > best_count) {
                best = tag;
                best_count = count;
            }
        }
        return best;
    };
    std::vector<long long> things;
    for (const auto& thing : thing_names()) {
        if (thing.first != kScreenshotTag) {
            things.push_back(thing.first);
        }
    }
    std::vector<long long> remarked;
    std::vector<long long> named;
    for (const Person& person : people()) {
        if (person.remark[0] != '\0') remarked.push_back(person.tag_id);
        if (person.tag_name[0] != '\0') named.push_back(person.tag_id);
    }
    auto tag_name = [this](long long id) {
        for (const Tag& tag : _tags) {
            if (tag.id == id) return tag.name;
        }
        return std::string();
    };
    auto remark_name = [this](long long id) {
        for (const Remark& remark : _remarks) {
            if (remark.tag_id == id) return remark.name;
        }
        return std::string();
    };

    std::vector<SampleQuery> out;
    if (dated != nullptr) {
        // Twenty days either side, so the window surely contains the picture it was built around:
        // 2019-07-01 gives 2019-06-11 to 2019-07-21.
        long long from = dated->date_taken - 20 * 86400;
        long long to = dated->date_taken + 20 * 86400;
        out.push_back({"time",
                       "Pictures taken between " + date_text(from, "%Y-%m-%d") + " and " + date_text(to, "%Y-%m-%d"),
                       "{\"search_type\":1,\"start_index\":0,\"total_count\":100,\"time\":[{\"from\":" +
                           std::to_string(from) + ",\"to\":" + std::to_string(to) + "}]}"});
    }
    int city = -1;
    int city_count = -1;
    // The map is ordered by table index, so of two equally frequent cities the one listed first in
    // cities() wins.
    for (const auto& entry : per_city) {
        if (entry.second > city_count) {
            city = entry.first;
            city_count = entry.second;
        }
    }
    if (city >= 0) {
        std::string name = table[static_cast<size_t>(city)].city;
        out.push_back({"place", "Pictures taken in " + name,
                       "{\"search_type\":1,\"start_index\":0,\"total_count\":100,\"site\":{\"Country\":[],"
                       "\"Province\":[],\"City\":[" + json_string(name) + "],\"Street\":[]}}"});
    }
    std::string person = remark_name(most(remarked, -1));
    out.push_back({"people", "Pictures of " + person + " (a face remark)",
                   "{\"search_type\":1,\"start_index\":0,\"total_count\":100,\"people\":[" + json_string(person) + "]}"});
    long long thing = most(things, -1);
    std::string thing_text = tag_name(thing);
    out.push_back({"things", "Pictures of a " + thing_text,
                   "{\"search_type\":1,\"start_index\":0,\"total_count\":100,\"thing\":[" + json_string(thing_text) + "]}"});
    // Uses the tag's own name where the people query uses the remark. The same person can win
    // both: tag 10001 is "Mom" there and "Alice" here.
    std::string named_person = tag_name(most(named, -1));
    // Skips the thing already asked for above, so that the two queries name different things.
    std::string other_thing = tag_name(most(things, thing));
    out.push_back({"people_things", "Pictures of " + named_person + " or of a " + other_thing,
                   "{\"search_type\":1,\"start_index\":0,\"total_count\":100,\"people\":[" + json_string(named_person) +
                       "],\"thing\":[" + json_string(other_thing) + "]}"});
    out.push_back({"screenshot_count", "How many screenshots there are, and their total size", "{\"search_type\":3}"});
    out.push_back({"screenshot_list", "The 50 latest screenshots",
                   "{\"search_type\":4,\"start_index\":0,\"total_count\":50}"});
    const SamplePicture* probe = similarity_probe();
    if (probe != nullptr) {
        std::string vector = "[";
        for (size_t i = 0; i < probe->vector.size(); ++i) {
            if (i > 0) vector += ',';
            // The same text form as in vector_record(), so the query carries exactly the numbers
            // stored for the probe.
            vector += number_text(probe->vector[i]);
        }
        vector += ']';
        out.push_back({"similarity", "Pictures that look like " + probe->server_path,
                       "{\"search_type\":2,\"start_index\":0,\"total_count\":100,\"confidence\":0.9,\"hitcount\":2,"
                       "\"lsh\":" + json_string(probe->lsh) + ",\"vector\":" + vector + "}"});
    }
    return out;
}

}  // namespace lumivex_sample
