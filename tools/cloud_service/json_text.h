#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_JSON_TEXT_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_JSON_TEXT_H

// JSON written the way the cloud service sends it: numbers as numbers,
// booleans as booleans, strings escaped. Answers are built as text because a
// property tree would quote every number.

#include <string>

namespace lumivex_cloud {

// `text` as a JSON string, quotes included; bytes of 0x80 and above pass
// unchanged (the texts are UTF-8).
std::string json_string(const std::string& text);

// One object, written key by key; str() closes it.
class JsonObject {
public:
    JsonObject& text(const char* key, const std::string& value);
    JsonObject& number(const char* key, long long value);
    JsonObject& boolean(const char* key, bool value);
    // A value that is already JSON text (an object, an array, a number).
    JsonObject& raw(const char* key, const std::string& json);
    std::string str() const { return _out + "}"; }

private:
    void key(const char* name);

    std::string _out = "{";
};

}  // namespace lumivex_cloud

#endif
