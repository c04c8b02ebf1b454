// The resources every engine has without loading a file: the transparent default material of every
// actor, the unit quad that sprites stretch to their size, and render targets for render-to-texture
// cameras (a new one for every request, since each camera draws into its own).

#include "engine/resources/Material.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"

namespace engine {
namespace {

constexpr int kBuiltinPriority = 50;

LoadResult loadDefaultTransparentMaterial(Resources& /*resources*/, const URI& uri,
                                          const LoadOptions& /*options*/) {
    auto material = std::make_shared<Material>();
    material->setURI(uri);
    return {material, false};
}

LoadResult loadSpriteMesh(Resources& /*resources*/, const URI& uri, const LoadOptions& /*options*/) {
    // Spans -0.5 .. 0.5 in x and y, so a scale by the sprite's size gives the sprite's rectangle.
    auto mesh = std::make_shared<MeshResource>(BoundingBox({-0.5F, -0.5F, 0.0F}, {0.5F, 0.5F, 0.0F}));
    mesh->setURI(uri);
    return {mesh, false};
}

LoadResult loadRenderTarget(Resources& /*resources*/, const URI& uri, const LoadOptions& /*options*/) {
    auto target = std::make_shared<RenderTarget>();
    target->setURI(uri);
    return {target, true};
}

void installBuiltinLoaders(void* /*userData*/, Resources* resources) {
    resources->addBuiltinLoader("material/default_transparent", Material::staticClassInfo(),
                                &loadDefaultTransparentMaterial, kBuiltinPriority);
    resources->addBuiltinLoader("sprite", MeshResource::staticClassInfo(), &loadSpriteMesh, kBuiltinPriority);
    resources->addBuiltinLoader("render_target", RenderTarget::staticClassInfo(), &loadRenderTarget,
                                kBuiltinPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installBuiltinLoaders);

}  // namespace
}  // namespace engine
