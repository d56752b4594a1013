#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "base/darwin/app_kit.h"
#include "base/darwin/darwin_root.h"
#include "base/darwin/image.h"
#include "base/darwin/views.h"
#include "base/platform_api_mac.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/util.h"
#include "support/file_contents.h"
#include "support/log_capture.h"
#include "support/queues.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace fs = boost::filesystem;
namespace darwin = base::darwin;
namespace platform = base::platform;

// The body goes in as it is, without XML escaping, so callers pass finished key and value
// elements.
std::string plist(const std::string& dict_body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           dict_body + "</dict>\n</plist>\n";
}

// An empty rank leaves the LSHandlerRank key out altogether instead of writing an empty string,
// which is how Editor.app gets an entry without a rank. Extensions keep their case and may be the
// wildcard "*".
std::string document_type(const std::string& rank, const std::vector<std::string>& extensions) {
    std::string out = "<dict><key>CFBundleTypeExtensions</key><array>";
    for (const auto& e : extensions) {
        out += "<string>" + e + "</string>";
    }
    out += "</array>";
    if (!rank.empty()) {
        out += "<key>LSHandlerRank</key><string>" + rank + "</string>";
    }
    return out + "</dict>";
}

// Takes entries already built by document_type and joins them in the order given; the result is a
// piece of a dict body, to be wrapped by plist.
std::string document_types(const std::vector<std::string>& types) {
    std::string out = "<key>CFBundleDocumentTypes</key><array>";
    for (const auto& t : types) {
        out += t;
    }
    return out + "</array>\n";
}

// Only the red channel varies, so png_of(1) and png_of(2) are images of the same size with
// different bytes, and a test can tell which icon a cached file came from.
std::string png_of(unsigned char red) { return darwin::png_of_solid_color(64, 64, red, 10, 10, 255); }

// Application bundles as Finder finds them, files to open, the queues.
class OpenWithTest : public ::testing::Test {
protected:
    // The root folder and HOME are set before anything else, so that no test body looks at the
    // real disk or the real user's cache folder.
    void SetUp() override {
        darwin::set_root_dir(_root.path());
        _home.reset(new ScopedEnv("HOME", _home_dir.path().c_str()));
        _capture.install();
        std::string apps = _root.file("Applications");
        // Preview ranks as Alternate and names its icon without the .icns ending, while the file
        // written below carries it. It is the one bundle here with an icon of its own.
        put_file(apps + "/Preview.app/Contents/Info.plist",
                  plist("<key>CFBundleDisplayName</key><string>Preview</string>\n"
                        "<key>CFBundleIconFile</key><string>Preview</string>\n" +
                        document_types({document_type("Alternate", {"png", "jpg"})})));
        put_file(apps + "/Preview.app/Contents/Resources/Preview.icns",
                  darwin::icns_representation(darwin::Image{png_of(1)}));
        // The extension is written "JPG" although the test file is a.jpg, so Photos is listed only
        // if letter case is ignored. As Owner it should win the default over Preview, and with no
        // icon file it gets the generic icon.
        put_file(apps + "/Photos.app/Contents/Info.plist",
                  plist("<key>CFBundleDisplayName</key><string>Photos</string>\n" +
                        document_types({document_type("Owner", {"JPG", "heic"})})));
        // Gives Photos a localized name that differs from the "Photos" in its Info.plist, so a
        // test sees which of the two is used.
        put_file(apps + "/Photos.app/Contents/Resources/en.lproj/InfoPlist.strings",
                  "/* localized */\n\"CFBundleDisplayName\" = \"照片\";\n");
        // No rank, no display name and the wildcard extension: Editor opens both test files, and
        // its name has to come from the bundle's file name.
        put_file(apps + "/Editor.app/Contents/Info.plist", plist(document_types({document_type("", {"*"})})));
        // Claims jpg with the rank None, and no expected list contains it: that rank keeps a
        // bundle out even when the extension matches.
        put_file(apps + "/Nothing.app/Contents/Info.plist", plist(document_types({document_type("None", {"jpg"})})));
        // The XML breaks off in the middle, so nothing can be read from it. The bundle must
        // neither be listed nor spoil the search for the others.
        put_file(apps + "/Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleDocumentTypes</key>");
        // Has the strongest claim of all, Owner of every extension, but its folder does not end in
        // .app. If it were taken for an application it would turn up in each result.
        put_file(apps + "/NotAnApp/Contents/Info.plist", plist(document_types({document_type("Owner", {"*"})})));
        put_file(_root.file("work/a.jpg"), "jpeg");
        put_file(_root.file("work/b.txt"), "text");
        _preview = apps + "/Preview.app";
        _photos = apps + "/Photos.app";
        _editor = apps + "/Editor.app";
    }
    // Undoes in reverse what SetUp did outside the fixture's own members; the root folder and the
    // log capture would otherwise carry over into the next test.
    void TearDown() override {
        _capture.remove();
        darwin::set_root_dir("");
    }

    // The file name is the MD5 of the bundle's full path, so two applications with the same name
    // in different folders do not share an icon. The bundle id macro is joined by literal
    // concatenation and therefore has to be a string literal.
    std::string icon_cache(const std::string& app) {
        return _home_dir.path() + "/Library/Application Support/" LUMIVEX_HOST_BUNDLE_ID "/tmp/toolIcon/" +
               base::util::md5(app) + ".png";
    }

    // Members are destroyed from the last to the first, so _home goes before _home_dir, the folder
    // whose path it put into HOME.
    TempDir _root;
    TempDir _home_dir;
    std::unique_ptr<ScopedEnv> _home;
    QueuesRunning _queues;
    LogCapture _capture;
    std::string _preview;
    std::string _photos;
    std::string _editor;
};

TEST_F(OpenWithTest, ApplicationsThatOpenAFileUnderBothAppKitBranches) {
    // The versions sit on both sides of the switch: 1893 is the last one treated as before 10.15
    // and 1894 the first one after, with 1671 and 2299 further out. Both branches must give the
    // same lists, here in the order of the bundle names. For b.txt only Editor's wildcard matches.
    struct {
        const char* name;
        double app_kit;
        std::string file;
        bool ok;
        std::vector<std::string> apps;
    } cases[] = {
        {"jpg, 10.15 on", 1894, _root.file("work/a.jpg"), true, {_editor, _photos, _preview}},
        {"jpg, before 10.15", 1671, _root.file("work/a.jpg"), true, {_editor, _photos, _preview}},
        {"txt, 10.15 on", 2299, _root.file("work/b.txt"), true, {_editor}},
        {"txt, before 10.15", 1893, _root.file("work/b.txt"), true, {_editor}},
        {"missing file", 1894, _root.file("work/none.jpg"), false, {}},
        {"missing file, before 10.15", 1893, _root.file("work/none.jpg"), false, {}},
        {"empty path", 1894, "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case runs under its own version.
        darwin::ScopedAppKitVersion version(c.app_kit);
        std::vector<boost::property_tree::ptree> list;
        EXPECT_EQ(c.ok, platform::get_file_open_app_info(c.file, list));
        std::vector<std::string> apps;
        for (const auto& record : list) {
            apps.push_back(record.get<std::string>("app_path"));
            // The icon has to be on disk by the time the call returns, also for bundles that bring
            // none.
            EXPECT_TRUE(fs::is_regular_file(record.get<std::string>("icon_path")));
        }
        EXPECT_EQ(c.apps, apps);
    }
    drain_queues();
    EXPECT_TRUE(_capture.contains(_root.file("work/a.jpg") + " has openApplication: " + _photos));
    // Three of the seven cases fail, the missing file under both versions and the empty path, and
    // each one logs a single error.
    EXPECT_EQ(3u, _capture.count_containing("get_file_open_app_info err, err="));
}

TEST_F(OpenWithTest, RecordsCarryIconAndNameAndTheDefaultIsTheOwner) {
    std::vector<boost::property_tree::ptree> list;
    ASSERT_TRUE(platform::get_file_open_app_info(_root.file("work/a.jpg"), list));
    // Has to stop the test on a mismatch, because the loop below uses the list's index on the
    // three expected rows.
    ASSERT_EQ(3u, list.size());
    // Each row shows another source for the name: Editor falls back to its file name, Photos uses
    // the localized string and Preview its Info.plist. Editor and Photos share the generic icon.
    struct {
        std::string app;
        std::string name;
        std::string icon_png;
    } expected[] = {
        {_editor, "Editor.app", darwin::generic_application_icon().png},
        {_photos, "照片", darwin::generic_application_icon().png},
        {_preview, "Preview", png_of(1)},
    };
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].app);
        EXPECT_EQ(expected[i].app, list[i].get<std::string>("app_path"));
        EXPECT_EQ(expected[i].name, list[i].get<std::string>("app_display_name"));
        EXPECT_EQ(icon_cache(expected[i].app), list[i].get<std::string>("icon_path"));
        EXPECT_EQ(expected[i].icon_png, file_contents(list[i].get<std::string>("icon_path")));
    }

    boost::property_tree::ptree record;
    // For a.jpg three applications qualify and the Owner, Photos, is chosen, though Editor comes
    // first in the list. For b.txt the unranked Editor is the sole candidate and so the default.
    ASSERT_TRUE(platform::get_file_open_default_app_info(_root.file("work/a.jpg"), record));
    EXPECT_EQ(_photos, record.get<std::string>("app_path"));
    ASSERT_TRUE(platform::get_file_open_default_app_info(_root.file("work/b.txt"), record));
    EXPECT_EQ(_editor, record.get<std::string>("app_path"));
    // With Editor gone nothing opens b.txt, so the same query that just succeeded must now fail
    // and log the reason.
    fs::remove_all(_editor);
    EXPECT_FALSE(platform::get_file_open_default_app_info(_root.file("work/b.txt"), record));
    drain_queues();
    EXPECT_TRUE(_capture.contains(_root.file("work/a.jpg") + " default application: " + _photos));
    EXPECT_TRUE(_capture.contains("get_file_open_default_app_info err, err=no default application"));
}

TEST_F(OpenWithTest, AnIconIsMadeOnceAndNamesFallBackToTheFileName) {
    std::string icon = platform::get_icon_from_apppath(_preview);
    ASSERT_EQ(icon_cache(_preview), icon);
    EXPECT_EQ(png_of(1), file_contents(icon));
    // Made once: a changed application icon does not replace the cached one.
    put_file(_preview + "/Contents/Resources/Preview.icns", darwin::icns_representation(darwin::Image{png_of(2)}));
    // Preview.icns now holds png_of(2), yet the cached file must still read png_of(1). The path
    // depends on the bundle's path alone, so it does not change either.
    EXPECT_EQ(icon, platform::get_icon_from_apppath(_preview));
    EXPECT_EQ(png_of(1), file_contents(icon));
    EXPECT_EQ("", platform::get_icon_from_apppath(""));

    struct {
        std::string app;
        const char* name;
    } names[] = {
        {_photos, "照片"},
        {_preview, "Preview"},
        {_editor, "Editor.app"},
        {_root.file("Applications/Broken.app"), "Broken.app"},
        {_root.file("Applications/Gone.app"), "Gone.app"},
    };
    // Broken.app has an unreadable Info.plist and Gone.app does not exist at all; both still get a
    // name, the last part of the path.
    for (const auto& n : names) {
        EXPECT_EQ(n.name, platform::get_display_name_from_apppath(n.app)) << n.app;
    }
}

TEST_F(OpenWithTest, OpenWithAToolUnderBothAppKitBranches) {
    std::string file = _root.file("work/a.jpg");
    std::string url = "file://" + file;
    {
        darwin::ScopedAppKitVersion version(2299);
        EXPECT_TRUE(platform::open_with_tool(file, _preview));
    }
    {
        darwin::ScopedAppKitVersion version(1893);
        EXPECT_TRUE(platform::open_with_tool(file, _photos));
        // Before 10.15 a missing application makes the call itself fail. From 1894 on, the same
        // request below returns true and the failure shows in the log alone, so a true result
        // there does not prove that anything was opened.
        EXPECT_FALSE(platform::open_with_tool(file, _root.file("Applications/Gone.app")));
    }
    {
        darwin::ScopedAppKitVersion version(1894);
        // The request is made; the missing application reaches the log.
        EXPECT_TRUE(platform::open_with_tool(file, _root.file("Applications/Gone.app")));
    }
    // A missing file is refused before a branch is chosen: the four calls above already account
    // for the two "above" and two "below" log lines counted at the end.
    EXPECT_FALSE(platform::open_with_tool(_root.file("work/none.jpg"), _preview));

    std::vector<darwin::OpenedFiles> opened = darwin::opened_files();
    // Five calls, two openings: neither request for Gone.app leaves a record, whichever branch
    // made it.
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(_preview, opened[0].application);
    EXPECT_EQ(std::vector<std::string>{url}, opened[0].urls);
    EXPECT_TRUE(opened[0].activates);
    EXPECT_EQ(_photos, opened[1].application);
    EXPECT_EQ(std::vector<std::string>{url}, opened[1].urls);
    drain_queues();
    EXPECT_EQ(2u, _capture.count_containing("mac is above 10.15"));
    EXPECT_EQ(2u, _capture.count_containing("mac is below 10.15"));
    EXPECT_TRUE(_capture.contains("Failed to open file with error: The application can't be found."));
}

TEST_F(OpenWithTest, WithoutAToolTheUserChoosesOneInAnOpenPanel) {
    std::string file = _root.file("work/b.txt");
    std::vector<darwin::OpenPanelOptions> shown;
    boost::optional<std::vector<std::string>> answer;
    // The lambda captures answer by reference, so assigning it later changes what the next panel
    // returns. While it is empty the panel counts as cancelled.
    darwin::ScopedOpenPanelAnswer panel([&](const darwin::OpenPanelOptions& options) {
        shown.push_back(options);
        return answer;
    });
    EXPECT_FALSE(platform::open_with_tool(file, "")) << "cancelled";
    // The panel returns a folder URL with a trailing slash, while the application recorded at the
    // end is the plain path without scheme or slash.
    answer = std::vector<std::string>{"file://" + _editor + "/"};
    // "self" is treated like an empty tool and also brings up the panel: three panels are shown,
    // and the two answered ones lead to two openings.
    EXPECT_TRUE(platform::open_with_tool(file, "self"));
    EXPECT_TRUE(platform::open_with_tool(file, ""));

    ASSERT_EQ(3u, shown.size());
    EXPECT_TRUE(shown[0].can_choose_files);
    EXPECT_TRUE(shown[0].can_choose_directories);
    EXPECT_FALSE(shown[0].allows_multiple_selection);
    EXPECT_EQ("file:///Applications/", shown[0].directory_url);
    std::vector<darwin::OpenedFiles> opened = darwin::opened_files();
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(_editor, opened[0].application);
    EXPECT_EQ(std::vector<std::string>{"file://" + file}, opened[0].urls);
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
