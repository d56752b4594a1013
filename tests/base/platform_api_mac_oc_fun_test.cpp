#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "base/darwin/app_kit.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/foundation.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/util.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace fs = boost::filesystem;

namespace {

// An existing file is overwritten from the start. Failures are not reported here; they would show
// up in the checks that follow.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Asks the user database for the effective user and ignores HOME, to have an expected value for
// the sync folders. Without an entry or a home folder it returns an empty string.
std::string passwd_home() {
    struct passwd* entry = getpwuid(geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The stand-in's state in a folder of the test's own.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::darwin::set_root_dir(root.path());
        queues.reset(new QueuesRunning());
        capture.install();
    }
    // Runs in the reverse order of SetUp: the queues are gone before the root folder is taken
    // back, so nothing still running on them sees it change.
    void TearDown() override {
        capture.remove();
        queues.reset();
        base::darwin::set_root_dir("");
    }

    TempDir root;
    TempDir work;
    // Held by pointer so that TearDown can end the queues at a chosen moment; as a plain member
    // they would last until the fixture is destroyed.
    std::unique_ptr<QueuesRunning> queues;
    LogCapture capture;
};

// The encoder hands over a character array that the caller has to free, which the unique_ptr does
// once the returned string has copied the text. Copying stops at the terminating zero, which is
// fine for base64.
std::string base64(const std::string& bytes) {
    std::unique_ptr<char[]> text(base::util::base64_encode_no_cr(bytes.data(), static_cast<int>(bytes.size())));
    return text.get();
}

}  // namespace

TEST(WellKnownFolders, FromHomeWithOneSeparatorDropped) {
    // At most one trailing slash of HOME is dropped: "/Users/u/" becomes "/Users/u", but
    // "/Users/u//" keeps one and gives "/Users/u//Downloads". An unset HOME counts as empty, so
    // the paths start at the root.
    struct {
        const char* home;
        std::string downloads;
        std::string cache_prefix;
    } cases[] = {
        {"/Users/u", "/Users/u/Downloads", "/Users/u/Library/Application Support/"},
        {"/Users/u/", "/Users/u/Downloads", "/Users/u/Library/Application Support/"},
        {"/Users/u//", "/Users/u//Downloads", "/Users/u//Library/Application Support/"},
        {nullptr, "/Downloads", "/Library/Application Support/"},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(c.downloads, base::platform::get_app_def_download_dir()) << (c.home ? c.home : "unset");
        EXPECT_EQ(c.downloads + "/RemoteDownload", base::platform::get_app_remote_download_dir());
        std::string cache = base::platform::get_app_cache_data_dir();
        ASSERT_EQ(c.cache_prefix, cache.substr(0, c.cache_prefix.size()));
        // What remains after the prefix must be a single folder name, neither empty nor holding a
        // slash. The name itself is not fixed here.
        std::string bundle = cache.substr(c.cache_prefix.size());
        EXPECT_FALSE(bundle.empty());
        EXPECT_EQ(std::string::npos, bundle.find('/')) << bundle;
    }
}

TEST(WellKnownFolders, SyncFoldersFromTheAccountNotFromHome) {
    // HOME gets a decoy value, so a sync folder built from it would not match the account's home
    // folder.
    ScopedEnv home("HOME", "/somewhere/else");
    std::string account = passwd_home();
    if (account.empty()) {
        // A user without an entry in the user database has no home folder.
        EXPECT_EQ("", base::platform::get_app_def_sync_dir());
        EXPECT_EQ("", base::platform::get_default_sync_root_dir("mine"));
        return;
    }
    // Drops one trailing slash from the expected home, as the platform does, but leaves a home of
    // "/" alone.
    if (account.size() > 1 && account.back() == '/') {
        account.pop_back();
    }
    EXPECT_EQ(account + "/Downloads/同步空间", base::platform::get_app_def_sync_dir());
    // An empty name gives the Downloads folder itself, with no slash at the end.
    EXPECT_EQ(account + "/Downloads", base::platform::get_default_sync_root_dir(""));
    EXPECT_EQ(account + "/Downloads/mine", base::platform::get_default_sync_root_dir("mine"));
}

TEST(SystemQueries, FinderOrderOfNames) {
    // The order is the locale's; the first compare fixes it for the process.
    ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    // The result is exactly -1, 0 or 1. Runs of digits compare by value, so "file2" comes before
    // "file10" because 2 is less than 10. "x1" and "x01" have equal values and the shorter run
    // goes first, but that tie breaker comes last: in "x01y" and "x1z" the letters y and z decide.
    struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file2", 1},
        {"File2", "file10", -1},
        {"abc", "ABD", -1},
        {"a", "A", -1},
        {"A", "a", 1},
        {"same", "same", 0},
        {"x1", "x01", -1},
        {"x01y", "x1z", -1},
        {"", "a", -1},
        {"a", "", 1},
        {"1", "a", -1},
        {"img_0009", "img_010", -1},
        {"\xe4\xb8\xad", "\xe6\x96\x87", -1},
        // Accented letters sort with their base letter, after it when the rest is equal.
        {"\xc3\xa9" "cole", "ferme", -1},
        {"Zoo", "\xc3\x89" "cole", 1},
        {"ecole", "\xc3\xa9" "cole", -1},
        {"\xc3\xa9" "cole", "Ecole", 1},  // the accent weighs more than the case
        {"\xc3\xa9t\xc3\xa9 9", "\xc3\xa9t\xc3\xa9 10", -1},
        // Punctuation and symbols come before digits and letters.
        {"{a}", "a", -1},
        {"|", "0", -1},
        {"~x", "ab", -1},
        {"a b", "a1", -1},
        // Case only counts where everything else is equal.
        {"Ab", "aC", -1},
        {"a2", "A10", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.order, base::platform::custorm_str_compare_logical(c.a, c.b)) << c.a << " vs " << c.b;
    }
}

TEST(SystemQueries, CpuBrandAndSystemVersion) {
    // The first "model name" line is the expected answer. On a machine whose cpuinfo has no such
    // line model stays empty, and an empty answer is expected.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Two characters are skipped, the colon and the space after it.
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    EXPECT_EQ(model, base::platform::get_cpu_type());

    struct utsname names;
    ASSERT_EQ(0, uname(&names));
    std::smatch m;
    std::string release = names.release;
    // Minor and patch are optional and count as 0 when absent: a release "6.8-rc1" gives "6.8.0",
    // and "5.15.0-91" gives "5.15.0".
    ASSERT_TRUE(std::regex_search(release, m, std::regex("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")));
    // Going through stoi drops leading zeros from minor and patch, so "5.04" gives "5.4.0"; the
    // major part is taken over as text.
    std::string expected = m[1].str() + "." + (m[2].matched ? std::to_string(std::stoi(m[2].str())) : "0") + "." +
                           (m[3].matched ? std::to_string(std::stoi(m[3].str())) : "0");
    EXPECT_EQ(expected, base::platform::get_system_version());

    EXPECT_TRUE(base::platform::get_enable_sleep());
    EXPECT_EQ(1, base::platform::shutdown_system());
    EXPECT_EQ(0, base::platform::send_apple_event_to_system(0x72657374));
}

TEST_F(StandInTest, RecycleMovesIntoTheTrashAndTellsTheOutcome) {
    const std::string trash = root.path() + "/.Trash";
    write_file(work.file("a.txt"), "one");
    // 1 means moved: the file must be gone from its folder and present in the trash under the same
    // name.
    EXPECT_EQ(1, base::platform::remove_to_recycle_bin(work.file("a.txt")));
    EXPECT_FALSE(fs::exists(work.file("a.txt")));
    EXPECT_TRUE(fs::exists(trash + "/a.txt"));

    // A second file with a name the trash already holds. It is stored as "a 2.txt", the number
    // going before the extension, and its text "two" shows that the first file was not
    // overwritten.
    write_file(work.file("a.txt"), "two");
    fs::create_directories(work.file("folder/inner"));
    EXPECT_EQ(1, base::platform::remove_to_recycle_bin(work.file("a.txt")));
    // The trailing slash must not hide the folder's name; the folder arrives as "folder" with its
    // contents.
    EXPECT_EQ(1, base::platform::remove_to_recycle_bin(work.file("folder/")));
    std::ifstream second(trash + "/a 2.txt");
    std::string text;
    second >> text;
    EXPECT_EQ("two", text);
    EXPECT_TRUE(fs::is_directory(trash + "/folder/inner"));

    EXPECT_EQ(0, base::platform::remove_to_recycle_bin(work.file("missing")));
    EXPECT_EQ(0, base::platform::remove_to_recycle_bin("a.txt"));  // no source folder
    EXPECT_EQ(0, base::platform::remove_to_recycle_bin(""));
    // The byte 0xff cannot occur in UTF-8, so this path is no valid text and is refused like the
    // missing and the empty one.
    EXPECT_EQ(0, base::platform::remove_to_recycle_bin(work.file("bad\xff")));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

TEST_F(StandInTest, ShowInLocalSelectsOnlyValidFileUrls) {
    // Two of the seven entries pass: a file URL with an empty host and one with localhost. Another
    // scheme, another host, plain text, an empty string and a bare "file:" are dropped without
    // failing the call, and the rest go out as one request in their order.
    EXPECT_EQ(1, base::platform::show_in_local({"file:///tmp/a%20b.txt", "http://example.com/", "not a url",
                                                "file://localhost/etc/hosts", "file://elsewhere/x", "", "file:"}));
    std::vector<std::vector<std::string>> requests = base::darwin::file_viewer_requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ((std::vector<std::string>{"file:///tmp/a%20b.txt", "file://localhost/etc/hosts"}), requests[0]);

    // With nothing valid left the result is 0 and no request is made, so the count below is still
    // 1 from the first call.
    EXPECT_EQ(0, base::platform::show_in_local({"http://example.com/", "file:///bad path"}));
    EXPECT_EQ(0, base::platform::show_in_local({}));
    EXPECT_EQ(1u, base::darwin::file_viewer_requests().size());
}

TEST_F(StandInTest, RemovableDriveOfRealPathsAndOfASysfsTree) {
    // Starts as true, the opposite of the expected answer, so the check below shows that the
    // function really wrote to it.
    bool removable = true;
    EXPECT_TRUE(base::platform::get_is_removable_drive(work.path(), removable));
    EXPECT_FALSE(removable);  // the test's own disk

    // On failure the argument must keep its value, hence it is set to true again first.
    removable = true;
    EXPECT_FALSE(base::platform::get_is_removable_drive(work.file("missing"), removable));
    EXPECT_TRUE(removable);
    EXPECT_TRUE(capture.wait_for("mac:get_is_removable_drive error: "));

    // A partition whose disk is removable, and a disk that is not.
    const std::string sys = work.path();
    // The partition folder sdb1 gets no removable file; that stands one level up with its disk, so
    // the lookup for 8:17 has to go on to the parent. The disk sda carries the file itself.
    fs::create_directories(sys + "/devices/usb/sdb/sdb1");
    fs::create_directories(sys + "/devices/pci/sda");
    fs::create_directories(sys + "/dev/block");
    write_file(sys + "/devices/usb/sdb/removable", "1\n");
    write_file(sys + "/devices/pci/sda/removable", "0\n");
    // The link text is resolved from dev/block, so two steps up lead to the top of the tree. The
    // link's name is the device's major and minor number.
    fs::create_symlink("../../devices/usb/sdb/sdb1", sys + "/dev/block/8:17");
    fs::create_symlink("../../devices/pci/sda", sys + "/dev/block/8:0");
    // One flag serves both lookups: it starts false, has to become true for 8:17 and then false
    // again for 8:0. No link exists for 9:9, so that lookup fails.
    bool flag = false;
    EXPECT_TRUE(base::darwin::block_device_is_removable(sys, 8, 17, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(base::darwin::block_device_is_removable(sys, 8, 0, flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(base::darwin::block_device_is_removable(sys, 9, 9, flag));
}

TEST_F(StandInTest, SecurityScopedBookmarkRoundTrip) {
    const std::string file = work.file("doc.txt");
    write_file(file, "x");
    boost::optional<std::string> data = base::darwin::bookmark_data_with_path(file);
    ASSERT_TRUE(data);
    std::string bookmark = base64(*data);
    // The argument goes in as base64 text and comes back as a file URL, and that URL is what the
    // stop call takes.
    ASSERT_TRUE(base::platform::start_accessing_security_scoped_resource(bookmark));
    EXPECT_EQ("file://" + file, bookmark);
    // Start puts the URL on the list of resources in use and stop takes it off again, so the pair
    // has to balance.
    EXPECT_EQ((std::vector<std::string>{bookmark}), base::darwin::security_scoped_resources_in_use());
    EXPECT_TRUE(base::platform::stop_accessing_security_scoped_resource(bookmark));
    EXPECT_TRUE(base::darwin::security_scoped_resources_in_use().empty());

    // A folder resolves to a folder URL.
    std::string folder = base64(*base::darwin::bookmark_data_with_path(work.path()));
    ASSERT_TRUE(base::platform::start_accessing_security_scoped_resource(folder));
    EXPECT_EQ("file://" + work.path() + "/", folder);

    // Replaced by another file: stale, refused, the text kept.
    std::string stale = base64(*data);
    // The rename puts another file at the same path. The path still exists, but the bookmark was
    // made for the earlier file and must not open the new one.
    write_file(work.file("new.txt"), "y");
    fs::rename(work.file("new.txt"), file);
    EXPECT_FALSE(base::platform::start_accessing_security_scoped_resource(stale));
    EXPECT_EQ(base64(*data), stale);

    // An empty text, characters outside the base64 alphabet, a space in the middle, and valid
    // base64 whose content is no bookmark. Each is refused and the argument stays as it was.
    for (std::string bad : {std::string(), std::string("!!!!"), std::string("Zm9v YmFy"), base64("not a bookmark")}) {
        std::string before = bad;
        EXPECT_FALSE(base::platform::start_accessing_security_scoped_resource(bad)) << before;
        EXPECT_EQ(before, bad);
    }
    // Now nothing stands at the path at all, and the bookmark that worked at the start has to
    // fail.
    fs::remove(file);
    std::string gone = base64(*data);
    EXPECT_FALSE(base::platform::start_accessing_security_scoped_resource(gone));

    EXPECT_FALSE(base::platform::stop_accessing_security_scoped_resource(""));
    EXPECT_FALSE(base::platform::stop_accessing_security_scoped_resource("not a url"));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

}  // namespace quendra::drovik::lumivex::test
