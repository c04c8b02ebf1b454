#pragma once
// The load options that ask the resource manager for a program linked from two shader resources
// (OpenGLGPUProgramResource::load passes them).

#include <cstdint>
#include <memory>

#include "engine/core/casting/ClassInfo.h"

namespace engine {

class OpenGLShader;

class OpenGLGPUProgramOptions : public class_base {
    KR_CLASS(OpenGLGPUProgramOptions, class_base)

    OpenGLGPUProgramOptions() = default;
    OpenGLGPUProgramOptions(std::shared_ptr<OpenGLShader> vertexShader,
                            std::shared_ptr<OpenGLShader> fragmentShader, bool verbose = false);
    ~OpenGLGPUProgramOptions() override;

    // MurmurHash3 chained over the vertex shader's URI scheme (seed 0) and path, then the fragment
    // shader's scheme and path. Both shaders must be set.
    [[nodiscard]] std::uint32_t hash() const;

    std::shared_ptr<OpenGLShader> m_vertex_shader;
    std::shared_ptr<OpenGLShader> m_fragment_shader;
    // When set, the loader reports the linked program's variables.
    bool m_verbose = false;
};

}  // namespace engine
