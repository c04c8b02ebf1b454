/*
 * Registers one shared loader for the dynamic_mesh builtin when a manager installs its loaders,
 * and builds a separate mesh on each accepted load. The vertex bytes live in the mesh, not here,
 * so resume can restore it without fetching anything.
 */
#include "engine/resources/DynamicMeshResourceLoader.h"

#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::DynamicMeshResourceLoader, engine::BasicResourceLoader,
              "engine::DynamicMeshResourceLoader")

namespace engine {

namespace {

constexpr std::int32_t kBuiltinPriority = 50;
constexpr std::uint32_t kDefaultMaxVertices = 32;

void installLoader(void* /*userData*/, Resources* resources) {
    resources->addBuiltinLoader("dynamic_mesh", DynamicMeshResource::staticClassInfo(),
                                &DynamicMeshResourceLoader::instance(), kBuiltinPriority);
}

// Subscribes during static initialisation; the loader itself is a function-local static, so it is
// ready whenever the callback asks for it.
const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoader);

}  // namespace

DynamicMeshResourceLoader& DynamicMeshResourceLoader::instance() {
    static DynamicMeshResourceLoader loader;
    return loader;
}

LoadResult DynamicMeshResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                           const URI& requested, const URI& /*file*/,
                                           const LoadOptions& /*options*/,
                                           const casting::class_info& wanted) {
    // A user of a base class could not fill the mesh it got.
    if (wanted.m_id != DynamicMeshResource::staticClassInfo().m_id) {
        // The ids must match exactly, so asking for MeshResource, or for a class derived from
        // DynamicMeshResource, ends here with an empty result.
        return {};
    }
    auto mesh = std::make_shared<DynamicMeshResource>(this, requested);
    (void)mesh->getVertexBuffer();
    mesh->reset(VertexDescription::predefinedVertexTexCoords(), MeshResource::TriangleList,
                kDefaultMaxVertices);
    return {mesh, std::nullopt, nullptr, true, true};
}

void DynamicMeshResourceLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                       const std::shared_ptr<Resource>& resource) {
    if (!iPhoneDeviceInfo::instance().is("platform.suspend.nukes_opengl_context")) {
        return;
    }
    if (auto* const mesh = DynamicMeshResource::fast_cast(resource.get())) {
        // Uploads what the mesh still holds, up to stride x capacity; bytes appended but not yet
        // flushed go up and are drawn too.
        mesh->flush();
    }
}

}  // namespace engine
