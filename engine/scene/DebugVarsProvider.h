#pragma once
// What a debug-variables provider is to the engine: the engine it reports to and its place among the
// providers. This build shows no debug-variables screen, so a provider holds nothing else, and the
// engine keeps none.

#include <cstdint>

namespace engine {

class Engine;

struct DebugVarsProvider {
    Engine* engine = nullptr;
    std::int32_t priority = 0;
};

}  // namespace engine
