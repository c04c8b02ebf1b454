#include "engine/lua/UnprotectedScriptError.h"

namespace engine::lua {

namespace {
thread_local int t_catchers = 0;
}  // namespace

UnprotectedScriptError::Catcher::Catcher() {
    ++t_catchers;
}

UnprotectedScriptError::Catcher::~Catcher() {
    --t_catchers;
}

bool UnprotectedScriptError::caught() {
    return t_catchers > 0;
}

}  // namespace engine::lua
