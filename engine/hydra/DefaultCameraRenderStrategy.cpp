/*
 * Draws a camera's view of its world to the screen or into a texture. render finds the world,
 * sizes the viewport, binds the destination and pushes the clears, and only then gathers the
 * entries and submits them. Three fields describe the destination: no target and none missing
 * means the screen, a missing one means the pass is skipped, and a pending configuration means the
 * target still waits for a camera to give its size.
 */
#include "engine/hydra/DefaultCameraRenderStrategy.h"

#include <set>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::DefaultCameraRenderStrategy, engine::hydra::CameraRenderStrategy,
              "engine::hydra::DefaultCameraRenderStrategy")

namespace engine::hydra {

DefaultCameraRenderStrategy::DefaultCameraRenderStrategy() = default;

DefaultCameraRenderStrategy::~DefaultCameraRenderStrategy() = default;

// True when this camera's colour clear covers the whole screen, so a texture target, an unusable
// camera or a viewport that is shifted or of another size than the screen gives false. The offset
// is compared in whole pixels, the sizes exactly.
bool DefaultCameraRenderStrategy::clearsScreen() const {
    const CameraComponent* const camera = getCamera();
    if (camera == nullptr || !m_clear_color || m_render_target != nullptr || m_target_missing ||
        camera->getUnusableReason() != nullptr) {
        return false;
    }
    const Vector2<float>& offset = camera->getViewportOffset();
    const Vector2<float> viewport = camera->getViewportSize();
    const Vector2<float> screen = camera->getScreenSize();
    return toPixels(offset.x) == 0 && toPixels(offset.y) == 0 && viewport.x == screen.x &&
           viewport.y == screen.y;
}

void DefaultCameraRenderStrategy::render(Engine& /*engine*/, renderer::RenderBatch& batch) {
    World* const world = worldToDraw("DefaultCameraRenderStrategy::render");
    if (world == nullptr) {
        return;
    }
    const CameraComponent& camera = *getCamera();
    // Pending when the target was chosen before a camera was there to give its size; it has to be
    // configured before the bind below.
    if (m_configure_pending) {
        updateRenderTarget();
    }
    const Vector2<float> size = camera.getViewportSize();
    const std::int32_t width = toPixels(size.x);
    const std::int32_t height = toPixels(size.y);

    renderer::ViewportCommand viewport;
    viewport.width = width;
    viewport.height = height;
    if (m_target_missing || (m_render_target != nullptr && !m_render_target->bind(batch))) {
        // Drawing on regardless would land the texture's pass on the screen.
        if (!m_warned_target) {
            m_warned_target = true;
            dbg::print(
                "DefaultCameraRenderStrategy::render - WARNING - camera %d draws into a texture but %s; its "
                "pass is left out",
                camera.id(),
                m_target_missing ? "no render target could be had" : "its target binds no framebuffer");
        }
        return;
    }
    m_warned_target = false;
    if (m_render_target == nullptr) {
        (void)batch.push(renderer::BindDefaultFramebufferCommand{});
        // The offset places the view on the screen; for a texture, x and y keep the command's
        // defaults.
        viewport.x = toPixels(camera.getViewportOffset().x);
        viewport.y = toPixels(camera.getViewportOffset().y);
    }
    pushViewportAndClears(batch, viewport, m_clear_color, m_clear_depth, m_clear_stencil);

    renderer::RenderPassState pass;
    fillPassState(camera, pass);
    std::vector<renderer::RenderQueueEntry*>& entries = world->getRenderEntries();
    gather(*world, pass, entries);
    world->getRenderList().submit(batch, pass, entries);
}

// ---------------------------------------------------------------------------------------------
// Render to texture

void DefaultCameraRenderStrategy::setRenderToTexture(bool on) {
    if (!on) {
        m_render_target.reset();
        m_target_missing = false;
        m_configure_pending = false;
        return;
    }
    // Already on, so a target given through setRenderToTextureTarget is kept. After a failed
    // attempt the pointer is null, and another call tries again.
    if (m_render_target) {
        return;
    }
    m_render_target = Resources::instance().get<RenderTarget>(URI("builtin", "render_target"));
    m_target_missing = m_render_target == nullptr;
    m_warned_target = false;
    if (m_target_missing) {
        dbg::print(
            "DefaultCameraRenderStrategy::setRenderToTexture - WARNING - no render target could be had; the "
            "camera draws nothing until it draws to the screen again");
        // The failure has just been reported, so render does not repeat it.
        m_warned_target = true;
        return;
    }
    updateRenderTarget();
}

bool DefaultCameraRenderStrategy::getRenderToTexture() const {
    // A missing target still counts as on, since render then skips the pass instead of drawing to
    // the screen.
    return m_render_target != nullptr || m_target_missing;
}

// Takes the target as it is: nothing is configured here, and a pending configuration is dropped so
// that render does not apply it to the new target. Null sends the camera back to the screen.
void DefaultCameraRenderStrategy::setRenderToTextureTarget(std::shared_ptr<RenderTarget> target) {
    m_render_target = std::move(target);
    m_target_missing = false;
    m_configure_pending = false;
    m_warned_target = false;
}

std::shared_ptr<TextureResource> DefaultCameraRenderStrategy::getRenderToTextureInstance() const {
    return m_render_target ? m_render_target->getTextureInstance() : nullptr;
}

void DefaultCameraRenderStrategy::updateRenderTarget() {
    const CameraComponent* const camera = getCamera();
    m_configure_pending = m_render_target != nullptr && camera == nullptr;
    if (!m_render_target || camera == nullptr) {
        return;
    }
    std::set<int> kinds;
    if (m_clear_depth) {
        kinds.insert(1);
    }
    // An opaque clear colour (or none) leaves nothing to blend with, so 16-bit RGB suffices.
    if (!m_clear_color || m_clear_color->a >= 1.0F) {
        kinds.insert(0);
    }
    if (m_clear_stencil) {
        kinds.insert(2);
    }
    // The viewport size is read at this moment; a later change reaches the texture only when this
    // runs again.
    const Vector2<float> size = camera->getViewportSize();
    m_render_target->configure({toPixels(size.x), toPixels(size.y)}, kinds);
}

}  // namespace engine::hydra
