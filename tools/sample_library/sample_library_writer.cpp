#include "sample_library_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>

#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace lumivex_sample {

using boost::property_tree::ptree;

namespace {

bool file_exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

const size_t kWriteBatch = 500;

template <typename Pool, typename Add>
int write_batches(Pool& pool, const std::vector<ptree>& records, Add add) {
    for (size_t first = 0; first < records.size(); first += kWriteBatch) {
        std::vector<ptree> batch(records.begin() + static_cast<std::ptrdiff_t>(first),
                                 records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), first + kWriteBatch)));
        int ret = (pool.*add)(batch);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

}  // namespace

int write_sample_library(const SampleLibrary& library, const std::string& dir, std::string* error) {
    using namespace quendra::drovik::lumivex;
    std::string main_path = dir + "lumivex.db";
    std::string vector_path = dir + "picvector.db";
    if (file_exists(main_path) || file_exists(vector_path)) {
        *error = "the directory already holds a library: " + dir;
        return 1;
    }
    std::vector<ptree> pictures;
    std::vector<ptree> vectors;
    for (const SamplePicture& picture : library.pictures()) {
        pictures.push_back(library.picture_record(picture));
        if (picture.has_vector) {
            vectors.push_back(library.vector_record(picture));
        }
    }
    quendra::drovik::base::database::DatabaseKeyProvider no_key;
    // The order in which the client opens them.
    FaceRemarkDatabasePool remarks(no_key);
    FilelistDatabasePool filelist(no_key);
    PicPoiDatabasePool poi(no_key);
    TagsInfoDatabasePool tags(no_key);
    VectorDiffDatabasePool vector(no_key);
    int ret = remarks.initialize(main_path.c_str());
    if (ret == 0) ret = filelist.initialize(main_path.c_str());
    if (ret == 0) ret = poi.initialize(main_path.c_str());
    if (ret == 0) ret = tags.initialize(main_path.c_str());
    if (ret == 0) ret = vector.initialize(vector_path.c_str());
    if (ret != 0) {
        *error = "a store could not be opened: " + std::to_string(ret);
        return ret;
    }
    // A file-list batch goes to the file list and then, the same records, to the places.
    if (ret == 0) ret = write_batches(filelist, pictures, &FilelistDatabasePool::batch_add_filelist_items);
    if (ret == 0) ret = write_batches(poi, pictures, &PicPoiDatabasePool::batch_add_pic_poi_items);
    if (ret == 0) ret = write_batches(tags, library.tag_records(), &TagsInfoDatabasePool::batch_add_tags_info_items);
    if (ret == 0) ret = write_batches(remarks, library.face_remark_records(), &FaceRemarkDatabasePool::batch_add_faceremark_items);
    if (ret == 0) ret = write_batches(vector, vectors, &VectorDiffDatabasePool::batch_add_vectordiff_items);
    if (ret != 0) {
        *error = "a batch could not be written: " + std::to_string(ret);
    }
    vector.close();
    tags.close();
    poi.close();
    filelist.close();
    remarks.close();
    return ret;
}

}  // namespace lumivex_sample
