#include "updater/tag_keyed_database.h"

#include "base/log.h"

namespace quendra {
namespace drovik {
namespace lumivex {

TagKeyedDatabase::TagKeyedDatabase(const char* source)
    : StoreDatabase(source), _delete(_connection), _del_item_name(std::string(source) + "::del_item") {}

int TagKeyedDatabase::del_item(long long tag_id) {
    return delete_by_key(_delete, _del_item_name.c_str(), ":tag_id", [tag_id](long long& key) {
        key = tag_id;
        return 0;
    });
}

int TagKeyedDatabase::delete_tags(const std::vector<long long>& tag_ids) {
    LVX_CHECK_RETURN(!tag_ids.empty(), 1);
    return run_batch(tag_ids, kDeleteRules, [this](long long tag_id) { return del_item(tag_id); });
}

int TagKeyedDatabase::delete_record(const boost::property_tree::ptree& record) {
    long long tag_id = 0;
    if (!read_key(record, "tag_id", tag_id)) {
        return 1;
    }
    return del_item(tag_id);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
