#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/darwin/darwin_notify_center.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/image.h"
#include "base/darwin/pluginkit.h"
#include "base/darwin/property_list.h"
#include "base/darwin/shared_file_list.h"
#include "base/darwin/user_defaults.h"
#include "support/file_contents.h"
#include "support/queues.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;
namespace darwin = base::darwin;

// Uses lstat, so a link is judged by itself and not by its target. A failed lookup gives 01000, a
// bit that the 0777 mask removes from real results, so a missing file cannot pass for an expected
// mode.
unsigned mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// The stand-in's state in a folder of the test's own.
class StandInRootTest : public ::testing::Test {
protected:
    // The root would outlast the test if it were not reset. gtest calls TearDown before it
    // destroys the fixture, so the root stops pointing at the folder while _root still exists.
    void SetUp() override { darwin::set_root_dir(_root.path()); }
    void TearDown() override { darwin::set_root_dir(""); }

    // Only joins text. records_path would not do here, because it mends the mode of a folder on
    // the way and so would hide the state a test wants to see.
    std::string records(const std::string& name) { return darwin::records_dir() + "/" + name; }

    TempDir _root;
};

// ---- The records folder ------------------------------------------------------

TEST_F(StandInRootTest, RecordsAreForTheUserAlone) {
    // These two writes create the folders and files whose modes are checked next, so they have to
    // come first.
    ASSERT_TRUE(darwin::UserDefaults::init_with_suite_name("group.a")->set_string("v", "k"));
    ASSERT_TRUE(darwin::append_record("some_record", "entry"));
    EXPECT_EQ(0700u, mode_of(darwin::records_dir()));
    EXPECT_EQ(0700u, mode_of(records("preferences")));
    EXPECT_EQ(0600u, mode_of(records("preferences/group.a.json")));
    EXPECT_EQ(0600u, mode_of(records("preferences/group.a.json.lock")));
    EXPECT_EQ(0600u, mode_of(records("some_record")));

    // A folder others may enter loses their rights; a link is refused.
    chmod(records("preferences").c_str(), 0755);
    // The path comes back although x.json does not exist. The call matters for its side effect:
    // the folder goes from 0755 back to 0700.
    EXPECT_NE("", darwin::records_path("preferences/x.json"));
    EXPECT_EQ(0700u, mode_of(records("preferences")));
    fs::create_directories(_root.file("elsewhere"));
    // The link leads to a folder that exists, so the refusal below comes from the link itself and
    // not from a missing target.
    fs::create_directory_symlink(_root.file("elsewhere"), records("linked"));
    EXPECT_EQ("", darwin::records_path("linked/x.json"));
    // Covers parent steps, a current-folder step, an empty component and an empty name.
    // "a/../../x" starts with a plain name but still ends up above the folder.
    for (const char* climbing : {"../x", "a/../../x", "./x", "a//x", ""}) {
        EXPECT_EQ("", darwin::records_path(climbing)) << climbing;
    }
}

// ---- The app-group suite -------------------------------------------------------

TEST_F(StandInRootTest, SuiteNamesBecomeFileNamesOnlyWhenPlain) {
    struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"group.com.quendra.drovik", true}, {"ABCDE12345.com.x-y_z", true}, {"", false},    {".hidden", false},
        {"a/b", false},                     {"..", false},                  {"a b", false}, {"ü", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, static_cast<bool>(darwin::UserDefaults::init_with_suite_name(c.name))) << c.name;
    }
    // The letters are all plain, so length alone is the reason for this refusal.
    EXPECT_FALSE(darwin::UserDefaults::init_with_suite_name(std::string(256, 'a')));
}

TEST_F(StandInRootTest, SuiteKeepsEveryWriterAndNeverOverwritesADamagedFile) {
    // Opened before any key exists, so the reads after the joins must pick up what the other
    // instances stored later.
    darwin::UserDefaults suite = *darwin::UserDefaults::init_with_suite_name("group.a");
    // Writers on several threads (each its own lock description) lose nothing.
    std::vector<std::thread> writers;
    // Four threads with 25 keys each store 100 distinct keys in one file. Thread 2 at i = 7 stores
    // "7" under "k.2.7". If two writers started from the same old content, one key would be lost
    // and the loop after the joins would miss it.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            darwin::UserDefaults mine = *darwin::UserDefaults::init_with_suite_name("group.a");
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(mine.set_string(std::to_string(i), "k." + std::to_string(t) + "." + std::to_string(i)));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(std::to_string(i), suite.string_for_key("k." + std::to_string(t) + "." + std::to_string(i)));
        }
    }
    // "k" is only the beginning of the stored keys. A lookup must match the whole key and not
    // treat the dots as levels.
    EXPECT_FALSE(suite.string_for_key("k"));
    EXPECT_TRUE(suite.remove_object("k.0.0"));
    EXPECT_FALSE(suite.string_for_key("k.0.0"));
    // 0xC3 opens a two-byte sequence, and the second byte is absent.
    EXPECT_FALSE(suite.set_string("\xc3", "k")) << "not UTF-8";

    std::string file = records("preferences/group.a.json");
    // The last one nests deeper than the one JSON reader reads.
    const std::string damaged_files[] = {"{\"k\": ", "[\"a\", \"b\"]", "\"text\"",
                                         "{\"k\":" + std::string(200000, '[') + std::string(200000, ']') + "}"};
    // The four texts are a cut-off object, an array, a bare string and an object nested 200000
    // levels deep. A write that took such a file for an empty suite would replace it with one key
    // and lose the rest, so both the read and the write must fail and the bytes must stay equal.
    for (const std::string& damaged : damaged_files) {
        SCOPED_TRACE(damaged.substr(0, 20));
        put_file(file, damaged);
        EXPECT_FALSE(suite.set_string("v", "k"));
        EXPECT_FALSE(suite.string_for_key("k"));
        EXPECT_EQ(damaged, file_contents(file));
    }
}

// ---- Darwin notifications ------------------------------------------------------

struct Counter {
    // Atomic because the callback runs on a delivery thread while the test thread reads the count
    // and sets the flag.
    std::atomic<int> calls{0};
    std::atomic<bool> remove_itself{false};
    // The center hands back the pointer given at registration, so the cast holds only while
    // observers using this callback are registered with a Counter address.
    static void on(darwin::NotificationCenterRef center, void* observer, const std::string& name) {
        Counter* self = static_cast<Counter*>(observer);
        self->calls++;
        // The call is counted before the removal, so a self-removing observer ends at 1. The
        // removal happens inside the callback, which means the center has to accept it while a
        // delivery is under way.
        if (self->remove_itself.load()) {
            darwin::notification_center_remove_observer(center, observer, name);
        }
    }
};

TEST_F(StandInRootTest, NotificationsReachTheirObserversOnly) {
    darwin::NotificationCenterRef center = darwin::get_darwin_notify_center();
    // The counters live on the stack and are registered by address, so they must be off the center
    // before the test returns: b removes itself, a and mark are removed further down.
    Counter a;
    Counter b;
    Counter mark;
    ASSERT_TRUE(darwin::notification_center_add_observer(center, &a, &Counter::on, "one"));
    ASSERT_TRUE(darwin::notification_center_add_observer(center, &b, &Counter::on, "two"));
    ASSERT_TRUE(darwin::notification_center_add_observer(center, &mark, &Counter::on, "mark"));
    // One thread delivers in order: once the mark arrived, the rest has.
    auto settle = [&] {
        // Read before posting. If it were read afterwards, a fast delivery could already be
        // included and the wait would look for a second one that never comes. An ASSERT in this
        // lambda leaves only the lambda, not the test.
        int before = mark.calls.load();
        ASSERT_TRUE(darwin::notification_center_post_notification(center, "mark", true));
        ASSERT_TRUE(wait_until([&] { return mark.calls.load() > before; }));
    };
    ASSERT_TRUE(darwin::notification_center_post_notification(center, "one", true));
    ASSERT_TRUE(darwin::notification_center_post_notification(center, "one", false));
    // Posting a name that nobody observes still counts as success.
    ASSERT_TRUE(darwin::notification_center_post_notification(center, "nobody", true));
    settle();
    // One call for each of the two posts of "one", so both values of the last argument deliver.
    EXPECT_EQ(2, a.calls.load());
    EXPECT_EQ(0, b.calls.load());

    // An observer that removes itself on its first call is not called again.
    b.remove_itself = true;
    // Both posts go out before settle, so the second may already be waiting when b removes itself
    // during the first. It must be dropped all the same.
    ASSERT_TRUE(darwin::notification_center_post_notification(center, "two", true));
    ASSERT_TRUE(darwin::notification_center_post_notification(center, "two", true));
    settle();
    EXPECT_EQ(1, b.calls.load());

    // Takes no name: it removes the observer from whatever it is registered for. The count stays
    // at 2 after the next post.
    darwin::notification_center_remove_every_observer(center, &a);
    ASSERT_TRUE(darwin::notification_center_post_notification(center, "one", true));
    settle();
    EXPECT_EQ(2, a.calls.load());

    // Empty names, a name of 1025 bytes and a null observer are refused with false, not with a
    // crash or a silent success.
    EXPECT_FALSE(darwin::notification_center_post_notification(center, "", true));
    EXPECT_FALSE(darwin::notification_center_post_notification(center, std::string(1025, 'n'), true));
    EXPECT_FALSE(darwin::notification_center_add_observer(center, &a, &Counter::on, ""));
    EXPECT_FALSE(darwin::notification_center_add_observer(center, nullptr, &Counter::on, "one"));
    darwin::notification_center_remove_every_observer(center, &mark);
    // The last observer gone, the process's socket goes too.
    EXPECT_TRUE(fs::is_empty(records("darwin_notify")));
}

TEST_F(StandInRootTest, APostRemovesTheSocketOfAProcessThatIsGone) {
    // This first post leaves the darwin_notify folder in place, which the bind below needs.
    ASSERT_TRUE(darwin::notification_center_post_notification(darwin::get_darwin_notify_center(), "x", true));
    std::string stale = records("darwin_notify/999999999.sock");
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one of the zeros written by memset remains after the path as
    // its terminator.
    ASSERT_LT(stale.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, stale.c_str(), stale.size());
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // Closing a bound Unix socket does not delete its file. What remains is a path with no
    // receiver, just as a process that died would leave it.
    close(fd);
    ASSERT_TRUE(fs::exists(stale));
    ASSERT_TRUE(darwin::notification_center_post_notification(darwin::get_darwin_notify_center(), "x", true));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(0700u, mode_of(records("darwin_notify")));
}

// ---- pluginkit -------------------------------------------------------------------

TEST_F(StandInRootTest, PluginkitIsTheFirstExecutableInAnAbsolutePathEntry) {
    // Builds a script that writes its arguments, one per line, to a file beside itself and exits
    // with the given status. The test can then tell which copy ran, what it was given and whether
    // its status came back.
    auto tool = [&](const std::string& dir, int status, unsigned mode) {
        std::string path = _root.file(dir + "/pluginkit");
        put_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit " +
                           std::to_string(status) + "\n");
        chmod(path.c_str(), mode);
        return path;
    };
    // Mode 0644 makes this copy a plain file, so the search has to pass over it although it comes
    // before "second".
    tool("plain", 0, 0644);
    std::string second = tool("second", 3, 0755);
    // Expressed from the current folder, so an ordinary PATH search would find this executable
    // copy first. It is skipped purely for being relative.
    std::string relative = fs::relative(_root.file("relative"), fs::current_path()).string();
    tool("relative", 0, 0755);
    // The entries are a relative folder, an empty one, which a shell reads as the current folder,
    // then "plain", then "second" with a trailing slash. The slash must not be doubled in the
    // result.
    std::string path = relative + "::" + _root.file("plain") + ":" + _root.file("second") + "/";
    ScopedEnv env("PATH", path.c_str());
    EXPECT_EQ(second, darwin::find_pluginkit());
    // Status 3 belongs to the second script, so the return value also shows which one ran.
    EXPECT_EQ(3, darwin::run_pluginkit({"-e", "use", "-i", "a b;$(id)", "*"}));
    EXPECT_EQ("-e\nuse\n-i\na b;$(id)\n*\n", file_contents(second + ".args")) << "no shell between";
    EXPECT_FALSE(fs::exists(_root.file("relative/pluginkit.args")));
    // Arguments reach a program as C strings, so this one would arrive cut to "nul". It is refused
    // instead, with -1, a value outside the range of exit statuses.
    EXPECT_EQ(-1, darwin::run_pluginkit({std::string("nul\0inside", 10)}));

    ScopedEnv none("PATH", relative.c_str());
    EXPECT_EQ("", darwin::find_pluginkit());
    EXPECT_EQ(-1, darwin::run_pluginkit({"-e", "use"}));
}

// ---- Property lists, icons and the favourite items --------------------------------

TEST(DarwinPropertyList, ReadsXmlPlistsAndStringsFiles) {
    boost::optional<boost::property_tree::ptree> good = darwin::read_xml_property_list(
        "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><dict>"
        "<key>Name</key><string> A &amp; B </string><key>List</key><array><string>x</string><integer>2</integer>"
        "<dict><key>In</key><true/></dict></array><key>dotted.key</key><false/></dict></plist>");
    ASSERT_TRUE(good);
    // Spaces around the text are kept and the entity is decoded.
    EXPECT_EQ(" A & B ", good->get<std::string>("Name"));
    EXPECT_EQ(3u, good->get_child("List").size());
    EXPECT_EQ("true", good->get_child("List").back().second.get<std::string>("In"));
    // A ptree path splits at dots by default and would look for "key" inside "dotted". A NUL
    // separator keeps the key whole.
    EXPECT_EQ("false", good->get_child(boost::property_tree::ptree::path_type("dotted.key", '\0')).data());

    // Well formed throughout, so only the depth of 100 can cause the refusal.
    std::string deep = "<plist>";
    for (int i = 0; i < 100; ++i) deep += "<array>";
    for (int i = 0; i < 100; ++i) deep += "</array>";
    deep += "</plist>";
    // Among these are a binary header, a key without a value, a value before its key, an unclosed
    // dict, two top-level values, an unknown element, markup inside a string and a wrong root
    // element.
    const std::string refused[] = {
        "",
        "bplist00\x01\x02",
        "<plist><dict><key>A</key></dict></plist>",
        "<plist><dict><string>x</string><key>A</key></dict></plist>",
        "<plist><dict><key>A</key><string>x</string>",
        "<plist><dict/><dict/></plist>",
        "<plist><dict><key>A</key><blob/></dict></plist>",
        "<plist><string>a<b/></string></plist>",
        "<other><dict/></other>",
        deep,
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(darwin::read_xml_property_list(text)) << text.substr(0, 60);
    }

    // Begins with a UTF-8 byte order mark and mixes both comment styles, a quoted key with escaped
    // quotes and a bare key and value.
    boost::optional<boost::property_tree::ptree> strings = darwin::read_strings_file(
        "\xEF\xBB\xBF/* c */ \"CFBundleDisplayName\" = \"照片 \\\"x\\\"\";\n// line\nCFBundleName = Photos;\n");
    ASSERT_TRUE(strings);
    EXPECT_EQ("照片 \"x\"", strings->get<std::string>("CFBundleDisplayName"));
    EXPECT_EQ("Photos", strings->get<std::string>("CFBundleName"));
    // In order: no semicolon, no equals sign, an unclosed string, an unclosed comment, an unknown
    // escape and no key.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;", "/* open", "\"a\" = \"\\q\";", "= \"b\";"}) {
        EXPECT_FALSE(darwin::read_strings_file(bad)) << bad;
    }
}

TEST(DarwinImage, TheLargestPngOfAnIcnsIsTheImage) {
    std::string small = darwin::png_of_solid_color(16, 16, 1, 2, 3, 255);
    std::string large = darwin::png_of_solid_color(128, 128, 4, 5, 6, 255);
    // An element is a four-byte type, a four-byte big-endian length and the data. The length
    // counts those eight header bytes too: "not png" has 7 bytes, so its length is 15.
    auto element = [](const char* type, const std::string& data) {
        std::string out(type, 4);
        uint32_t n = static_cast<uint32_t>(data.size() + 8);
        out += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                           static_cast<char>(n)};
        return out + data;
    };
    // The small image comes first and a non-PNG element sits in the middle, so the reader must
    // step over what it cannot use and compare sizes instead of taking the first match.
    std::string body = element("icp4", small) + element("it32", "not png") + element("ic07", large);
    uint32_t total = static_cast<uint32_t>(body.size() + 8);
    std::string icns = std::string("icns") +
                       std::string{static_cast<char>(total >> 24), static_cast<char>(total >> 16),
                                   static_cast<char>(total >> 8), static_cast<char>(total)} +
                       body;
    ASSERT_TRUE(darwin::image_with_data(icns));
    // Compared byte for byte: the PNG is passed on as it was stored, not encoded again.
    EXPECT_EQ(large, darwin::image_with_data(icns)->png);
    EXPECT_EQ(small, darwin::image_with_data(small)->png);
    EXPECT_EQ(large, darwin::image_with_data(darwin::icns_representation(darwin::Image{large}))->png);

    // The header still gives the full length, which is now 10 bytes more than the data holds.
    std::string cut = icns.substr(0, icns.size() - 10);
    std::string bad_length = icns;
    // Index 15 is the low byte of the first element's length: 8 bytes of file header, 4 of type,
    // then 3 more.
    bad_length[8 + 4 + 3] = 2;  // the first element claims 2 bytes
    for (const std::string& refused : {cut, bad_length, std::string("icns"), std::string("GIF89a"), std::string()}) {
        EXPECT_FALSE(darwin::image_with_data(refused));
    }
}

TEST_F(StandInRootTest, FavouriteItemsMoveInsteadOfDoubling) {
    darwin::SharedFileList list = *darwin::SharedFileList::create(darwin::SharedFileListKind::favorite_items);
    // With false the item goes to the end, with true to the front. An empty name makes the list
    // derive one from the last part of the URL.
    uint32_t a = *list.insert_item_url(false, "", "file:///a/Alpha/");
    uint32_t b = *list.insert_item_url(false, "Bee", "file:///b");
    // The list goes from a, b to b, a. The next insert puts c in front, which gives the order c,
    // b, a checked below.
    EXPECT_EQ(a, *list.insert_item_url(false, "", "file:///a/Alpha/")) << "moved, same id";
    uint32_t c = *list.insert_item_url(true, "", "file:///c/%E5%90%8C");
    std::vector<darwin::SharedFileListItem> items = *list.copy_snapshot();
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(c, items[0].id);
    // The derived name is percent-decoded, and for "Alpha" the trailing slash is ignored.
    EXPECT_EQ("同", items[0].display_name);
    EXPECT_EQ(b, items[1].id);
    EXPECT_EQ("Bee", items[1].display_name);
    EXPECT_EQ(a, items[2].id);
    EXPECT_EQ("Alpha", items[2].display_name);
    EXPECT_TRUE(list.item_remove(b));
    EXPECT_FALSE(list.item_remove(b));
    EXPECT_FALSE(list.insert_item_url(false, "", "file:///a b"));

    std::string file = records("favorite_items.json");
    // With a damaged file both reading and inserting fail, so an insert cannot replace the user's
    // list with a single item.
    put_file(file, "{\"items\": [");
    EXPECT_FALSE(list.copy_snapshot());
    EXPECT_FALSE(list.insert_item_url(false, "", "file:///d"));
    EXPECT_EQ("{\"items\": [", file_contents(file));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
