#pragma once
// The camera strategy of one pass: the framebuffer (the screen, or the render target when the camera
// draws into a texture), the viewport, the scissor test off, the clears, then the entries that the
// world's render component system gathers for the camera, through the world's render list.
//
// It covers the whole screen (clearsScreen) when it clears the colour, draws to the screen from the
// corner (0, 0) and its viewport is the camera's screen, so that on-screen renderables before it need
// not be drawn.
//
// Drawing into a texture takes a target of its own ("builtin://render_target"), configured for the
// camera's viewport size and clears of that moment: depth and stencil buffers as they are cleared,
// and a colour buffer without alpha unless the clear colour is translucent. Later changes do not
// reconfigure it. While drawing into a texture is on but no target could be had, or the target
// cannot be bound, the strategy draws nothing (never on the screen instead) and says so once.

#include <memory>
#include <optional>

#include "engine/hydra/CameraRenderStrategy.h"
#include "engine/math/Color.h"

namespace engine {
class TextureResource;
}

namespace engine::hydra {

class DefaultCameraRenderStrategy : public CameraRenderStrategy {
    KR_CLASS(DefaultCameraRenderStrategy, CameraRenderStrategy)

    DefaultCameraRenderStrategy();
    ~DefaultCameraRenderStrategy() override;

    [[nodiscard]] bool clearsScreen() const override;
    void render(Engine& engine, renderer::RenderBatch& batch) override;

    [[nodiscard]] const std::optional<Color<float>>& getClearColor() const { return m_clear_color; }
    void setClearColor(const Color<float>& color) { m_clear_color = color; }
    [[nodiscard]] bool hasClearColor() const { return m_clear_color.has_value(); }
    void resetClearColor() { m_clear_color.reset(); }
    [[nodiscard]] bool getClearDepth() const { return m_clear_depth; }
    void setClearDepth(bool on) { m_clear_depth = on; }
    [[nodiscard]] bool getClearStencil() const { return m_clear_stencil; }
    void setClearStencil(bool on) { m_clear_stencil = on; }

    // On without a target requests one and configures it; off draws to the screen again.
    void setRenderToTexture(bool on);
    // Whether drawing goes into a texture (a target is set, or was asked for and could not be had).
    [[nodiscard]] bool getRenderToTexture() const;
    // Replaces the target as it is (null: the screen); nothing is configured.
    void setRenderToTextureTarget(std::shared_ptr<RenderTarget> target);
    [[nodiscard]] const std::shared_ptr<RenderTarget>& getRenderToTextureTarget() const {
        return m_render_target;
    }
    // The target's texture; null without a target.
    [[nodiscard]] std::shared_ptr<TextureResource> getRenderToTextureInstance() const;
    // Configures the target (when there is one) for the camera's viewport size and the clears.
    void updateRenderTarget();

private:
    std::optional<Color<float>> m_clear_color = Color<float>(0.0F, 0.0F, 0.0F, 1.0F);
    bool m_clear_depth = true;
    bool m_clear_stencil = true;
    // Drawing into a texture was asked for, but no target could be had.
    bool m_target_missing = false;
    // The target came while the strategy had no camera to size it by: it is configured at its first
    // pass.
    bool m_configure_pending = false;
    bool m_warned_target = false;
};

}  // namespace engine::hydra
