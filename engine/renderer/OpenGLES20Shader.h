#pragma once
// One compiled GLSL ES stage of the ES 2.0 renderer, made by OpenGLES20ResourceLoader. It keeps what
// it was made from (the file, the entry point and the defines in order) so that it can be compiled
// again after a loss of the GL context. Its resource URI is the canonical one, with the define query.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/renderer/OpenGLShader.h"

namespace engine {

class OpenGLES20Shader : public OpenGLShader {
    KR_CLASS(OpenGLES20Shader, OpenGLShader)

    OpenGLES20Shader(ResourceLoader* loader, URI canonicalUri, std::int32_t stage, URI sourceUri,
                     std::string entryPoint, std::vector<std::string> defines);
    // The GL object goes through the resource manager's task queue.
    ~OpenGLES20Shader() override;

    [[nodiscard]] const std::optional<URI>& getSourceUri() const { return m_source_uri; }
    [[nodiscard]] std::uint32_t getGLName() const { return m_gl_name; }
    void setGLName(std::uint32_t name) { m_gl_name = name; }
    [[nodiscard]] const std::string& getEntryPoint() const { return m_entry_point; }
    [[nodiscard]] const std::vector<std::string>& getDefines() const { return m_defines; }

private:
    std::optional<URI> m_source_uri;
    std::uint32_t m_gl_name = 0;
    std::string m_entry_point;
    std::vector<std::string> m_defines;
};

}  // namespace engine
