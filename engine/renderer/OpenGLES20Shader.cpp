/*
 * Keeps a shader's origin for later recompiling and hands its GL object back through the resource
 * manager on destruction.
 */
#include "engine/renderer/OpenGLES20Shader.h"

#include <GLES2/gl2.h>

#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLES20Shader, engine::OpenGLShader, "engine::OpenGLES20Shader")

namespace engine {

OpenGLES20Shader::OpenGLES20Shader(ResourceLoader* loader, URI canonicalUri, std::int32_t stage,
                                   URI sourceUri, std::string entryPoint, std::vector<std::string> defines)
    : OpenGLShader(loader, std::move(canonicalUri), stage),
      m_source_uri(std::move(sourceUri)),
      m_entry_point(std::move(entryPoint)),
      m_defines(std::move(defines)) {}

OpenGLES20Shader::~OpenGLES20Shader() {
    if (m_gl_name != 0) {
        // The name is captured by value, since a queued task may run after this object is gone.
        Resources::instance().runOrQueue([name = m_gl_name] { glDeleteShader(name); });
        m_gl_name = 0;
    }
}

}  // namespace engine
