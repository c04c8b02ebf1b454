#pragma once
// A camera: an actor that shows another actor tree (its scene) in a rectangle of the screen or of
// an off-screen render target.
//
// Screen locations are normalised: (-0.5, -0.5) is the bottom-left corner of the screen and
// (0.5, 0.5) the top-right; the pixel position is (location + 0.5) x screen_size. Each camera owns
// the renderable that the engine collects from every visible game, sorts and asks to draw.

#include <memory>
#include <vector>

#include "engine/math/Ray.h"
#include "engine/scene/ActorBase.h"

namespace engine {

class CameraRenderable;
class RenderListFilter;
class RenderTarget;
class TextureResource;

class Camera : public ActorBase {
    KR_CLASS(Camera, ActorBase)

    Camera();
    ~Camera() override;

    void initialize() override;
    // Defaults the sizes from the engine's view (unless they were set) and joins the game's list.
    void created() override;
    void destroy() override;
    void tick(float dt) override;
    void setOwner(ActorBase* owner) override;

    [[nodiscard]] virtual float getZoomFactor() const = 0;
    virtual void setZoomFactor(float zoom) = 0;
    [[nodiscard]] virtual Matrix4 getProjectionMatrix() const = 0;
    // Takes points of the scene's space into the camera's view.
    [[nodiscard]] virtual Matrix4 getViewMatrix() const = 0;
    [[nodiscard]] virtual Vector3<float> screenToViewPoint(const Vector2<float>& screen) const;
    // A point on the near plane, in the scene's space.
    [[nodiscard]] virtual Vector3<float> screenToWorld(const Vector2<float>& screen) const;
    virtual void screenToWorld(const std::vector<Vector2<float>>& screen,
                               std::vector<Vector3<float>>& world) const;
    [[nodiscard]] virtual Ray screenToWorldRay(const Vector2<float>& screen) const;
    // `location` is normalised over the viewport rather than the screen.
    [[nodiscard]] virtual Ray viewportToWorldRay(const Vector2<float>& location) const;
    [[nodiscard]] virtual Vector2<float> worldToScreen(const Vector3<float>& world) const;
    virtual void worldToScreen(const std::vector<Vector3<float>>& world,
                               std::vector<Vector2<float>>& screen) const;

    // Null without a scene, and once the scene has been destroyed and the camera ticked, or deleted.
    [[nodiscard]] ActorBase* getScene() const { return m_scene.get(); }
    void setScene(ActorBase* scene) { m_scene = ActorLink(scene); }

    [[nodiscard]] const Vector2<float>& getViewportOffset() const { return m_viewport_offset; }
    void setViewportOffset(const Vector2<float>& offset) { m_viewport_offset = offset; }
    [[nodiscard]] const Vector2<float>& getViewportSize() const { return m_viewport_size; }
    void setViewportSize(const Vector2<float>& size);
    [[nodiscard]] const Vector2<float>& getScreenSize() const { return m_screen_size; }
    void setScreenSize(const Vector2<float>& size) { m_screen_size = size; }
    [[nodiscard]] const Vector2<float>& getWorldSize() const { return m_world_size; }
    void setWorldSize(const Vector2<float>& size) { m_world_size = size; }
    // (near, far).
    [[nodiscard]] const Vector2<float>& getClippingPlanes() const { return m_clipping_planes; }
    void setClippingPlanes(const Vector2<float>& planes) { m_clipping_planes = planes; }

    [[nodiscard]] bool getClearColorOn() const { return m_clear_color_on; }
    void setClearColorOn(bool on);
    [[nodiscard]] const Color<float>& getClearColor() const { return m_clear_color; }
    void setClearColor(const Color<float>& color);
    [[nodiscard]] bool getClearDepthOn() const { return m_clear_depth_on; }
    void setClearDepthOn(bool on);
    [[nodiscard]] bool getClearStencilOn() const { return m_clear_stencil_on; }
    void setClearStencilOn(bool on);

    // Whether the pass scissors what it draws to its viewport.
    [[nodiscard]] bool getClipToViewport() const { return m_clip_to_viewport; }
    void setClipToViewport(bool on) { m_clip_to_viewport = on; }

    [[nodiscard]] const std::shared_ptr<RenderTarget>& getRenderToTextureTarget() const {
        return m_render_target;
    }
    // Sets the target as it is, without configuring it.
    void setRenderToTextureTarget(std::shared_ptr<RenderTarget> target) {
        m_render_target = std::move(target);
    }
    [[nodiscard]] bool getRenderToTextureOn() const { return m_render_target != nullptr; }
    // True without a target takes a new built-in render target and configures it; false drops it.
    void setRenderToTextureOn(bool on);
    [[nodiscard]] std::shared_ptr<TextureResource> getRenderToTextureInstance() const;
    [[nodiscard]] std::int32_t getRenderPriority() const { return m_render_priority; }
    void setRenderPriority(std::int32_t priority) { m_render_priority = priority; }

    // Configures the render target (when there is one) for the viewport and the clear settings.
    void updateRenderTarget();

    // Null when the camera has none: every drawn actor of the scene is submitted.
    [[nodiscard]] RenderListFilter* getRenderListFilter() const { return m_render_list_filter.get(); }
    void setRenderListFilter(std::unique_ptr<RenderListFilter> filter);

    // The renderable, brought up to date; null once the camera has been destroyed.
    [[nodiscard]] CameraRenderable* getRenderable();

protected:
    // The combined projection and view, and its inverse; false when it cannot be inverted.
    [[nodiscard]] bool inverseProjectionView(Matrix4& inverse) const;
    // Normalised device x and y of a screen location.
    [[nodiscard]] Vector2<float> screenToDevice(const Vector2<float>& screen) const;
    [[nodiscard]] Ray deviceToWorldRay(const Vector2<float>& device) const;

private:
    friend class Game;

    // Stores a flag that decides the target's buffers and reconfigures the target when it changed.
    void setBufferFlag(bool& flag, bool on);

    ActorLink m_scene;
    std::unique_ptr<CameraRenderable> m_renderable;
    Vector2<float> m_viewport_offset;
    Vector2<float> m_viewport_size;
    Vector2<float> m_screen_size;
    Vector2<float> m_world_size;
    Vector2<float> m_clipping_planes;
    bool m_clear_color_on = false;
    Color<float> m_clear_color{0.0F, 0.0F, 0.0F, 1.0F};
    bool m_clear_depth_on = false;
    std::shared_ptr<RenderTarget> m_render_target;
    std::int32_t m_render_priority = 0;
    bool m_clear_stencil_on = false;
    bool m_clip_to_viewport = false;
    std::unique_ptr<RenderListFilter> m_render_list_filter;
    // The game whose camera list holds this camera.
    Game* m_game = nullptr;
};

}  // namespace engine
