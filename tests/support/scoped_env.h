#ifndef LUMIVEX_TESTS_SUPPORT_SCOPED_ENV_H
#define LUMIVEX_TESTS_SUPPORT_SCOPED_ENV_H

#include <string>

namespace quendra::drovik::lumivex::test {

// Sets (value given) or unsets (null) an environment variable for the
// object's lifetime, then restores it. TZ changes take effect at once.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const char* value);

    std::string _name;
    bool _had;
    std::string _old;
};

}  // namespace quendra::drovik::lumivex::test

#endif
