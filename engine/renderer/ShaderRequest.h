#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// One stage of a program a material builder loads: the entry point (empty: the loader's own, "main"),
// the preprocessor names defined in front of the source, in order (empty ones are skipped), and a
// flag byte handed through to the shader's load options.
struct ShaderRequest {
    std::string entry_point;
    std::vector<std::string> defines;
    std::uint8_t flag = 0;
};

}  // namespace engine
