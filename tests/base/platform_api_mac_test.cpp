/*
 * Checks the rest of base::platform against what the system itself reports through stat, the
 * clocks, /proc/self/fd and the locale. Files are made in temporary folders, and scoped seams
 * replace the clock, resource folder, settings or encoding until their block ends. The walk tests
 * share one small tree and record every callback in visits, which is then compared as paths
 * relative to the root. Descriptor counts taken before and after a walk show that it closes its
 * directories on success, cancellation and failure. Tests that look for logged text start the
 * queues and install the capture before the first call.
 */
#include <dirent.h>
#include <langinfo.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "base/platform_api_mac.h"
#include "base/platform_api_mac_oc_fun.h"
#include "base/seams_for_testing.h"
#include "base/util.h"
#include "support/log_capture.h"
#include "support/namespaces.h"
#include "support/queues.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quendra::drovik::lumivex::test {

namespace fs = boost::filesystem;

namespace {

// Counts the entries of /proc/self/fd, leaving out "." and "..". Reading the folder opens a
// descriptor of its own, hence the minus one: with 0, 1 and 2 open it sees four entries and
// returns 3. Callers compare two counts, so only a difference matters.
int open_descriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count - 1;  // the one listing them
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and its
// size can be checked at once. Existing content is replaced.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// An unset variable gives an empty string, which the caller has to reject before building paths
// from it.
std::string binary_dir() {
    const char* dir = std::getenv("LUMIVEX_TEST_BINARY_DIR");
    return dir != nullptr ? dir : "";
}

// One callback's arguments, copied so that they outlive the call.
struct Visit {
    bool is_dir;
    std::string path;
    long long size;
    long long mtime;
};

// root/a.txt, root/b/{c1..c4.txt, d/e.txt}, root/f/g.txt and a link.
class WalkDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        write_file(root + "/a.txt", "abc");
        fs::create_directories(root + "/b/d");
        fs::create_directories(root + "/f");
        for (int i = 1; i <= 4; ++i) {
            // Files c1 to c4 hold 1 to 4 bytes, so a size reported for the wrong file would show.
            write_file(root + "/b/c" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i), 'x'));
        }
        write_file(root + "/b/d/e.txt", "eeeee");
        write_file(root + "/f/g.txt", "");
        // Points at a regular file inside the root. The walk must not report it, so it is missing
        // from the expected names.
        fs::create_symlink(root + "/a.txt", root + "/link");
    }

    // Runs walk_dir on root and records each entry. The entry is stored before extra is asked, so
    // one that extra refuses still appears in paths(). visits is emptied first, but error and
    // error_path keep their values from an earlier walk.
    bool walk(bool recursive, const std::function<bool(const Visit&)>& extra = nullptr) {
        visits.clear();
        return base::platform::walk_dir(
            recursive, root,
            [&](bool is_dir, const std::string& path, long long size, long long mtime) {
                visits.push_back(Visit{is_dir, path, size, mtime});
                return extra ? extra(visits.back()) : true;
            },
            error, error_path);
    }

    // Cuts the root and the slash after it, so root + "/b/c1.txt" becomes "b/c1.txt". An entry for
    // the root itself would make substr throw, which fails the test.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& v : visits) {
            out.push_back(v.path.substr(root.size() + 1));
        }
        return out;
    }

    TempDir tmp;
    std::string root;
    std::vector<Visit> visits;
    int error = 0;
    std::string error_path;
};

// Level below the root, counted in slashes: "a.txt" is 0, "b/c1.txt" is 1 and "b/d/e.txt" is 2.
size_t depth(const std::string& relative) {
    return static_cast<size_t>(std::count(relative.begin(), relative.end(), '/'));
}

}  // namespace

TEST(PlatformClock, TickCountIsMonotonicAndFollowsTheClockSeam) {
    long long first = base::platform::get_tick_count();
    ASSERT_GE(first, 0);
    EXPECT_EQ(0, base::platform::sleep(20));
    long long second = base::platform::get_tick_count();
    EXPECT_GE(second - first, 20);

    // Taken before the clock is shifted, as the base for the differences inside the block.
    long long wall = base::platform::get_now_milliseconds_time();
    long long seconds = base::platform::get_current_time();
    {
        base::seams::ScopedClockOffset clock;
        // 600 seconds is 600000 milliseconds, so each clock must jump by at least that much in its
        // own unit.
        clock.advance(std::chrono::seconds(600));
        EXPECT_GE(base::platform::get_tick_count() - second, 600000);
        EXPECT_GE(base::platform::get_now_milliseconds_time() - wall, 600000);
        EXPECT_GE(base::platform::get_current_time() - seconds, 600);
    }
    // The offset ended with the block, so the tick count is back near second and even falls below
    // the values read inside.
    EXPECT_LT(base::platform::get_tick_count() - second, 600000);

    long long system_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_NEAR(static_cast<double>(system_ms), static_cast<double>(base::platform::get_now_milliseconds_time()),
                1000.0);
    // Both sides are whole seconds, so two readings a moment apart can differ by 1 just by
    // crossing a second.
    EXPECT_NEAR(static_cast<double>(system_ms / 1000), static_cast<double>(base::platform::get_current_time()), 2.0);
    EXPECT_EQ(0, base::platform::sleep(0));
}

TEST(PlatformClock, FirstTickCountsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own element and the vector never reallocates.
    // The -1 would fail the check below if a thread left its slot untouched.
    std::vector<long long> ticks(8, -1);
    for (size_t i = 0; i < ticks.size(); ++i) {
        threads.emplace_back([&ticks, i] { ticks[i] = base::platform::get_tick_count(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (long long tick : ticks) {
        EXPECT_GE(tick, 0);
    }
}

TEST(PlatformMemory, CopiesTheSmallerLengthAndMovesOverlaps) {
    char dst[8] = "-------";
    const char src[] = "abcdefghij";
    // The smaller of 3 and 10 is copied, so three letters land and the rest of dst stays. The call
    // returns the destination.
    EXPECT_EQ(dst, base::platform::memory_copy(dst, 3, src, 10));
    EXPECT_STREQ("abc----", dst);
    // Now the source length is the smaller: "ab" is written over "ab", and the third letter stays.
    base::platform::memory_copy(dst, 7, src, 2);
    EXPECT_STREQ("abc----", dst);
    char overlap[] = "123456789";
    // Five bytes, "12345", go to index 2, over their own source. The result is "12", then "12345",
    // then the untouched "89". A plain forward copy could read bytes it had already overwritten.
    base::platform::memory_move(overlap + 2, 7, overlap, 5);
    EXPECT_STREQ("121234589", overlap);
}

TEST(PlatformFdSet, ZeroAndAnyMember) {
    fd_set set;
    base::platform::fd_zero(&set);
    EXPECT_EQ(0, base::platform::fd_is_set(&set));
    // 1023 is the last descriptor that fits in a set of 1024, and 0 below is the first, so both
    // ends are covered. fd_is_set takes no descriptor: it reports whether the set has any member.
    FD_SET(1023, &set);
    EXPECT_EQ(1, base::platform::fd_is_set(&set));
    base::platform::fd_zero(&set);
    FD_SET(0, &set);
    EXPECT_EQ(1, base::platform::fd_is_set(&set));
    // A null set is accepted: clearing it does nothing, and it counts as empty.
    base::platform::fd_zero(nullptr);
    EXPECT_EQ(0, base::platform::fd_is_set(nullptr));
}

TEST_F(WalkDirTest, BreadthFirstWithSizesTimesAndNoLinks) {
    int descriptors = open_descriptors();
    ASSERT_TRUE(walk(true));
    EXPECT_EQ(descriptors, open_descriptors());

    std::vector<std::string> seen = paths();
    std::set<std::string> expected = {"a.txt",    "b",        "f",   "b/c1.txt", "b/c2.txt",
                                      "b/c3.txt", "b/c4.txt", "b/d", "f/g.txt",  "b/d/e.txt"};
    // Equal sets show that nothing is missing or extra; equal sizes show that no entry came twice.
    EXPECT_EQ(expected, std::set<std::string>(seen.begin(), seen.end()));
    EXPECT_EQ(expected.size(), seen.size());
    // Every level before the next, and a folder's entries together in the
    // order the folders were met.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LE(depth(seen[i - 1]), depth(seen[i])) << seen[i - 1] << " then " << seen[i];
    }
    // The order of names in a directory is not fixed, so the expected order of b's and f's entries
    // is taken from the walk itself. If "b" was met before "f", the last entry under b must come
    // before the first under f; otherwise it must come after.
    size_t first_b = seen.size(), last_b = 0, first_f = seen.size();
    for (size_t i = 0; i < seen.size(); ++i) {
        if (depth(seen[i]) == 1 && seen[i][0] == 'b') {
            first_b = std::min(first_b, i);
            last_b = i;
        }
        if (depth(seen[i]) == 1 && seen[i][0] == 'f') {
            first_f = std::min(first_f, i);
        }
    }
    bool b_first = std::find(seen.begin(), seen.end(), "b") < std::find(seen.begin(), seen.end(), "f");
    EXPECT_EQ(b_first, last_b < first_f);

    for (const auto& v : visits) {
        struct stat st;
        ASSERT_EQ(0, stat(v.path.c_str(), &st));
        EXPECT_EQ(static_cast<long long>(st.st_mtime), v.mtime) << v.path;
        EXPECT_EQ(S_ISDIR(st.st_mode), v.is_dir) << v.path;
        // Folders are reported with size 0, whatever stat says.
        EXPECT_EQ(v.is_dir ? 0 : static_cast<long long>(st.st_size), v.size) << v.path;
    }

    // Without recursion b and f are still reported as entries, but nothing inside them is.
    ASSERT_TRUE(walk(false));
    seen = paths();
    EXPECT_EQ((std::set<std::string>{"a.txt", "b", "f"}), std::set<std::string>(seen.begin(), seen.end()));
}

TEST_F(WalkDirTest, CancelledDirectoryEndsOnlyThatDirectory) {
    int descriptors = open_descriptors();
    bool cancelled = false;
    // Refuses the first entry directly inside b, and only that one. The entry "b" has depth 0 and
    // does not match. The walk as a whole still returns true.
    ASSERT_TRUE(walk(true, [&](const Visit& v) {
        std::string relative = v.path.substr(root.size() + 1);
        if (!cancelled && depth(relative) == 1 && relative[0] == 'b') {
            cancelled = true;
            return false;
        }
        return true;
    }));
    EXPECT_EQ(descriptors, open_descriptors());
    size_t in_b = 0;
    std::set<std::string> seen;
    for (const auto& p : paths()) {
        seen.insert(p);
        in_b += (depth(p) == 1 && p[0] == 'b') ? 1 : 0;
    }
    // The refused entry was recorded before the refusal, so exactly one of b's five entries is
    // seen.
    EXPECT_EQ(1u, in_b);
    EXPECT_TRUE(seen.count("f/g.txt"));
    EXPECT_TRUE(seen.count("a.txt"));
}

TEST_F(WalkDirTest, VanishedDirectoryAndFileAreReportedAndNothingLeaks) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    int descriptors = open_descriptors();

    // f is queued, then removed before its turn.
    EXPECT_FALSE(walk(true, [&](const Visit& v) {
        if (v.path == root + "/f") {
            fs::remove_all(v.path);
        }
        return true;
    }));
    // ENOENT is the errno 2 in the logged text below.
    EXPECT_EQ(ENOENT, error);
    EXPECT_EQ(root + "/f", error_path);
    EXPECT_EQ(descriptors, open_descriptors());
    EXPECT_TRUE(capture.wait_for("open dir failed, errno 2, path " + root + "/f"));

    // Files listed by the directory read but removed before they are examined.
    fs::create_directories(root + "/many");
    for (int i = 0; i < 20; ++i) {
        write_file(root + "/many/x" + std::to_string(i), "x");
    }
    std::string many = root + "/many";
    // Cleared so that the ENOENT from the walk above cannot satisfy the check below.
    error = 0;
    bool removed = false;
    EXPECT_FALSE(base::platform::walk_dir(
        false, many,
        [&](bool, const std::string&, long long, long long) {
            // The first callback removes all twenty files at once, so the walk fails on a name it
            // had already read. The flag keeps later callbacks from repeating the removal.
            if (!removed) {
                removed = true;
                for (int i = 0; i < 20; ++i) {
                    fs::remove(many + "/x" + std::to_string(i));
                }
            }
            return true;
        },
        error, error_path));
    EXPECT_EQ(ENOENT, error);
    // Which file fails first depends on the directory order, so only the folder and the leading
    // "/x" are compared.
    EXPECT_EQ(many + "/x", error_path.substr(0, many.size() + 2));
    EXPECT_EQ(descriptors, open_descriptors());
    EXPECT_TRUE(capture.wait_for("stat failed with errno 2"));
}

TEST_F(WalkDirTest, MissingRootEmptyCallbackAndThrowingCallback) {
    int descriptors = open_descriptors();
    EXPECT_FALSE(base::platform::walk_dir(
        true, root + "/none", [](bool, const std::string&, long long, long long) { return true; }, error, error_path));
    EXPECT_EQ(ENOENT, error);
    EXPECT_EQ(root + "/none", error_path);

    // An empty callback is refused with EINVAL instead of being called.
    EXPECT_FALSE(base::platform::walk_dir(true, root, base::platform::WalkDirCallback(), error, error_path));
    EXPECT_EQ(EINVAL, error);

    // An exception from the callback does not reach the caller: the walk ends with false and
    // ECANCELED. The second call throws an int, which a handler for std::exception alone would
    // miss.
    EXPECT_FALSE(base::platform::walk_dir(
        true, root, [](bool, const std::string&, long long, long long) -> bool { throw std::runtime_error("boom"); },
        error, error_path));
    EXPECT_EQ(ECANCELED, error);
    // Reset because the previous walk left the same code here.
    error = 0;
    EXPECT_FALSE(base::platform::walk_dir(
        true, root, [](bool, const std::string&, long long, long long) -> bool { throw 42; }, error, error_path));
    EXPECT_EQ(ECANCELED, error);
    EXPECT_EQ(descriptors, open_descriptors());
}

TEST(PlatformPaths, LibraryResourceAndPlugInFoldersAreAbsolute) {
    const std::string build = binary_dir();
    ASSERT_FALSE(build.empty());
    // Each folder comes back absolute and with a closing slash, so callers can append a file name
    // directly.
    EXPECT_EQ(build + "/lib/", base::platform::get_current_librray_path());
    EXPECT_EQ(build + "/Resources/", base::platform::get_res_file_path());
    EXPECT_EQ(build + "/PlugIns/", base::platform::get_plugin_file_path());

    // The working directory plays no part.
    char cwd[4096];
    // Kept so the old working directory can be restored; it belongs to the whole process and later
    // tests run in it.
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(build + "/Resources/", base::platform::get_res_file_path());
    ASSERT_EQ(0, chdir(cwd));

    const struct {
        const char* dir;
        std::string expected;
    } overrides[] = {
        {"/opt/res", "/opt/res/"},
        {"/opt/res/", "/opt/res/"},
        {"relative/res", build + "/Resources/"},
        {"", build + "/Resources/"},
    };
    for (const auto& o : overrides) {
        base::seams::ScopedResourceDir resources(o.dir);
        EXPECT_EQ(o.expected, base::platform::get_res_file_path()) << o.dir;
    }
    EXPECT_EQ(build + "/Resources/", base::platform::get_res_file_path());
}

TEST(PlatformNames, DomainToAddress) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    // A marker value. The first lookups must replace it, and after it is set again the failing
    // ones must leave it alone.
    std::string ip = "unchanged";
    EXPECT_EQ(0, base::platform::convert_domain_to_ip("127.0.0.1", ip));
    EXPECT_EQ("127.0.0.1", ip);
    EXPECT_EQ(0, base::platform::convert_domain_to_ip("::1", ip));
    EXPECT_EQ("::1", ip);
    ip = "unchanged";
    EXPECT_EQ(-1, base::platform::convert_domain_to_ip("", ip));
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_EQ(-1, base::platform::convert_domain_to_ip("no-such-host.invalid", ip));
    EXPECT_EQ("unchanged", ip);
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

// The walk over the resolver's list: each IPv4 entry overwrites the one
// before it, the first IPv6 entry ends the walk (the resolver puts ::1 ahead
// of IPv4 entries, as the file does here).
TEST(PlatformNames, LastIpv4AddressWinsAndAnIpv6EntryEndsTheWalk) {
    const struct {
        const char* what;
        const char* hosts;
        const char* name;
        const char* ip;
    } cases[] = {
        {"two IPv4 addresses", "127.0.0.5 twoaddrs.test\n127.0.0.6 twoaddrs.test\n", "twoaddrs.test", "127.0.0.6"},
        {"an IPv6 entry before IPv4 ones", "::1 mixed.test\n127.0.0.7 mixed.test\n127.0.0.8 mixed.test\n",
         "mixed.test", "::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row and undone at the end of it, so the names of one row are not
        // visible in the next.
        ScopedHostsFile hosts(c.hosts);
        if (!hosts.entered()) {
            // Leaves the whole test, not just this row.
            GTEST_SKIP() << "no private mount namespace: " << hosts.why();
        }
        std::string ip;
        EXPECT_EQ(0, base::platform::convert_domain_to_ip(c.name, ip));
        EXPECT_EQ(c.ip, ip);
    }
}

TEST(PlatformFiles, CtimeHiddenNamesAndAttributes) {
    TempDir tmp;
    std::string file = tmp.file("f.txt");
    write_file(file, "x");
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(static_cast<long long>(st.st_ctime), base::platform::get_file_ctime(file));
    // A missing file gives -1, while an empty path gives 0.
    EXPECT_EQ(-1, base::platform::get_file_ctime(tmp.file("missing")));
    EXPECT_EQ(0, base::platform::get_file_ctime(""));

    // The dot goes after the last slash. "name" has no slash and comes back unchanged, and "dir/"
    // has nothing after its slash, so it becomes "dir/.".
    struct {
        std::string in, out;
    } hidden[] = {{"a/b", "a/.b"}, {"/x/y.txt", "/x/.y.txt"}, {"name", "name"}, {"dir/", "dir/."}};
    for (const auto& c : hidden) {
        std::string out = "preset";
        base::platform::get_file_hidden_path(c.in, out);
        EXPECT_EQ(c.out, out) << c.in;
    }
    // The file is never created here, and the leading dot alone does not make the answer true.
    EXPECT_FALSE(base::platform::is_file_hidden(tmp.file(".f")));

    // Some file systems have no user extended attributes, so a refused first set skips the rest.
    if (!base::platform::set_file_attribute(file, "com.quendra.test", "value")) {
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    }
    char value[16] = {0};
    // On disk the name carries a "user." prefix. The 5 is the length of "value" without a
    // terminator; the zeroed buffer supplies one for the comparison below.
    EXPECT_EQ(5, getxattr(file.c_str(), "user.com.quendra.test", value, sizeof(value)));
    EXPECT_STREQ("value", value);
    // Created once: a second set of the same name is refused.
    EXPECT_FALSE(base::platform::set_file_attribute(file, "com.quendra.test", "other"));
    EXPECT_FALSE(base::platform::set_file_attribute(tmp.file("missing"), "com.quendra.test", "v"));
}

TEST(PlatformFiles, AccessProbeCreatesOnlyItsOwnFile) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir tmp;
    bool denied = true;
    // The return value says whether the question could be answered, and denied holds the answer.
    // The missing folders are climbed until one exists, and denied starts as true to show that it
    // is written.
    EXPECT_TRUE(base::platform::is_access_denied(tmp.file("missing/deeper"), denied));
    EXPECT_FALSE(denied);
    // The probe leaves no file behind and does not create the missing folders.
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    // A file that happens to carry the first name drawn is skipped and kept.
    base::seams::seed_random_for_testing(2024);
    std::string taken = tmp.file(base::util::generate_uuid_text() + ".dylib");
    write_file(taken, "someone else's");
    base::seams::seed_random_for_testing(2024);
    EXPECT_TRUE(base::platform::is_access_denied(tmp.path(), denied));
    EXPECT_FALSE(denied);
    EXPECT_TRUE(fs::exists(taken));
    // Only the file written above is left, so the probe has removed its own.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()));

    // A regular file in the path climbs to its folder.
    EXPECT_TRUE(base::platform::is_access_denied(taken + "/below", denied));
    EXPECT_FALSE(denied);

    // No file can be created directly in /proc, whatever the user's rights, so this one is denied.
    EXPECT_TRUE(base::platform::is_access_denied("/proc/none", denied));
    EXPECT_TRUE(denied);

    // With no separator there is no folder to climb to, so the call fails. It also resets denied,
    // which was true after the line above.
    EXPECT_FALSE(base::platform::is_access_denied("no-separator", denied));
    EXPECT_FALSE(denied);
    EXPECT_FALSE(base::platform::is_access_denied("/missing-at-the-root", denied));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

TEST(PlatformLibraries, OpenFindAndClose) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    void* lib = base::platform::open_library("libz.so.1");
    ASSERT_NE(nullptr, lib);
    EXPECT_NE(nullptr, base::platform::get_library_func_addr(lib, "zlibVersion"));
    // An unknown name, an empty name and a null library all give a null address.
    EXPECT_EQ(nullptr, base::platform::get_library_func_addr(lib, "no_such_function"));
    EXPECT_EQ(nullptr, base::platform::get_library_func_addr(lib, ""));
    EXPECT_EQ(nullptr, base::platform::get_library_func_addr(nullptr, "zlibVersion"));
    EXPECT_EQ(0, base::platform::close_library(lib));
    EXPECT_EQ(1, base::platform::close_library(nullptr));
    EXPECT_EQ(nullptr, base::platform::open_library(""));

    EXPECT_EQ(nullptr, base::platform::open_library("/nowhere/libmissing.so"));
    EXPECT_TRUE(capture.wait_for("open_library /nowhere/libmissing.so "));
    // The message for this library name is looked for on standard output, so the call has to sit
    // between the start and the end of the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, base::platform::open_library("/nowhere/libvelloragent.dylib"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("open_library /nowhere/libvelloragent.dylib")) << out;
    EXPECT_EQ('\n', out.back());
    EXPECT_EQ(0, base::platform::register_library());
}

TEST(PlatformFolders, PersonalCacheFolderIsOneComponentBelowTheCache) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    // Set before the first folder is asked for, so the cache path is built from this value and not
    // from the user's own home.
    ScopedEnv home("HOME", "/home/someone");
    const std::string cache = base::platform::get_app_cache_data_dir();
    // The third argument names the folder when it is given; otherwise the name is "quendra_"
    // followed by the first. An empty first argument gives an empty path even when the third is
    // set.
    EXPECT_EQ(cache + "/mdr", base::platform::get_personal_cache_data_dir("42", "wdr", "mdr"));
    EXPECT_EQ(cache + "/quendra_42", base::platform::get_personal_cache_data_dir("42", "wdr", ""));
    EXPECT_EQ("", base::platform::get_personal_cache_data_dir("", "wdr", "mdr"));
    EXPECT_EQ(cache + "/tmp", base::platform::get_app_tmp_dir());
    // Each of these would name the cache itself, something outside it or a folder more than one
    // level down, so the result is empty.
    for (const char* bad : {"a/b", ".", "..", "../x"}) {
        EXPECT_EQ("", base::platform::get_personal_cache_data_dir("42", "", bad)) << bad;
    }
    // The first argument becomes part of the folder name, so a slash in it is refused as well.
    EXPECT_EQ("", base::platform::get_personal_cache_data_dir("4/2", "", ""));
    EXPECT_TRUE(capture.wait_for("ASSERT FAIL @ "));
}

TEST(PlatformText, WideTextAndByteOrder) {
    // Characters of one, two, three and four bytes: ten bytes in all, which become four wide
    // characters.
    const std::string utf8 = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
    const std::wstring wide = {L'a', static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0x4E2D),
                               static_cast<wchar_t>(0x1F600)};
    EXPECT_EQ(wide, base::platform::utf8string_to_wstring(utf8));
    EXPECT_EQ(utf8, base::platform::wstring_to_utf8string(wide));
    // The length counts units of the input. Three bytes hold "a" and the two-byte character,
    // giving two wide characters; the next line goes the other way.
    EXPECT_EQ(wide.substr(0, 2), base::platform::utf8string_to_wstring(utf8.c_str(), 3));
    EXPECT_EQ(utf8.substr(0, 3), base::platform::wstring_to_utf8string(wide.c_str(), 2));
    EXPECT_EQ(std::wstring(), base::platform::utf8string_to_wstring(nullptr, 3));
    // Ill-formed input is dropped, not passed on.
    EXPECT_EQ(std::wstring(L"ab"), base::platform::utf8string_to_wstring("a\xff\xc0\x80"
                                                                         "b"));
    // 0xD800 is half of a surrogate pair and 0x110000 lies just past the last code point, so
    // neither can be encoded.
    std::wstring bad = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'y'};
    EXPECT_EQ("xy", base::platform::wstring_to_utf8string(bad));

    // The eight bytes are reversed. With all bits set, as in -1, the order makes no difference.
    EXPECT_EQ(0x0807060504030201LL, base::platform::change_to_big_end(0x0102030405060708LL));
    EXPECT_EQ(-1LL, base::platform::change_to_big_end(-1LL));

    EXPECT_EQ(std::string(nl_langinfo(CODESET)), base::platform::get_system_encoding());
    {
        base::seams::ScopedSystemEncoding gbk("GBK");
        EXPECT_EQ("GBK", base::platform::get_system_encoding());
    }
    EXPECT_EQ(std::string(nl_langinfo(CODESET)), base::platform::get_system_encoding());
}

TEST(PlatformMisc, FixedAnswers) {
    EXPECT_EQ('/', base::platform::get_file_system_separator());
    EXPECT_EQ('/', base::platform::get_local_path_seperator());
    EXPECT_EQ("transmission.db", base::platform::get_file_trans_database_name());
    std::vector<std::string> files = {"keep"};
    // The call appends, so the entry already in the list stays in front.
    base::platform::get_check_version_files(files);
    EXPECT_EQ((std::vector<std::string>{"keep", "../Resources/app.asar"}), files);
    // Only three characters are compared, so the differing fourth does not count.
    EXPECT_EQ(0, base::platform::str_nocase_compare("ABCx", "abcy", 3));
    // Zero greater than the result means a negative result: "c" sorts before "d" once case is
    // ignored.
    EXPECT_GT(0, base::platform::str_nocase_compare("abc", "ABD", 3));
    int type = 9, port = 8;
    std::string host = "h";
    // The false result leaves the type and the host as they were.
    EXPECT_FALSE(base::platform::get_ie_proxy_info(type, host, port));
    EXPECT_EQ(9, type);
    EXPECT_EQ("h", host);
    EXPECT_EQ("\xe4\xb8\xad", base::platform::multi_platform_to_utf8("\xe4\xb8\xad"));
    EXPECT_EQ("", base::platform::get_document_dir());
    EXPECT_TRUE(base::platform::create_short_cut("/a", "/b"));
}

TEST(PlatformBrowserExtension, StatusAndInstallThroughTheChromeFolder) {
    QueuesRunning queues;
    LogCapture capture;
    capture.install();
    TempDir home_dir;
    TempDir resources;
    // HOME ends in a slash here, while the Chrome path below is built without it; both must lead
    // to the same folder.
    ScopedEnv home("HOME", (home_dir.path() + "/").c_str());
    const std::string id = "abcdefghijklmnopabcdefghijklmnop";
    // Held by pointer so that it can be dropped in the middle of the test.
    auto settings = std::make_unique<base::seams::ScopedSettingsDocument>(
        "{\"application\":{\"browser_extension_id\":\"" + id + "\"}}");
    ASSERT_TRUE(settings->ok());
    base::seams::ScopedResourceDir resource_dir(resources.path());

    // Starts as installed, so the answer below shows that the call wrote it.
    base::platform::EBrowserExtensionStatus status = base::platform::BROWSER_EXTENSION_INSTALLED;
    base::platform::get_extension_status(static_cast<base::platform::EBrowserType>(1), status);
    EXPECT_EQ(base::platform::BROWSER_EXTENSION_NO_BROWSER, status);

    const std::string chrome = home_dir.path() + "/Library/Application Support/Google/Chrome";
    // The folder alone is enough for the browser to count as present, so the status moves on to
    // not installed.
    fs::create_directories(chrome);
    base::platform::get_extension_status(static_cast<base::platform::EBrowserType>(1), status);
    EXPECT_EQ(base::platform::BROWSER_EXTENSION_NOT_INSTALLED, status);

    // Nothing to copy yet.
    EXPECT_FALSE(base::platform::install_browser_extension(static_cast<base::platform::EBrowserType>(1)));
    EXPECT_TRUE(capture.wait_for("copy_file exception["));
    // The target folder is created before the copy, so it exists even though the copy failed.
    EXPECT_TRUE(fs::is_directory(chrome + "/External Extensions"));

    // The install needs two sources: the file named after the identifier in the resource folder,
    // and the crx in the plug-in folder.
    write_file(resources.file(id + ".json"), "{\"external_crx\":\"x\"}");
    const std::string plugins = base::platform::get_plugin_file_path();
    // The plug-in folder lies in the build tree, not in a temporary one, so it is removed again
    // only if this test made it.
    bool made_plugins = !fs::exists(plugins);
    fs::create_directories(plugins);
    const std::string crx = plugins + "drovik-chrome-ext.crx";
    write_file(crx, "crx");
    // An older copy is already in place and must be overwritten.
    write_file(chrome + "/External Extensions/drovik-chrome-ext.crx", "old");
    // The result is kept and checked later, so the files in the build tree are removed first.
    bool installed = base::platform::install_browser_extension(static_cast<base::platform::EBrowserType>(0));
    fs::remove(crx);
    if (made_plugins) {
        fs::remove(plugins);
    }
    EXPECT_TRUE(installed);
    std::ifstream copied(chrome + "/External Extensions/drovik-chrome-ext.crx");
    std::string text;
    copied >> text;
    EXPECT_EQ("crx", text);
    base::platform::get_extension_status(static_cast<base::platform::EBrowserType>(1), status);
    EXPECT_EQ(base::platform::BROWSER_EXTENSION_INSTALLED, status);

    base::platform::get_extension_status(base::platform::BROWSER_TYPE_WITHOUT_EXTENSION, status);
    EXPECT_EQ(base::platform::BROWSER_EXTENSION_NO_BROWSER, status);
    EXPECT_FALSE(base::platform::install_browser_extension(base::platform::BROWSER_TYPE_WITHOUT_EXTENSION));

    // An identifier that is not 32 lower-case letters names no file.
    // The one before goes first: it puts back what it replaced.
    settings.reset();
    settings = std::make_unique<base::seams::ScopedSettingsDocument>(
        "{\"application\":{\"browser_extension_id\":\"../../../../etc/passwd\"}}");
    ASSERT_TRUE(settings->ok());
    base::platform::get_extension_status(static_cast<base::platform::EBrowserType>(1), status);
    // Chrome's folder is still there, so it is the identifier alone that turns the answer to no
    // browser.
    EXPECT_EQ(base::platform::BROWSER_EXTENSION_NO_BROWSER, status);
    EXPECT_FALSE(base::platform::install_browser_extension(static_cast<base::platform::EBrowserType>(1)));
}

}  // namespace quendra::drovik::lumivex::test
