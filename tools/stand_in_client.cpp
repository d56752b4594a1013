// The client application, as far as this repository needs one: it loads
// liblumivex.so at run time, drives it through its exported entry points and
// the IPicProcesser interface only, and prints what comes back.
//
//   lumivex_client --data DIR [--library PATH] [--query JSON]... [--queries FILE]
//                  [--full] [--verbose]
//
// A queries file holds one JSON query per line; a line "# words" titles the
// query after it; blank lines are skipped.

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumivex/lumi_vex.h"

namespace {

struct Query {
    std::string title;
    std::string json;
};

struct Answer {
    BrowserCode code = 0;
    std::string text;
    std::string thread;
};

struct ClientState {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<long long, Answer> answers;
    bool verbose = false;
};

ClientState g_state;

std::string thread_name() {
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

const char* level_name(int level) {
    switch (level) {
        case 0: return "trace";
        case 16: return "debug";
        case 32: return "info";
        case 48: return "warning";
        case 64: return "error";
        default: return "level";
    }
}

// The component's log lines arrive on its worker thread; warnings and errors
// are shown, the rest with --verbose.
void on_log(quendra::drovik::lumivex::LogClass level, const char* text) {
    if (g_state.verbose || level >= quendra::drovik::lumivex::LOG_CLASS_WARNING) {
        std::fprintf(stderr, "   [component log, %s] %s\n", level_name(static_cast<int>(level)), text);
    }
}

void on_search_result(void* user_data, long long cookie, BrowserCode code, std::string result) {
    ClientState* state = static_cast<ClientState*>(user_data);
    std::lock_guard<std::mutex> lock(state->mutex);
    Answer& answer = state->answers[cookie];
    answer.code = code;
    answer.text = std::move(result);
    answer.thread = thread_name();
    state->cv.notify_all();
}

// Re-indents valid JSON text, two blanks a level.
std::string pretty_json(const std::string& text) {
    std::string out;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<size_t>(2 * level), ' ');
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            out += c;
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                out += c;
                break;
            case '{':
            case '[': {
                char close = c == '{' ? '}' : ']';
                size_t next = text.find_first_not_of(' ', i + 1);
                if (next != std::string::npos && text[next] == close) {
                    out += c;
                    out += close;
                    i = next;
                    break;
                }
                out += c;
                newline(++depth);
                break;
            }
            case '}':
            case ']':
                newline(--depth);
                out += c;
                break;
            case ',':
                out += c;
                newline(depth);
                break;
            case ':':
                out += ": ";
                break;
            case ' ':
            case '\n':
            case '\t':
            case '\r':
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The rows of the "result" array, as texts, found by bracket matching.
std::vector<std::string> result_rows(const std::string& text, std::string& search_type) {
    std::vector<std::string> rows;
    const std::string type_key = "\"search_type\":";
    size_t type_pos = text.find(type_key);
    if (type_pos != std::string::npos) {
        size_t end = text.find(',', type_pos);
        search_type = text.substr(type_pos + type_key.size(), end - type_pos - type_key.size());
    }
    size_t start = text.find("\"result\":");
    if (start == std::string::npos) {
        return rows;
    }
    start = text.find('[', start);
    if (start == std::string::npos) {
        return rows;
    }
    int depth = 0;
    bool in_string = false, escaped = false;
    size_t row_start = std::string::npos;
    for (size_t i = start + 1; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (depth++ == 0) {
                row_start = i;
            }
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                break;
            }
            if (--depth == 0) {
                rows.push_back(text.substr(row_start, i - row_start + 1));
            }
        }
    }
    return rows;
}

template <typename Fn>
Fn resolve(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "lumivex_client: %s is not exported: %s\n", name, dlerror());
        std::exit(2);
    }
    return reinterpret_cast<Fn>(symbol);
}

bool read_queries(const std::string& path, std::vector<Query>& queries) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "lumivex_client: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line, title;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        if (line[first] == '#') {
            size_t words = line.find_first_not_of(" #", first);
            title = words == std::string::npos ? std::string() : line.substr(words);
            continue;
        }
        queries.push_back({title, line.substr(first)});
        title.clear();
    }
    return true;
}

void usage() {
    std::fprintf(stderr,
                 "usage: lumivex_client --data DIR [--library PATH] [--query JSON]... [--queries FILE]\n"
                 "                      [--full] [--verbose]\n");
}

}  // namespace

// A long query (a similarity query carries its whole vector) is shown cut.
std::string shown_query(const std::string& json) {
    const size_t limit = 160;
    if (json.size() <= limit) {
        return json;
    }
    return json.substr(0, limit) + "... (" + std::to_string(json.size() - limit) + " more characters)";
}

int main(int argc, char** argv) {
    // Lines of stdout and of the component's log (stderr) keep their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string library_path = LUMIVEX_DEFAULT_LIBRARY;
    std::string data_dir;
    std::vector<Query> queries;
    bool full = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--library") {
            library_path = value();
        } else if (arg == "--data") {
            data_dir = value();
        } else if (arg == "--query") {
            queries.push_back({"", value()});
        } else if (arg == "--queries") {
            if (!read_queries(value(), queries)) {
                return 2;
            }
        } else if (arg == "--full") {
            full = true;
        } else if (arg == "--verbose") {
            g_state.verbose = true;
        } else {
            usage();
            return 2;
        }
    }
    if (data_dir.empty()) {
        usage();
        return 2;
    }
    if (data_dir.back() != '/') {
        data_dir += '/';
    }

    void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "lumivex_client: cannot load %s: %s\n", library_path.c_str(), dlerror());
        return 2;
    }
    auto set_log_callback = resolve<decltype(&set_internal_log_callback)>(library, "set_internal_log_callback");
    auto init_fn = resolve<decltype(&init)>(library, "init");
    auto uninit_fn = resolve<decltype(&uninit)>(library, "uninit");
    auto processer_fn = resolve<decltype(&get_lumi_vex_processer)>(library, "get_lumi_vex_processer");

    std::printf("loaded %s\n", library_path.c_str());
    set_log_callback(&on_log);
    BrowserCode started = init_fn(data_dir);
    std::printf("init(\"%s\") answered %d\n", data_dir.c_str(), started);
    if (started != 0) {
        return 1;
    }
    IPicProcesser* processer = processer_fn();
    processer->set_search_result_callback(&g_state, &on_search_result);

    int failures = 0;
    for (size_t n = 0; n < queries.size(); ++n) {
        const Query& query = queries[n];
        std::printf("\n== %s\n   query: %s\n", query.title.empty() ? "search" : query.title.c_str(),
                    shown_query(query.json).c_str());
        long long cookie = 0;
        BrowserCode code = 0;
        // The stores open on the component's own thread right after init;
        // until the search store is there a search is refused with 6.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int retries = 0;
        while ((code = processer->execute_search(&cookie, query.json)) == 6 &&
               std::chrono::steady_clock::now() < give_up) {
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (retries > 0) {
            std::printf("   (refused %d time%s with 6 while the stores were still opening, then accepted)\n", retries,
                        retries == 1 ? "" : "s");
        }
        if (code != 0) {
            std::printf("   refused with %d\n", code);
            ++failures;
            continue;
        }
        Answer answer;
        {
            std::unique_lock<std::mutex> lock(g_state.mutex);
            if (!g_state.cv.wait_for(lock, std::chrono::seconds(60),
                                     [&] { return g_state.answers.count(cookie) != 0; })) {
                std::printf("   cookie %lld: no answer within 60 s\n", cookie);
                ++failures;
                continue;
            }
            answer = g_state.answers[cookie];
        }
        std::string search_type;
        std::vector<std::string> rows = result_rows(answer.text, search_type);
        std::printf("   cookie %lld, code %d, search type %s: %zu result%s (answered on thread %s)\n", cookie,
                    answer.code, search_type.c_str(), rows.size(), rows.size() == 1 ? "" : "s",
                    answer.thread.c_str());
        if (answer.code != 0) {
            ++failures;
        }
        size_t shown = full ? rows.size() : std::min<size_t>(rows.size(), 3);
        for (size_t r = 0; r < shown; ++r) {
            std::string pretty = pretty_json(rows[r]);
            std::string indented;
            for (char c : pretty) {
                indented += c;
                if (c == '\n') {
                    indented += "   ";
                }
            }
            std::printf("   %s\n", indented.c_str());
        }
        if (shown < rows.size()) {
            std::printf("   ... and %zu more (--full shows all)\n", rows.size() - shown);
        }
    }

    uninit_fn();
    std::printf("\nuninit done; %zu search%s, %d failed\n", queries.size(), queries.size() == 1 ? "" : "es",
                failures);
    set_log_callback(nullptr);
    dlclose(library);
    return failures == 0 ? 0 : 1;
}
