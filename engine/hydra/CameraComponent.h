#pragma once
// The entity-world camera: a game object's viewpoint. The view follows the object's world transform,
// a viewport places the picture inside the screen, and the camera owns the render strategy that the
// engine asks every frame to record its drawing. The subclasses supply the projection.
//
// Camera matrices are 16 floats in OpenGL's column-major memory layout: points are row vectors
// (p' = p x M), the translation sits in elements 12, 13 and 14 and a perspective projection has -1
// in element 11. That is the engine's row-major Matrix4 transposed; the render strategies transpose
// them back when they fill a pass's transform block.
//
// Screen locations are the engine's normalised touch coordinates: origin at the screen centre, each
// axis from -0.5 to 0.5, y up.
//
// While the world draws, the camera system points the two overrides at its interpolated matrices;
// during fixed steps they are null and the live matrices are computed.
//
// A camera whose settings give no picture (an empty viewport or screen, clipping planes, a field of
// view or a world size that give no projection, a world transform without an inverse) is unusable:
// its matrices read as the identity, it draws nothing and the conversions give zero vectors; it says
// why once, and again only after it has been usable in between.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/hydra/Component.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {
class Engine;
}

namespace engine::hydra {

class CameraComponentSystem;
class CameraRenderStrategy;
class TransformTeleportedMessage;
struct MessageHandlerEntry;

class CameraComponent : public Component {
    KR_CLASS(CameraComponent, Component)

    using Matrix = std::array<float, 16>;

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    ~CameraComponent() override;

    // Installs a fresh default render strategy (replacing any set before) and joins the camera
    // system's list.
    void attached(const class_base* initialData) override;
    // Leaves the camera system's list; the others keep their order.
    void detached() override;

    // The projection of the camera's own settings, the overrides aside; the identity when
    // projectionProblem names a problem.
    virtual void computeProjection(float* out) const = 0;
    // Why the settings give no projection (a static text); null when they give one.
    [[nodiscard]] virtual const char* projectionProblem() const = 0;

    // The screen size if set, else the engine's view size times the display scale truncated to an
    // integer ((0, 0) while the world is in no engine's game tree).
    [[nodiscard]] Vector2<float> getScreenSize() const;
    // The viewport size if set, else the screen size.
    [[nodiscard]] Vector2<float> getViewportSize() const;
    // The fraction of the viewport under a normalised screen location (0 to 1 inside it).
    [[nodiscard]] Vector2<float> screenToViewport(const Vector2<float>& screen) const;

    // The projection override when one is set, else computeProjection.
    [[nodiscard]] Matrix getProjectionMatrix() const;
    // The view override when one is set, else the inverse of the game object's world matrix (the
    // identity when it has none).
    [[nodiscard]] Matrix getViewMatrix() const;
    // V x P (row vectors: view first).
    [[nodiscard]] Matrix getViewProjectionMatrix() const;

    // The world point on the near clipping plane under a normalised screen location.
    [[nodiscard]] Vector3<float> screenToWorld(const Vector2<float>& screen) const;
    // From that point into the scene, its direction of unit length.
    [[nodiscard]] Ray screenToWorldRay(const Vector2<float>& screen) const;
    // The normalised screen location of a world point; (0, 0) for a point in the plane of a
    // perspective camera's eye, which shows nowhere.
    [[nodiscard]] Vector2<float> worldToScreen(const Vector3<float>& world) const;

    // Adopts the strategy (the previous one is deleted) and makes it this camera's.
    void setRenderStrategy(std::unique_ptr<CameraRenderStrategy> strategy);
    [[nodiscard]] CameraRenderStrategy* getRenderStrategy() const { return m_render_strategy.get(); }

    // What keeps the camera from drawing and converting now; null when nothing does.
    [[nodiscard]] const char* getUnusableReason() const;
    // getUnusableReason, said once through dbg::print for `operation` while the camera stays
    // unusable; true when the camera is usable.
    bool checkUsable(const char* operation) const;

    // Plain fields.
    [[nodiscard]] const Vector2<float>& getViewportOffset() const { return m_viewport_offset; }
    void setViewportOffset(const Vector2<float>& offset) { m_viewport_offset = offset; }
    void setViewportSize(const Vector2<float>& size) { m_viewport_size = size; }
    [[nodiscard]] bool hasViewportSize() const { return m_viewport_size.has_value(); }
    void setScreenSize(const Vector2<float>& size) { m_screen_size = size; }
    [[nodiscard]] bool hasScreenSize() const { return m_screen_size.has_value(); }
    // (near, far).
    [[nodiscard]] const Vector2<float>& getClippingPlanes() const { return m_clipping_planes; }
    void setClippingPlanes(const Vector2<float>& planes) { m_clipping_planes = planes; }
    [[nodiscard]] float getNear() const { return m_clipping_planes.x; }
    [[nodiscard]] float getFar() const { return m_clipping_planes.y; }

    // The engine of the camera's world; null while the world is in no engine's game tree.
    [[nodiscard]] Engine* getEngine() const;

    // The display scale the default screen size multiplies by, read from the device property
    // "display.scale" on first use (1 without one) and kept for the process.
    [[nodiscard]] static float getDisplayScale();
    // Makes the next use read "display.scale" again.
    static void forgetDisplayScale();

    void onTeleported(TransformTeleportedMessage& message);

    // The camera's game object's world matrix in the camera layout (transform component made on
    // demand); false without a game object.
    bool getWorldMatrix(float* out) const;

protected:
    CameraComponent(float nearPlane, float farPlane);

private:
    friend class CameraComponentSystem;

    // The live view: false when the world matrix has no inverse.
    bool computeView(float* out) const;

    Vector2<float> m_viewport_offset;
    std::optional<Vector2<float>> m_viewport_size;
    std::optional<Vector2<float>> m_screen_size;
    Vector2<float> m_clipping_planes;
    std::unique_ptr<CameraRenderStrategy> m_render_strategy;
    // Not owned: the camera system's record, while it draws.
    const float* m_view_override = nullptr;
    const float* m_projection_override = nullptr;
    // Whether the present spell of unusability has been reported.
    mutable bool m_reported = false;
};

}  // namespace engine::hydra
