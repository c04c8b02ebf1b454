/*
 * Makes fixed-function materials on request from a table that maps URIs to factories.
 * registerBuiltinMaterials must run first: it lets event subscribers add factories, fills in the
 * built-in ones and registers the table with the resource manager. Later requests arrive in load,
 * which answers only while the device calls for the fixed-function renderer.
 */
#include "engine/renderer/OpenGLFixedFunctionMaterialLoader.h"

#include "engine/renderer/FixedFunctionBuiltinMaterials.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/Renderer.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLFixedFunctionMaterialLoader, engine::BasicResourceLoader,
              "engine::OpenGLFixedFunctionMaterialLoader")

namespace engine {

OpenGLFixedFunctionMaterialLoader& OpenGLFixedFunctionMaterialLoader::instance() {
    // Constructed on the first call and kept until the process ends, so pointers to the loader
    // held by factories and by the resource manager stay valid.
    static OpenGLFixedFunctionMaterialLoader loader;
    return loader;
}

evt::Event<OpenGLFixedFunctionMaterialLoader*>&
OpenGLFixedFunctionMaterialLoader::getOnInstallLoadersEvent() {
    static evt::Event<OpenGLFixedFunctionMaterialLoader*> event(
        "OpenGLFixedFunctionMaterialLoader_onInstallLoaders",
        "Called when all fixed function material loaders should be installed into an instance of "
        "OpenGLFixedFunctionMaterialLoader");
    return event;
}

OpenGLFixedFunctionMaterialLoader::~OpenGLFixedFunctionMaterialLoader() = default;

bool OpenGLFixedFunctionMaterialLoader::addFactory(const URI& uri, const Factory& factory) {
    return m_table.add(uri, factory);
}

void OpenGLFixedFunctionMaterialLoader::registerBuiltinMaterials(Resources& resources) {
    // The flag belongs to the loader, not to the manager: a second call does nothing, even with a
    // different Resources object.
    if (m_registered) {
        return;
    }
    // Fired before the loop because the table keeps the first factory added for a URI; the other
    // way round, a subscriber could not replace a built-in material.
    getOnInstallLoadersEvent().fire(this);
    // A refused add is ignored on purpose, as it means a subscriber has already supplied that URI.
    // The lambda copies the make function and keeps the loader's address.
    for (const renderer::FixedFunctionBuiltinMaterial& builtin : renderer::fixedFunctionBuiltinMaterials()) {
        (void)addFactory(Material::builtinURI(builtin.builtin),
                         [this, make = builtin.make] { return make(this); });
    }
    m_table.registerWith(resources, this, "OpenGLFixedFunctionMaterialLoader", kPriority);
    m_registered = true;
}

LoadResult OpenGLFixedFunctionMaterialLoader::load(Resources& /*resources*/,
                                                   const ResourceFetchFunction& /*fetch*/,
                                                   const URI& requested, const URI& /*file*/,
                                                   const LoadOptions& /*options*/,
                                                   const casting::class_info& /*wanted*/) {
    // The process draws with one renderer, the one the device's OpenGL version calls for; a shader
    // renderer's requests go on to its own loader.
    if (renderer::rendererKindFor(iPhoneDeviceInfo::instance().getInt("opengl.version.major")) !=
        renderer::RendererKind::FixedFunction) {
        return {};
    }
    // Null for a URI without a factory or a factory that made nothing; both give an empty result,
    // not an error.
    std::shared_ptr<OpenGLFixedFunctionMaterial> material = m_table.make(requested);
    if (!material) {
        return {};
    }
    return {material, requested, nullptr, false, false};
}

}  // namespace engine
