#include "pic_db_processer_mgr.h"

#include <exception>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/noncopyable.hpp>

#include "base/log.h"
#include "base/message_loop.h"
#include "search/file_search_database_pool.h"
#include "updater/faceremark/face_remark_database_pool.h"
#include "updater/filelist/filelist_database_pool.h"
#include "updater/poi/pic_poi_database_pool.h"
#include "updater/tags_info/tags_info_database_pool.h"
#include "updater/vector_diff/vectordiff_database_pool.h"

namespace quendra {
namespace drovik {
namespace lumivex {

namespace messageloop = quendra::drovik::base::messageloop;
using messageloop::Queue;

namespace {

quendra::drovik::base::SafeRefcountObject<PicDBProcesserMgr> g_object_db_processer_manager;

const char g_main_database_name[] = "lumivex.db";
const char g_vector_database_name[] = "picvector.db";

// No pool of this component applies a database key.
base::database::DatabaseKeyProvider no_key() { return base::database::DatabaseKeyProvider(); }

void run_open(boost::shared_ptr<PicDBProcesserMgr> manager, std::string dir) { manager->init_db_thread(dir); }

}  // namespace

// The close of the stores as a queued task that cannot be lost: unless it ran
// on the database queue, it closes the stores when it is destroyed. A task is
// destroyed unrun only where no queue thread runs any more: by the message
// loop's stop after the joins, or at once when posted while the loop is down.
class PicDBProcesserMgr::QueuedClose : private boost::noncopyable {
public:
    explicit QueuedClose(const boost::shared_ptr<PicDBProcesserMgr>& manager) : _manager(manager), _ran(false) {}
    ~QueuedClose() {
        if (_ran) {
            return;
        }
        try {
            _manager->close_pools();
        } catch (const std::exception& e) {
            internal_log(LOG_CLASS_ERROR, "PicDBProcesserMgr close of the stores exception[%s]", e.what());
        }
    }

    void run() {
        _ran = true;
        _manager->uninit_db_manager_inner();
    }

private:
    boost::shared_ptr<PicDBProcesserMgr> _manager;
    bool _ran;
};

quendra::drovik::base::SafeRefcountObject<PicDBProcesserMgr>& db_processer_manager_holder() {
    return g_object_db_processer_manager;
}

PicDBProcesserMgr::PicDBProcesserMgr()
    : _initialized(false), _start(0), _search_cookie(0), _search_user_data(nullptr), _search_result_callback(nullptr) {}

PicDBProcesserMgr::~PicDBProcesserMgr() {}

int PicDBProcesserMgr::initialize() { return 0; }

void PicDBProcesserMgr::uninitialize() { uninit_db_manager(); }

BrowserCode PicDBProcesserMgr::init_db_manager(const std::string& dir) {
    if (dir.empty() || dir.find('\0') != std::string::npos) {
        return BROWSER_CODE_INVALID_ARGUMENT;
    }
    messageloop::post_database_task(boost::bind(&run_open, shared_from_this(), dir));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode PicDBProcesserMgr::init_db_thread(const std::string& dir) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(!dir.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(!_initialized.load(), BROWSER_CODE_SUCCESS);
    const std::string main_path = dir + g_main_database_name;
    LVX_CHECK_RETURN(init_face_remark(main_path) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(init_file_list(main_path) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(init_pic_poi(main_path) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(init_tags_info(main_path) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(init_search_pool(main_path) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    LVX_CHECK_RETURN(init_vector_diff(dir + g_vector_database_name) == BROWSER_CODE_SUCCESS, BROWSER_CODE_FAILED);
    _initialized.store(true);
    return BROWSER_CODE_SUCCESS;
}

template <typename Pool>
BrowserCode PicDBProcesserMgr::init_pool(boost::shared_ptr<Pool>& field, const std::string& path) {
    LVX_CHECK_RETURN(!path.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(!field, BROWSER_CODE_INVALID_ARGUMENT);
    field = boost::make_shared<Pool>(no_key());
    // The pool stays in its field even when it cannot open the file.
    return field->initialize(path.c_str());
}

BrowserCode PicDBProcesserMgr::init_face_remark(const std::string& path) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    return init_pool(_face_remark_pool, path);
}

BrowserCode PicDBProcesserMgr::init_file_list(const std::string& path) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    return init_pool(_file_list_pool, path);
}

BrowserCode PicDBProcesserMgr::init_pic_poi(const std::string& path) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    return init_pool(_poi_pool, path);
}

BrowserCode PicDBProcesserMgr::init_tags_info(const std::string& path) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    return init_pool(_tags_info_pool, path);
}

BrowserCode PicDBProcesserMgr::init_search_pool(const std::string& path) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    LVX_CHECK_RETURN(!path.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    boost::shared_ptr<FileSearchDatabasePool> pool;
    {
        std::lock_guard<std::mutex> lock(_search_pool_mutex);
        LVX_CHECK_RETURN(!_file_search_pool, BROWSER_CODE_INVALID_ARGUMENT);
        _file_search_pool = boost::make_shared<FileSearchDatabasePool>(no_key());
        pool = _file_search_pool;
    }
    return pool->initialize(path.c_str());
}

BrowserCode PicDBProcesserMgr::init_vector_diff(const std::string& path) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    return init_pool(_vector_diff_pool, path);
}

BrowserCode PicDBProcesserMgr::uninit_db_manager() {
    _initialized.store(false);
    {
        std::lock_guard<std::recursive_mutex> callback_lock(_callback_mutex);
        std::lock_guard<std::mutex> cookie_lock(_cookie_mutex);
        _search_user_data = nullptr;
        _search_result_callback = nullptr;
        _search_cookie = 0;
        _start.fetch_add(1);
    }
    // The queued searches of the ended start now return at once; a running
    // one stops at its next step, so that the close behind it is not held up.
    boost::shared_ptr<FileSearchDatabasePool> search_pool;
    {
        std::lock_guard<std::mutex> lock(_search_pool_mutex);
        search_pool = _file_search_pool;
    }
    if (search_pool) {
        search_pool->close();
    }
    boost::shared_ptr<QueuedClose> close = boost::make_shared<QueuedClose>(shared_from_this());
    messageloop::post_database_task(boost::bind(&QueuedClose::run, close));
    return BROWSER_CODE_SUCCESS;
}

BrowserCode PicDBProcesserMgr::uninit_db_manager_inner() {
    LVX_CHECK_ON_QUEUE(Queue::database);
    close_pools();
    return BROWSER_CODE_SUCCESS;
}

void PicDBProcesserMgr::close_pools() {
    // An opening queued before the close may have run after uninit_db_manager
    // cleared the flag; left set, it would refuse every later opening.
    _initialized.store(false);
    if (_face_remark_pool) {
        _face_remark_pool->close();
        _face_remark_pool.reset();
    }
    if (_file_list_pool) {
        _file_list_pool->close();
        _file_list_pool.reset();
    }
    if (_poi_pool) {
        _poi_pool->close();
        _poi_pool.reset();
    }
    boost::shared_ptr<FileSearchDatabasePool> search_pool;
    {
        std::lock_guard<std::mutex> lock(_search_pool_mutex);
        search_pool.swap(_file_search_pool);
    }
    if (search_pool) {
        search_pool->close();
        search_pool.reset();
    }
    if (_tags_info_pool) {
        _tags_info_pool->close();
        _tags_info_pool.reset();
    }
    if (_vector_diff_pool) {
        _vector_diff_pool->close();
        _vector_diff_pool.reset();
    }
}

BrowserCode PicDBProcesserMgr::set_search_result_callback(void* user_data, LumiVexSearchResultCallback cb) {
    LVX_CHECK_RETURN(user_data != nullptr && cb != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    std::lock_guard<std::recursive_mutex> lock(_callback_mutex);
    _search_user_data = user_data;
    _search_result_callback = cb;
    return BROWSER_CODE_SUCCESS;
}

BrowserCode PicDBProcesserMgr::execute_search(long long* cookie, const std::string& query) {
    LVX_CHECK_RETURN(cookie != nullptr, BROWSER_CODE_INVALID_ARGUMENT);
    LVX_CHECK_RETURN(!query.empty(), BROWSER_CODE_INVALID_ARGUMENT);
    {
        std::lock_guard<std::mutex> lock(_search_pool_mutex);
        LVX_CHECK_RETURN(_file_search_pool, BROWSER_CODE_CREATE_FAILED);
    }
    long long assigned = 0;
    unsigned long long start = 0;
    {
        std::lock_guard<std::mutex> lock(_cookie_mutex);
        assigned = ++_search_cookie;
        start = _start.load();
    }
    *cookie = assigned;
    messageloop::post_database_task(
        boost::bind(&PicDBProcesserMgr::query_search_db_thread, shared_from_this(), start, assigned, query));
    return BROWSER_CODE_SUCCESS;
}

void PicDBProcesserMgr::query_search_db_thread(unsigned long long start, long long cookie, std::string query) {
    LVX_CHECK_ON_QUEUE(Queue::database);
    if (start != _start.load()) {
        return;
    }
    int search_type = 0;
    BrowserCode code = BROWSER_CODE_FAILED;
    boost::shared_ptr<FileSearchDatabasePool> pool;
    {
        std::lock_guard<std::mutex> lock(_search_pool_mutex);
        pool = _file_search_pool;
    }
    std::string result = "[]";
    if (pool) {
        code = pool->execute_search(query, result, search_type);
    }
    messageloop::post_logic_task(boost::bind(&PicDBProcesserMgr::on_query_search_return, shared_from_this(), start,
                                             code, cookie, result, search_type));
}

void PicDBProcesserMgr::on_query_search_return(unsigned long long start, BrowserCode code, long long cookie,
                                               std::string result, int search_type) {
    LVX_CHECK_ON_QUEUE(Queue::logic);
    std::lock_guard<std::recursive_mutex> lock(_callback_mutex);
    void* user_data = _search_user_data;
    LumiVexSearchResultCallback callback = _search_result_callback;
    if (callback == nullptr || start != _start.load()) {
        return;
    }
    std::string text = "{\"search_type\":" + std::to_string(search_type) + ", \"result\":" + result + "}";
    callback(user_data, cookie, code, text);
}

}  // namespace lumivex
}  // namespace drovik
}  // namespace quendra
