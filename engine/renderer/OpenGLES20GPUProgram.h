#pragma once
// A linked pair of GLSL ES stages of the ES 2.0 renderer, made by OpenGLES20ResourceLoader.
//
// Linking binds the built-in attribute names to fixed locations first ("v_position" 0 to
// "v_bone_indices" 7, the vertex-description slot each is fed from), so they keep their locations over
// relinks; then every active uniform and attribute is recorded with its semantic, value type, element
// count and location. Samplers come first in the uniform table, each with the locations of its
// "_mx" (mat4) and "_is_valid" (bool) companions, which then get no entries of their own; a
// companion of the wrong type is reported and recorded as an ordinary uniform. A uniform array is
// recorded once, under its name without "[0]" (a sampler array keeps it).

#include <cstdint>
#include <string>

#include "engine/renderer/OpenGLGPUProgramResource.h"

namespace engine {

class OpenGLES20Shader;

class OpenGLES20GPUProgram : public OpenGLGPUProgramResource {
    KR_CLASS(OpenGLES20GPUProgram, OpenGLGPUProgramResource)

    OpenGLES20GPUProgram(ResourceLoader* loader, URI uri);
    // The GL object goes through the resource manager's task queue.
    ~OpenGLES20GPUProgram() override;

    // Attaches both stages to the GL program already made (glCreateProgram), links and fills the
    // tables; false, with GL's log in getInfoLog and empty tables, when the link fails. `verbose`
    // prints the program and its variables.
    [[nodiscard]] bool attachAndLink(bool verbose, const OpenGLES20Shader& vertex,
                                     const OpenGLES20Shader& fragment);
    [[nodiscard]] bool isLinked() const override { return m_linked; }

    // Appends op 56 with the program's GL name.
    static void recordBind(const OpenGLGPUProgramResource& program, renderer::RenderBatch& batch);

    [[nodiscard]] std::uint32_t getGLName() const { return m_gl_name; }
    void setGLName(std::uint32_t name) { m_gl_name = name; }
    // Not owned: the program holds both among its dependencies.
    [[nodiscard]] const OpenGLES20Shader* getVertexShader() const { return m_vertex_shader; }
    [[nodiscard]] const OpenGLES20Shader* getFragmentShader() const { return m_fragment_shader; }
    void setShaders(const OpenGLES20Shader* vertex, const OpenGLES20Shader* fragment) {
        m_vertex_shader = vertex;
        m_fragment_shader = fragment;
    }
    [[nodiscard]] const std::string& getInfoLog() const { return m_info_log; }

private:
    void readUniforms(bool verbose);
    void readAttributes(bool verbose);

    std::uint32_t m_gl_name = 0;
    const OpenGLES20Shader* m_vertex_shader = nullptr;
    const OpenGLES20Shader* m_fragment_shader = nullptr;
    bool m_linked = false;
    std::string m_info_log;
};

}  // namespace engine
