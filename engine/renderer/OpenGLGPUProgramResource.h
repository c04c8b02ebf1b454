#pragma once
// A linked GLSL program as the shader materials see it: the function that records its selection into
// a batch, and the tables of its attributes and uniforms, each with the semantic that says how it is
// fed (ShaderSemantics.h). -1 means "no such location" everywhere in the tables.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/GPUProgramResource.h"

namespace engine {

namespace renderer {
class RenderBatch;
}
class OpenGLGPUProgramOptions;
class Resources;

class OpenGLGPUProgramResource : public GPUProgramResource {
    KR_CLASS(OpenGLGPUProgramResource, GPUProgramResource)

    static constexpr std::int32_t kNoLocation = -1;

    using BindFunction = void (*)(const OpenGLGPUProgramResource& program, renderer::RenderBatch& batch);

    struct AttributeInfo {
        std::int32_t semantic = 0;
        std::int32_t value_type = 0;
        std::int32_t element_count = 0;
        // The GL location: the attribute index the renderer enables and points for it.
        std::int32_t location = kNoLocation;

        bool operator==(const AttributeInfo&) const = default;
    };

    struct UniformInfo {
        std::string name;
        std::uint32_t name_hash = 0;
        std::int32_t semantic = 0;
        std::int32_t value_type = 0;
        std::int32_t element_count = 0;
        std::int32_t location = kNoLocation;
        // Samplers only: the locations of the sampler's "_mx" (mat4) and "_is_valid" (bool) uniforms.
        std::int32_t linked_matrix_location = kNoLocation;
        std::int32_t linked_validity_location = kNoLocation;

        bool operator==(const UniformInfo&) const = default;
    };

    // The program of two shaders as `options` name them; null when it does not load.
    [[nodiscard]] static std::shared_ptr<OpenGLGPUProgramResource> load(
        Resources& resources, const OpenGLGPUProgramOptions& options);

    ~OpenGLGPUProgramResource() override;

    // Records the commands that make this program the current one.
    void bind(renderer::RenderBatch& batch) const { m_bind_function(*this, batch); }

    [[nodiscard]] const std::vector<AttributeInfo>& getAttributes() const { return m_attributes; }
    [[nodiscard]] const std::vector<UniformInfo>& getUniforms() const { return m_uniforms; }
    // The first uniform of that name; null when the program has none.
    [[nodiscard]] const UniformInfo* findUniform(const std::string& name) const;
    // The first attribute of that semantic; null when the program has none.
    [[nodiscard]] const AttributeInfo* findAttribute(std::int32_t semantic) const;

protected:
    OpenGLGPUProgramResource(ResourceLoader* loader, URI uri, BindFunction bindFunction)
        : GPUProgramResource(loader, std::move(uri)), m_bind_function(bindFunction) {}

    BindFunction m_bind_function;
    std::vector<AttributeInfo> m_attributes;
    std::vector<UniformInfo> m_uniforms;
};

}  // namespace engine
