/*
 * Checks how custom folder icons are set, replaced, kept and removed on a folder in a temporary
 * root, and where the overlay icon cache of the application group lies. The fixture supplies two
 * icon files of different colour, so the bytes of the folder's icon file show which one was used.
 * Finder information is kept in extended attributes, which not every file system offers; the
 * fixture probes for them and the test that depends on them skips itself.
 */
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "base/darwin/darwin_root.h"
#include "base/darwin/folder_icon.h"
#include "base/darwin/image.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/seams_for_testing.h"
#include "base/util.h"
#include "support/file_contents.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;
namespace darwin = base::darwin;
namespace platform = base::platform;

// The red value is what tells icons apart: the fixture uses 200 for dir.icns and 100 for
// autoback.icns.
std::string icns_of_color(unsigned char red) {
    return darwin::icns_representation(darwin::Image{darwin::png_of_solid_color(128, 128, red, 0, 0, 255)});
}

uint16_t flags_of(const std::string& path) {
    uint16_t flags = 0xFFFF;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(darwin::read_finder_flags(path, flags)) << path;
    return flags;
}

// A Resources folder with the two icons, a folder to decorate, the queues.
class FolderIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        darwin::set_root_dir(_root.path());
        fs::create_directories(_res.file("x"));
        put_file(_res.file("dir.icns"), icns_of_color(200));
        put_file(_res.file("autoback.icns"), icns_of_color(100));
        _folder = _root.file("synced");
        fs::create_directories(_folder);
        // The carriage return belongs to the name: the Finder keeps a folder's custom icon in a
        // file called Icon followed by that character.
        _icon = _folder + "/Icon\r";
        _capture.install();
        // Stores the reason and does not skip here, so tests that need no extended attributes
        // still run.
        if (setxattr(_folder.c_str(), "user.lumivex.probe", "1", 1, 0) != 0) {
            _no_xattr = std::strerror(errno);
        }
        removexattr(_folder.c_str(), "user.lumivex.probe");
    }
    void TearDown() override {
        _capture.remove();
        darwin::set_root_dir("");
    }

    TempDir _root;
    TempDir _res;
    // Built from _res, so it must be declared after it; members are destroyed in reverse, which
    // ends the override before the folder goes.
    base::seams::ScopedResourceDir _resources{_res.path()};
    std::string _folder;
    std::string _icon;
    std::string _no_xattr;
    QueuesRunning _queues;
    LogCapture _capture;
};

TEST_F(FolderIconTest, SetReplacedKeptAndRemovedInTheFindersForm) {
    if (!_no_xattr.empty()) {
        GTEST_SKIP() << "no user extended attributes here: " << _no_xattr;
    }
    // Other Finder information of the folder stays as it is.
    char info[32] = {0};
    // Two marker bytes outside the flags. They are compared after every step, so a call that
    // rewrote the whole 32 byte record would be noticed.
    info[0] = 'f';
    info[1] = 'l';
    ASSERT_EQ(0, setxattr(_folder.c_str(), "user.com.apple.FinderInfo", info, sizeof(info), 0));

    // The steps build on each other and must keep their order. The icon goes 200, 100, 100, 100,
    // 200, none, none. Files are changed inside the calls, so each change happens when its step
    // runs and not while the table is built.
    struct {
        const char* step;
        std::function<bool()> call;
        bool result;
        std::string icon;  // "" when there is no icon file
    } steps[] = {
        {"set", [&] { return platform::refresh_folder_icon(_folder, 0); }, true, icns_of_color(200)},
        {"replaced", [&] { return platform::append_autoback_folder_icon(_folder); }, true, icns_of_color(100)},
        {"missing icon keeps the current one",
         [&] {
             fs::remove(_res.file("dir.icns"));
             return platform::refresh_folder_icon(_folder, 1);
         },
         false, icns_of_color(100)},
        {"an icon file that is no image keeps it too",
         [&] {
             put_file(_res.file("dir.icns"), "not an icon");
             return platform::refresh_folder_icon(_folder, 0);
         },
         false, icns_of_color(100)},
        {"set again",
         [&] {
             put_file(_res.file("dir.icns"), icns_of_color(200));
             return platform::refresh_folder_icon(_folder, 0);
         },
         true, icns_of_color(200)},
        {"removed", [&] { return platform::remove_autoback_folder_icon(_folder); }, true, ""},
        {"removed again", [&] { return platform::remove_autoback_folder_icon(_folder); }, true, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        EXPECT_EQ(s.result, s.call());
        uint16_t flags = flags_of(_folder);
        if (s.icon.empty()) {
            EXPECT_FALSE(fs::exists(_icon));
            EXPECT_EQ(0, flags & darwin::finder_flag_has_custom_icon);
        } else {
            EXPECT_EQ(s.icon, file_contents(_icon));
            EXPECT_NE(0, flags & darwin::finder_flag_has_custom_icon);
            // Besides the folder's own flag, the icon file must be marked invisible, or it would
            // show among the user's files.
            EXPECT_NE(0, flags_of(_icon) & darwin::finder_flag_is_invisible);
        }
        char back[32] = {0};
        ASSERT_EQ(32, getxattr(_folder.c_str(), "user.com.apple.FinderInfo", back, sizeof(back)));
        EXPECT_EQ(0, std::memcmp(back, "fl", 2));
    }
    drain_queues();
    // Two of the steps fail to read dir.icns, once because it is missing and once because it is no
    // image, and both must leave the same line.
    EXPECT_EQ(2u, _capture.count_containing("folder icon unreadable, icon kept[" + _res.file("dir.icns") + "]"));
}

TEST_F(FolderIconTest, OnlyFoldersTakeAnIcon) {
    put_file(_root.file("plain.txt"), "x");
    EXPECT_FALSE(platform::refresh_folder_icon(_root.file("plain.txt"), 0));
    EXPECT_FALSE(platform::refresh_folder_icon(_root.file("missing"), 0));
    EXPECT_FALSE(platform::refresh_folder_icon("", 0));
    EXPECT_FALSE(platform::remove_autoback_folder_icon(""));
    // A refused call must not create the folder it was asked to decorate.
    EXPECT_FALSE(fs::exists(_root.file("missing")));
}

TEST_F(FolderIconTest, OverlayCacheOfTheApplicationGroup) {
    std::string caches = "file://" + _root.path() + "/Library/Group Containers/" + LUMIVEX_APP_GROUP_ID + "/Library/Caches/";
    // An empty second argument gives a folder named after a hash of the prefixed id; a given name
    // such as "custom" is used as it stands.
    EXPECT_EQ(caches + base::util::md5("quendra_42") + "/", platform::get_mas_sync_overlay_icon_path("42", ""));
    EXPECT_EQ(caches + "custom/", platform::get_mas_sync_overlay_icon_path("42", "custom"));
    struct stat st;
    ASSERT_EQ(0, stat((_root.path() + "/Library/Group Containers/" + LUMIVEX_APP_GROUP_ID).c_str(), &st));
    // The mask removes the file type bits from st_mode, leaving the permissions: access for the
    // owner alone.
    EXPECT_EQ(0700u, st.st_mode & 0777);

    // No folder can be created below /proc, so this stands for a cache that cannot be made; the
    // answer is then an empty path.
    darwin::set_root_dir("/proc/self/no-such-folder");
    EXPECT_EQ("", platform::get_mas_sync_overlay_icon_path("42", ""));
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
