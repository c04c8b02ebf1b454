// The resources every engine has without loading a file: the transparent default material of every
// actor and render targets for render-to-texture cameras (a new one for every request, since each
// camera draws into its own). The builtin meshes come from their own loaders.

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Material.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"

namespace engine {
namespace {

constexpr std::int32_t kBuiltinPriority = 50;
// Render targets without GPU buffers, for engines without a renderer: a renderer's loader of
// "render_target" comes first.
constexpr std::int32_t kFallbackRenderTargetPriority = 60;

// The transparent default of every actor for as long as no renderer serves it with a material of
// its own: the default properties under the preset's name, no drawing state of its own, and
// bindings that keep textures and have no constants.
class PlainMaterialBinding final : public NullMaterialBinding {
public:
    explicit PlainMaterialBinding(std::shared_ptr<Material> material)
        : NullMaterialBinding(std::move(material)) {}
};

class PlainMaterial final : public Material {
public:
    PlainMaterial(ResourceLoader* loader, URI uri, const MaterialProperties& preset)
        : Material(loader, std::move(uri), preset) {}

    [[nodiscard]] std::shared_ptr<MaterialBinding> createBinding() override {
        return std::make_shared<PlainMaterialBinding>(
            std::static_pointer_cast<Material>(weak_from_this().lock()));
    }
    void apply(renderer::RenderBatch& /*batch*/, const renderer::RenderPassState& /*pass*/,
               const MaterialBinding& /*binding*/) override {}
    void render(renderer::RenderBatch& /*batch*/, const renderer::RenderPassState& /*pass*/,
                const std::vector<renderer::RenderQueueEntry*>& /*entries*/) override {}
    [[nodiscard]] std::shared_ptr<Material> clone() override {
        return std::make_shared<PlainMaterial>(getLoader(), URI(), properties);
    }
};

class DefaultMaterialLoader final : public BasicResourceLoader {
public:
    [[nodiscard]] LoadResult load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& /*file*/, const LoadOptions& /*options*/,
                                  const casting::class_info& /*wanted*/) override {
        MaterialProperties properties;
        properties.name = "default/transparent";
        return {std::make_shared<PlainMaterial>(this, requested, properties), requested, nullptr, false,
                false};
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
    resources->addBuiltinLoader(Material::builtinURI(Material::DefaultTransparent).path(),
                                Material::staticClassInfo(), &g_default_material_loader, kBuiltinPriority);
    resources->addBuiltinLoader("render_target", RenderTarget::staticClassInfo(), &g_render_target_loader,
                                kFallbackRenderTargetPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installBuiltinLoaders);

}  // namespace
}  // namespace engine
