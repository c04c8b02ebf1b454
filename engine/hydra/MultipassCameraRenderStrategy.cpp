/*
 * Draws a camera through a chain of passes that share one entry list. Render fills the pass state,
 * gathers the entries once, and calls the passes in the order they were added, each seeing the
 * list as the one before left it. DefaultPass is the one that targets the screen, so passes that
 * rewrite the list belong before it.
 */
#include "engine/hydra/MultipassCameraRenderStrategy.h"

#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"

KR_CLASS_IMPL(engine::hydra::MultipassCameraRenderStrategy, engine::hydra::CameraRenderStrategy,
              "engine::hydra::MultipassCameraRenderStrategy")

namespace engine::hydra {

namespace {
constexpr std::size_t kReservedEntries = 128;
}  // namespace

MultipassCameraRenderStrategy::RenderPass::~RenderPass() = default;

void MultipassCameraRenderStrategy::RenderPass::postRender() {}

MultipassCameraRenderStrategy::DefaultPass::DefaultPass() = default;

MultipassCameraRenderStrategy::DefaultPass::~DefaultPass() = default;

void MultipassCameraRenderStrategy::DefaultPass::render(renderer::RenderBatch& batch,
                                                        std::vector<renderer::RenderQueueEntry*>& entries,
                                                        CameraComponent& camera,
                                                        const renderer::RenderPassState& pass) {
    (void)batch.push(renderer::BindDefaultFramebufferCommand{});
    renderer::ViewportCommand viewport;
    viewport.x = toPixels(camera.getViewportOffset().x);
    viewport.y = toPixels(camera.getViewportOffset().y);
    const Vector2<float> size = camera.getViewportSize();
    viewport.width = toPixels(size.x);
    viewport.height = toPixels(size.y);
    // The framebuffer has to be bound before these commands, or the clears would hit whatever
    // target an earlier pass left bound.
    CameraRenderStrategy::pushViewportAndClears(batch, viewport, m_clear_color, m_clear_depth,
                                                m_clear_stencil);
    // A camera without a world still gets its viewport cleared, but nothing is drawn into it.
    if (World* const world = camera.getWorld()) {
        world->getRenderList().submit(batch, pass, entries);
    }
}

MultipassCameraRenderStrategy::MultipassCameraRenderStrategy() {
    m_entries.reserve(kReservedEntries);
}

MultipassCameraRenderStrategy::~MultipassCameraRenderStrategy() = default;

bool MultipassCameraRenderStrategy::clearsScreen() const {
    const CameraComponent* const camera = getCamera();
    // A camera that cannot draw must not claim the screen, or the renderables before it would be
    // skipped with nothing to replace them.
    return camera != nullptr && camera->getUnusableReason() == nullptr;
}

void MultipassCameraRenderStrategy::addPass(std::unique_ptr<RenderPass> pass) {
    if (pass) {
        m_passes.push_back(std::move(pass));
    }
}

void MultipassCameraRenderStrategy::render(Engine& /*engine*/, renderer::RenderBatch& batch) {
    World* const world = worldToDraw("MultipassCameraRenderStrategy::render");
    if (world == nullptr) {
        return;
    }
    CameraComponent& camera = *getCamera();
    renderer::RenderPassState pass;
    fillPassState(camera, pass);
    // The list is a member, so its storage is reused from frame to frame. It holds plain pointers
    // and does not own the entries.
    gather(*world, pass, m_entries);
    for (const std::unique_ptr<RenderPass>& each : m_passes) {
        each->render(batch, m_entries, camera, pass);
    }
    // A second loop, so that no pass finishes up before the last one has recorded its commands.
    for (const std::unique_ptr<RenderPass>& each : m_passes) {
        each->postRender();
    }
}

}  // namespace engine::hydra
