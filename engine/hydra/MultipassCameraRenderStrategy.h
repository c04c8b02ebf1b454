#pragma once
// A camera strategy that gathers the camera's entries once and hands them to a list of render
// passes in turn; a pass records commands for them and may rewrite the list for the passes after it
// (the off-screen particles pass takes its entries out and puts a composite quad back). It records
// no framebuffer, viewport or clear of its own, and answers that it covers the whole screen, so
// on-screen renderables before it are not drawn, even while it has no passes.

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/LifeTracked.h"
#include "engine/hydra/CameraRenderStrategy.h"
#include "engine/math/Color.h"

namespace engine::hydra {

class MultipassCameraRenderStrategy : public CameraRenderStrategy {
    KR_CLASS(MultipassCameraRenderStrategy, CameraRenderStrategy)

    // One pass over the camera's entries. A script may keep a pass it gave to a strategy, so its life
    // is tracked.
    class RenderPass : public LifeTracked {
    public:
        RenderPass() = default;
        RenderPass(const RenderPass&) = delete;
        RenderPass& operator=(const RenderPass&) = delete;
        virtual ~RenderPass();

        [[nodiscard]] virtual const char* getName() const = 0;
        // `entries` may be rewritten for the passes that follow.
        virtual void render(renderer::RenderBatch& batch, std::vector<renderer::RenderQueueEntry*>& entries,
                            CameraComponent& camera, const renderer::RenderPassState& pass) = 0;
        // After every pass has rendered; nothing here.
        virtual void postRender();
    };

    // Draws the entries to the screen as the default strategy does: the framebuffer, the camera's
    // viewport, the scissor test off, an opaque black clear with depth and stencil, then the entries
    // through the world's render list (nothing of them when there are none).
    class DefaultPass : public RenderPass {
    public:
        DefaultPass();
        ~DefaultPass() override;

        [[nodiscard]] const char* getName() const override { return "Default Render Pass"; }
        void render(renderer::RenderBatch& batch, std::vector<renderer::RenderQueueEntry*>& entries,
                    CameraComponent& camera, const renderer::RenderPassState& pass) override;

        [[nodiscard]] const std::optional<Color<float>>& getClearColor() const { return m_clear_color; }
        [[nodiscard]] bool getClearDepth() const { return m_clear_depth; }
        [[nodiscard]] bool getClearStencil() const { return m_clear_stencil; }

    private:
        std::optional<Color<float>> m_clear_color = Color<float>(0.0F, 0.0F, 0.0F, 1.0F);
        bool m_clear_depth = true;
        bool m_clear_stencil = true;
    };

    MultipassCameraRenderStrategy();
    ~MultipassCameraRenderStrategy() override;

    // True, unless the camera cannot draw.
    [[nodiscard]] bool clearsScreen() const override;
    void render(Engine& engine, renderer::RenderBatch& batch) override;

    // Appended to the passes; null is ignored.
    void addPass(std::unique_ptr<RenderPass> pass);
    [[nodiscard]] const std::vector<std::unique_ptr<RenderPass>>& getPasses() const { return m_passes; }
    // The entries the last render gathered, as the passes left them.
    [[nodiscard]] const std::vector<renderer::RenderQueueEntry*>& getEntries() const { return m_entries; }

private:
    std::vector<std::unique_ptr<RenderPass>> m_passes;
    std::vector<renderer::RenderQueueEntry*> m_entries;
};

}  // namespace engine::hydra
