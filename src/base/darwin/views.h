#ifndef LUMIVEX_BASE_DARWIN_VIEWS_H
#define LUMIVEX_BASE_DARWIN_VIEWS_H

// The host's windows and views, the cursor and the open panel. Window and
// view handles are 64-bit values, as NSWindow and NSView pointers are to the
// host; here they are numbers handed out by a small registry that the host
// (in tests, the test) fills. A handle the registry never gave names nothing
// (on macOS a made-up pointer would crash the process instead).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/darwin/foundation.h"
#include "base/darwin/image.h"

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

typedef uint64_t ObjectHandle;

struct Rect {
    double x;
    double y;
    double width;
    double height;
    bool operator==(const Rect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// ---- The registry ------------------------------------------------------------
// A window with a content view ("NSView") of the frame's size.
ObjectHandle window_create(const Rect& frame);
// A view of the named class in no window.
ObjectHandle view_create(const std::string& class_name, const Rect& frame);
// Forgets every window and view (tests only).
void clear_views_for_testing();

bool is_window(ObjectHandle handle);
bool is_view(ObjectHandle handle);
// The class name, "" for an unknown handle.
std::string class_name(ObjectHandle handle);
// -description: "<ClassName: 0x...>".
std::string description(ObjectHandle handle);

// ---- NSView ------------------------------------------------------------------
// 0 when the view is in no window or has no superview.
ObjectHandle view_window(ObjectHandle view);
ObjectHandle view_superview(ObjectHandle view);
std::vector<ObjectHandle> view_subviews(ObjectHandle view);
// -addSubview:: on top of the others, out of its former superview first.
// False for unknown handles or a view that would contain itself.
bool view_add_subview(ObjectHandle view, ObjectHandle subview);
bool view_remove_from_superview(ObjectHandle view);
bool view_set_frame(ObjectHandle view, const Rect& frame);
boost::optional<Rect> view_frame(ObjectHandle view);

// ---- NSWindow ------------------------------------------------------------------
const unsigned long window_collection_behavior_default = 0;
const unsigned long window_collection_behavior_transient = 1UL << 3;
const unsigned long window_collection_behavior_ignores_cycle = 1UL << 6;
const long normal_window_level = 0;

struct WindowState {
    bool excluded_from_windows_menu;
    unsigned long collection_behavior;
    long level;
};

ObjectHandle window_content_view(ObjectHandle window);
bool window_set_excluded_from_windows_menu(ObjectHandle window, bool excluded);
bool window_set_collection_behavior(ObjectHandle window, unsigned long behavior);
bool window_set_level(ObjectHandle window, long level);
boost::optional<WindowState> window_state(ObjectHandle window);

// ---- NSCursor ------------------------------------------------------------------
struct Cursor {
    std::string name;  // "arrow" for the system's, "image" for one made of an image
    Image image;
    double hot_spot_x;
    double hot_spot_y;
};

// -[NSImage initWithSize:] drawn over with [NSColor clearColor].
Image image_filled_with_clear_color(uint32_t width, uint32_t height);
// -[NSCursor initWithImage:hotSpot:].
Cursor cursor_with_image(const Image& image, double hot_spot_x, double hot_spot_y);
// +[NSCursor currentSystemCursor]: the arrow.
Cursor current_system_cursor();
// -[NSCursor set] and the cursor set last (the arrow at first).
void cursor_set(const Cursor& cursor);
Cursor current_cursor();

// ---- NSOpenPanel ---------------------------------------------------------------
struct OpenPanelOptions {
    bool can_choose_files = true;
    bool can_choose_directories = false;
    bool allows_multiple_selection = false;
    std::string directory_url;  // where the panel starts
};

// Who answers a panel: the URL texts chosen, or none for Cancel.
typedef std::function<boost::optional<std::vector<std::string>>(const OpenPanelOptions&)> OpenPanelAnswer;

// -runModal and -URLs: none when cancelled. Nobody sits before the screen
// here, so a panel is cancelled unless a test answers it.
boost::optional<std::vector<Url>> open_panel_run_modal(const OpenPanelOptions& options);
void set_open_panel_answer_for_testing(const OpenPanelAnswer& answer);

class ScopedOpenPanelAnswer {
public:
    explicit ScopedOpenPanelAnswer(const OpenPanelAnswer& answer);
    ~ScopedOpenPanelAnswer();
    ScopedOpenPanelAnswer(const ScopedOpenPanelAnswer&) = delete;
    ScopedOpenPanelAnswer& operator=(const ScopedOpenPanelAnswer&) = delete;

private:
    OpenPanelAnswer _previous;
};

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
