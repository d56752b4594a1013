#include "base/util.h"

#include <boost/lexical_cast.hpp>
#include <boost/optional.hpp>

#include "base/log.h"
#include "base/seams.h"

namespace quendra {
namespace drovik {
namespace base {
namespace util {

namespace {

template <typename Number>
bool setting_number(const std::string& section, const std::string& key, Number& value) {
    boost::optional<std::string> text = seams::settings_value(section, key);
    if (!text) {
        return false;
    }
    try {
        value = boost::lexical_cast<Number>(*text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        internal_log(LOG_CLASS_WARNING, "setting %s.%s is not a number", section.c_str(), key.c_str());
        return false;
    }
}

}  // namespace

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, std::string& value,
                                  bool /*flag*/) {
    boost::optional<std::string> text = seams::settings_value(section, key);
    if (!text) {
        return false;
    }
    value = *text;
    return true;
}

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, int& value) {
    return setting_number(section, key, value);
}

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, long long& value) {
    return setting_number(section, key, value);
}

bool get_app_setting_value_by_key(const std::string& section, const std::string& key, bool& value) {
    boost::optional<std::string> text = seams::settings_value(section, key);
    if (!text) {
        return false;
    }
    if (*text == "true" || *text == "1") {
        value = true;
        return true;
    }
    if (*text == "false" || *text == "0") {
        value = false;
        return true;
    }
    internal_log(LOG_CLASS_WARNING, "setting %s.%s is not a boolean", section.c_str(), key.c_str());
    return false;
}

bool set_app_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/,
                                  const std::string& /*value*/) {
    return false;
}
bool set_app_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, const char* /*value*/) {
    return false;
}
bool set_app_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, int /*value*/) {
    return false;
}
bool set_app_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, long long /*value*/) {
    return false;
}
bool set_app_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, bool /*value*/) {
    return false;
}
bool save_app_setting_data() { return false; }
bool get_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/,
                                       std::string& /*value*/) {
    return false;
}
bool get_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, int& /*value*/) {
    return false;
}
bool get_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/,
                                       long long& /*value*/) {
    return false;
}
bool get_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, bool& /*value*/) {
    return false;
}
bool set_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/,
                                       const std::string& /*value*/) {
    return false;
}
bool set_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/,
                                       const char* /*value*/) {
    return false;
}
bool set_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, int /*value*/) {
    return false;
}
bool set_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/,
                                       long long /*value*/) {
    return false;
}
bool set_personal_setting_value_by_key(const std::string& /*section*/, const std::string& /*key*/, bool /*value*/) {
    return false;
}
bool save_personal_setting_data() { return false; }

void check_app_version() {}

void set_prestart_param(bool /*value*/) {}

bool is_image_type(const std::string& /*name*/) { return false; }

bool is_video_type(const std::string& /*name*/) { return false; }

bool is_belongs_to_safebox(const std::string& /*name*/) { return true; }

}  // namespace util
}  // namespace base
}  // namespace drovik
}  // namespace quendra
