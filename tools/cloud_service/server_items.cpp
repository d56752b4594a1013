#include "server_items.h"

#include <cstdlib>
#include <stdexcept>

#include "json_text.h"

namespace lumivex_cloud {

using boost::property_tree::ptree;

namespace {

enum class Kind {
    number,       // decimal text written as a JSON number
    text,         // a JSON string
    two_digits,   // a date part as the server writes it, "05"
    flag,         // "true"/"false" sent as 1/0
    numbers,      // an array of objects whose values are numbers
    texts,        // an array of objects whose values are strings
};

struct Field {
    const char* item_key;
    const char* record_key;
    Kind kind;
};

const std::string& value_of(const ptree& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.not_found()) {
        throw std::logic_error(std::string("record without ") + key);
    }
    return found->second.data();
}

std::string array_of_objects(const ptree& list, bool numbers) {
    std::string out = "[";
    for (const auto& child : list) {
        JsonObject object;
        for (const auto& field : child.second) {
            if (numbers) {
                object.raw(field.first.c_str(), field.second.data());
            } else {
                object.text(field.first.c_str(), field.second.data());
            }
        }
        if (out.size() > 1) {
            out += ',';
        }
        out += object.str();
    }
    return out + "]";
}

std::string item(const ptree& record, const std::initializer_list<Field>& fields) {
    JsonObject out;
    for (const Field& field : fields) {
        switch (field.kind) {
            case Kind::number: out.raw(field.item_key, value_of(record, field.record_key)); break;
            case Kind::text: out.text(field.item_key, value_of(record, field.record_key)); break;
            case Kind::two_digits: {
                const std::string& value = value_of(record, field.record_key);
                out.text(field.item_key, value.size() == 1 ? "0" + value : value);
                break;
            }
            case Kind::flag: out.number(field.item_key, value_of(record, field.record_key) == "true" ? 1 : 0); break;
            case Kind::numbers:
            case Kind::texts:
                out.raw(field.item_key, array_of_objects(record.get_child(field.record_key), field.kind == Kind::numbers));
                break;
        }
    }
    return out.str();
}

}  // namespace

std::string picture_item(const ptree& record) {
    return item(record, {
                            {"fs_id", "fid", Kind::number},
                            {"category", "file_category", Kind::number},
                            {"isdelete", "deleted", Kind::flag},
                            {"path", "server_path", Kind::text},
                            {"server_filename", "file_name", Kind::text},
                            {"md5", "file_md5", Kind::text},
                            {"size", "file_size", Kind::number},
                            {"ctime", "ctime", Kind::number},
                            {"mtime", "mtime", Kind::number},
                            {"local_ctime", "local_ctime", Kind::number},
                            {"local_mtime", "local_mtime", Kind::number},
                            {"date_taken", "date_taken", Kind::number},
                            {"year", "year", Kind::text},
                            {"month", "month", Kind::two_digits},
                            {"day", "day", Kind::two_digits},
                            {"from_type", "action_type", Kind::text},
                            {"country", "country", Kind::text},
                            {"province", "province", Kind::text},
                            {"city", "city", Kind::text},
                            {"district", "district", Kind::text},
                            {"street", "street", Kind::text},
                            {"latitude", "latitude", Kind::text},
                            {"longitude", "longitude", Kind::text},
                            {"resolution", "resolution", Kind::text},
                            {"orientation", "orientation", Kind::text},
                            {"face_info", "faceinfo", Kind::text},
                            {"tags", "tags_tree", Kind::numbers},
                            {"poi", "poi_tree", Kind::texts},
                        });
}

std::string vector_item(const lumivex_sample::SamplePicture& picture) {
    std::string vector = "[";
    for (float value : picture.vector) {
        if (vector.size() > 1) {
            vector += ',';
        }
        vector += lumivex_sample::SampleLibrary::number_text(value);
    }
    return JsonObject()
        .number("fs_id", picture.fid)
        .text("lshcode", picture.lsh)
        .number("mtime", lumivex_sample::SampleLibrary::vector_time(picture))
        .raw("vector", vector + "]")
        .str();
}

std::string tag_item(const ptree& record) {
    return item(record, {
                            {"tag_id", "tag_id", Kind::number},
                            {"type", "type", Kind::number},
                            {"tag_name", "name", Kind::text},
                            {"is_show", "visible", Kind::flag},
                            {"cover_fs_id", "cover_fid", Kind::number},
                            {"uk", "user_uk", Kind::text},
                            {"phone", "phone_num", Kind::text},
                            {"relation", "relation_ship", Kind::text},
                            {"count", "face_count", Kind::number},
                        });
}

}  // namespace lumivex_cloud
