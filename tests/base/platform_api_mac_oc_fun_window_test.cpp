/*
 * Drives the window and view calls of base::platform against the view tree kept by base::darwin,
 * then checks the outcome in that tree and in the captured log. The fixture builds one window
 * whose content view holds three subviews, and every test reaches them through handles widened to
 * long long. Tests change that shared tree directly, so tear-down clears it for the next one.
 * Logged text is looked up with a wait or after the queues are drained, not straight after the
 * call.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/darwin/views.h"
#include "base/platform_api_mac_oc_fun.h"
#include "support/log_capture.h"
#include "support/queues.h"

namespace quendra::drovik::lumivex::test {
namespace {

namespace darwin = base::darwin;
namespace platform = base::platform;

long long as_handle(darwin::ObjectHandle handle) { return static_cast<long long>(handle); }

// The host's window: a content view holding a plain view, the web contents
// and another plain view.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        _capture.install();
        _window = darwin::window_create(darwin::Rect{0, 0, 800, 600});
        _content = darwin::window_content_view(_window);
        _first = darwin::view_create("NSView", darwin::Rect{0, 0, 10, 10});
        _web = darwin::view_create("ElectronInspectableWebContentsView", darwin::Rect{0, 0, 800, 600});
        _last = darwin::view_create("NSVisualEffectView", darwin::Rect{0, 0, 10, 10});
        // The order of adding fixes the subview indexes: _first is 0, _web is 1, _last is 2. The
        // tests below rely on it. A failed assertion here keeps the test body from running.
        for (auto view : {_first, _web, _last}) {
            ASSERT_TRUE(darwin::view_add_subview(_content, view));
        }
    }
    void TearDown() override {
        _capture.remove();
        darwin::clear_views_for_testing();
    }

    // Declared before the capture, so the queues start first and are destroyed after it.
    QueuesRunning _queues;
    LogCapture _capture;
    darwin::ObjectHandle _window = 0;
    darwin::ObjectHandle _content = 0;
    darwin::ObjectHandle _first = 0;
    darwin::ObjectHandle _web = 0;
    darwin::ObjectHandle _last = 0;
};

TEST_F(HostWindowTest, ConvertFindsTheWebContentsAmongTheSubviews) {
    EXPECT_EQ(as_handle(_content), platform::get_native_hwnd_by(as_handle(_content)));
    long long web = -1;
    long long window = -1;
    ASSERT_TRUE(platform::convert_hwnd(as_handle(_content), web, window));
    EXPECT_EQ(as_handle(_web), web);
    EXPECT_EQ(as_handle(_window), window);

    // Each row is a handle that must be refused. A null logged text means that only the result and
    // the two outputs are checked.
    struct {
        const char* name;
        long long handle;
        const char* logged;
    } refused[] = {
        {"zero", 0, "convert_hwnd hwnd zero err, hwnd=0"},
        {"unknown", 12345, "convert_hwnd hwnd err, hwnd=12345, err=not a view"},
        {"a window", as_handle(_window), "convert_hwnd hwnd err, hwnd="},
        {"no web contents inside", as_handle(_first), nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::convert_hwnd(c.handle, web, window));
        // On the first row both outputs still hold the handles found above, so the zeros show that
        // a refused call clears them.
        EXPECT_EQ(0, web);
        EXPECT_EQ(0, window);
        if (c.logged != nullptr) {
            EXPECT_TRUE(_capture.wait_for(c.logged));
        }
    }
    // The checks below look at the log once without waiting, so queued lines have to arrive first.
    drain_queues();
    EXPECT_TRUE(_capture.contains("super_view[0] is " + darwin::description(_first)));
    EXPECT_TRUE(_capture.contains("super_view[1] is <ElectronInspectableWebContentsView: 0x"));
}

TEST_F(HostWindowTest, ViewsComeOnTopAndTakeTheirFrame) {
    ASSERT_TRUE(platform::switch_views(as_handle(_first)));
    // The raised view moves to the end of the list: {_first, _web, _last} becomes {_web, _last,
    // _first}.
    EXPECT_EQ((std::vector<darwin::ObjectHandle>{_web, _last, _first}), darwin::view_subviews(_content));
    EXPECT_FALSE(platform::switch_views(as_handle(_content))) << "no superview";
    EXPECT_FALSE(platform::switch_views(777));

    platform::show_view(as_handle(_web), false);
    EXPECT_EQ((std::vector<darwin::ObjectHandle>{_web, _last, _first}), darwin::view_subviews(_content));

    ASSERT_TRUE(platform::set_frame_size(as_handle(_web), 10, 20, 300, 400));
    EXPECT_TRUE(*darwin::view_frame(_web) == (darwin::Rect{10, 20, 300, 400}));
    // A window handle is not a view handle, so no frame is set.
    EXPECT_FALSE(platform::set_frame_size(as_handle(_window), 1, 2, 3, 4));
}

TEST_F(HostWindowTest, HiddenFromTheWindowsMenuAndShownAgain) {
    // Given a view, the call acts on the window that holds it; further down the window's own
    // handle works too.
    ASSERT_TRUE(platform::hide_taskbar(as_handle(_web), true));
    darwin::WindowState hidden = *darwin::window_state(_window);
    EXPECT_TRUE(hidden.excluded_from_windows_menu);
    EXPECT_EQ(darwin::window_collection_behavior_transient | darwin::window_collection_behavior_ignores_cycle,
              hidden.collection_behavior);
    EXPECT_EQ(darwin::normal_window_level, hidden.level);

    ASSERT_TRUE(platform::hide_taskbar(as_handle(_window), false));
    darwin::WindowState shown = *darwin::window_state(_window);
    EXPECT_FALSE(shown.excluded_from_windows_menu);
    EXPECT_EQ(darwin::window_collection_behavior_default, shown.collection_behavior);

    // Never added to a parent, so there is no window to reach from it.
    darwin::ObjectHandle loose = darwin::view_create("NSView", darwin::Rect{0, 0, 1, 1});
    EXPECT_FALSE(platform::hide_taskbar(as_handle(loose), true));
    EXPECT_TRUE(_capture.wait_for("hide_taskbar err, err=no window"));
}

TEST_F(HostWindowTest, HiddenCursorIsOneClearPixel) {
    platform::hide_cursor();
    darwin::Cursor hidden = darwin::current_cursor();
    EXPECT_EQ("image", hidden.name);
    // One pixel by one with all four channels 0, so nothing is drawn.
    EXPECT_EQ(darwin::png_of_solid_color(1, 1, 0, 0, 0, 0), hidden.image.png);
    EXPECT_EQ(0, hidden.hot_spot_x);
    EXPECT_EQ(0, hidden.hot_spot_y);
    platform::show_cursor();
    EXPECT_EQ("arrow", darwin::current_cursor().name);
}

}  // namespace
}  // namespace quendra::drovik::lumivex::test
