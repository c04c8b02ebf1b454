#include "engine/renderer/OpenGLShaderMaterialLoader.h"

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLES20Materials.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/Renderer.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLShaderMaterialLoader, engine::BasicResourceLoader,
              "engine::OpenGLShaderMaterialLoader")

namespace engine {

OpenGLShaderMaterialLoader& OpenGLShaderMaterialLoader::instance() {
    static OpenGLShaderMaterialLoader loader;
    return loader;
}

evt::Event<OpenGLShaderMaterialLoader*>& OpenGLShaderMaterialLoader::getOnInstallLoadersEvent() {
    static evt::Event<OpenGLShaderMaterialLoader*> event(
        "OpenGLShaderMaterialLoader_onInstallLoaders",
        "Called when all GLSL material loaders should be installed into an instance of "
        "OpenGLShaderMaterialLoader");
    return event;
}

OpenGLShaderMaterialLoader::~OpenGLShaderMaterialLoader() = default;

bool OpenGLShaderMaterialLoader::registerBuiltinMaterial(const URI& name, const Factory& factory) {
    return m_factories.try_emplace(name, factory).second;
}

void OpenGLShaderMaterialLoader::installBuiltinLoaders(Resources& resources) {
    if (m_installed) {
        return;
    }
    getOnInstallLoadersEvent().fire(this);
    registerOpenGLES20Materials(*this);
    for (const auto& [name, factory] : m_factories) {
        dbg::print("OpenGLShaderMaterialLoader - Registered builtin material '%s'", name.getURI().c_str());
        resources.addBuiltinLoader(name.path(), Material::staticClassInfo(), this, kPriority);
    }
    m_installed = true;
}

LoadResult OpenGLShaderMaterialLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                            const URI& requested, const URI& /*file*/,
                                            const LoadOptions& /*options*/,
                                            const casting::class_info& /*wanted*/) {
    // A process that drew with the shader renderer keeps this loader installed; once the device says
    // OpenGL ES 1, the fixed-function loader answers these URIs instead. A device that said nothing
    // keeps this loader, as before either renderer was made.
    const std::optional<int> major = iPhoneDeviceInfo::instance().getInt("opengl.version.major");
    if (major && renderer::rendererKindFor(major) != renderer::RendererKind::Shader) {
        return {};
    }
    const auto found = m_factories.find(requested);
    if (found == m_factories.end() || !found->second) {
        return {};
    }
    std::shared_ptr<OpenGLShaderMaterial> material = found->second();
    if (!material) {
        return {};
    }
    material->assignURI(requested);
    return {material, requested, nullptr, true, false};
}

}  // namespace engine
