#include "support/scoped_env.h"

#include <time.h>

#include <cstdlib>

namespace quendra::drovik::lumivex::test {

ScopedEnv::ScopedEnv(const char* name, const char* value) : _name(name) {
    const char* old = std::getenv(name);
    _had = old != nullptr;
    _old = _had ? old : "";
    apply(value);
}

ScopedEnv::~ScopedEnv() { apply(_had ? _old.c_str() : nullptr); }

void ScopedEnv::apply(const char* value) {
    if (value != nullptr) {
        setenv(_name.c_str(), value, 1);
    } else {
        unsetenv(_name.c_str());
    }
    if (_name == "TZ") {
        tzset();
    }
}

}  // namespace quendra::drovik::lumivex::test
