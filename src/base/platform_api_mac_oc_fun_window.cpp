// The host window's views and the cursor.

#include "base/darwin/views.h"
#include "base/log.h"
#include "base/platform_api_mac_oc_fun.h"

namespace quendra {
namespace drovik {
namespace base {
namespace platform {

namespace {

const char g_web_contents_view_class[] = "ElectronInspectableWebContentsView";

darwin::ObjectHandle handle_of(long long value) { return static_cast<darwin::ObjectHandle>(value); }

// The window of a view handle, or the window a handle names.
darwin::ObjectHandle window_of(long long handle) {
    darwin::ObjectHandle object = handle_of(handle);
    return darwin::is_window(object) ? object : darwin::view_window(object);
}

}  // namespace

long long get_native_hwnd_by(long long handle) { return handle; }

bool convert_hwnd(long long handle, long long& web_contents_view, long long& window) {
    web_contents_view = 0;
    window = 0;
    if (handle == 0) {
        internal_log(LOG_CLASS_ERROR, "convert_hwnd hwnd zero err, hwnd=%lld", handle);
        return false;
    }
    darwin::ObjectHandle view = handle_of(handle);
    if (!darwin::is_view(view)) {
        internal_log(LOG_CLASS_ERROR, "convert_hwnd hwnd err, hwnd=%lld, err=%s", handle, "not a view");
        return false;
    }
    std::vector<darwin::ObjectHandle> subviews = darwin::view_subviews(view);
    for (size_t i = 0; i < subviews.size(); ++i) {
        internal_log(LOG_CLASS_DEBUG, "super_view[%d] is %s", static_cast<int>(i),
                     darwin::description(subviews[i]).c_str());
        if (darwin::class_name(subviews[i]) == g_web_contents_view_class) {
            web_contents_view = static_cast<long long>(subviews[i]);
            window = static_cast<long long>(darwin::view_window(view));
            return true;
        }
    }
    return false;
}

bool switch_views(long long handle) {
    darwin::ObjectHandle view = handle_of(handle);
    darwin::ObjectHandle superview = darwin::view_superview(view);
    LVX_CHECK_RETURN(superview != 0, false);
    return darwin::view_remove_from_superview(view) && darwin::view_add_subview(superview, view);
}

void show_view(long long /*handle*/, bool /*show*/) {}

bool set_frame_size(long long handle, int x, int y, int width, int height) {
    LVX_CHECK_RETURN(darwin::is_view(handle_of(handle)), false);
    return darwin::view_set_frame(handle_of(handle), darwin::Rect{static_cast<double>(x), static_cast<double>(y),
                                                                  static_cast<double>(width),
                                                                  static_cast<double>(height)});
}

bool hide_taskbar(long long handle, bool hide) {
    darwin::ObjectHandle window = window_of(handle);
    if (window == 0) {
        internal_log(LOG_CLASS_ERROR, "hide_taskbar err, err=%s", "no window");
        return false;
    }
    unsigned long behavior = hide ? darwin::window_collection_behavior_transient |
                                        darwin::window_collection_behavior_ignores_cycle
                                  : darwin::window_collection_behavior_default;
    return darwin::window_set_excluded_from_windows_menu(window, hide) &&
           darwin::window_set_collection_behavior(window, behavior) &&
           darwin::window_set_level(window, darwin::normal_window_level);
}

void hide_cursor() {
    darwin::cursor_set(darwin::cursor_with_image(darwin::image_filled_with_clear_color(1, 1), 0, 0));
}

void show_cursor() { darwin::cursor_set(darwin::current_system_cursor()); }

}  // namespace platform
}  // namespace base
}  // namespace drovik
}  // namespace quendra
