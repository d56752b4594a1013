#include "base/darwin/views.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

namespace {

struct Object {
    bool window = false;
    std::string class_name;
    Rect frame{0, 0, 0, 0};
    ObjectHandle superview = 0;
    std::vector<ObjectHandle> subviews;
    ObjectHandle owner_window = 0;  // set on a window's content view
    ObjectHandle content_view = 0;  // set on a window
    WindowState state{false, window_collection_behavior_default, normal_window_level};
};

// Handles look like the heap pointers they stand for.
const ObjectHandle g_first_handle = 0x600000001000ULL;
const ObjectHandle g_handle_step = 0x40;

std::mutex g_views_mutex;
std::map<ObjectHandle, Object> g_objects;
ObjectHandle g_next_handle = g_first_handle;

std::mutex g_cursor_mutex;
boost::optional<Cursor> g_cursor;

std::mutex g_panel_mutex;
OpenPanelAnswer g_panel_answer;

// Called with g_views_mutex held.
Object* find(ObjectHandle handle) {
    auto it = g_objects.find(handle);
    return it == g_objects.end() ? nullptr : &it->second;
}

Object* find_view(ObjectHandle handle) {
    Object* object = find(handle);
    return object != nullptr && !object->window ? object : nullptr;
}

Object* find_window(ObjectHandle handle) {
    Object* object = find(handle);
    return object != nullptr && object->window ? object : nullptr;
}

ObjectHandle add(const Object& object) {
    ObjectHandle handle = g_next_handle;
    g_next_handle += g_handle_step;
    g_objects[handle] = object;
    return handle;
}

void detach(ObjectHandle handle, Object& view) {
    if (Object* parent = find_view(view.superview)) {
        auto& list = parent->subviews;
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    }
    view.superview = 0;
}

}  // namespace

ObjectHandle window_create(const Rect& frame) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object window;
    window.window = true;
    window.class_name = "NSWindow";
    window.frame = frame;
    ObjectHandle window_handle = add(window);
    Object content;
    content.class_name = "NSView";
    content.frame = Rect{0, 0, frame.width, frame.height};
    content.owner_window = window_handle;
    ObjectHandle content_handle = add(content);
    g_objects[window_handle].content_view = content_handle;
    return window_handle;
}

ObjectHandle view_create(const std::string& class_name, const Rect& frame) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object view;
    view.class_name = class_name;
    view.frame = frame;
    return add(view);
}

void clear_views_for_testing() {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    g_objects.clear();
}

bool is_window(ObjectHandle handle) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    return find_window(handle) != nullptr;
}

bool is_view(ObjectHandle handle) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    return find_view(handle) != nullptr;
}

std::string class_name(ObjectHandle handle) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find(handle);
    return object != nullptr ? object->class_name : std::string();
}

std::string description(ObjectHandle handle) {
    char address[32];
    std::snprintf(address, sizeof(address), "0x%llx", static_cast<unsigned long long>(handle));
    return "<" + class_name(handle) + ": " + address + ">";
}

ObjectHandle view_window(ObjectHandle view) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_view(view);
    while (object != nullptr && object->superview != 0) {
        object = find_view(object->superview);
    }
    return object != nullptr ? object->owner_window : 0;
}

ObjectHandle view_superview(ObjectHandle view) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_view(view);
    return object != nullptr ? object->superview : 0;
}

std::vector<ObjectHandle> view_subviews(ObjectHandle view) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_view(view);
    return object != nullptr ? object->subviews : std::vector<ObjectHandle>();
}

bool view_add_subview(ObjectHandle view, ObjectHandle subview) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* parent = find_view(view);
    Object* child = find_view(subview);
    if (parent == nullptr || child == nullptr || child->owner_window != 0) {
        return false;
    }
    for (ObjectHandle up = view; up != 0;) {
        if (up == subview) {
            return false;
        }
        Object* above = find_view(up);
        up = above != nullptr ? above->superview : 0;
    }
    detach(subview, *child);
    parent->subviews.push_back(subview);
    child->superview = view;
    return true;
}

bool view_remove_from_superview(ObjectHandle view) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_view(view);
    if (object == nullptr) {
        return false;
    }
    detach(view, *object);
    return true;
}

bool view_set_frame(ObjectHandle view, const Rect& frame) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_view(view);
    if (object == nullptr) {
        return false;
    }
    object->frame = frame;
    return true;
}

boost::optional<Rect> view_frame(ObjectHandle view) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_view(view);
    if (object == nullptr) {
        return boost::none;
    }
    return object->frame;
}

ObjectHandle window_content_view(ObjectHandle window) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_window(window);
    return object != nullptr ? object->content_view : 0;
}

bool window_set_excluded_from_windows_menu(ObjectHandle window, bool excluded) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_window(window);
    if (object == nullptr) {
        return false;
    }
    object->state.excluded_from_windows_menu = excluded;
    return true;
}

bool window_set_collection_behavior(ObjectHandle window, unsigned long behavior) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_window(window);
    if (object == nullptr) {
        return false;
    }
    object->state.collection_behavior = behavior;
    return true;
}

bool window_set_level(ObjectHandle window, long level) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_window(window);
    if (object == nullptr) {
        return false;
    }
    object->state.level = level;
    return true;
}

boost::optional<WindowState> window_state(ObjectHandle window) {
    std::lock_guard<std::mutex> lock(g_views_mutex);
    Object* object = find_window(window);
    if (object == nullptr) {
        return boost::none;
    }
    return object->state;
}

Image image_filled_with_clear_color(uint32_t width, uint32_t height) {
    return Image{png_of_solid_color(width, height, 0, 0, 0, 0)};
}

Cursor cursor_with_image(const Image& image, double hot_spot_x, double hot_spot_y) {
    return Cursor{"image", image, hot_spot_x, hot_spot_y};
}

Cursor current_system_cursor() { return Cursor{"arrow", Image{}, 0, 0}; }

void cursor_set(const Cursor& cursor) {
    std::lock_guard<std::mutex> lock(g_cursor_mutex);
    g_cursor = cursor;
}

Cursor current_cursor() {
    {
        std::lock_guard<std::mutex> lock(g_cursor_mutex);
        if (g_cursor) {
            return *g_cursor;
        }
    }
    return current_system_cursor();
}

boost::optional<std::vector<Url>> open_panel_run_modal(const OpenPanelOptions& options) {
    OpenPanelAnswer answer;
    {
        std::lock_guard<std::mutex> lock(g_panel_mutex);
        answer = g_panel_answer;
    }
    if (!answer) {
        return boost::none;
    }
    boost::optional<std::vector<std::string>> chosen = answer(options);
    if (!chosen) {
        return boost::none;
    }
    std::vector<Url> urls;
    for (const auto& text : *chosen) {
        if (boost::optional<Url> url = url_with_string(text)) {
            urls.push_back(*url);
        }
    }
    return urls;
}

void set_open_panel_answer_for_testing(const OpenPanelAnswer& answer) {
    std::lock_guard<std::mutex> lock(g_panel_mutex);
    g_panel_answer = answer;
}

ScopedOpenPanelAnswer::ScopedOpenPanelAnswer(const OpenPanelAnswer& answer) {
    std::lock_guard<std::mutex> lock(g_panel_mutex);
    _previous = g_panel_answer;
    g_panel_answer = answer;
}

ScopedOpenPanelAnswer::~ScopedOpenPanelAnswer() { set_open_panel_answer_for_testing(_previous); }

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra
