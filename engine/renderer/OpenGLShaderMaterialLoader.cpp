/*
 * Holds the table of factories for the built-in GLSL materials and makes a material from it on
 * request. installBuiltinLoaders fills the table and hands its names to the resource manager,
 * after which load looks up the requested URI.
 */
#include "engine/renderer/OpenGLShaderMaterialLoader.h"

#include "engine/renderer/OpenGLES20Materials.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLShaderMaterialLoader, engine::BasicResourceLoader,
              "engine::OpenGLShaderMaterialLoader")

namespace engine {

OpenGLShaderMaterialLoader& OpenGLShaderMaterialLoader::instance() {
    static OpenGLShaderMaterialLoader loader;
    return loader;
}

// Does not touch the loader, so subscribers can register before it is first used.
evt::Event<OpenGLShaderMaterialLoader*>& OpenGLShaderMaterialLoader::getOnInstallLoadersEvent() {
    static evt::Event<OpenGLShaderMaterialLoader*> event(
        "OpenGLShaderMaterialLoader_onInstallLoaders",
        "Called when all GLSL material loaders should be installed into an instance of "
        "OpenGLShaderMaterialLoader");
    return event;
}

OpenGLShaderMaterialLoader::~OpenGLShaderMaterialLoader() = default;

bool OpenGLShaderMaterialLoader::registerBuiltinMaterial(const URI& name, const Factory& factory) {
    return m_table.add(name, factory);
}

// Subscribers run first: the table keeps the first factory of a name, so theirs wins over a
// built-in one. Handing over the table comes last, so that it covers the names from both. Later
// calls do nothing, even with another manager.
void OpenGLShaderMaterialLoader::installBuiltinLoaders(Resources& resources) {
    if (m_installed) {
        return;
    }
    getOnInstallLoadersEvent().fire(this);
    registerOpenGLES20Materials(*this);
    m_table.registerWith(resources, this, "OpenGLShaderMaterialLoader", kPriority);
    m_installed = true;
}

LoadResult OpenGLShaderMaterialLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                            const URI& requested, const URI& /*file*/,
                                            const LoadOptions& /*options*/,
                                            const casting::class_info& /*wanted*/) {
    // A process draws with the renderer its device's OpenGL version calls for; on ES 1.1 the names
    // go on to the fixed-function loader (the other loaders read an absent version as ES 2.0 too).
    if (iPhoneDeviceInfo::instance().getInt("opengl.version.major").value_or(2) <= 1) {
        // Taken for major version 1 or lower; an absent version counts as 2 and goes on to the
        // table.
        return {};
    }
    std::shared_ptr<OpenGLShaderMaterial> material = m_table.make(requested);
    if (!material) {
        return {};
    }
    return {material, requested, nullptr, true, false};
}

}  // namespace engine
