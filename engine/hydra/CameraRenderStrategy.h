#pragma once
// What the engine draws for one entity-world camera. Every camera owns one; the camera system puts
// the strategies of the world's cameras into the engine's render list, and the engine asks each, in
// its sorted order, to record its drawing into the frame's batch. The owner (Renderable) is the
// camera's world.
//
// A pass's state (fillPassState) holds the camera's matrices transposed into the engine's row-major
// convention, its viewport size truncated to ints, and the depth the render sub-systems sort by: for
// an orthographic camera the depth along the view axis (-z in view space, farther is larger), for
// any other the squared distance from the eye. Ties in depth go by the entries' order keys.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"
#include "engine/renderer/Renderable.h"

namespace engine::renderer {
class RenderBatch;
struct RenderPassState;
struct RenderQueueEntry;
struct ViewportCommand;
}  // namespace engine::renderer

namespace engine::hydra {

class CameraComponent;
class RenderComponentSystem;
class World;

class CameraRenderStrategy : public renderer::Renderable {
    KR_CLASS(CameraRenderStrategy, renderer::Renderable)

    CameraRenderStrategy();
    CameraRenderStrategy(const CameraRenderStrategy&) = delete;
    CameraRenderStrategy& operator=(const CameraRenderStrategy&) = delete;
    ~CameraRenderStrategy() override;

    // Not owned; the camera sets itself when it adopts the strategy.
    [[nodiscard]] CameraComponent* getCamera() const { return m_camera; }
    void setCamera(CameraComponent* camera) { m_camera = camera; }

    // The pass state of the camera as it is now. The camera must be usable
    // (CameraComponent::checkUsable).
    static void fillPassState(const CameraComponent& camera, renderer::RenderPassState& pass);

    // The depth of the point along the view axis of the model-view matrix: -z in view space.
    [[nodiscard]] static float viewAxisDepth(const Matrix4& modelView, const Vector3<float>& point);
    // Truncated toward zero, as GL's integer rectangles take pixels; 0 for what no int holds.
    [[nodiscard]] static std::int32_t toPixels(float value);
    // A pass's start on the framebuffer bound: the viewport, no scissoring, and the clears asked for
    // (colour when `clearColor` holds one, depth to 1, stencil to 0), in one clear command.
    static void pushViewportAndClears(renderer::RenderBatch& batch, const renderer::ViewportCommand& viewport,
                                      const std::optional<Color<float>>& clearColor, bool clearDepth,
                                      bool clearStencil);

protected:
    // The camera's world when the camera can draw; null, said once for `caller` ("Class::operation"),
    // when the strategy has no camera, the camera no world or the world no render component system,
    // and null when the camera is unusable (which the camera says).
    [[nodiscard]] World* worldToDraw(const char* caller);
    // The render component system of the camera's world gathers the entries of the pass into
    // `entries` (emptied first).
    void gather(World& world, const renderer::RenderPassState& pass,
                std::vector<renderer::RenderQueueEntry*>& entries);

private:
    CameraComponent* m_camera = nullptr;
    bool m_warned = false;
};

}  // namespace engine::hydra
