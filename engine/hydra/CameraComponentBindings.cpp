/*
 * Exposes the camera family to Lua: render strategies, the camera system, render passes and camera
 * components become script classes with properties and methods. registerCameraComponentBindings
 * does the registering, and the small helpers before it adapt C++ signatures to what a script call
 * can carry. Strategies and passes enter the engine by a transfer of ownership, which goes through
 * adoptFromScript. Base classes are registered before the classes that derive from them.
 */
#include "engine/hydra/CameraComponentBindings.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/CameraComponentSystem.h"
#include "engine/hydra/CameraRenderStrategy.h"
#include "engine/hydra/DefaultCameraRenderStrategy.h"
#include "engine/hydra/MultipassCameraRenderStrategy.h"
#include "engine/hydra/OffscreenParticlesRenderPass.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/PerspectiveCameraComponent.h"
#include "engine/math/Color.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/TextureResource.h"
#include "krlb/Krlb.h"

namespace engine::hydra {

namespace {

using V2 = Vector2<float>;
using RenderPass = MultipassCameraRenderStrategy::RenderPass;

// The object at `index`, taken over from the script, which must own it: one that a camera or a
// strategy holds already is refused, so that no object ever has two owners.
template <class T>
std::unique_ptr<T> adoptFromScript(lua_State* L, int index, const char* className) {
    std::unique_ptr<T> taken = krlb::takeOwnership<T>(L, index);
    if (!taken) {
        // The message names the expected class, for example "CameraRenderStrategy owned by the
        // script", and the index tells which argument was refused.
        krlb::argumentError(L, index, (std::string(className) + " owned by the script").c_str());
    }
    return taken;
}

// ---- Strategies

Color<float> clearColor(const DefaultCameraRenderStrategy& strategy) {
    // An unset clear colour is an empty optional in C++; the script property reads it as white
    // with alpha 1, so the value alone does not tell unset from white.
    return strategy.getClearColor().value_or(Color<float>(1.0F, 1.0F, 1.0F, 1.0F));
}

void setTarget(DefaultCameraRenderStrategy& strategy, const std::shared_ptr<RenderTarget>& target) {
    strategy.setRenderToTextureTarget(target);
}

// The strategy is unused: the new pass is not added to it. The script receives the pass as its
// owner and has to hand it to addPass.
std::unique_ptr<RenderPass> createDefaultPass(MultipassCameraRenderStrategy& /*strategy*/) {
    return std::make_unique<MultipassCameraRenderStrategy::DefaultPass>();
}

// The typed parameter is not used; the object is taken from stack slot 2, behind the strategy in
// slot 1, so the index must follow the parameter order. Once added, the pass belongs to the
// strategy and cannot be added again.
void addPass(lua_State* L, MultipassCameraRenderStrategy& strategy, RenderPass& /*pass*/) {
    strategy.addPass(adoptFromScript<RenderPass>(L, 2, "MultipassCameraRenderStrategyRenderPass"));
}

// The queue is a byte: larger numbers keep their low eight bits.
void setRenderQueue(OffscreenParticlesRenderPass& pass, std::uint32_t queue) {
    // Masking wraps rather than clamps: 255 stays 255, 256 becomes 0 and 300 becomes 44.
    pass.setRenderQueue(static_cast<std::uint8_t>(queue & 0xFFU));
}
std::uint32_t renderQueue(const OffscreenParticlesRenderPass& pass) {
    return pass.getRenderQueue();
}

// ---- Cameras

// Strategies travel as their own classes (pointers are shown by their run-time class).
CameraRenderStrategy* renderStrategy(const CameraComponent& camera) {
    return camera.getRenderStrategy();
}

// Slot 2 holds the strategy, as in addPass. The camera deletes its previous strategy when it
// adopts the new one.
void setRenderStrategy(lua_State* L, CameraComponent& camera, CameraRenderStrategy& /*strategy*/) {
    camera.setRenderStrategy(adoptFromScript<CameraRenderStrategy>(L, 2, "CameraRenderStrategy"));
}

}  // namespace

void registerCameraComponentBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // The two render pass classes are defined directly in the global table; the other classes go
    // through detail::bindClass.
    const krlb::Scope root(krlb::globals(L));

    (void)detail::bindClass<CameraRenderStrategy>(L, "CameraRenderStrategy");
    (void)detail::bindClass<CameraComponentSystem>(L, "CameraComponentSystem");
    detail::bindClass<DefaultCameraRenderStrategy>(L, "DefaultCameraRenderStrategy")
        .constructor<>()
        .property<&clearColor, &DefaultCameraRenderStrategy::setClearColor>("clear_color")
        .method<&DefaultCameraRenderStrategy::hasClearColor>("hasClearColor")
        .method<&DefaultCameraRenderStrategy::resetClearColor, krlb::ReturnTop>("resetClearColor")
        .property<&DefaultCameraRenderStrategy::getClearDepth, &DefaultCameraRenderStrategy::setClearDepth>(
            "clear_depth")
        .property<&DefaultCameraRenderStrategy::getClearStencil,
                  &DefaultCameraRenderStrategy::setClearStencil>("clear_stencil")
        .property<&DefaultCameraRenderStrategy::getRenderToTexture,
                  &DefaultCameraRenderStrategy::setRenderToTexture>("render_to_texture")
        .property<&DefaultCameraRenderStrategy::getRenderToTextureTarget, &setTarget>(
            "render_to_texture_target")
        .method<&DefaultCameraRenderStrategy::getRenderToTextureInstance>("getRenderToTextureInstance");
    (void)krlb::defineClass<RenderPass>(root, "MultipassCameraRenderStrategyRenderPass");
    // The pass base class above gets no constructor, so scripts obtain passes from
    // createDefaultPass or by constructing an OffscreenParticlesRenderPass.
    detail::bindClass<MultipassCameraRenderStrategy>(L, "MultipassCameraRenderStrategy")
        .constructor<>()
        .method<&createDefaultPass>("createDefaultPass")
        .method<&addPass, krlb::ReturnTop>("addPass");
    // Naming RenderPass as the base is what lets addPass take this class too.
    krlb::defineClass<OffscreenParticlesRenderPass, RenderPass>(root, "OffscreenParticlesRenderPass")
        .constructor<>()
        .property<&OffscreenParticlesRenderPass::getRenderTargetScale,
                  &OffscreenParticlesRenderPass::setRenderTargetScale>("render_target_scale")
        .property<&OffscreenParticlesRenderPass::getParticlesLayers,
                  &OffscreenParticlesRenderPass::setParticlesLayers>("particles_layer")
        .property<&OffscreenParticlesRenderPass::getOpaqueLayers,
                  &OffscreenParticlesRenderPass::setOpaqueLayers>("opaque_layer")
        .property<&OffscreenParticlesRenderPass::getUpscaleFilter,
                  &OffscreenParticlesRenderPass::setUpscaleFilter>("upscale_filter")
        .property<&renderQueue, &setRenderQueue>("render_queue");

    // Reading viewport_size or screen_size gives a fallback while none is set, but writing stores
    // a fixed size. Assigning viewport_size to itself therefore pins it: read as 800 by 600, it
    // stays so when the screen changes. render_strategy is read-only because replacing it must
    // move ownership, which setRenderStrategy does.
    detail::bindClass<CameraComponent>(L, "CameraComponent")
        .property<&CameraComponent::getViewportOffset, &CameraComponent::setViewportOffset>("viewport_offset")
        .property<&CameraComponent::getViewportSize, &CameraComponent::setViewportSize>("viewport_size")
        .property<&CameraComponent::getScreenSize, &CameraComponent::setScreenSize>("screen_size")
        .property<&CameraComponent::getClippingPlanes, &CameraComponent::setClippingPlanes>("clipping_planes")
        .method<&CameraComponent::screenToWorld>("screenToWorld")
        .method<&CameraComponent::screenToWorldRay>("screenToWorldRay")
        .method<&CameraComponent::worldToScreen>("worldToScreen")
        .readOnly<&renderStrategy>("render_strategy")
        .method<&setRenderStrategy, krlb::ReturnTop>("setRenderStrategy");
    // The camera classes get no constructor here: a camera needs the record that
    // CameraComponentSystem::createComponent places in front of it.
    detail::bindClass<PerspectiveCameraComponent>(L, "PerspectiveCameraComponent")
        .property<&PerspectiveCameraComponent::getFieldOfView, &PerspectiveCameraComponent::setFieldOfView>(
            "field_of_view")
        .property<&PerspectiveCameraComponent::getAspectRatio, &PerspectiveCameraComponent::setAspectRatio>(
            "aspect_ratio")
        .method<&PerspectiveCameraComponent::resetAspectRatio, krlb::ReturnTop>("resetAspectRatio");
    detail::bindClass<OrthographicCameraComponent>(L, "OrthographicCameraComponent")
        .property<&OrthographicCameraComponent::getWorldSize, &OrthographicCameraComponent::setWorldSize>(
            "world_size");
}

}  // namespace engine::hydra
