#ifndef LUMIVEX_TOOLS_STAND_IN_CLIENT_CLOUD_RUN_H
#define LUMIVEX_TOOLS_STAND_IN_CLIENT_CLOUD_RUN_H

// What the stand-in client takes from a run of the stand-in cloud service:
// the files it wrote into its run folder, and the application layout that
// lets the library find the run's CA bundle among its resources.

#include <string>

struct CloudRun {
    std::string dir;
    std::string root;
    long long pictures = 0;
    long long vectors = 0;
    long long tags = 0;
    long long people = 0;
    bool vector_diff = false;  // the login state lets the component sync vectors
    std::string user;          // the login state's "uk"
    std::string settings_path;
    std::string resource_dir;
    std::string request_log_path;
    std::string queries_path;
    std::string login_state;  // set_internal_param's document; it holds the session's secrets
    std::string client;       // set_common_param's document
};

// Reads RUN_DIR/service.json and the documents it names; false with a reason.
bool load_cloud_run(const std::string& run_dir, CloudRun* run, std::string* error);

// The library finds its resources in the folder "Resources" beside the
// folder it was loaded from, as in the client's bundle. Makes
// APP_DIR/lib/<library's name> a link to the library and APP_DIR/Resources a
// link to the run's resources, and gives the path to load the library by.
// The folder above APP_DIR is made when missing.
bool lay_out_application(const std::string& library, const std::string& app_dir, const std::string& resource_dir,
                         std::string* load_path, std::string* error);

#endif
