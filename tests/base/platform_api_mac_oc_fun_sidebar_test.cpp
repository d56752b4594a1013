/*
 * Checks the links and sidebar entries that lead a user to the sync folder, and the deletion of
 * folder trees. The fixture sets up a root folder, a HOME and a web URL manager with a login
 * state, since alias paths come from the user's id and cache folder. Tests put something at an
 * alias path with make, call the platform function, then read the path back with describe or the
 * sidebar with favourites. One rule runs through the alias tests: a link may be replaced or
 * removed, while a real file or folder at the same path stays.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/darwin/darwin_root.h"
#include "base/darwin/foundation.h"
#include "base/darwin/shared_file_list.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/util.h"
#include "support/log_capture.h"
#include "support/login_document.h"
#include "support/queues.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "weburl/web_url_manager.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;
namespace darwin = base::darwin;
namespace platform = base::platform;

// kSyncName is the name aliases carry now, kFormerName the one the remove_old functions clear
// away. kUid has to match the user in the default LoginDocument, as alias_of(kUid) is compared
// with what the platform makes for that login.
const char kSyncName[] = "同步空间";
const char kFormerName[] = "工作空间";
const char kUid[] = "1234567890123456";

// The starting states for a path. The two link states are apart because a link to the right target
// may stay, while one to another place has to be replaced.
enum class At { nothing, link_elsewhere, link_to_target, folder, file };

// What stands at a path, and for a link where it points.
std::string describe(const std::string& path) {
    // lstat looks at the link itself, so a link whose target does not exist is still reported as a
    // link and not as nothing.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return "nothing";
    }
    if (S_ISLNK(st.st_mode)) {
        return "link to " + fs::read_symlink(path).string();
    }
    // Whatever is neither a link nor a folder is reported as "file".
    return S_ISDIR(st.st_mode) ? "folder" : "file";
}

// Does not clear the path first, so callers remove what stands there. The target matters for
// link_to_target alone, and /elsewhere need not exist, since a link can be made to a missing path.
void make(At what, const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(path).parent_path());
    switch (what) {
        case At::nothing: break;
        case At::link_elsewhere: fs::create_symlink("/elsewhere", path); break;
        case At::link_to_target: fs::create_symlink(target, path); break;
        // The folder gets a file inside, so that a test can tell a folder left alone from one
        // deleted and made anew.
        case At::folder:
            fs::create_directories(path);
            std::ofstream(path + "/mine.txt") << "the user's";
            break;
        case At::file: std::ofstream(path) << "the user's"; break;
    }
}

// The stand-in's root, a HOME for the cache folders, the web URL manager
// with the default login state, and the queues.
class SidebarTest : public ::testing::Test {
protected:
    // HOME is replaced before the manager starts, so its cache folder falls inside the test's own.
    // The login state can be loaded only once the manager exists. A failed ASSERT here ends SetUp
    // and keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        darwin::set_root_dir(_root.path());
        _home.reset(new ScopedEnv("HOME", _home_dir.path().c_str()));
        _capture.install();
        ASSERT_EQ(0, weburlmanager_initialize());
        ASSERT_EQ(0, get_weburlmanager()->init_internal_state(LoginDocument().json()));
        fs::create_directories(_root.file("sync"));
        _target = _root.file("sync");
    }
    // Stops the manager while the root folder and the capture are still in place, then takes those
    // back.
    void TearDown() override {
        weburlmanager_uninitialize();
        _capture.remove();
        darwin::set_root_dir("");
    }

    // The manager's answer is used as a prefix: alias_of adds the digest straight after it,
    // without a separator.
    std::string cache_dir() {
        std::string dir;
        get_weburlmanager()->get_personal_cache_dir(dir);
        return dir;
    }
    // Works out the expected path on its own, from the lower-cased uid's MD5 and the sync name, so
    // the platform's result is not compared with itself. "ABC" and "abc" give the same folder.
    std::string alias_of(const std::string& uid) {
        return cache_dir() + base::util::md5(base::util::to_lower_utf8(uid)) + "/" + kSyncName;
    }
    // The result of create is dereferenced unchecked, so it has to succeed. Each call opens the
    // list anew, so tests compare what is stored and not what an earlier handle held.
    darwin::SharedFileList list() { return *darwin::SharedFileList::create(darwin::SharedFileListKind::favorite_items); }
    std::string desktop(const std::string& name) { return _root.file("Desktop/" + name); }

    // Returns name and URL pairs in list order, which makes the comparisons sensitive to position
    // too. A snapshot that cannot be taken fails the expectation and yields an empty list.
    std::vector<std::pair<std::string, std::string>> favourites() {
        std::vector<std::pair<std::string, std::string>> out;
        boost::optional<std::vector<darwin::SharedFileListItem>> items = list().copy_snapshot();
        EXPECT_TRUE(items);
        for (const auto& item : items.value_or(std::vector<darwin::SharedFileListItem>())) {
            out.emplace_back(item.display_name, item.url);
        }
        return out;
    }
    void add_favourite(const std::string& url) {
        ASSERT_TRUE(list().insert_item_url(false, "", url));
    }

    TempDir _root;
    TempDir _home_dir;
    std::unique_ptr<ScopedEnv> _home;
    QueuesRunning _queues;
    LogCapture _capture;
    std::string _target;
};

// ---- Alias paths -------------------------------------------------------------

TEST_F(SidebarTest, AliasPathLiesInTheUsersCacheFolder) {
    std::string alias = platform::get_link_alias_path(kUid);
    EXPECT_EQ(alias_of(kUid), alias);
    EXPECT_EQ(0u, alias.find(_home_dir.path() + "/Library/Application Support/"));
    EXPECT_TRUE(fs::is_directory(fs::path(alias).parent_path())) << "the md5 folder is made";
    // Asking for the path makes the folder around the alias but not the alias itself.
    EXPECT_EQ("nothing", describe(alias));
    // The uid is lower-cased before its digest.
    EXPECT_EQ(alias_of("abc"), platform::get_link_alias_path("ABC"));
    // An empty uid gives an empty path and not the folder for the digest of an empty string.
    EXPECT_EQ("", platform::get_link_alias_path(""));
}

TEST_F(SidebarTest, NothingLandsInTheWorkingDirectoryBeforeLogin) {
    // An alias path without a cache folder in front would be relative and land in the current
    // folder. The test moves into an empty one, so that anything created there shows up.
    TempDir cwd;
    std::string previous = fs::current_path().string();
    fs::current_path(cwd.path());
    // Two stages short of a login are tried: no manager at all, and a manager that has been
    // started but has no login state.
    weburlmanager_uninitialize();
    EXPECT_EQ("", platform::get_link_alias_path(kUid)) << "no manager";
    ASSERT_EQ(0, weburlmanager_initialize());
    EXPECT_EQ("", platform::get_link_alias_path(kUid)) << "no login state";
    EXPECT_FALSE(platform::refresh_sidebar_link_alias(_target));
    // Without an alias path the call reports 0 and must add nothing to the favourites.
    EXPECT_EQ(0, platform::set_side_bar(_target, true));
    EXPECT_TRUE(fs::is_empty(cwd.path()));
    EXPECT_TRUE(favourites().empty());
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(previous);
}

// ---- The sidebar alias ---------------------------------------------------------

TEST_F(SidebarTest, SidebarAliasOverWhatStandsAtItsPath) {
    // made is the expected return value. The three rows that return true end with a link to the
    // target, and the two that return false leave the user's item as it was.
    struct {
        const char* name;
        At before;
        bool made;
        std::string after;  // "" for a link to the target
    } cases[] = {
        {"nothing", At::nothing, true, ""},
        {"a link elsewhere is replaced", At::link_elsewhere, true, ""},
        {"a link to the target stays", At::link_to_target, true, ""},
        {"a real folder is the user's", At::folder, false, "folder"},
        {"a file is the user's", At::file, false, "file"},
    };
    std::string alias = alias_of(kUid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left. For a link this removes the link and not the folder
        // it points to, so _target survives all rows.
        fs::remove_all(alias);
        make(c.before, alias, _target);
        EXPECT_EQ(c.made, platform::refresh_sidebar_link_alias(_target));
        EXPECT_EQ(c.after.empty() ? "link to " + _target : c.after, describe(alias));
        if (c.before == At::folder) {
            EXPECT_TRUE(fs::exists(alias + "/mine.txt"));
        }
    }
    drain_queues();
    // Two of the five rows, the folder and the file, find something that is no link, and each logs
    // it once.
    EXPECT_EQ(2u, _capture.count_containing("alias is no link, left alone[" + alias + "]"));
}

TEST_F(SidebarTest, AnotherUsersEarlierAliasGoesOnlyWhenItIsALink) {
    // Makes the alias for the first user, which the later calls must recognise as the earlier one.
    ASSERT_TRUE(platform::refresh_sidebar_link_alias(_target));
    std::string first = alias_of(kUid);
    // The same alias again, now to another target: replaced, never removed.
    fs::create_directories(_root.file("sync2"));
    ASSERT_TRUE(platform::refresh_sidebar_link_alias(_root.file("sync2")));
    EXPECT_EQ("link to " + _root.file("sync2"), describe(first));

    // Loading a login with another uid changes the alias path. The next refresh makes the new link
    // and also takes away the first user's, which would otherwise be left behind.
    ASSERT_EQ(0, get_weburlmanager()->init_internal_state(LoginDocument().with("uk", "\"77\"").json()));
    ASSERT_TRUE(platform::refresh_sidebar_link_alias(_target));
    EXPECT_EQ("nothing", describe(first));
    std::string second = alias_of("77");
    EXPECT_EQ("link to " + _target, describe(second));

    // A folder the user put where the earlier alias was is not removed.
    fs::remove(second);
    make(At::folder, second, _target);
    // Back to the first user: the second user's path now holds a real folder, so the cleanup
    // passes over it, and the first alias is made again.
    ASSERT_EQ(0, get_weburlmanager()->init_internal_state(LoginDocument().json()));
    ASSERT_TRUE(platform::refresh_sidebar_link_alias(_target));
    EXPECT_EQ("folder", describe(second));
    EXPECT_EQ("link to " + _target, describe(first));
}

TEST_F(SidebarTest, FavouritesKeepTheUsersItemsAndHoldOneEntryOfTheFolder) {
    // Four entries, two of them unrelated to the sync folder, one with its present name and one
    // with its former name, both at old locations. Each Chinese character takes three escaped
    // bytes, so the four characters of a name become twelve escapes.
    add_favourite("file:///Applications/");
    add_favourite(std::string("file:///old/") + "%E5%90%8C%E6%AD%A5%E7%A9%BA%E9%97%B4");  // an earlier 同步空间
    add_favourite("file:///Users/u/Desktop/");
    add_favourite(std::string("file:///old/") + "%E5%B7%A5%E4%BD%9C%E7%A9%BA%E9%97%B4");  // 工作空间

    EXPECT_EQ(1, platform::set_side_bar(_target, true));
    // The second call must not add a second entry. The old entry of the same name is gone after
    // the first call and the new one stands at the end, while the other three keep their order.
    EXPECT_EQ(1, platform::set_side_bar(_target, true));
    std::string alias_url = darwin::file_url_with_path(alias_of(kUid), false).absolute_string;
    EXPECT_EQ(0u, alias_url.find("file:///"));
    EXPECT_EQ(std::string::npos, alias_url.find(kSyncName)) << "percent-escaped";
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Applications", "file:///Applications/"},
        {"Desktop", "file:///Users/u/Desktop/"},
        {kFormerName, std::string("file:///old/") + "%E5%B7%A5%E4%BD%9C%E7%A9%BA%E9%97%B4"},
        {kSyncName, alias_url},
    };
    EXPECT_EQ(expected, favourites());
    EXPECT_EQ("link to " + _target, describe(alias_of(kUid)));

    platform::remove_old_side_bar();
    // Index 2 is the entry with the former name; remove_old_side_bar takes that one away and
    // leaves the current entry in place.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(expected, favourites());

    // An empty target is refused with 0 and the list stays as it was, including the entry already
    // there.
    EXPECT_EQ(0, platform::set_side_bar("", true));
    EXPECT_EQ(expected, favourites());
    EXPECT_EQ(1, platform::set_side_bar(_target, false));
    expected.pop_back();
    EXPECT_EQ(expected, favourites());

    // "ALL" empties the whole list, also the user's own entries.
    EXPECT_TRUE(platform::sidebar_remove("ALL"));
    EXPECT_TRUE(favourites().empty());
}

// ---- The desktop alias ---------------------------------------------------------

TEST_F(SidebarTest, DesktopAliasesAreReplacedInPlaceAndRemovedOnlyAsLinks) {
    // The flag picks the name: false for the present one, true for the former one.
    EXPECT_EQ(desktop(kSyncName), platform::get_desktop_alias_path(false));
    EXPECT_EQ(desktop(kFormerName), platform::get_desktop_alias_path(true));
    // With show true a link is made or replaced but a real item is never covered. With show false
    // a link is removed wherever it points, a folder makes the call fail, and finding nothing
    // counts as success.
    struct {
        const char* name;
        At before;
        bool show;
        bool ok;
        std::string after;
    } cases[] = {
        {"made", At::nothing, true, true, "link to " + _target},
        {"another target replaced", At::link_elsewhere, true, true, "link to " + _target},
        {"kept", At::link_to_target, true, true, "link to " + _target},
        {"a folder is not covered", At::folder, true, false, "folder"},
        {"a file is not covered", At::file, true, false, "file"},
        {"hidden", At::link_elsewhere, false, true, "nothing"},
        {"hiding keeps a folder", At::folder, false, false, "folder"},
        {"hiding nothing", At::nothing, false, true, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(desktop(kSyncName));
        make(c.before, desktop(kSyncName), _target);
        EXPECT_EQ(c.ok, platform::set_desktop_alias(_target, c.show));
        EXPECT_EQ(c.after, describe(desktop(kSyncName)));
    }

    // Someone looking at the alias while it changes target always finds it.
    ASSERT_TRUE(platform::set_desktop_alias(_target, true));
    // Both values are shared between two threads, so they are atomic: done stops the watcher and
    // missing counts the moments when no alias was there.
    std::atomic<bool> done(false);
    std::atomic<int> missing(0);
    std::thread watcher([&] {
        struct stat st;
        while (!done.load()) {
            // lstat again, because every second target, "other", is never created; following the
            // link would count that as a missing alias.
            if (lstat(desktop(kSyncName).c_str(), &st) != 0) {
                ++missing;
            }
        }
    });
    // The alias already points to _target, so pass 0 changes nothing and the other 199 passes
    // switch it. Removing the old link before making the new one would leave a gap for the watcher
    // to see.
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(platform::set_desktop_alias(i % 2 == 0 ? _target : _root.file("other"), true));
    }
    done = true;
    // The thread uses local variables by reference, so it has to end before they are read for the
    // last time and go out of scope.
    watcher.join();
    EXPECT_EQ(0, missing.load());

    make(At::link_elsewhere, desktop(kFormerName), _target);
    platform::remove_old_desktop_alias();
    EXPECT_EQ("nothing", describe(desktop(kFormerName)));
    // The former link is gone by now, so make can put a folder there; that one has to stay.
    make(At::folder, desktop(kFormerName), _target);
    platform::remove_old_desktop_alias();
    EXPECT_EQ("folder", describe(desktop(kFormerName)));
}

// ---- safe_delete -----------------------------------------------------------------

TEST(SafeDelete, RemovesTreesAndTellsWhatItCouldNotRemove) {
    TempDir tmp;
    fs::create_directories(tmp.file("a/b/c"));
    std::ofstream(tmp.file("a/b/c/f")) << "x";
    EXPECT_EQ(1, platform::safe_delete(tmp.file("a"), false));
    EXPECT_FALSE(fs::exists(tmp.file("a")));
    // A path that is already gone counts as success, the same 1 as a removed tree, while an empty
    // path gives 0.
    EXPECT_EQ(1, platform::safe_delete(tmp.file("missing"), false));
    EXPECT_EQ(0, platform::safe_delete("", false));

    // Files in a folder its owner may not write stay, and say so.
    std::string report = run_unprivileged([&] {
        // The folder is made inside the unprivileged run, so that it belongs to the user whose
        // rights are being tested.
        TempDir mine;
        fs::create_directories(mine.file("locked"));
        std::ofstream(mine.file("locked/f")) << "x";
        // Mode 0500 lets the owner list and enter the folder but not write to it, and removing a
        // file needs write permission on its folder. Root would pass over the mode, hence
        // run_unprivileged.
        chmod(mine.file("locked").c_str(), 0500);
        int result = platform::safe_delete(mine.file("locked"), false);
        bool kept = fs::exists(mine.file("locked/f"));
        // Gives the write permission back so that the temporary folder can be cleaned up.
        chmod(mine.file("locked").c_str(), 0700);
        return std::to_string(result) + (kept ? " kept" : " gone");
    });
    // An empty report means the lambda's answer never came back, so the case is skipped and not
    // counted as a failure.
    if (report.empty()) {
        GTEST_SKIP() << "cannot run as an unprivileged user";
    }
    EXPECT_EQ("0 kept", report);
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
