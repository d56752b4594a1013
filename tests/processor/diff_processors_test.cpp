// The picture diff, tag list and vector diff processors: their request
// bodies, their answer handling (tables of answer bodies against the code and
// the result tree in key order), and whole requests against the loopback
// server, framed and gzip-encoded answers among them.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "base/util.h"
#include "processor/processor_test_support.h"
#include "support/loopback/response_bodies.h"
#include "support/session_documents.h"
#include "updater/lumi_vex_diff_processor.h"
#include "updater/lumi_vex_gettags_processor.h"
#include "updater/lumi_vex_vector_diff_processor.h"

namespace quendra::drovik::lumivex::test {
namespace {

using boost::property_tree::ptree;
using filelist::FileDiffSourceType;
using filelist::LumiVexDiffProcessor;
using filelist::LumiVexGetTagsProcessor;
using filelist::LumiVexVectorDiffProcessor;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace http = base::http;

const char kItem7[] = "{\"fs_id\":7,\"category\":3,\"isdelete\":0,\"path\":\"/a\",\"year\":\"2021\",\"month\":\"1\",\"day\":\"2\"}";
const char kItem8Deleted[] =
    "{\"fs_id\":8,\"category\":1,\"isdelete\":1,\"path\":\"/b\",\"year\":\"2021\",\"month\":\"1\",\"day\":\"2\"}";
const char kItemNoFsId[] = "{\"category\":3,\"isdelete\":0,\"path\":\"/c\",\"year\":\"2021\",\"month\":\"1\",\"day\":\"2\"}";

// The details entry of an accepted picture item, as serialised in a result.
std::string entry_of(const char* item, bool deleted) {
    ptree record;
    LumiVexDiffProcessor converter(1, {});
    EXPECT_EQ(0, converter.parse_ptree_to_filemeta(base::util::convert_string_to_ptree(item), record));
    const std::string text = base::util::convert_ptree_to_string(record);
    return std::string("{\"delete\":\"") + (deleted ? "true" : "false") + "\",\"filemeta\":" + text + "}";
}

std::string text_of(const ptree& tree) { return base::util::convert_ptree_to_string(tree); }

struct AnswerCase {
    const char* name;
    std::string body;
    int code;
    int error;
    // The result tree after the parse, serialised in key order.
    std::string tree;
    // A log line the case writes ("" for none in particular).
    std::string log;
};

// The queues and a log capture; processors made here are waited for at the
// end, since a processor that reported holds itself for a second.
class DiffAnswerTest : public ::testing::Test {
protected:
    void SetUp() override { _capture.install(); }
    void TearDown() override {
        EXPECT_TRUE(wait_until(
            [this] {
                for (const auto& p : _made) {
                    if (!p.expired()) {
                        return false;
                    }
                }
                return true;
            },
            seconds(10)));
        drain_queues();
    }

    template <typename P>
    boost::shared_ptr<P> make() {
        boost::shared_ptr<P> processor(new P(5, _reports.callback()));
        _made.push_back(processor);
        return processor;
    }

    // Each case parsed by a fresh processor from `make_one`, as its own
    // complete answer document.
    template <typename Make>
    void run_answers(const std::vector<AnswerCase>& cases, Make make_one) {
        for (const AnswerCase& c : cases) {
            SCOPED_TRACE(c.name);
            auto processor = make_one();
            _capture.clear();
            ptree result;
            int error = 99999;
            EXPECT_EQ(c.code, processor->process_data_parse(0, c.body, result, &error));
            EXPECT_EQ(c.error, error);
            EXPECT_EQ(c.tree, text_of(result));
            drain_queues();
            if (!c.log.empty()) {
                EXPECT_EQ(1u, _capture.count_containing(c.log));
            } else {
                EXPECT_EQ(0u, _capture.lines().size());
            }
        }
    }

    QueuesRunning _queues;
    LogCapture _capture;
    ReportLog _reports;
    std::vector<boost::weak_ptr<base::BaseProcessor>> _made;
};

// ---- Request bodies --------------------------------------------------------------------

TEST_F(DiffAnswerTest, RequestBodies) {
    struct Case {
        const char* name;
        std::string cursor;
        int type;
        std::string body;
    };
    const std::vector<Case> diff_cases = {
        {"a full listing", "null", 3, "cursor=null&c=full&action=polling&path="},
        {"a cursor, manual", "abc", 1, "cursor=abc&action=manual&path="},
        {"push", "abc", 2, "cursor=abc&action=push&path="},
        {"NULL is no full listing", "NULL", 3, "cursor=NULL&action=polling&path="},
        {"an empty cursor", "", 1, "cursor=&action=manual&path="},
        {"the server's text goes back as it came", "Yz+/=&k%2F", 1, "cursor=Yz+/=&k%2F&action=manual&path="},
        {"no source type", "abc", 0, "cursor=abc&path="},
    };
    for (const Case& c : diff_cases) {
        SCOPED_TRACE(c.name);
        LumiVexDiffProcessor processor(1, {});
        if (c.type != 0) {
            EXPECT_EQ(0, processor.set_diff_type(static_cast<FileDiffSourceType>(c.type)));
        }
        EXPECT_EQ(0, processor.set_cursor(c.cursor));
        _capture.clear();
        std::string body = "stale";
        EXPECT_EQ(0, processor.get_param(body));
        EXPECT_EQ(c.body, body);
        drain_queues();
        EXPECT_EQ(c.type == 0 ? 1u : 0u,
                  _capture.count_containing("ASSERT FAIL @ src/updater/lumi_vex_diff_processor.cpp("));
    }

    const std::vector<Case> vector_cases = {
        {"an empty cursor", "", 0, "cursor=null&network_type=wifi"},
        {"the cursor null", "null", 0, "cursor=null&network_type=wifi"},
        {"a cursor", "abc", 0, "cursor=abc&network_type=wifi"},
    };
    for (const Case& c : vector_cases) {
        SCOPED_TRACE(c.name);
        LumiVexVectorDiffProcessor processor(1, {});
        EXPECT_EQ(0, processor.set_cursor(c.cursor));
        std::string body;
        EXPECT_EQ(0, processor.get_param(body));
        EXPECT_EQ(c.body, body);
    }

    LumiVexGetTagsProcessor tags(1, {});
    std::string body;
    EXPECT_EQ(0, tags.get_param(body));
    EXPECT_EQ("start=0&type=1&limit=300", body);
    EXPECT_EQ(0, tags.set_start(600));
    tags.set_tag_type(LumiVexGetTagsProcessor::LUMI_VEX_TAGS_TYPE_PERSON);
    EXPECT_EQ(0, tags.get_param(body));
    EXPECT_EQ("start=600&type=3&limit=300", body);
}

// ---- Answers of the two diff processors ------------------------------------------------------

const std::string kTail = ",\"http_engine_date\":\"\"}";

TEST_F(DiffAnswerTest, PictureDiffAnswers) {
    const std::string empty_page = "{\"data\":\"\",\"diffsourcetype\":\"3\",\"hasmore\":\"false\",\"reset\":\"false\",";
    const std::vector<AnswerCase> cases = {
        {"errno 0 alone: success, nothing written", "{\"errno\":0}", 0, 0, "{}", ""},
        {"an empty list", "{\"errno\":0,\"list\":[]}", 0, 0, empty_page + "\"cursor\":\"c0\"" + kTail, ""},
        {"the data envelope is read inside",
         "{\"errno\":0,\"has_more\":false,\"list\":[" + std::string(kItemNoFsId) +
             "],\"data\":{\"has_more\":true,\"cursor\":\"c1\",\"list\":[" + kItem7 + "]}}",
         0, 0,
         "{\"data\":{\"details\":" + entry_of(kItem7, false) +
             "},\"diffsourcetype\":\"3\",\"hasmore\":\"true\",\"reset\":\"false\",\"cursor\":\"c1\"" + kTail,
         ""},
        {"has_more as the number 1, reset as text",
         "{\"errno\":0,\"has_more\":1,\"reset\":\"true\",\"cursor\":\"c2\",\"list\":[]}", 0, 0,
         "{\"data\":\"\",\"diffsourcetype\":\"3\",\"hasmore\":\"true\",\"reset\":\"true\",\"cursor\":\"c2\"" + kTail, ""},
        {"has_more as the boolean true", "{\"errno\":0,\"has_more\":true,\"list\":[]}", 0, 0,
         "{\"data\":\"\",\"diffsourcetype\":\"3\",\"hasmore\":\"true\",\"reset\":\"false\",\"cursor\":\"c0\"" + kTail, ""},
        {"three items, the second without fs_id; deletions marked",
         "{\"errno\":0,\"list\":[" + std::string(kItem7) + "," + kItemNoFsId + "," + kItem8Deleted + "]}", 0, 0,
         "{\"data\":{\"details\":" + entry_of(kItem7, false) + ",\"details\":" + entry_of(kItem8Deleted, true) +
             "},\"diffsourcetype\":\"3\",\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"c0\"" + kTail,
         "LumiVexDiffProcessor parse json error,msg:No such node (fs_id)"},
        {"isdelete true skips the item",
         "{\"errno\":0,\"list\":[{\"fs_id\":9,\"category\":3,\"isdelete\":true,\"path\":\"/a\",\"year\":\"1\","
         "\"month\":\"1\",\"day\":\"1\"}]}",
         0, 0, empty_page + "\"cursor\":\"c0\"" + kTail, "LumiVexDiffProcessor parse json error,msg:"},
        {"a list given as an object", "{\"errno\":0,\"list\":{\"x\":" + std::string(kItem7) + "}}", 0, 0,
         "{\"data\":{\"details\":" + entry_of(kItem7, false) +
             "},\"diffsourcetype\":\"3\",\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"c0\"" + kTail,
         ""},
        {"a zero byte ends the body", std::string("{\"errno\":0,\"list\":[]}\0trailing junk", 35), 0, 0,
         empty_page + "\"cursor\":\"c0\"" + kTail, ""},
        {"no errno", "{\"list\":[]}", 1, 99999, "{}", "LumiVexDiffProcessor server return error,msg:{\"list\":[]}"},
        {"errno only inside data", "{\"data\":{\"errno\":0,\"list\":[]}}", 1, 99999, "{}",
         "LumiVexDiffProcessor server return error,msg:"},
        {"a server error number", "{\"errno\":31045,\"list\":[]}", 1, 31045, "{}",
         "LumiVexDiffProcessor server return error,msg:{\"errno\":31045,\"list\":[]}"},
        {"has_more yes", "{\"errno\":0,\"has_more\":\"yes\",\"list\":[]}", 1, 99998, "{}",
         "LumiVexDiffProcessor::process_request_complete invalid response format"},
        {"a reset that is no boolean", "{\"errno\":0,\"reset\":2,\"list\":[]}", 1, 99998, "{}",
         "LumiVexDiffProcessor::process_request_complete invalid response format"},
        {"an errno that is no integer", "{\"errno\":\"none\"}", 1, 99998, "{}",
         "LumiVexDiffProcessor::process_request_complete invalid response format"},
        {"not JSON", "not json", 1, 99998, "{}", "LumiVexDiffProcessor::process_request_complete invalid response format"},
        {"a zero byte first", std::string("\0{\"errno\":0}", 12), 1, 99998, "{}",
         "LumiVexDiffProcessor::process_request_complete invalid response format"},
        {"an empty body", "", 7, 99999, "{}", "ASSERT FAIL @ src/updater/diff_answer.cpp("},
    };
    run_answers(cases, [this] {
        auto processor = make<LumiVexDiffProcessor>();
        processor->set_diff_type(filelist::FILE_DIFF_SOURCE_TYPE_POLLING);
        processor->set_cursor("c0");
        return processor;
    });

    // The answer's cursor is the next request's.
    auto processor = make<LumiVexDiffProcessor>();
    processor->set_diff_type(filelist::FILE_DIFF_SOURCE_TYPE_MANUAL);
    processor->set_cursor("null");
    ptree result;
    int error = 99999;
    ASSERT_EQ(0, processor->process_data_parse(0, "{\"errno\":0,\"data\":{\"cursor\":\"next\"}}", result, &error));
    std::string body;
    processor->get_param(body);
    EXPECT_EQ("cursor=next&action=manual&path=", body);
    ASSERT_EQ(7, processor->process_data_parse(0, "{}", result, nullptr));
}

TEST_F(DiffAnswerTest, VectorDiffAnswers) {
    const std::string vector_item = "{\"fs_id\":3,\"lshcode\":\"a1\",\"mtime\":9,\"vector\":[1]}";
    const std::string vector_entry =
        "{\"delete\":\"false\",\"filemeta\":{\"fid\":\"3\",\"lsh\":\"a1\",\"ctime\":\"9\",\"vector\":[\"1\"]}}";
    const std::vector<AnswerCase> cases = {
        {"errno 0 alone fails: the list is required", "{\"errno\":0}", 1, 99998, "{}", ""},
        {"a page with more to come",
         "{\"errno\":0,\"data\":{\"has_more\":true,\"cursor\":\"v1\",\"list\":[]}}", 0, 0,
         "{\"data\":\"\",\"hasmore\":\"true\",\"reset\":\"false\",\"cursor\":\"v1\"" + kTail, ""},
        {"an item without fs_id is skipped, the others stay",
         "{\"errno\":0,\"list\":[{\"lshcode\":\"x\"}," + vector_item + "]}", 0, 0,
         "{\"data\":{\"details\":" + vector_entry + "},\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"v0\"" + kTail,
         "LumiVexVectorDiffProcessor parse json error,msg:No such node (fs_id)"},
        {"an isdelete of the item is not read",
         "{\"errno\":0,\"list\":[{\"fs_id\":3,\"isdelete\":1,\"lshcode\":\"a1\",\"mtime\":9,\"vector\":[1]}]}", 0, 0,
         "{\"data\":{\"details\":" + vector_entry + "},\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"v0\"" + kTail,
         ""},
        {"a server error number", "{\"errno\":2}", 1, 2, "{}", "LumiVexVectorDiffProcessor server return error,msg:"},
        {"not JSON", "[", 1, 99998, "{}", "LumiVexVectorDiffProcessor::process_request_complete invalid response format"},
    };
    run_answers(cases, [this] {
        auto processor = make<LumiVexVectorDiffProcessor>();
        processor->set_cursor("v0");
        return processor;
    });
}

// Blocks of a framed answer, handed in as the engine hands them: each is a
// partial result that starts with "sub_chunked" and never carries a date.
TEST_F(DiffAnswerTest, BlocksArePartialResults) {
    struct Case {
        const char* name;
        bool vector;
        std::string block;
        int code;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {"picture diff, a page", false, "{\"errno\":0,\"data\":{\"cursor\":\"k1\",\"list\":[]}}", 0,
         "{\"sub_chunked\":\"true\",\"data\":\"\",\"diffsourcetype\":\"2\",\"hasmore\":\"false\",\"reset\":\"false\","
         "\"cursor\":\"k1\"" + kTail},
        {"picture diff, no list", false, "{\"errno\":0}", 0, "{\"sub_chunked\":\"true\"}"},
        {"picture diff, errno 5", false, "{\"errno\":5,\"list\":[]}", 5, "{\"sub_chunked\":\"true\"}"},
        {"picture diff, an empty block", false, "", 99999, "{\"sub_chunked\":\"true\"}"},
        {"vector diff, a page", true, "{\"errno\":0,\"has_more\":true,\"cursor\":\"k2\",\"list\":[]}", 0,
         "{\"sub_chunked\":\"true\",\"data\":\"\",\"hasmore\":\"true\",\"reset\":\"false\",\"cursor\":\"k2\"" + kTail},
        {"vector diff, no list", true, "{\"errno\":0}", 99998, "{\"sub_chunked\":\"true\"}"},
        {"vector diff, unreadable", true, "{\"errno\":0,", 99998, "{\"sub_chunked\":\"true\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = _reports.reports().size();
        int error = 0;
        if (c.vector) {
            auto processor = make<LumiVexVectorDiffProcessor>();
            EXPECT_EQ(0, processor->process_request_sub_chunked(0, c.block, &error));
        } else {
            auto processor = make<LumiVexDiffProcessor>();
            processor->set_diff_type(filelist::FILE_DIFF_SOURCE_TYPE_PUSH);
            EXPECT_EQ(0, processor->process_request_sub_chunked(0, c.block, &error));
        }
        std::vector<Report> reports = _reports.reports();
        ASSERT_EQ(before + 1, reports.size());
        EXPECT_EQ(c.code, reports.back().error);
        EXPECT_EQ(c.tree, text_of(reports.back().result));
    }
}

// ---- Answers of the tag list processor ----------------------------------------------------------

TEST_F(DiffAnswerTest, TagListAnswers) {
    const std::string tag = "{\"tag_id\":1,\"tag_name\":\"a\"}";
    const std::string bad_tag = "{\"tag_id\":\"x\"}";
    const std::string tag_entry =
        "{\"delete\":\"false\",\"filemeta\":{\"tag_id\":\"1\",\"type\":\"0\",\"name\":\"a\",\"visible\":\"false\","
        "\"cover_fid\":\"0\",\"user_uk\":\"\",\"phone_num\":\"\",\"relation_ship\":\"\",\"avatar_fid\":\"0\","
        "\"face_count\":\"0\"}}";
    const std::string failure_line = "LumiVexGetTagsProcessor::process_request_complete failerror=";
    const std::string invalid = "LumiVexGetTagsProcessor::process_request_complete invalid response format";
    struct Case {
        const char* name;
        http::HttpTaskResult result;
        std::string body;
        int code;
        int error;
        // Delivered to the callback on success; "" for no delivery.
        std::string tree;
        std::vector<std::string> logs;
        bool failure_line;
    };
    const std::vector<Case> cases = {
        {"the last page", http::HTTP_TASK_SUCCESS, "{\"errno\":0,\"has_more\":false,\"list\":[]}", 0, 0,
         "{\"data\":\"\",\"hasmore\":\"false\",\"cursor\":\"\"" + kTail, {}, false},
        {"four items, one unreadable: the next start counts the accepted", http::HTTP_TASK_SUCCESS,
         "{\"errno\":0,\"has_more\":true,\"reset\":true,\"cursor\":\"ignored\",\"list\":[" + tag + "," + bad_tag + "," +
             tag + "," + tag + "]}",
         0, 0,
         "{\"data\":{\"details\":" + tag_entry + ",\"details\":" + tag_entry + ",\"details\":" + tag_entry +
             "},\"hasmore\":\"true\",\"cursor\":\"\",\"start_index\":\"303\"" + kTail,
         {"LumiVexGetTagsProcessor parse json error,msg:"}, false},
        {"no item readable: the start still moves past the list", http::HTTP_TASK_SUCCESS,
         "{\"errno\":0,\"has_more\":true,\"list\":[" + bad_tag + "," + bad_tag + "]}", 0, 0,
         "{\"data\":\"\",\"hasmore\":\"true\",\"cursor\":\"\",\"start_index\":\"302\"" + kTail, {}, false},
        {"an empty page with more to come", http::HTTP_TASK_SUCCESS, "{\"errno\":0,\"has_more\":1,\"list\":[]}", 0, 0,
         "{\"data\":\"\",\"hasmore\":\"true\",\"cursor\":\"\",\"start_index\":\"300\"" + kTail, {}, false},
        {"a zero byte ends the body", http::HTTP_TASK_SUCCESS,
         std::string("{\"errno\":0,\"list\":[]}\0{", 23), 0, 0,
         "{\"data\":\"\",\"hasmore\":\"false\",\"cursor\":\"\"" + kTail, {}, false},
        {"no list", http::HTTP_TASK_SUCCESS, "{\"errno\":0}", 0, 99998, "", {}, true},
        {"the list inside data is not unwrapped", http::HTTP_TASK_SUCCESS, "{\"errno\":0,\"data\":{\"list\":[]}}", 0,
         99998, "", {}, true},
        {"a server error number: the body once, no failure line", http::HTTP_TASK_SUCCESS, "{\"errno\":31045}", 1,
         31045, "", {"LumiVexGetTagsProcessor server return error,msg:{\"errno\":31045}"}, false},
        {"no errno", http::HTTP_TASK_SUCCESS, "{\"list\":[]}", 1, 99999, "",
         {"LumiVexGetTagsProcessor server return error,msg:"}, false},
        {"an empty body", http::HTTP_TASK_SUCCESS, "", 0, 99998, "", {invalid}, true},
        {"has_more yes", http::HTTP_TASK_SUCCESS, "{\"errno\":0,\"has_more\":\"yes\",\"list\":[]}", 0, 99998, "",
         {invalid}, true},
        {"a failed transfer's error code", http::HTTP_TASK_FAILED, "{\"error_code\":31045}", 0, 31045, "", {}, true},
        {"a failed transfer without an error document", http::HTTP_TASK_FAILED, "<html>", 0, 99998, "",
         {"LumiVexGetTagsProcessor::process_request_complete failparse response exception[<html>]["}, true},
        {"a cancelled transfer", http::HTTP_TASK_CANCELLED, "", 0, 99999, "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = make<LumiVexGetTagsProcessor>();
        processor->set_start(300);
        _capture.clear();
        const size_t before = _reports.reports().size();
        int error = 0;
        EXPECT_EQ(c.code, processor->process_request_complete(0, c.result, 200, 0, 0, c.body, &error));
        EXPECT_EQ(c.error, error);
        std::vector<Report> reports = _reports.reports();
        if (c.tree.empty()) {
            EXPECT_EQ(before, reports.size());
        } else {
            ASSERT_EQ(before + 1, reports.size());
            EXPECT_EQ(0, reports.back().error);
            EXPECT_EQ(c.tree, text_of(reports.back().result));
        }
        drain_queues();
        for (const std::string& log : c.logs) {
            EXPECT_EQ(1u, _capture.count_containing(log)) << log;
        }
        EXPECT_EQ(c.failure_line ? 1u : 0u, _capture.count_containing(failure_line));
    }
}

// The transfer end of the two diff processors: what a failed or cancelled
// transfer leaves in the error, always with the failure line.
TEST_F(DiffAnswerTest, DiffTransferEnds) {
    struct Case {
        const char* name;
        http::HttpTaskResult result;
        std::string body;
        int error;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"an error document", http::HTTP_TASK_FAILED, "{\"error_code\":-6}", -6, nullptr},
        {"no error document", http::HTTP_TASK_FAILED, "Bad Gateway", 99998,
         "::process_request_complete failparse response exception[Bad Gateway]["},
        {"an error code that is no integer", http::HTTP_TASK_FAILED, "{\"error_code\":\"x\"}", 99998,
         "::process_request_complete failparse response exception["},
        {"cancelled", http::HTTP_TASK_CANCELLED, "", 99999, nullptr},
        {"a successful transfer, a server error", http::HTTP_TASK_SUCCESS, "{\"errno\":12}", 12, " server return error"},
        {"a successful transfer, an empty body", http::HTTP_TASK_SUCCESS, "", 99999, "ASSERT FAIL @ "},
    };
    for (bool vector : {false, true}) {
        const std::string source = vector ? "LumiVexVectorDiffProcessor" : "LumiVexDiffProcessor";
        for (const Case& c : cases) {
            SCOPED_TRACE(source + ": " + c.name);
            boost::shared_ptr<base::BaseProcessor> processor;
            if (vector) {
                processor = make<LumiVexVectorDiffProcessor>();
            } else {
                processor = make<LumiVexDiffProcessor>();
            }
            _capture.clear();
            int error = 0;
            EXPECT_EQ(0, processor->process_request_complete(0, c.result, 502, 0, 0, c.body, &error));
            EXPECT_EQ(c.error, error);
            drain_queues();
            EXPECT_TRUE(_reports.reports().empty());
            EXPECT_EQ(1u, _capture.count_containing(source + "::process_request_complete failerror=" +
                                                    std::to_string(c.error) + ", http_task_result=" +
                                                    std::to_string(c.result) + ", http_code=502"));
            if (c.log != nullptr) {
                EXPECT_TRUE(_capture.contains(c.log));
            }
        }
    }
    auto processor = make<LumiVexDiffProcessor>();
    EXPECT_EQ(7, processor->process_request_complete(0, http::HTTP_TASK_SUCCESS, 200, 0, 0, "{}", nullptr));
    EXPECT_EQ(7, processor->process_request_sub_chunked(0, "{}", nullptr));
}

// ---- Whole requests against the loopback server -------------------------------------------------

const char kDate[] = "Thu, 31 Dec 2026 08:00:00 GMT";

struct Made {
    boost::shared_ptr<base::BaseProcessor> processor;
    const char* path;
    std::string query_head;  // what stands before the session tail
    std::string body;
};

enum class Kind { picture, picture_batch, tags, vector };

Made make_processor(ProcessorHarness& h, Kind kind) {
    Made made;
    switch (kind) {
        case Kind::picture:
        case Kind::picture_batch: {
            boost::shared_ptr<LumiVexDiffProcessor> p(new LumiVexDiffProcessor(11, h.reports.callback()));
            p->set_diff_type(filelist::FILE_DIFF_SOURCE_TYPE_POLLING);
            p->set_cursor("null");
            made = {p, kind == Kind::picture ? "/aipic/image/diff" : "/aipic/batch/imagediff", "block_list=1&",
                    "cursor=null&c=full&action=polling&path="};
            break;
        }
        case Kind::tags: {
            boost::shared_ptr<LumiVexGetTagsProcessor> p(new LumiVexGetTagsProcessor(12, h.reports.callback()));
            p->set_start(600);
            p->set_tag_type(LumiVexGetTagsProcessor::LUMI_VEX_TAGS_TYPE_PERSON);
            made = {p, "/aipic/image/gettags", "key=tag&", "start=600&type=3&limit=300"};
            break;
        }
        case Kind::vector: {
            boost::shared_ptr<LumiVexVectorDiffProcessor> p(new LumiVexVectorDiffProcessor(13, h.reports.callback()));
            p->set_cursor("opaque+/=");
            made = {p, "/iss/batch/diff", "&", "cursor=opaque+/=&network_type=wifi"};
            break;
        }
    }
    h.watch(made.processor);
    return made;
}

std::string batch_login() { return LoginDocument().with("batch_diff_mode", "true").json(); }

TEST(DiffProcessorRequests, EachProcessorPostsItsBodyToItsPathWithTheSessionQuery) {
    struct Case {
        const char* name;
        Kind kind;
        std::string answer;
        std::string result;
    };
    const std::string page = "{\"errno\":0,\"has_more\":false,\"cursor\":\"c9\",\"list\":[]}";
    const std::string date = std::string(",\"http_engine_date\":\"") + kDate + "\"}";
    const std::vector<Case> cases = {
        {"picture diff", Kind::picture, page,
         "{\"data\":\"\",\"diffsourcetype\":\"3\",\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"c9\"" + date},
        {"tag list", Kind::tags, page, "{\"data\":\"\",\"hasmore\":\"false\",\"cursor\":\"\"" + date},
        {"vector diff", Kind::vector, page,
         "{\"data\":\"\",\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"c9\"" + date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorHarness h;
        Made made = make_processor(h, c.kind);
        h.engine.server.route(made.path, reply(200, c.answer, {{"Date", kDate}}));
        ASSERT_EQ(0, made.processor->start());
        ASSERT_TRUE(h.reports.wait_for(1));
        std::vector<Report> reports = h.reports.reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(0, reports[0].error);
        EXPECT_EQ(c.result, text_of(reports[0].result));
        EXPECT_EQ(queue_thread(Queue::network), reports[0].thread);

        std::vector<RecordedRequest> requests = h.engine.server.requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ("POST", requests[0].method);
        EXPECT_EQ(made.path, requests[0].path);
        const std::string head = made.query_head + golden_tail() + "&rand=";
        EXPECT_EQ(head, requests[0].query.substr(0, head.size()));
        EXPECT_EQ(made.body, requests[0].body);
        made.processor.reset();
    }
}

// A framed answer of N frames gives N-1 partial results, each held until the
// owner resumes, and the last frame through the completion.
TEST(DiffProcessorRequests, FramedAnswersComeOneFrameAtATime) {
    auto frame = [](int i, bool more) {
        return "{\"errno\":0,\"data\":{\"has_more\":" + std::string(more ? "true" : "false") + ",\"cursor\":\"f" +
               std::to_string(i) + "\",\"list\":[]}}";
    };
    const std::vector<std::string> frames = {frame(1, true), frame(2, true), frame(3, true), frame(4, false)};
    for (Kind kind : {Kind::picture_batch, Kind::vector}) {
        for (bool gzip : {false, true}) {
            SCOPED_TRACE(std::string(kind == Kind::vector ? "vector diff" : "batch picture diff") +
                         (gzip ? ", gzip" : ""));
            ProcessorHarness h(batch_login());
            Made made = make_processor(h, kind);
            const std::string framed = length_prefixed_frames(frames);
            HeaderList headers = {{"Date", kDate}};
            if (gzip) {
                headers.push_back({"Content-Encoding", "gzip"});
            }
            h.engine.server.route(made.path, reply(200, gzip ? gzip_member(framed) : framed, headers));
            ASSERT_EQ(0, made.processor->start());
            const std::string source_type = kind == Kind::vector ? "" : "\"diffsourcetype\":\"3\",";
            for (size_t i = 1; i < frames.size(); ++i) {
                ASSERT_TRUE(h.reports.wait_for(i));
                // Held until the owner resumes.
                std::this_thread::sleep_for(milliseconds(200));
                std::vector<Report> reports = h.reports.reports();
                ASSERT_EQ(i, reports.size());
                EXPECT_EQ(0, reports.back().error);
                EXPECT_EQ("{\"sub_chunked\":\"true\",\"data\":\"\"," + source_type +
                              "\"hasmore\":\"true\",\"reset\":\"false\",\"cursor\":\"f" + std::to_string(i) +
                              "\",\"http_engine_date\":\"\"}",
                          text_of(reports.back().result));
                EXPECT_EQ(0, made.processor->sub_chunked_resume());
            }
            ASSERT_TRUE(h.reports.wait_for(frames.size()));
            std::vector<Report> reports = h.reports.reports();
            ASSERT_EQ(frames.size(), reports.size());
            EXPECT_EQ(0, reports.back().error);
            EXPECT_EQ("{\"data\":\"\"," + source_type +
                          "\"hasmore\":\"false\",\"reset\":\"false\",\"cursor\":\"f4\",\"http_engine_date\":\"" +
                          kDate + "\"}",
                      text_of(reports.back().result));
            EXPECT_EQ(1u, h.engine.server.requests().size());
            made.processor.reset();
        }
    }
}

// A failed transfer whose error document says 0 is no success: every
// processor reports 99998 (and a real code as it stands).
TEST(DiffProcessorRequests, AFailedTransferNeverReportsSuccess) {
    struct Case {
        const char* name;
        Kind kind;
        std::string body;
        int error;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {"picture diff, error_code 0", Kind::picture, "{\"error_code\":0}", 99998, "{}"},
        {"tag list, error_code 0", Kind::tags, "{\"error_code\":0}", 99998, "{}"},
        {"vector diff, error_code 0", Kind::vector, "{\"error_code\":0}", 99998, "{\"sub_chunked\":\"true\"}"},
        {"tag list, error_code 31045", Kind::tags, "{\"error_code\":31045}", 31045, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorHarness h;
        Made made = make_processor(h, c.kind);
        h.engine.server.route(made.path, reply(500, c.body));
        ASSERT_EQ(0, made.processor->start());
        ASSERT_TRUE(h.reports.wait_for(1));
        h.settle();
        std::vector<Report> reports = h.reports.reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(c.error, reports[0].error);
        EXPECT_EQ(c.tree, text_of(reports[0].result));
        EXPECT_EQ(1u, h.engine.server.requests().size());
        made.processor.reset();
    }
}

TEST(DiffProcessorRequests, ATagPageRefusedByTheServerIsFinalAndLoggedOnce) {
    ProcessorHarness h;
    Made made = make_processor(h, Kind::tags);
    h.engine.server.route(made.path, reply(200, "{\"errno\":31045}"));
    ASSERT_EQ(0, made.processor->start());
    ASSERT_TRUE(h.reports.wait_for(1));
    h.settle();
    std::vector<Report> reports = h.reports.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(31045, reports[0].error);
    EXPECT_TRUE(reports[0].result.empty());
    EXPECT_EQ(1u, h.capture.count_containing("LumiVexGetTagsProcessor server return error,msg:{\"errno\":31045}"));
    EXPECT_EQ(0u, h.capture.count_containing("LumiVexGetTagsProcessor::process_request_complete failerror="));
    made.processor.reset();
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
