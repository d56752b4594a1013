#include "pic_db_processer_mgr.h"

#include "base/log.h"
#include "base/message_loop.h"
#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/lumivex_sync_table_names.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

using base::messageloop::Queue;
using boost::property_tree::ptree;
typedef std::vector<ptree> Batch;

template <typename Pool, typename Input>
BrowserCode PicDBProcesserMgr::route(const boost::shared_ptr<Pool>& pool, const Input& input, BrowserCode refusal,
                                     BrowserCode (Pool::*op)(const Input&)) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(!input.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(_initialized.load(), refusal);
    LVX_CHECK_RETURN(pool, refusal);
    return ((*pool).*op)(input);
}

template <typename Input>
BrowserCode PicDBProcesserMgr::file_list_then_places(const Input& input,
                                                     BrowserCode (PicDBProcesserMgr::*file_list)(const Input&),
                                                     BrowserCode (PicDBProcesserMgr::*places)(const Input&)) {
    BrowserCode files = (this->*file_list)(input);
    BrowserCode poi = (this->*places)(input);
    // A page whose pictures were not written must not count as written, or
    // its cursor would be stored past them.
    return files != BROWSER_CODE_SUCCESS ? files : poi;
}

template <typename Input>
BrowserCode PicDBProcesserMgr::update_by_type(LumiVexDataType type, const Input& input) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(!input.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    switch (type) {
        case LUMI_VEX_DATA_TYPE_FILE_LIST:
            return file_list_then_places<Input>(input, &PicDBProcesserMgr::execute_filelist_update,
                                                &PicDBProcesserMgr::execute_poi_update);
        case LUMI_VEX_DATA_TYPE_TAGS:
            return execute_tags_info_update(input);
        case LUMI_VEX_DATA_TYPE_FACE_REMARK:
            return execute_face_remark_update(input);
        case LUMI_VEX_DATA_TYPE_VECTOR:
            return execute_vector_diff_update(input);
    }
    return BROWSER_CODE_FAILED;
}

BrowserCode PicDBProcesserMgr::execute_cache_update(LumiVexDataType type, const Batch& batch) {
    return update_by_type(type, batch);
}

BrowserCode PicDBProcesserMgr::execute_cache_update(LumiVexDataType type, const ptree& tree) {
    return update_by_type(type, tree);
}

BrowserCode PicDBProcesserMgr::execute_cache_delete(LumiVexDataType type, const Batch& batch) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(!batch.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    switch (type) {
        case LUMI_VEX_DATA_TYPE_FILE_LIST:
            return file_list_then_places<Batch>(batch, &PicDBProcesserMgr::execute_filelist_delete,
                                                &PicDBProcesserMgr::execute_poi_delete);
        case LUMI_VEX_DATA_TYPE_VECTOR:
            return execute_vector_diff_delete(batch);
        case LUMI_VEX_DATA_TYPE_TAGS:
        case LUMI_VEX_DATA_TYPE_FACE_REMARK:
            break;
    }
    return BROWSER_CODE_FAILED;
}

BrowserCode PicDBProcesserMgr::add_sync_cursor(const std::string& cursor, int sync_count, int null_cursor_cycle,
                                               const std::string& table) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    if (table == LUMIVEX_VECTOR_DIFF_TABLENAME) {
        return add_vector_db_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
    }
    LVX_CHECK_RETURN(_file_list_pool, BROWSER_CODE_INVALID_ARGUMENT);
    return _file_list_pool->add_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
}

BrowserCode PicDBProcesserMgr::select_sync_cursor(std::string& cursor, int& sync_count, int& null_cursor_cycle,
                                                  const std::string& table) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    if (table == LUMIVEX_VECTOR_DIFF_TABLENAME) {
        return select_vector_db_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
    }
    LVX_CHECK_RETURN(_file_list_pool, BROWSER_CODE_INVALID_ARGUMENT);
    return _file_list_pool->select_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
}

BrowserCode PicDBProcesserMgr::execute_filelist_update(const Batch& batch) {
    return route(_file_list_pool, batch, BROWSER_CODE_FAILED, &FilelistDatabasePool::batch_add_filelist_items);
}

BrowserCode PicDBProcesserMgr::execute_filelist_update(const ptree& tree) {
    return route(_file_list_pool, tree, BROWSER_CODE_FAILED, &FilelistDatabasePool::batch_update_filelist_items);
}

BrowserCode PicDBProcesserMgr::execute_poi_update(const Batch& batch) {
    return route(_poi_pool, batch, BROWSER_CODE_FAILED, &PicPoiDatabasePool::batch_add_pic_poi_items);
}

BrowserCode PicDBProcesserMgr::execute_poi_update(const ptree& tree) {
    return route(_poi_pool, tree, BROWSER_CODE_FAILED, &PicPoiDatabasePool::batch_update_pic_poi_items);
}

BrowserCode PicDBProcesserMgr::execute_filelist_delete(const Batch& batch) {
    return route(_file_list_pool, batch, BROWSER_CODE_FAILED, &FilelistDatabasePool::batch_del_filelist_items);
}

BrowserCode PicDBProcesserMgr::execute_poi_delete(const Batch& batch) {
    return route(_poi_pool, batch, BROWSER_CODE_FAILED, &PicPoiDatabasePool::batch_del_pic_poi_items);
}

BrowserCode PicDBProcesserMgr::execute_tags_info_update(const Batch& batch) {
    return route(_tags_info_pool, batch, BROWSER_CODE_INVALID_ARGUMENT,
                 &TagsInfoDatabasePool::batch_add_tags_info_items);
}

BrowserCode PicDBProcesserMgr::execute_tags_info_update(const ptree& tree) {
    return route(_tags_info_pool, tree, BROWSER_CODE_INVALID_ARGUMENT,
                 &TagsInfoDatabasePool::batch_update_tags_info_items);
}

BrowserCode PicDBProcesserMgr::execute_face_remark_update(const Batch& batch) {
    return route(_face_remark_pool, batch, BROWSER_CODE_INVALID_ARGUMENT,
                 &FaceRemarkDatabasePool::batch_add_faceremark_items);
}

BrowserCode PicDBProcesserMgr::execute_face_remark_update(const ptree& tree) {
    return route(_face_remark_pool, tree, BROWSER_CODE_FAILED, &FaceRemarkDatabasePool::batch_update_faceremark_items);
}

BrowserCode PicDBProcesserMgr::execute_vector_diff_update(const Batch& batch) {
    return route(_vector_diff_pool, batch, BROWSER_CODE_INVALID_ARGUMENT,
                 &VectorDiffDatabasePool::batch_add_vectordiff_items);
}

BrowserCode PicDBProcesserMgr::execute_vector_diff_update(const ptree& tree) {
    return route(_vector_diff_pool, tree, BROWSER_CODE_INVALID_ARGUMENT,
                 &VectorDiffDatabasePool::batch_update_vectordiff_items);
}

BrowserCode PicDBProcesserMgr::execute_vector_diff_delete(const Batch& batch) {
    return route(_vector_diff_pool, batch, BROWSER_CODE_INVALID_ARGUMENT,
                 &VectorDiffDatabasePool::batch_del_vectordiff_items);
}

BrowserCode PicDBProcesserMgr::add_vector_db_sync_cursor(const std::string& cursor, int sync_count,
                                                         int null_cursor_cycle, const std::string& table) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(_vector_diff_pool, BROWSER_CODE_INVALID_ARGUMENT);
    return _vector_diff_pool->add_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
}

BrowserCode PicDBProcesserMgr::select_vector_db_sync_cursor(std::string& cursor, int& sync_count,
                                                            int& null_cursor_cycle, const std::string& table) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(_vector_diff_pool, BROWSER_CODE_INVALID_ARGUMENT);
    return _vector_diff_pool->select_sync_cursor(cursor, sync_count, null_cursor_cycle, table);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
