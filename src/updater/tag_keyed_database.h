#ifndef LUMIVEX_UPDATER_TAG_KEYED_DATABASE_H
#define LUMIVEX_UPDATER_TAG_KEYED_DATABASE_H

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "base/database/database_statement.h"
#include "updater/store_database.h"

namespace quendra {
namespace drovik {
namespace lumivex {

// The stores with one row per tag id (tags and face remarks): deletes go by
// ":tag_id", as lists of ids or as changes of an update tree.
class TagKeyedDatabase : public StoreDatabase {
public:
    int del_item(long long tag_id);

protected:
    // The store registers `_delete` among its statements; its SQL binds ":tag_id".
    explicit TagKeyedDatabase(const char* source);

    // Under the delete rules; an empty list is 1.
    int delete_tags(const std::vector<long long>& tag_ids);

    base::database::SqliteStatement _delete;

private:
    // A change with "delete" true removes the record's "tag_id".
    int delete_record(const boost::property_tree::ptree& record) override;

    std::string _del_item_name;
};

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra

#endif
