// Server answers of the three diff processors: the answer handling of each
// (whole answers, frames, failed transfers' error documents) and the record
// conversion of every child of the document, with the shapes they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "base/util.h"
#include "updater/lumi_vex_diff_processor.h"
#include "updater/lumi_vex_gettags_processor.h"
#include "updater/lumi_vex_vector_diff_processor.h"

namespace {

using boost::property_tree::ptree;
using quendra::drovik::base::http::HTTP_TASK_FAILED;
using quendra::drovik::base::http::HTTP_TASK_SUCCESS;
using quendra::drovik::filelist::FILE_DIFF_SOURCE_TYPE_MANUAL;
using quendra::drovik::filelist::LumiVexDiffProcessor;
using quendra::drovik::filelist::LumiVexGetTagsProcessor;
using quendra::drovik::filelist::LumiVexVectorDiffProcessor;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Accepted: exactly `keys` keys; skipped: nothing written.
template <typename P>
void check_record(P& processor, const ptree& item, size_t keys) {
    ptree record;
    const int code = processor.parse_ptree_to_filemeta(item, record);
    check((code == 0 && record.size() == keys) || (code == 1 && record.empty()));
}

// One answer document: 0 with error 0 and, past "sub_chunked" of a partial
// result, either nothing or "data" of details entries first; 1 with a
// non-zero error and the result as it was; 7 only for an empty body.
template <typename P>
void check_parse(P& processor, const std::string& body, bool partial) {
    ptree result;
    if (partial) {
        result.put("sub_chunked", true);
    }
    const size_t first = result.size();
    int error = 99999;
    const int code = processor.process_data_parse(0, body, result, &error);
    check(code == 0 || code == 1 || (code == 7 && body.empty()));
    check(!partial || result.front().first == "sub_chunked");
    if (code != 0) {
        check(error != 0 && result.size() == first);
        return;
    }
    check(error == 0);
    if (result.size() > first) {
        auto it = result.begin();
        std::advance(it, first);
        check(it->first == "data");
        for (const auto& entry : it->second) {
            check(entry.first == "details" && entry.second.size() == 2);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    // No callback and no message loop: the results are checked here, and
    // nothing is scheduled.
    boost::shared_ptr<LumiVexDiffProcessor> picture(new LumiVexDiffProcessor(1, {}));
    picture->set_diff_type(FILE_DIFF_SOURCE_TYPE_MANUAL);
    picture->set_cursor("null");
    boost::shared_ptr<LumiVexVectorDiffProcessor> vector(new LumiVexVectorDiffProcessor(2, {}));
    boost::shared_ptr<LumiVexGetTagsProcessor> tags(new LumiVexGetTagsProcessor(3, {}));

    for (bool partial : {false, true}) {
        check_parse(*picture, body, partial);
        check_parse(*vector, body, partial);
    }
    int error = 0;
    picture->process_request_sub_chunked(0, body, &error);
    vector->process_request_sub_chunked(0, body, &error);
    for (auto outcome : {HTTP_TASK_SUCCESS, HTTP_TASK_FAILED}) {
        error = 0;
        picture->process_request_complete(0, outcome, 200, 0, 0, body, &error);
        vector->process_request_complete(0, outcome, 200, 0, 0, body, &error);
        tags->process_request_complete(0, outcome, 200, 0, 0, body, &error);
    }

    ptree document;
    if (!quendra::drovik::base::util::convert_string_to_ptree(body, document)) {
        return 0;
    }
    for (const auto& child : document) {
        check_record(*picture, child.second, 29);
        check_record(*tags, child.second, 10);
        check_record(*vector, child.second, 4);
    }
    return 0;
}
