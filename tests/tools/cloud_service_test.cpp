// The stand-in cloud service against real libcurl: its signature code, the
// files it hands out, the checks of every request, the listings page by
// page, the headers it sends, and the program itself.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/http/http_engine_defs.h"
#include "base/util.h"
#include "cloud_service_client.h"
#include "cursor_codec.h"
#include "request_signature.h"
#include "service_errors.h"
#include "support/child_process.h"
#include "support/cloud_service_process.h"
#include "support/file_contents.h"
#include "support/queues.h"
#include "support/scoped_settings.h"
#include "weburl/web_url_manager.h"

namespace quendra::drovik::lumivex::test {

using boost::property_tree::ptree;

namespace {

void set_tail(ApiCall& call, const std::string& name, const std::string& value) {
    for (auto& field : call.tail) {
        if (field.first == name) {
            field.second = value;
        }
    }
}

void drop_tail(ApiCall& call, const std::string& name) {
    for (auto it = call.tail.begin(); it != call.tail.end(); ++it) {
        if (it->first == name) {
            call.tail.erase(it);
            return;
        }
    }
}

enum class Rule { same, integer, flag, tree };

struct FieldRule {
    const char* record_key;
    const char* item_key;
    Rule rule;
};

bool same_tree(const ptree& a, const ptree& b) {
    if (a.data() != b.data() || a.size() != b.size()) {
        return false;
    }
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x->first != y->first || !same_tree(x->second, y->second)) {
            return false;
        }
    }
    return true;
}

// The record the component's conversion makes of the item must be the
// generator's record: each record key from its item key by the wire table.
void expect_item_gives_record(const ptree& item, const ptree& record, const std::vector<FieldRule>& rules,
                              const std::set<std::string>& without_source) {
    for (const auto& field : record) {
        if (without_source.count(field.first) > 0) {
            continue;
        }
        bool covered = false;
        for (const FieldRule& rule : rules) {
            covered = covered || field.first == rule.record_key;
        }
        EXPECT_TRUE(covered) << "record key " << field.first << " has no item source";
    }
    for (const FieldRule& rule : rules) {
        SCOPED_TRACE(rule.item_key);
        const auto found = item.find(rule.item_key);
        ASSERT_NE(item.not_found(), found) << "item without " << rule.item_key;
        const ptree& sent = found->second;
        const ptree& want = record.get_child(rule.record_key);
        switch (rule.rule) {
            case Rule::same: EXPECT_EQ(want.data(), sent.data()); break;
            case Rule::integer: EXPECT_EQ(std::stoll(want.data()), std::stoll(sent.data())); break;
            case Rule::flag: EXPECT_EQ(want.data() == "true", std::stoll(sent.data()) != 0); break;
            case Rule::tree: EXPECT_TRUE(same_tree(want, sent)); break;
        }
    }
}

const std::vector<FieldRule> kPictureRules = {
    {"fid", "fs_id", Rule::same},           {"file_category", "category", Rule::same},
    {"deleted", "isdelete", Rule::flag},    {"year", "year", Rule::integer},
    {"month", "month", Rule::integer},      {"day", "day", Rule::integer},
    {"action_type", "from_type", Rule::integer},
    {"country", "country", Rule::same},     {"province", "province", Rule::same},
    {"district", "district", Rule::same},   {"street", "street", Rule::same},
    {"latitude", "latitude", Rule::same},   {"longitude", "longitude", Rule::same},
    {"date_taken", "date_taken", Rule::same}, {"ctime", "ctime", Rule::same},
    {"mtime", "mtime", Rule::same},         {"resolution", "resolution", Rule::same},
    {"orientation", "orientation", Rule::same}, {"server_path", "path", Rule::same},
    {"file_name", "server_filename", Rule::same}, {"file_md5", "md5", Rule::same},
    {"file_size", "size", Rule::same},      {"faceinfo", "face_info", Rule::same},
    {"city", "city", Rule::same},           {"local_ctime", "local_ctime", Rule::same},
    {"local_mtime", "local_mtime", Rule::same}, {"tags_tree", "tags", Rule::tree},
    {"poi_tree", "poi", Rule::tree},
};

const std::vector<FieldRule> kVectorRules = {
    {"fid", "fs_id", Rule::same},
    {"lsh", "lshcode", Rule::same},
    {"ctime", "mtime", Rule::same},
    {"vector", "vector", Rule::tree},
};

const std::vector<FieldRule> kTagRules = {
    {"tag_id", "tag_id", Rule::same},          {"type", "type", Rule::same},
    {"name", "tag_name", Rule::same},          {"visible", "is_show", Rule::flag},
    {"cover_fid", "cover_fs_id", Rule::same},  {"user_uk", "uk", Rule::same},
    {"phone_num", "phone", Rule::same},        {"relation_ship", "relation", Rule::same},
    {"avatar_fid", "cover_fs_id", Rule::same}, {"face_count", "count", Rule::same},
};

const char kFullListing[] = "cursor=null&c=full&action=manual&path=";

}  // namespace

// The vectors of the component's own signature tests, computed apart from
// both implementations; the third key decrypts to "ab\0cd" and signs as "ab".
TEST(CloudServiceSignature, MatchesTheGoldenVectors) {
    const struct {
        const char* uk;
        const char* sign_key;
        std::string key;
        const char* rand;
    } cases[] = {
        {"1234567890123456", "EIGhghDQ+r4r+H6G65C6nw==", "0123456789abcdef", "6c6f1f40b99c4c014804abf2069539400eb1ff78"},
        {"1234567890", "+h3HMmxvJHb8sHgLa9W+Rw==", "", "c56f2b537dd3daf7bbc7fa2ca3bf0fb83e151b48"},
        {"1234567890", "q071Yjw=", std::string("ab\0cd", 5), "7d5d93f6a5a5b76cf2f5dd71269125edcd2cea90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sign_key);
        std::string key;
        ASSERT_TRUE(lumivex_cloud::decrypt_sign_key(c.uk, c.sign_key, &key));
        if (!c.key.empty()) {
            EXPECT_EQ(c.key, key);
        }
        EXPECT_EQ(c.sign_key, lumivex_cloud::encrypt_sign_key(c.uk, key));
        EXPECT_EQ(c.rand, lumivex_cloud::request_rand("QXUSS_TEST_VALUE", c.uk, key, 1700000000, "DEV-UID_01"));
    }
    std::string key;
    EXPECT_FALSE(lumivex_cloud::decrypt_sign_key("1234567890", "not base64!", &key));
    EXPECT_FALSE(lumivex_cloud::decrypt_sign_key("", "q071Yjw=", &key));
}

TEST(CloudService, WritesTheRunFilesWithSecretsOfItsOwn) {
    RunningService one;
    RunningService two;
    lumivex_cloud::CloudService& service = one.service();

    const ptree status = parse_json(file_contents(service.file("service.json")));
    EXPECT_EQ(service.root(), status.get<std::string>("root"));
    EXPECT_TRUE(boost::algorithm::starts_with(service.root(), "https://127.0.0.1:")) << service.root();
    EXPECT_EQ(service.file("resources/"), status.get<std::string>("resource_dir"));
    EXPECT_EQ(120, status.get<int>("pictures"));
    EXPECT_EQ(::getpid(), status.get<int>("pid"));

    const ptree settings = parse_json(file_contents(service.file("settings.json")));
    EXPECT_EQ(service.root(), settings.get<std::string>("url.drovik_https_root_path"));
    EXPECT_EQ(service.http_root(), settings.get<std::string>("url.drovik_http_root_path"));
    EXPECT_EQ(service.root(), settings.get<std::string>("url.ulv_root_path_https"));
    EXPECT_EQ(service.http_root(), settings.get<std::string>("url.ulv_root_path_http"));
    EXPECT_EQ("127.0.0.1", settings.get<std::string>("url.cookie_domain"));
    EXPECT_TRUE(boost::algorithm::starts_with(file_contents(service.file("resources/cacert.pem")), "-----BEGIN CERTIFICATE"));

    struct stat info;
    ASSERT_EQ(0, ::stat(service.file("login_state.json").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    ASSERT_EQ(0, ::stat(service.file("pki").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777u);

    const ptree login = parse_json(file_contents(service.file("login_state.json")));
    const lumivex_cloud::LoginState& state = one.session().login;
    EXPECT_EQ(state.uk, login.get<std::string>("uk"));
    EXPECT_EQ(std::string::npos, state.uk.find_first_not_of("0123456789"));
    std::string key;
    ASSERT_TRUE(lumivex_cloud::decrypt_sign_key(login.get<std::string>("uk"), login.get<std::string>("sign_key"), &key));
    EXPECT_EQ(state.key, key);
    std::vector<std::string> cookies;
    for (const auto& cookie : login.get_child("cookies")) {
        cookies.push_back(cookie.second.data());
    }
    EXPECT_EQ((std::vector<std::string>{"QXUSS=" + state.qxuss, "STOKEN=" + state.stoken}), cookies);
    EXPECT_EQ(state.qxuss, login.get<std::string>("qxuss"));
    EXPECT_FALSE(login.get<bool>("batch_diff_mode"));
    EXPECT_TRUE(login.get<bool>("enable_vector_diff"));

    // The client runs these over what it synced.
    EXPECT_EQ(service.file("queries.txt"), status.get<std::string>("queries"));
    const std::string queries = file_contents(service.file("queries.txt"));
    EXPECT_EQ(lumivex_sample::SampleLibrary::queries_text(service.library().library().queries()), queries);
    EXPECT_EQ(16, std::count(queries.begin(), queries.end(), '\n')) << queries;

    const ptree client = parse_json(file_contents(service.file("client.json")));
    EXPECT_EQ(one.session().client.devuid, client.get<std::string>("devuid"));
    EXPECT_EQ(one.session().client.user_agent, client.get<std::string>("ua"));

    const lumivex_cloud::LoginState& other = two.session().login;
    EXPECT_NE(state.uk, other.uk);
    EXPECT_NE(state.key, other.key);
    EXPECT_NE(state.qxuss, other.qxuss);
    EXPECT_NE(state.stoken, other.stoken);
    EXPECT_NE(one.session().server_cookie_value, two.session().server_cookie_value);
}

// Each row breaks one part of a correctly signed request; the answer is the
// service's error answer for the first check that fails, and the log says
// which one it was.
TEST(CloudService, AnswersSignedRequestsAndRefusesEachBrokenPart) {
    RunningService running;
    const lumivex_cloud::Session& session = running.session();
    const lumivex_cloud::CursorCodec codec(120, 5);
    const lumivex_cloud::CursorCodec other_library(121, 5);
    const long long now = static_cast<long long>(std::time(nullptr));
    using Change = std::function<void(ApiCall&)>;
    const struct {
        const char* name;
        const char* endpoint;
        std::string body;
        Change change;
        int status;
        int errno_value;
        const char* failed_check;
    } cases[] = {
        {"a full listing", "picture_diff", kFullListing, [](ApiCall&) {}, 200, 0, ""},
        {"a full batch listing", "batch_picture_diff", kFullListing, [](ApiCall&) {}, 200, 0, ""},
        {"the tag list", "tag_list", "start=0&type=1&limit=300", [](ApiCall&) {}, 200, 0, ""},
        {"the person list", "tag_list", "start=0&type=3&limit=300", [](ApiCall&) {}, 200, 0, ""},
        {"a vector listing", "vector_diff", "cursor=null&network_type=wifi", [](ApiCall&) {}, 200, 0, ""},
        {"a picture cursor", "picture_diff", "cursor=" + codec.encode(lumivex_cloud::Listing::pictures, 25) +
             "&action=polling&path=", [](ApiCall&) {}, 200, 0, ""},
        {"signed for another second", "picture_diff", kFullListing,
         [&](ApiCall& c) { set_tail(c, "rand", expected_rand(session.login, now + 1, session.client.devuid)); }, 200,
         lumivex_cloud::kErrnoBadSignature, "signature"},
        {"signed with another key", "picture_diff", kFullListing,
         [&](ApiCall& c) {
             lumivex_cloud::LoginState other = session.login;
             other.key = "0123456789abcdef";
             set_tail(c, "rand", expected_rand(other, now, session.client.devuid));
         },
         200, lumivex_cloud::kErrnoBadSignature, "signature"},
        {"not signed", "picture_diff", kFullListing,
         [](ApiCall& c) {
             drop_tail(c, "rand");
             drop_tail(c, "time");
         },
         200, lumivex_cloud::kErrnoBadSignature, "signature"},
        {"the device id of another device", "picture_diff", kFullListing,
         [](ApiCall& c) { set_tail(c, "devuid", "LVX-0000000000000000_01"); }, 200, lumivex_cloud::kErrnoBadSignature,
         "signature"},
        {"no QXUSS cookie", "picture_diff", kFullListing,
         [&](ApiCall& c) { c.cookie = "STOKEN=" + session.login.stoken; }, 200, lumivex_cloud::kErrnoNotLoggedIn,
         "cookies"},
        {"no cookie at all", "tag_list", "start=0&type=1&limit=300", [](ApiCall& c) { c.cookie.clear(); }, 200,
         lumivex_cloud::kErrnoNotLoggedIn, "cookies"},
        {"the STOKEN of another login", "vector_diff", "cursor=null&network_type=wifi",
         [&](ApiCall& c) { c.cookie = "QXUSS=" + session.login.qxuss + "; STOKEN=0123"; }, 200,
         lumivex_cloud::kErrnoNotLoggedIn, "cookies"},
        {"a GET", "picture_diff", kFullListing, [](ApiCall& c) { c.post = false; }, 405,
         lumivex_cloud::kErrnoInvalidParameter, "method"},
        {"no fixed query", "picture_diff", kFullListing, [](ApiCall& c) { c.fixed_query = "block_list=0"; }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "fixed_query"},
        {"a vector query without its empty first piece", "vector_diff", "cursor=null&network_type=wifi",
         [](ApiCall& c) { c.fixed_query = "x=1"; }, 200, lumivex_cloud::kErrnoInvalidParameter, "fixed_query"},
        {"the tail out of order", "picture_diff", kFullListing,
         [](ApiCall& c) { std::swap(c.tail[1], c.tail[2]); }, 200, lumivex_cloud::kErrnoInvalidParameter,
         "query_tail"},
        {"another channel", "picture_diff", kFullListing, [](ApiCall& c) { set_tail(c, "channel", "other"); }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "query_tail"},
        {"an unescaped channel", "picture_diff", kFullListing,
         [&](ApiCall& c) { set_tail(c, "channel", "stand-in%zzloopback"); }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "query_tail"},
        {"no client user id", "picture_diff", kFullListing, [](ApiCall& c) { drop_tail(c, "cuid"); }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "query_tail"},
        {"another membership flag", "picture_diff", kFullListing, [](ApiCall& c) { set_tail(c, "vip", "0"); }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "query_tail"},
        {"a log id that is no Base64 pair", "picture_diff", kFullListing,
         [](ApiCall& c) { set_tail(c, "logid", "abc"); }, 200, lumivex_cloud::kErrnoInvalidParameter, "query_tail"},
        {"another User-Agent", "picture_diff", kFullListing, [](ApiCall& c) { c.user_agent = "curl/8"; }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "user_agent"},
        {"a JSON body", "picture_diff", kFullListing,
         [](ApiCall& c) { c.headers.push_back("Content-Type: application/json"); }, 200,
         lumivex_cloud::kErrnoInvalidParameter, "content_type"},
        {"the null cursor without c=full", "picture_diff", "cursor=null&action=manual&path=", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoInvalidParameter, "body"},
        {"an action of no source type", "picture_diff", "cursor=null&c=full&path=", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoInvalidParameter, "body"},
        {"a tag page over 300", "tag_list", "start=0&type=1&limit=301", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoInvalidParameter, "body"},
        {"a tag list of type 2", "tag_list", "start=0&type=2&limit=300", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoInvalidParameter, "body"},
        {"a vector diff without network type", "vector_diff", "cursor=null", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoInvalidParameter, "body"},
        {"a made-up cursor", "picture_diff", "cursor=Zm9vYmFy&action=manual&path=", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoUnknownCursor, "cursor"},
        {"an empty cursor", "vector_diff", "cursor=&network_type=wifi", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoUnknownCursor, "cursor"},
        {"a vector cursor on the picture diff", "picture_diff",
         "cursor=" + codec.encode(lumivex_cloud::Listing::vectors, 25) + "&action=manual&path=", [](ApiCall&) {}, 200,
         lumivex_cloud::kErrnoUnknownCursor, "cursor"},
        {"a cursor of another library", "batch_picture_diff",
         "cursor=" + other_library.encode(lumivex_cloud::Listing::pictures, 25) + "&action=push&path=",
         [](ApiCall&) {}, 200, lumivex_cloud::kErrnoUnknownCursor, "cursor"},
    };
    std::vector<std::string> rands;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiCall call = running.call(c.endpoint, c.body, now);
        c.change(call);
        for (const auto& field : call.tail) {
            if (field.first == "rand") {
                rands.push_back(field.second);
            }
        }
        const Fetched got = running.send(call);
        ASSERT_EQ(CURLE_OK, got.code);
        EXPECT_EQ(c.status, got.status);
        const bool framed = c.errno_value == 0 && std::string(c.endpoint) != "picture_diff" &&
                            std::string(c.endpoint) != "tag_list";
        const ptree answer = documents_of(got.body, framed).front();
        EXPECT_EQ(c.errno_value, answer.get<int>("errno"));
        const ptree line = running.log().back();
        EXPECT_EQ(c.endpoint, line.get<std::string>("endpoint"));
        EXPECT_EQ(c.errno_value, line.get<int>("answer.errno"));
        EXPECT_EQ(c.errno_value == 0, line.get<bool>("checks_passed"));
        for (const auto& check : line.get_child("checks")) {
            if (check.first == c.failed_check) {
                EXPECT_NE("ok", check.second.data());
            } else if (c.errno_value == 0) {
                EXPECT_EQ("ok", check.second.data()) << check.first;
            }
        }
        if (c.errno_value != 0) {
            EXPECT_EQ(c.errno_value, answer.get<int>("error_code"));
            EXPECT_EQ(line.get<long long>("n"), answer.get<long long>("request_id"));
            EXPECT_NE(std::string::npos, answer.get<std::string>("error_msg").find(c.failed_check));
        }
    }
    // What the log must never show, however the request went.
    const std::string log = file_contents(running.service().file("requests.jsonl"));
    std::vector<std::string> secrets = {session.login.qxuss, session.login.stoken, session.login.key,
                                        session.login.sign_key, session.server_cookie_value};
    secrets.insert(secrets.end(), rands.begin(), rands.end());
    for (const std::string& secret : secrets) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    }
}

// Following the cursors from "null" until "has_more" is false hands out
// every picture (or every vector) once, in upload order, as the items that
// convert back to the generator's records; a request from the last cursor
// finds nothing new.
TEST(CloudService, PagingThroughEachListingReturnsEveryItemOnce) {
    RunningService running;
    const lumivex_sample::SampleLibrary& library = running.service().library().library();
    const struct {
        const char* endpoint;
        bool framed;
        bool vectors;
        size_t requests;  // 120 pictures (114 with a vector) in pages of 25, three pages a framed answer
    } cases[] = {
        {"picture_diff", false, false, 5},
        {"batch_picture_diff", true, false, 2},
        {"vector_diff", true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        std::vector<const lumivex_sample::SamplePicture*> expected;
        for (const auto& picture : library.pictures()) {
            if (!c.vectors || picture.has_vector) {
                expected.push_back(&picture);
            }
        }
        auto body_for = [&c](const std::string& cursor) {
            if (c.vectors) {
                return "cursor=" + cursor + "&network_type=wifi";
            }
            return "cursor=" + cursor + (cursor == "null" ? "&c=full" : "") + "&action=polling&path=";
        };
        std::vector<std::string> seen;
        std::string cursor = "null";
        size_t requests = 0;
        bool more = true;
        while (more && requests < 50) {
            const Fetched got = running.send(running.call(c.endpoint, body_for(cursor)));
            ASSERT_EQ(CURLE_OK, got.code);
            ASSERT_EQ(200, got.status);
            ++requests;
            const std::vector<ptree> documents = documents_of(got.body, c.framed);
            ASSERT_FALSE(documents.empty());
            for (size_t i = 0; i < documents.size(); ++i) {
                const ptree& document = documents[i];
                EXPECT_EQ(0, document.get<int>("errno"));
                const ptree& data = c.framed ? document.get_child("data") : document;
                EXPECT_FALSE(data.get<bool>("reset"));
                more = data.get<bool>("has_more");
                EXPECT_TRUE(more || i + 1 == documents.size()) << "frames after the last page";
                cursor = data.get<std::string>("cursor");
                for (const auto& item : data.get_child("list")) {
                    const size_t index = seen.size();
                    seen.push_back(item.second.get<std::string>("fs_id"));
                    ASSERT_LT(index, expected.size());
                    if (c.vectors) {
                        expect_item_gives_record(item.second, library.vector_record(*expected[index]), kVectorRules, {});
                    } else {
                        expect_item_gives_record(item.second, library.picture_record(*expected[index]), kPictureRules,
                                                 {"duration"});
                    }
                }
            }
        }
        EXPECT_EQ(c.requests, requests);
        std::vector<std::string> ids;
        for (const auto* picture : expected) {
            ids.push_back(std::to_string(picture->fid));
        }
        EXPECT_EQ(ids, seen);

        const Fetched again = running.send(running.call(c.endpoint, body_for(cursor)));
        const ptree last = documents_of(again.body, c.framed).back();
        const ptree& data = c.framed ? last.get_child("data") : last;
        EXPECT_EQ(0u, data.get_child("list").size());
        EXPECT_FALSE(data.get<bool>("has_more"));
        EXPECT_EQ(cursor, data.get<std::string>("cursor"));
    }
}

TEST(CloudService, TagAndPersonListsPageByStartAndLimit) {
    RunningService running;
    const lumivex_sample::SampleLibrary& library = running.service().library().library();
    const struct {
        int type;
        std::vector<ptree> records;
    } cases[] = {
        {1, library.tag_records()},
        {3, library.face_remark_records()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_GT(c.records.size(), 7u);
        size_t start = 0;
        size_t received = 0;
        bool more = true;
        while (more && start < 1000) {
            const std::string body = "start=" + std::to_string(start) + "&type=" + std::to_string(c.type) + "&limit=7";
            const Fetched got = running.send(running.call("tag_list", body));
            ASSERT_EQ(200, got.status);
            const ptree answer = parse_json(got.body);
            EXPECT_EQ(0, answer.get<int>("errno"));
            more = answer.get<bool>("has_more");
            const ptree& list = answer.get_child("list");
            EXPECT_EQ(std::min<size_t>(7, c.records.size() - start), list.size());
            for (const auto& item : list) {
                ASSERT_LT(received, c.records.size());
                expect_item_gives_record(item.second, c.records[received], kTagRules, {});
                ++received;
            }
            start += 7;
        }
        EXPECT_EQ(c.records.size(), received);
        const Fetched past = running.send(running.call("tag_list", "start=900&type=1&limit=300"));
        const ptree answer = parse_json(past.body);
        EXPECT_EQ(0u, answer.get_child("list").size());
        EXPECT_FALSE(answer.get<bool>("has_more"));
    }
}

TEST(CloudService, SendsDateAndItsCookieAndGzipsWhenTheRequestAcceptsIt) {
    RunningService running;
    const lumivex_cloud::Session& session = running.session();
    ApiCall call = running.call("picture_diff", kFullListing);
    const Fetched plain = running.send(call);
    ASSERT_EQ(200, plain.status);
    EXPECT_EQ("", plain.header("Content-Encoding"));

    struct tm parts = {};
    const std::string date = plain.header("Date");
    ASSERT_NE(nullptr, strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts)) << date;
    EXPECT_LE(std::llabs(static_cast<long long>(timegm(&parts)) - static_cast<long long>(std::time(nullptr))), 60)
        << date;
    EXPECT_EQ(session.server_cookie_name + "=" + session.server_cookie_value + "; Path=/; HttpOnly",
              plain.header("Set-Cookie"));
    EXPECT_FALSE(running.log().back().get<bool>("server_cookie"));

    call.cookie += "; " + session.server_cookie_name + "=" + session.server_cookie_value;
    call.accept_encoding = "gzip";
    const Fetched zipped = running.send(call);
    ASSERT_EQ(200, zipped.status);
    EXPECT_EQ("gzip", zipped.header("Content-Encoding"));
    EXPECT_TRUE(same_tree(parse_json(plain.body).get_child("list"), parse_json(zipped.body).get_child("list")));
    const ptree line = running.log().back();
    EXPECT_TRUE(line.get<bool>("server_cookie"));
    EXPECT_TRUE(line.get<bool>("answer.gzip"));
    EXPECT_LT(line.get<size_t>("answer.bytes"), plain.body.size());

    call.accept_encoding.clear();
    call.headers.push_back("Accept-Encoding: identity, gzip;q=0");
    EXPECT_EQ("", running.send(call).header("Content-Encoding"));
}

// The component's own web URL manager, given the documents and settings the
// service wrote, builds requests that pass every check.
TEST(CloudService, AcceptsTheRequestsOfTheComponentsUrlBuilder) {
    QueuesRunning queues;
    RunningService running;
    lumivex_cloud::CloudService& service = running.service();
    ScopedSettings settings(file_contents(service.file("settings.json")));
    weburl::WebUrlManager manager;
    ASSERT_EQ(0, manager.initialize());
    ASSERT_EQ(0, manager.set_common_param(file_contents(service.file("client.json")).c_str()));
    ASSERT_EQ(0, manager.init_internal_state(file_contents(service.file("login_state.json"))));

    std::string user_agent;
    manager.get_user_agent(user_agent);
    std::list<std::string> cookies;
    manager.get_cookies(cookies);
    std::string joined;
    ASSERT_EQ(0, base::util::cookie_add_domain(cookies, joined));
    std::vector<std::string> cookie_list;
    const std::string separator = base::http::HTTPENGINE_COOKIE_SEPERATOR;
    for (size_t start = 0;;) {
        const size_t end = joined.find(separator, start);
        cookie_list.push_back("Set-Cookie:" + joined.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + separator.size();
    }

    using Build = std::function<BrowserCode(std::string&)>;
    bool batch = false;
    const struct {
        const char* endpoint;
        Build build;
        const char* body;
    } cases[] = {
        {"picture_diff", [&](std::string& url) { return manager.get_lumi_vex_diff_url(url, batch, 0, 200, 0); },
         kFullListing},
        {"batch_picture_diff", [&](std::string& url) { return manager.get_batch_lumi_vex_diff_url(url, 0, 200, 0); },
         "cursor=null&c=full&action=polling&path="},
        {"tag_list", [&](std::string& url) { return manager.get_lumi_vex_gettags_url(url, 0, 200, 0); },
         "start=0&type=3&limit=300"},
        {"vector_diff", [&](std::string& url) { return manager.get_batch_pic_vector_diff_url(url, 0, 200, 0); },
         "cursor=null&network_type=wifi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        Fetch f;
        ASSERT_EQ(0, c.build(f.url));
        f.ca_file = service.file("resources/cacert.pem");
        f.headers = {"User-Agent: " + user_agent};
        f.cookie_list = cookie_list;
        f.post = c.body;
        f.post_set = true;
        const Fetched got = fetch(f);
        ASSERT_EQ(CURLE_OK, got.code);
        EXPECT_EQ(200, got.status);
        const ptree line = running.log().back();
        EXPECT_EQ(c.endpoint, line.get<std::string>("endpoint"));
        EXPECT_TRUE(line.get<bool>("checks_passed")) << file_contents(service.file("requests.jsonl"));
        EXPECT_EQ(0, line.get<int>("answer.errno"));
    }
}

namespace {

std::vector<std::string> service_command(const std::vector<std::string>& flags) {
    std::vector<std::string> argv = {LUMIVEX_CLOUD_SERVICE};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return argv;
}

}  // namespace

TEST(CloudServiceProgram, ServesUntilSignalledOverHttpsOrPlainHttp) {
    const struct {
        const char* name;
        std::vector<std::string> flags;
        const char* scheme;
    } cases[] = {
        {"HTTPS", {}, "https://"},
        {"plain HTTP", {"--plain-http"}, "http://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> flags = {"--count", "50", "--seed", "3", "--page-size", "10"};
        flags.insert(flags.end(), c.flags.begin(), c.flags.end());
        CloudServiceProcess program(dir.file("run"), flags);
        ASSERT_TRUE(program.ready());
        const ServiceRun& run = program.run();
        EXPECT_EQ(50, run.count("pictures"));
        EXPECT_EQ(10, run.count("page_size"));
        const std::string root = run.path("root");
        EXPECT_TRUE(boost::algorithm::starts_with(root, c.scheme)) << root;
        const ptree settings = parse_json(run.settings_document());
        EXPECT_EQ(root, settings.get<std::string>("url.drovik_https_root_path"));
        EXPECT_EQ(0, program.state().get<int>("api_requests", -1));
        EXPECT_EQ(0, program.stop());
        const std::string log = file_contents(dir.file("run/requests.jsonl"));
        EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
    }
}

TEST(CloudServiceProgram, RefusesAnIncompleteCommandLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"--count", "10", "--seed", "1"},
        {"--dir", "/tmp/x", "--seed", "1"},
        {"--dir", "/tmp/x", "--count", "0", "--seed", "1"},
        {"--dir", "/tmp/x", "--count", "10", "--seed", "1", "--page-size", "abc"},
        {"--dir", "/tmp/x", "--count", "10", "--seed", "1", "--unknown"},
    };
    for (const auto& flags : cases) {
        ChildProcess program(service_command(flags));
        ASSERT_TRUE(program.started());
        EXPECT_EQ(2, program.wait(std::chrono::seconds(30))) << flags.back();
    }
}

}  // namespace quendra::drovik::lumivex::test
