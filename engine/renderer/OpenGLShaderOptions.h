#pragma once
// The load options that ask the resource manager for one GLSL stage (OpenGLShader::load passes them):
// the stage, the entry point and the preprocessor names defined in front of the source, in order. An
// empty define is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/casting/ClassInfo.h"

namespace engine {

class OpenGLShaderOptions : public class_base {
    KR_CLASS(OpenGLShaderOptions, class_base)

    OpenGLShaderOptions() = default;
    OpenGLShaderOptions(std::int32_t type, std::vector<std::string> defines)
        : m_type(type), m_defines(std::move(defines)) {}
    ~OpenGLShaderOptions() override;

    // 0 vertex, 1 fragment.
    std::int32_t m_type = 0;
    // None: "main".
    std::optional<std::string> m_entry_point;
    std::vector<std::string> m_defines;
    // Handed through to the loader, which does not use it.
    std::uint8_t m_flag = 0;
};

}  // namespace engine
