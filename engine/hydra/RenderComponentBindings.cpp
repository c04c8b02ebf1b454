#include "engine/hydra/RenderComponentBindings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/URI.h"
#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/SetMaterialByTypeMessage.h"
#include "engine/hydra/SetMaterialMessage.h"
#include "engine/hydra/SkyplaneRenderComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/renderer/Renderable.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/TextureOptions.h"
#include "engine/resources/TextureResource.h"
#include "krlb/Krlb.h"

namespace engine::hydra {

namespace {

using V2 = Vector2<float>;
using V3 = Vector3<float>;
using Texture = std::shared_ptr<TextureResource>;
using PickResult = RenderComponentSystem::RayPickResult;

// A hit as a script holds it: the hit itself, and a handle of the component it names, so that a hit
// kept past its component reaches nothing of it (the record the hit points at goes with the
// component).
struct ScriptRayPickResult {
    PickResult hit;
    ComponentHandle component;
};

// An empty handle once the component is gone.
GameObjectHandle pickGameObject(const ScriptRayPickResult& result) {
    if (result.component.get() == nullptr) {
        return {};
    }
    return GameObjectHandle(result.hit.getGameObject());
}

// A ray of zero vectors once the component is gone.
Ray pickLocalRay(const ScriptRayPickResult& result) {
    if (result.component.get() == nullptr) {
        return {};
    }
    return result.hit.getLocalRay();
}

// ---- Messages: each class call takes exactly its arguments.

std::unique_ptr<SetMaterialMessage> setMaterialFromMaterial(const std::shared_ptr<Material>& material) {
    return std::make_unique<SetMaterialMessage>(material);
}
std::unique_ptr<SetMaterialMessage> setMaterialFromUri(const std::string& uri) {
    return std::make_unique<SetMaterialMessage>(uri);
}
std::unique_ptr<SetMaterialByTypeMessage> byTypeFromMaterials(const std::shared_ptr<Material>& opaque,
                                                              const std::shared_ptr<Material>& transparent) {
    return std::make_unique<SetMaterialByTypeMessage>(opaque, transparent);
}
std::unique_ptr<SetMaterialByTypeMessage> byTypeFromUris(const std::string& opaque,
                                                         const std::string& transparent) {
    return std::make_unique<SetMaterialByTypeMessage>(opaque, transparent);
}

// ---- The render component system

// Every pick hit of the system, nearest first, in a new table at 1..n.
krlb::Ref pickTable(lua_State* L, RenderComponentSystem& system, const V3& start, const V3& end,
                    std::uint32_t mask) {
    std::vector<PickResult> hits;
    system.rayPick(start, end, hits, mask);
    lua_createtable(L, static_cast<int>(hits.size()), 0);
    int key = 1;
    for (const PickResult& hit : hits) {
        const Component* const component = hit.record != nullptr ? hit.record->component() : nullptr;
        krlb::push(L, ScriptRayPickResult{hit, ComponentHandle(component)});
        lua_rawseti(L, -2, key++);
    }
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

// Without a mask every layer bit is asked for, so objects without layer bits are left out.
krlb::Ref rayPickAllLayers(lua_State* L, RenderComponentSystem& system, const V3& start, const V3& end) {
    return pickTable(L, system, start, end, 0xFFFFFFFFU);
}
krlb::Ref rayPickLayers(lua_State* L, RenderComponentSystem& system, const V3& start, const V3& end,
                        std::int32_t mask) {
    return pickTable(L, system, start, end, static_cast<std::uint32_t>(mask));
}

// The system shows no debug values of its own; the argument is any engine object.
void addDebugVars(RenderComponentSystem& /*system*/, const class_base& /*provider*/) {}

// ---- Render components

// The stored scale, or a constant of (1, 1, 1) while none is set: both read-only views.
const V3& scaleView(const RenderComponent& component) {
    static const V3 s_unit(1.0F, 1.0F, 1.0F);
    const std::optional<V3>& scale = component.getOptionalScale();
    return scale.has_value() ? *scale : s_unit;
}

// ---- Mesh render components

Texture meshTexture(const MeshRenderComponent& component) {
    return component.getTexture(0);
}
Texture meshTextureOfUnit(const MeshRenderComponent& component, std::int32_t unit) {
    return component.getTexture(unit);
}
void setMeshTextureUri(MeshRenderComponent& component, const std::string& uri) {
    component.setTexture(URI(uri), TextureOptions{});
}
void setMeshTexture(MeshRenderComponent& component, const Texture& texture) {
    component.setTexture(0, texture);
}
void setMeshTextureOfUnit(MeshRenderComponent& component, std::int32_t unit, const Texture& texture) {
    component.setTexture(unit, texture);
}
void setMaterialUri(MeshRenderComponent& component, const std::string& uri) {
    component.setMaterial(URI(uri));
}
void setMaterial(MeshRenderComponent& component, const std::shared_ptr<Material>& material) {
    component.setMaterial(material);
}
void setMeshUri(MeshRenderComponent& component, const std::string& uri) {
    component.setMesh(URI(uri));
}
void setMesh(MeshRenderComponent& component, const std::shared_ptr<MeshResource>& mesh) {
    component.setMesh(mesh);
}

// A sprite's size is the x and y of its scale.
V2 spriteSize(const SpriteRenderComponent& sprite) {
    const V3 scale = sprite.getScale();
    return {scale.x, scale.y};
}
void setSpriteSize(SpriteRenderComponent& sprite, const V2& size) {
    sprite.setScale(V3(size.x, size.y, 1.0F));
}

Texture skyTexture(const SkyplaneRenderComponent& sky) {
    return sky.getTexture();
}
void setSkyTextureUri(SkyplaneRenderComponent& sky, const std::string& uri) {
    sky.setTexture(URI(uri), TextureOptions{});
}
void setSkyTexture(SkyplaneRenderComponent& sky, const Texture& texture) {
    sky.setTexture(texture);
}

}  // namespace

void registerRenderComponentBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    using krlb::Exactly;
    using krlb::Factory;
    using krlb::Fn;
    const krlb::Scope root(krlb::globals(L));

    detail::bindClass<SetMaterialMessage>(L, "SetMaterialMessage")
        .constructor(krlb::overloads<Factory<&setMaterialFromMaterial>,
                                     Factory<&setMaterialFromUri, Exactly<std::string>>>)
        .readOnly<&SetMaterialMessage::getMaterial>("material");
    detail::bindClass<SetMaterialByTypeMessage>(L, "SetMaterialByTypeMessage")
        .constructor(krlb::overloads<Factory<&byTypeFromMaterials>,
                                     Factory<&byTypeFromUris, Exactly<std::string>, Exactly<std::string>>>)
        .readOnly<&SetMaterialByTypeMessage::getOpaqueMaterial>("opaque_material")
        .readOnly<&SetMaterialByTypeMessage::getTransparentMaterial>("transparent_material");

    krlb::defineClass<ScriptRayPickResult>(root, "RenderComponentSystemRayPickResult")
        .method<&pickGameObject>("getGameObject")
        .method<&pickLocalRay>("getLocalRay");

    detail::bindClass<RenderComponentSystem>(L, "RenderComponentSystem")
        .method("rayPick", krlb::overloads<Fn<&rayPickAllLayers>, Fn<&rayPickLayers>>)
        .method<&addDebugVars, krlb::ReturnTop>("addDebugVars")
        .property<&RenderComponentSystem::getRenderAabbs, &RenderComponentSystem::setRenderAabbs>(
            "render_aabbs")
        .property<&RenderComponentSystem::getRenderAabbTree, &RenderComponentSystem::setRenderAabbTree>(
            "render_aabb_tree")
        .property<&RenderComponentSystem::getCullingMode, &RenderComponentSystem::setCullingMode>(
            "culling_mode")
        .constant("CullingMode_None", RenderComponentSystem::CullingOff)
        .constant("CullingMode_Frustum", RenderComponentSystem::FrustumCulling);

    // The engine's own cameras may have bound it already.
    if (!krlb::isBound<renderer::Renderable>(L)) {
        detail::bindClass<renderer::Renderable>(L, "Renderable")
            .property<&renderer::Renderable::m_priority>("priority");
    }

    detail::bindClass<RenderComponent>(L, "RenderComponent")
        .property<&scaleView, &RenderComponent::setScale>("scale")
        .method<&RenderComponent::hasScale>("hasScale")
        .method<&RenderComponent::clearScale, krlb::ReturnTop>("clearScale")
        .property<&RenderComponent::getColor, &RenderComponent::setColor>("color")
        .property<&RenderComponent::getInheritsColor, &RenderComponent::setInheritsColor>("inherits_color")
        .property<&RenderComponent::isHidden, &RenderComponent::setHidden>("hidden")
        .property<&RenderComponent::getBillboardMode, &RenderComponent::setBillboardMode>("billboard_mode")
        .method<&RenderComponent::getGlobalColor>("getGlobalColor")
        .constant("BillboardMode_None", RenderComponent::NoBillboarding)
        .constant("BillboardMode_ViewplaneAligned", RenderComponent::ViewplaneAligned)
        .constant("BillboardMode_ViewpointAligned", RenderComponent::ViewpointAligned);
    detail::bindClass<MeshRenderComponent>(L, "MeshRenderComponent")
        .property<&meshTexture, &setMeshTextureUri>("texture")
        .method<&meshTextureOfUnit>("getTexture")
        .method(
            "setTexture",
            krlb::overloads<Fn<&setMeshTexture, krlb::ReturnTop>, Fn<&setMeshTextureOfUnit, krlb::ReturnTop>>)
        .property<&MeshRenderComponent::getMaterial, &setMaterialUri>("material")
        .method<&setMaterial, krlb::ReturnTop>("setMaterial")
        .readOnly<&MeshRenderComponent::getMaterialBinding>("material_binding")
        .property<&MeshRenderComponent::getMesh, &setMeshUri>("mesh")
        .method<&setMesh, krlb::ReturnTop>("setMesh");
    detail::bindClass<SpriteRenderComponent>(L, "SpriteRenderComponent")
        .property<&spriteSize, &setSpriteSize>("size");
    detail::bindClass<SkyplaneRenderComponent>(L, "SkyplaneRenderComponent")
        .property<&skyTexture, &setSkyTextureUri>("texture")
        .method<&setSkyTexture, krlb::ReturnTop>("setTexture");
}

}  // namespace engine::hydra
