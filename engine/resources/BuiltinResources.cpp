// The resources every engine has without loading a file: the transparent default material of every
// actor and render targets for render-to-texture cameras (a new one for every request, since each
// camera draws into its own). The builtin meshes come from their own loaders.

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Material.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"

namespace engine {
namespace {

constexpr std::int32_t kBuiltinPriority = 50;
// Render targets without GPU buffers, for engines without a renderer: a renderer's loader of
// "render_target" comes first.
constexpr std::int32_t kFallbackRenderTargetPriority = 60;

class DefaultMaterialLoader final : public BasicResourceLoader {
public:
    [[nodiscard]] LoadResult load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& /*file*/, const LoadOptions& /*options*/,
                                  const casting::class_info& /*wanted*/) override {
        return {std::make_shared<Material>(this, requested), requested, nullptr, false, false};
    }
};

class RenderTargetLoader final : public BasicResourceLoader {
public:
    [[nodiscard]] LoadResult load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& /*file*/, const LoadOptions& /*options*/,
                                  const casting::class_info& /*wanted*/) override {
        return {std::make_shared<RenderTarget>(this, requested), std::nullopt, nullptr, true, false};
    }
};

DefaultMaterialLoader g_default_material_loader;
RenderTargetLoader g_render_target_loader;

void installBuiltinLoaders(void* /*userData*/, Resources* resources) {
    resources->addBuiltinLoader("material/default_transparent", Material::staticClassInfo(),
                                &g_default_material_loader, kBuiltinPriority);
    resources->addBuiltinLoader("render_target", RenderTarget::staticClassInfo(), &g_render_target_loader,
                                kFallbackRenderTargetPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installBuiltinLoaders);

}  // namespace
}  // namespace engine
