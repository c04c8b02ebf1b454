/*
 * Assembles one shader material at a time: properties, named constants and passes gather in
 * m_material, which is created on first need, until commit files it and leaves the builder empty.
 * A pass must be added before a program can be bound to it, and passes are numbered from one here
 * but from zero in the material. Programs are loaded separately from a vertex and a fragment
 * shader and join the material only through bindGPUProgram.
 */
#include "engine/renderer/OpenGLShaderMaterialBuilder.h"

#include <utility>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLGPUProgramResource.h"
#include "engine/renderer/OpenGLShader.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/resources/Resources.h"

namespace engine {

namespace {

// Turns a request into the options for one shader stage. Empty defines are dropped, and an empty
// entry point leaves the one the options were constructed with.
OpenGLShaderOptions optionsFor(std::int32_t stage, const ShaderRequest& request) {
    std::vector<std::string> defines;
    defines.reserve(request.defines.size());
    for (const std::string& define : request.defines) {
        if (!define.empty()) {
            defines.push_back(define);
        }
    }
    OpenGLShaderOptions options(stage, std::move(defines));
    if (!request.entry_point.empty()) {
        options.m_entry_point = request.entry_point;
    }
    options.m_flag = request.flag;
    return options;
}

}  // namespace

OpenGLShaderMaterialBuilder::OpenGLShaderMaterialBuilder()
    : OpenGLShaderMaterialBuilder(Resources::instance()) {}

OpenGLShaderMaterialBuilder::OpenGLShaderMaterialBuilder(Resources& resources) : m_resources(resources) {}

OpenGLShaderMaterialBuilder::~OpenGLShaderMaterialBuilder() = default;

// Starts the material if there is none. The reference holds until commit moves the material out or
// copyFrom replaces it with a clone, so fetch it again after either.
OpenGLShaderMaterial& OpenGLShaderMaterialBuilder::material() {
    if (!m_material) {
        m_material = std::make_shared<OpenGLShaderMaterial>(
            &OpenGLShaderMaterialLoader::instance(), renderer::DefaultMaterialProperties::transparent());
        m_material->properties.name += kCopySuffix;
    }
    return *m_material;
}

// Committing an empty builder still yields a material, the plain copy of the preset. The next call
// that needs a material starts afresh.
std::shared_ptr<OpenGLShaderMaterial> OpenGLShaderMaterialBuilder::commit() {
    (void)material();
    std::shared_ptr<OpenGLShaderMaterial> committed = std::move(m_material);
    m_material.reset();
    // The name is read now, so the URI follows whatever copyFrom or the caller last wrote into the
    // properties. An untouched preset copy gets the path
    // "shader_builder_material/default/transparent (copy)".
    committed->assignURI(URI("instance", kInstancePathPrefix + committed->properties.name));
    m_resources.addInstance(committed);
    return committed;
}

// Replaces the properties only, name included and without the copy suffix; constants and passes
// stay. The pointer is into the material under construction and lives no longer than it does.
MaterialProperties* OpenGLShaderMaterialBuilder::copyFrom(const MaterialProperties& properties) {
    MaterialProperties& own = material().properties;
    own = properties;
    return &own;
}

// Replaces the whole material under construction with a clone, dropping constants and passes
// gathered so far. A source of another kind changes nothing: the result is then the present
// material's properties, or null when the builder is empty. Unlike most calls here, this one does
// not start a material from the preset.
MaterialProperties* OpenGLShaderMaterialBuilder::copyFrom(const std::shared_ptr<Material>& source) {
    if (!source) {
        return nullptr;
    }
    // Cloning only what can become ours: a clone of another kind of material would be thrown away.
    if (OpenGLShaderMaterial::fast_cast(source.get()) != nullptr) {
        if (auto clone = casting::fast_cast<OpenGLShaderMaterial>(source->clone())) {
            m_material = std::move(clone);
            m_material->properties.name += kCopySuffix;
        }
    }
    return m_material ? &m_material->properties : nullptr;
}

void OpenGLShaderMaterialBuilder::copyNamedConstantsFrom(const std::shared_ptr<Material>& source) {
    OpenGLShaderMaterial& own = material();
    if (const auto* const shader = OpenGLShaderMaterial::fast_cast(source.get())) {
        // Copies the whole list over the present one, with nothing to do when the source is the
        // material being built. A source of another kind leaves the list as it is.
        if (shader != &own) {
            own.getNamedConstants() = shader->getNamedConstants();
        }
    }
}

void OpenGLShaderMaterialBuilder::putNamedConstant(const char* name, ShaderConstantValue value) {
    OpenGLShaderMaterial& own = material();
    if (name == nullptr || *name == '\0') {
        return;
    }
    OpenGLShaderMaterial::NamedConstant constant =
        OpenGLShaderMaterial::makeNamedConstant(name, std::move(value));
    // A repeated name overwrites the constant in place, so its index and those after it stay put.
    // Its type may change too, as the default is replaced along with it.
    for (OpenGLShaderMaterial::NamedConstant& existing : own.getNamedConstants()) {
        if (existing.name == constant.name) {
            existing = std::move(constant);
            return;
        }
    }
    own.addNamedConstant(std::move(constant));
}

void OpenGLShaderMaterialBuilder::addNamedConstant(const char* name, int value) {
    putNamedConstant(name, static_cast<std::int32_t>(value));
}
void OpenGLShaderMaterialBuilder::addNamedConstant(const char* name, float value) {
    putNamedConstant(name, value);
}
void OpenGLShaderMaterialBuilder::addNamedConstant(const char* name, const Color<float>& value) {
    putNamedConstant(name, value);
}
void OpenGLShaderMaterialBuilder::addNamedConstant(const char* name, const Vector2<float>& value) {
    putNamedConstant(name, value);
}
void OpenGLShaderMaterialBuilder::addNamedConstant(const char* name, const Vector3<float>& value) {
    putNamedConstant(name, value);
}
void OpenGLShaderMaterialBuilder::addNamedConstant(const char* name, const ShaderConstantArray& value) {
    // The limit itself is accepted. A refused array leaves a constant already held under that name
    // unchanged.
    if (value.elements.size() > ShaderConstantArray::kMaxElements) {
        (void)material();
        dbg::print(
            "OpenGLShaderMaterialBuilder::addNamedConstant - WARNING - '%s' refuses %zu elements (at most "
            "%zu)",
            name == nullptr ? "" : name, value.elements.size(), ShaderConstantArray::kMaxElements);
        return;
    }
    putNamedConstant(name, value);
}

void OpenGLShaderMaterialBuilder::clearNamedConstants() {
    material().getNamedConstants().clear();
}

unsigned OpenGLShaderMaterialBuilder::addRenderPass() {
    OpenGLShaderMaterial& own = material();
    own.addRenderPass();
    // The new count is also the one-based number of the pass just added: the first call on a
    // material without passes returns 1, which bindGPUProgram takes as it is.
    return static_cast<unsigned>(own.getRenderPasses().size());
}

void OpenGLShaderMaterialBuilder::clearRenderPasses() {
    OpenGLShaderMaterial& own = material();
    // Collected first: removing a dependency renumbers the ones after it.
    std::vector<std::shared_ptr<Resource>> programs;
    for (std::size_t i = 0; i < own.getDependencyCount(); ++i) {
        std::shared_ptr<Resource> dependency = own.getDependency(i);
        if (OpenGLGPUProgramResource::fast_cast(dependency.get()) != nullptr) {
            programs.push_back(std::move(dependency));
        }
    }
    // The passes hold plain pointers to these programs. The local list still shares ownership
    // while the dependencies go, so the programs outlive the passes cleared below.
    for (const auto& program : programs) {
        own.removeDependency(program);
    }
    own.getRenderPasses().clear();
}

std::shared_ptr<GPUProgramResource> OpenGLShaderMaterialBuilder::loadGPUProgram(
    const URI& vertex, const ShaderRequest& vertexRequest, const URI& fragment,
    const ShaderRequest& fragmentRequest, bool verbose) {
    // The vertex shader comes first, and when it fails the fragment shader is not requested at
    // all. Either failure gives null.
    std::shared_ptr<OpenGLShader> vertexShader =
        OpenGLShader::load(m_resources, vertex, optionsFor(OpenGLShader::Stage_Vertex, vertexRequest));
    if (!vertexShader) {
        dbg::print(
            "OpenGLShaderMaterialBuilder::loadGPUProgram - WARNING - the vertex shader '%s' did not load",
            vertex.getURI().c_str());
        return nullptr;
    }
    std::shared_ptr<OpenGLShader> fragmentShader =
        OpenGLShader::load(m_resources, fragment, optionsFor(OpenGLShader::Stage_Fragment, fragmentRequest));
    if (!fragmentShader) {
        dbg::print(
            "OpenGLShaderMaterialBuilder::loadGPUProgram - WARNING - the fragment shader '%s' did not load",
            fragment.getURI().c_str());
        return nullptr;
    }
    const OpenGLGPUProgramOptions options(std::move(vertexShader), std::move(fragmentShader), verbose);
    return OpenGLGPUProgramResource::load(m_resources, options);
}

bool OpenGLShaderMaterialBuilder::bindGPUProgram(const std::shared_ptr<GPUProgramResource>& program,
                                                 unsigned pass, const ShaderProgramBindOptions& options) {
    OpenGLShaderMaterial& own = material();
    // With two passes, 1 and 2 are accepted and become indices 0 and 1; 0 is refused before the
    // subtraction could wrap around.
    if (pass == 0 || pass > own.getRenderPasses().size()) {
        return false;
    }
    const auto glProgram = casting::fast_cast<OpenGLGPUProgramResource>(program);
    if (!glProgram) {
        return false;
    }
    bool bound = false;
    // A stride of zero stands for no layout given, so the program is then bound only if it is to
    // be the default.
    if (options.vertex_layout.getStride() != 0) {
        bound = own.setPassProgram(pass - 1, options.vertex_layout, glProgram);
    }
    if (options.is_default) {
        // The setter stands left of the || so that it runs even when the layout was bound already.
        // The result is true when at least one binding took hold, and false when the options ask
        // for neither.
        bound = own.setPassDefaultProgram(pass - 1, glProgram) || bound;
    }
    return bound;
}

}  // namespace engine
