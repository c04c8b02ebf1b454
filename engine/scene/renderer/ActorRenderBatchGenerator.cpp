#include "engine/scene/renderer/ActorRenderBatchGenerator.h"

#include <algorithm>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/TransformBlock.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SpriteActor.h"

namespace engine::renderer {

namespace {

// Entries of a pass that a frame of the demo's size holds without growing.
constexpr std::size_t kReservedEntries = 128;

float clampUnit(float value) {
    return std::clamp(value, 0.0F, 1.0F);
}

Color<float> combine(const Color<float>& own, const Color<float>& inherited) {
    return {clampUnit(own.r * inherited.r), clampUnit(own.g * inherited.g), clampUnit(own.b * inherited.b),
            clampUnit(own.a * inherited.a)};
}

void copyMatrix(float* out, const Matrix4& m) {
    std::copy(std::begin(m.m), std::end(m.m), out);
}

}  // namespace

ActorRenderBatchGenerator::ActorRenderBatchGenerator() {
    m_entries.reserve(kReservedEntries);
}

ActorRenderBatchGenerator::~ActorRenderBatchGenerator() = default;

void ActorRenderBatchGenerator::generate(RenderBatch& batch, Camera& camera) {
    m_entries.clear();
    if (camera.getRenderToTextureTarget()) {
        if (!m_warned_render_target) {
            m_warned_render_target = true;
            dbg::print(
                "ActorRenderBatchGenerator::generate - WARNING - render targets cannot be drawn into yet; "
                "the pass of camera '%s' is left out",
                camera.getLabel().c_str());
        }
        return;
    }

    // Pixel rectangles truncate, as GL's integer viewport would.
    const auto x = static_cast<std::int32_t>(camera.getViewportOffset().x);
    const auto y = static_cast<std::int32_t>(camera.getViewportOffset().y);
    const auto width = static_cast<std::int32_t>(camera.getViewportSize().x);
    const auto height = static_cast<std::int32_t>(camera.getViewportSize().y);

    (void)batch.push(BindDefaultFramebufferCommand{});
    ViewportCommand viewport;
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    (void)batch.push(viewport);
    DisableCommand scissor;
    scissor.capability = Capability_ScissorTest;
    (void)batch.push(scissor);

    if (camera.getClearColorOn() || camera.getClearDepthOn() || camera.getClearStencilOn()) {
        ClearCommand clear;
        if (camera.getClearColorOn()) {
            const Color<float>& c = camera.getClearColor();
            clear.clear_color = 1;
            clear.red = c.r;
            clear.green = c.g;
            clear.blue = c.b;
            clear.alpha = c.a;
        }
        if (camera.getClearDepthOn()) {
            clear.clear_depth = 1;
            clear.depth = 1.0F;
        }
        if (camera.getClearStencilOn()) {
            clear.clear_stencil = 1;
            clear.stencil = 0;
        }
        (void)batch.push(clear);
    }

    if (const ActorBase* const scene = camera.getScene()) {
        walk(*scene, Matrix4::identity(), Color<float>(1.0F, 1.0F, 1.0F, 1.0F), true, scene);
    }
    if (m_entries.empty()) {
        return;
    }
    SetTransformsCommand transforms;
    copyMatrix(transforms.block.projection, camera.getProjectionMatrix());
    copyMatrix(transforms.block.view, camera.getViewMatrix());
    transforms.block.viewport_width = width;
    transforms.block.viewport_height = height;
    transforms.block.update();
    (void)batch.push(transforms);
}

void ActorRenderBatchGenerator::walk(const ActorBase& actor, const Matrix4& ownerModel,
                                     const Color<float>& ownerColor, bool isScene, const ActorBase* scene) {
    if (actor.isDestroyed() || actor.getHiddenRecursive()) {
        return;
    }
    if (actor.getRenderableOnlyIfCameraTargetNode() && &actor != scene) {
        return;
    }
    const Matrix4 model = isScene ? ownerModel : ownerModel * actor.getLocalTransform();
    const Color<float> color =
        actor.getForceColor() ? actor.getColor() : combine(actor.getColor(), ownerColor);
    if (!actor.getHiddenFlag() && actor.getMesh()) {
        Entry& entry = m_entries.emplace_back();
        entry.actor = &actor;
        entry.binding = actor.getMaterialBinding().get();
        entry.material = actor.getMaterial().get();
        entry.mesh = actor.getMesh().get();
        entry.model = model;
        if (const SpriteActor* const sprite = SpriteActor::fast_cast(&actor)) {
            entry.model = model * Matrix4::scaling(sprite->getSize().x, sprite->getSize().y, 1.0F);
        }
        entry.color = color;
    }
    for (const std::unique_ptr<ActorBase>& child : actor.getAllOwned()) {
        if (child) {
            walk(*child, model, color, false, scene);
        }
    }
}

}  // namespace engine::renderer
