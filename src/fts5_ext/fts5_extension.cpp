#include "fts5_ext/fts5_extension.h"

#include <sqlite3.h>

#include "fts5_ext/fts5_lshcode_tokenizer.h"
#include "fts5_ext/fts5_lshsearch.h"
#include "fts5_ext/fts5_mars_tokenizer.h"

namespace quendra {
namespace drovik {
namespace base {
namespace database {

namespace {

// The connection's FTS5 interface, handed out by FTS5's own SQL function.
int fts5_api_of(sqlite3* db, fts5_api** api) {
    *api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int ret = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (ret != SQLITE_OK) {
        return ret;
    }
    sqlite3_bind_pointer(statement, 1, api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    ret = sqlite3_finalize(statement);
    if (ret == SQLITE_OK && *api == nullptr) {
        ret = SQLITE_ERROR;
    }
    return ret;
}

}  // namespace

int register_fts5_extensions(sqlite3* db) {
    fts5_api* api = nullptr;
    int ret = fts5_api_of(db, &api);
    if (ret != SQLITE_OK) {
        return ret;
    }
    fts5_tokenizer mars = {&fts5MarsCreate, &fts5MarsDelete, &fts5MarsTokenize};
    ret = api->xCreateTokenizer(api, "mars", nullptr, &mars, nullptr);
    if (ret != SQLITE_OK) {
        return ret;
    }
    fts5_tokenizer lshcode = {&fts5LshcodeCreate, &fts5LshcodeDelete, &fts5LshcodeTokenize};
    ret = api->xCreateTokenizer(api, "lshcode", nullptr, &lshcode, nullptr);
    if (ret != SQLITE_OK) {
        return ret;
    }
    return api->xCreateFunction(api, "lshsearch", nullptr, &sqlite3Fts5LSHSearchFunction, nullptr);
}

}  // namespace database
}  // namespace base
}  // namespace drovik
}  // namespace quendra
