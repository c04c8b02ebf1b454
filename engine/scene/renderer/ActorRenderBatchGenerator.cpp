#include "engine/scene/renderer/ActorRenderBatchGenerator.h"

#include <algorithm>

#include "engine/renderer/RenderBatch.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SpriteActor.h"

namespace engine::renderer {

namespace {

float clampUnit(float value) {
    return std::clamp(value, 0.0F, 1.0F);
}

Color<float> combine(const Color<float>& own, const Color<float>& inherited) {
    return {clampUnit(own.r * inherited.r), clampUnit(own.g * inherited.g), clampUnit(own.b * inherited.b),
            clampUnit(own.a * inherited.a)};
}

}  // namespace

ActorRenderBatchGenerator::ActorRenderBatchGenerator() = default;

void ActorRenderBatchGenerator::generate(Camera& camera, RenderBatch& batch) {
    RenderBatch::Pass pass;
    pass.target = camera.getRenderToTextureTarget();
    pass.viewport_offset = camera.getViewportOffset();
    pass.viewport_size = camera.getViewportSize();
    pass.screen_size = camera.getScreenSize();
    pass.clear_color_on = camera.getClearColorOn();
    pass.clear_depth_on = camera.getClearDepthOn();
    pass.clear_stencil_on = camera.getClearStencilOn();
    pass.clear_color = camera.getClearColor();
    pass.projection = camera.getProjectionMatrix();
    pass.view = camera.getViewMatrix();
    pass.source = &camera;
    batch.beginPass(pass);
    if (const ActorBase* const scene = camera.getScene()) {
        walk(*scene, Matrix4::identity(), Color<float>(1.0F, 1.0F, 1.0F, 1.0F), true, scene, batch);
    }
}

void ActorRenderBatchGenerator::walk(const ActorBase& actor, const Matrix4& ownerModel,
                                     const Color<float>& ownerColor, bool isScene, const ActorBase* scene,
                                     RenderBatch& batch) {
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
        RenderBatch::Draw draw;
        draw.mesh = actor.getMesh();
        draw.binding = actor.getMaterialBinding();
        draw.model = model;
        if (const SpriteActor* const sprite = SpriteActor::fast_cast(&actor)) {
            Matrix4 size;
            size(0, 0) = sprite->getSize().x;
            size(1, 1) = sprite->getSize().y;
            draw.model = model * size;
        }
        draw.color = color;
        draw.source = &actor;
        batch.addDraw(draw);
    }
    for (const ActorBase* child : actor.getAllOwned()) {
        if (child != nullptr) {
            walk(*child, model, color, false, scene, batch);
        }
    }
}

}  // namespace engine::renderer
