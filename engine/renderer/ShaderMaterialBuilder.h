#pragma once
// What scripts make their own GLSL materials with: one material under construction at a time, whose
// properties, named constants, passes and programs they set before commit hands it out. Every editing
// operation on an empty builder first starts a material of its own; commit empties the builder again.

#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/renderer/ShaderConstantValue.h"
#include "engine/renderer/ShaderProgramBindOptions.h"
#include "engine/renderer/ShaderRequest.h"

namespace engine {

class GPUProgramResource;
class Material;
class MaterialProperties;
class OpenGLShaderMaterial;
class URI;

class ShaderMaterialBuilder {
public:
    ShaderMaterialBuilder(const ShaderMaterialBuilder&) = delete;
    ShaderMaterialBuilder& operator=(const ShaderMaterialBuilder&) = delete;
    virtual ~ShaderMaterialBuilder();

    // Hands the material out, filed among the resource manager's instances; the builder is empty after.
    [[nodiscard]] virtual std::shared_ptr<OpenGLShaderMaterial> commit() = 0;
    // The name and every render-state field; the result may be edited in place until commit.
    virtual MaterialProperties* copyFrom(const MaterialProperties& properties) = 0;
    // A clone of a shader material becomes the material under construction; null for an empty
    // reference, and the builder's material unchanged for a material of another kind.
    virtual MaterialProperties* copyFrom(const std::shared_ptr<Material>& material) = 0;
    virtual void copyNamedConstantsFrom(const std::shared_ptr<Material>& material) = 0;
    // Replaces the constant of exactly that name, else appends one; a null or empty name does nothing.
    virtual void addNamedConstant(const char* name, int value) = 0;
    virtual void addNamedConstant(const char* name, float value) = 0;
    virtual void addNamedConstant(const char* name, const Color<float>& value) = 0;
    virtual void addNamedConstant(const char* name, const Vector2<float>& value) = 0;
    virtual void addNamedConstant(const char* name, const Vector3<float>& value) = 0;
    virtual void addNamedConstant(const char* name, const ShaderConstantArray& value) = 0;
    virtual void clearNamedConstants() = 0;
    // The new pass's number, counting from 1.
    virtual unsigned addRenderPass() = 0;
    virtual void clearRenderPasses() = 0;
    // Null when either shader or the program does not load.
    [[nodiscard]] virtual std::shared_ptr<GPUProgramResource> loadGPUProgram(
        const URI& vertex, const ShaderRequest& vertexRequest, const URI& fragment,
        const ShaderRequest& fragmentRequest, bool verbose) = 0;
    // False, changing nothing, for a pass number outside 1 up to the number of passes or a program of
    // another renderer.
    virtual bool bindGPUProgram(const std::shared_ptr<GPUProgramResource>& program, unsigned pass,
                                const ShaderProgramBindOptions& options) = 0;

protected:
    ShaderMaterialBuilder() = default;
};

}  // namespace engine
