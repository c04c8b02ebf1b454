#include "engine/hydra/CameraRenderStrategy.h"

#include <cmath>
#include <cstdint>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/CameraMatrix.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"

KR_CLASS_IMPL(engine::hydra::CameraRenderStrategy, engine::renderer::Renderable,
              "engine::hydra::CameraRenderStrategy")

namespace engine::hydra {

CameraRenderStrategy::CameraRenderStrategy() = default;

CameraRenderStrategy::~CameraRenderStrategy() = default;

float CameraRenderStrategy::viewAxisDepth(const Matrix4& modelView, const Vector3<float>& point) {
    const float* const m = modelView.m;
    return -(((m[8] * point.x + m[9] * point.y) + m[10] * point.z) + m[11]);
}

std::int32_t CameraRenderStrategy::toPixels(float value) {
    const double v = std::trunc(static_cast<double>(value));
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) {
        return 0;
    }
    return static_cast<std::int32_t>(v);
}

void CameraRenderStrategy::fillPassState(const CameraComponent& camera, renderer::RenderPassState& pass) {
    pass = renderer::RenderPassState();
    const CameraComponent::Matrix projection = camera.getProjectionMatrix();
    const CameraComponent::Matrix view = camera.getViewMatrix();
    camera_matrix::transpose(pass.transforms.projection, projection.data());
    camera_matrix::transpose(pass.transforms.view, view.data());
    const Vector2<float> viewport = camera.getViewportSize();
    pass.transforms.viewport_width = toPixels(viewport.x);
    pass.transforms.viewport_height = toPixels(viewport.y);
    // The squared distance along the view axis would mix up what lies on both sides of an
    // orthographic camera's plane, which its clipping values allow; the signed depth keeps the order.
    pass.depth_function = OrthographicCameraComponent::fast_cast(&camera) != nullptr
                              ? &CameraRenderStrategy::viewAxisDepth
                              : &renderer::squaredViewDistance;
    // The entity entries carry their components' order keys.
    pass.tie_break = 0;
    pass.transforms.update();
}

World* CameraRenderStrategy::worldToDraw(const char* caller) {
    World* const world = m_camera != nullptr ? m_camera->getWorld() : nullptr;
    const char* problem = nullptr;
    if (m_camera == nullptr) {
        problem = "it belongs to no camera";
    } else if (world == nullptr) {
        problem = "its camera belongs to no world";
    } else if (world->getComponentSystem<RenderComponentSystem>() == nullptr) {
        problem = "its camera's world has no render component system";
    }
    if (problem != nullptr) {
        if (!m_warned) {
            m_warned = true;
            dbg::print("%s - WARNING - the strategy draws nothing: %s", caller, problem);
        }
        return nullptr;
    }
    m_warned = false;
    return m_camera->checkUsable("render") ? world : nullptr;
}

void CameraRenderStrategy::gather(World& world, const renderer::RenderPassState& pass,
                                  std::vector<renderer::RenderQueueEntry*>& entries) {
    entries.clear();
    if (RenderComponentSystem* const system = world.getComponentSystem<RenderComponentSystem>()) {
        system->render(entries, pass, static_cast<float>(world.getAlpha()));
    }
}

void CameraRenderStrategy::pushViewportAndClears(renderer::RenderBatch& batch,
                                                 const renderer::ViewportCommand& viewport,
                                                 const std::optional<Color<float>>& clearColor,
                                                 bool clearDepth, bool clearStencil) {
    (void)batch.push(viewport);
    renderer::DisableCommand scissor;
    scissor.capability = renderer::Capability_ScissorTest;
    (void)batch.push(scissor);
    if (!clearColor && !clearDepth && !clearStencil) {
        return;
    }
    renderer::ClearCommand clear;
    if (clearColor) {
        clear.clear_color = 1;
        clear.red = clearColor->r;
        clear.green = clearColor->g;
        clear.blue = clearColor->b;
        clear.alpha = clearColor->a;
    }
    if (clearDepth) {
        clear.clear_depth = 1;
        clear.depth = 1.0F;
    }
    if (clearStencil) {
        clear.clear_stencil = 1;
        clear.stencil = 0;
    }
    (void)batch.push(clear);
}

}  // namespace engine::hydra
