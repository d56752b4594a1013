#include "cloud_run.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace {

bool read_text(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

bool parse(const std::string& text, boost::property_tree::ptree* tree) {
    try {
        std::istringstream in(text);
        boost::property_tree::read_json(in, *tree);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool make_dir(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A link made afresh, so that a layout from an earlier run points at this one.
bool link_to(const std::string& target, const std::string& link, std::string* error) {
    ::unlink(link.c_str());
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        *error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string absolute(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

bool load_cloud_run(const std::string& run_dir, CloudRun* run, std::string* error) {
    std::string dir = run_dir;
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    std::string text;
    boost::property_tree::ptree service;
    if (!read_text(dir + "service.json", &text) || !parse(text, &service)) {
        *error = "no readable service.json in " + dir + " (is the service running?)";
        return false;
    }
    boost::property_tree::ptree login;
    try {
        run->dir = dir;
        run->root = service.get<std::string>("root");
        run->pictures = service.get<long long>("pictures");
        run->vectors = service.get<long long>("vectors");
        run->tags = service.get<long long>("tags");
        run->people = service.get<long long>("people");
        run->settings_path = service.get<std::string>("settings");
        run->resource_dir = service.get<std::string>("resource_dir");
        run->request_log_path = service.get<std::string>("request_log");
        run->queries_path = service.get<std::string>("queries");
        if (!read_text(service.get<std::string>("login_state"), &run->login_state) ||
            !read_text(service.get<std::string>("client"), &run->client) || !parse(run->login_state, &login)) {
            *error = "the login state or the client document of " + dir + " cannot be read";
            return false;
        }
        run->user = login.get<std::string>("uk", "");
        run->vector_diff = login.get<bool>("enable_vector_diff", false);
    } catch (const std::exception& e) {
        *error = "service.json of " + dir + " lacks a field: " + e.what();
        return false;
    }
    return true;
}

bool lay_out_application(const std::string& library, const std::string& app_dir, const std::string& resource_dir,
                         std::string* load_path, std::string* error) {
    const size_t parent = app_dir.find_last_of('/');
    if ((parent != std::string::npos && !make_dir(app_dir.substr(0, parent), error)) || !make_dir(app_dir, error) ||
        !make_dir(app_dir + "/lib", error)) {
        return false;
    }
    const std::string real_library = absolute(library);
    const size_t slash = real_library.find_last_of('/');
    const std::string name = slash == std::string::npos ? real_library : real_library.substr(slash + 1);
    // The library reports the path it was loaded by, links and all: that path
    // must be absolute and lead through the layout.
    const std::string base = absolute(app_dir);
    *load_path = base + "/lib/" + name;
    std::string resources = absolute(resource_dir);
    return link_to(real_library, *load_path, error) && link_to(resources, base + "/Resources", error);
}
