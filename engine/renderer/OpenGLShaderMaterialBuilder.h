#pragma once
// The material builder of the OpenGL ES 2.0 path. A material it starts on its own is a copy of the
// "default/transparent" preset named "default/transparent (copy)", served by the process-wide shader
// material loader; commit files it among the resource manager's instances under
// "instance://shader_builder_material/<name>". Two materials committed under one name share that URI.
//
// Main thread only (programs load with the GL context current).

#include <memory>

#include "engine/renderer/ShaderMaterialBuilder.h"

namespace engine {

class Resources;

class OpenGLShaderMaterialBuilder final : public ShaderMaterialBuilder {
public:
    // `resources` loads the programs and watches the committed materials; it must outlive the builder.
    OpenGLShaderMaterialBuilder();
    explicit OpenGLShaderMaterialBuilder(Resources& resources);
    ~OpenGLShaderMaterialBuilder() override;

    [[nodiscard]] std::shared_ptr<OpenGLShaderMaterial> commit() override;
    MaterialProperties* copyFrom(const MaterialProperties& properties) override;
    MaterialProperties* copyFrom(const std::shared_ptr<Material>& material) override;
    void copyNamedConstantsFrom(const std::shared_ptr<Material>& material) override;
    void addNamedConstant(const char* name, int value) override;
    void addNamedConstant(const char* name, float value) override;
    void addNamedConstant(const char* name, const Color<float>& value) override;
    void addNamedConstant(const char* name, const Vector2<float>& value) override;
    void addNamedConstant(const char* name, const Vector3<float>& value) override;
    // Refused, with a warning, beyond ShaderConstantArray::kMaxElements elements.
    void addNamedConstant(const char* name, const ShaderConstantArray& value) override;
    void clearNamedConstants() override;
    unsigned addRenderPass() override;
    void clearRenderPasses() override;
    [[nodiscard]] std::shared_ptr<GPUProgramResource> loadGPUProgram(const URI& vertex,
                                                                     const ShaderRequest& vertexRequest,
                                                                     const URI& fragment,
                                                                     const ShaderRequest& fragmentRequest,
                                                                     bool verbose) override;
    bool bindGPUProgram(const std::shared_ptr<GPUProgramResource>& program, unsigned pass,
                        const ShaderProgramBindOptions& options) override;

    // The material under construction; null while the builder is empty.
    [[nodiscard]] const std::shared_ptr<OpenGLShaderMaterial>& getMaterial() const { return m_material; }

    static constexpr const char* kCopySuffix = " (copy)";
    static constexpr const char* kInstancePathPrefix = "shader_builder_material/";

private:
    OpenGLShaderMaterial& material();
    void putNamedConstant(const char* name, ShaderConstantValue value);

    Resources& m_resources;
    std::shared_ptr<OpenGLShaderMaterial> m_material;
};

}  // namespace engine
