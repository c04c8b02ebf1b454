/*
 * Turns world_size and the zoom into a parallel projection, and screen locations back into points
 * of the game's space. The zoom goes into the view matrix and not the projection, so the product
 * of the two carries it once. Each screen conversion looks at the rotation first: without one it
 * interpolates inside the view rectangle, which getViewRect shrinks by the same zoom.
 */
#include "engine/scene/OrthographicCamera.h"

KR_CLASS_IMPL(engine::OrthographicCamera, engine::Camera, "engine::OrthographicCamera")

namespace engine {

OrthographicCamera::OrthographicCamera() = default;
OrthographicCamera::~OrthographicCamera() = default;

void OrthographicCamera::initialize() {
    Camera::initialize();
    m_zoom_factor = 1.0F;
}

Matrix4 OrthographicCamera::getProjectionMatrix() const {
    const Vector2<float>& size = getWorldSize();
    const float l = -size.x / 2.0F;
    const float r = size.x / 2.0F;
    const float b = -size.y / 2.0F;
    const float t = size.y / 2.0F;
    const float n = getClippingPlanes().x;
    const float f = getClippingPlanes().y;
    Matrix4 m;
    // For a world size of 800 by 600, l is -400 and r is 400, so the scale is 2 / 800 and x = 400
    // lands on 1. The planes are symmetric, which makes the x and y offsets zero.
    m(0, 0) = 2.0F / (r - l);
    m(0, 3) = -(l + r) / (r - l);
    m(1, 1) = 2.0F / (t - b);
    m(1, 3) = -(b + t) / (t - b);
    m(2, 2) = 2.0F / (f - n);
    m(2, 3) = -(f + n) / (f - n);
    m(3, 3) = 1.0F;
    return m;
}

Matrix4 OrthographicCamera::getViewMatrix() const {
    const ActorBase* const scene = getScene();
    if (scene == nullptr) {
        // Without a scene there is nothing to measure from, so the zoom is left out too.
        return Matrix4::identity();
    }
    Matrix4 zoom;
    zoom(0, 0) = m_zoom_factor;
    zoom(1, 1) = m_zoom_factor;
    // Being on the left, the zoom acts after the move into the camera's space and so magnifies
    // about the camera's centre.
    return zoom * getTransformBetween(scene, this);
}

bool OrthographicCamera::usesShortcut() const {
    const auto& rotation = getRotationRadians();
    // The comparison is exact: even a tiny angle takes the general path.
    return !rotation || (rotation->x == 0.0F && rotation->y == 0.0F && rotation->z == 0.0F);
}

AABB OrthographicCamera::getViewRect() const {
    const Vector3<float> centre = getWorldLocation();
    // A zoom of 2 turns a world size of 800 by 600 into a view of 400 by 300. The zoom must not be
    // zero.
    return AABB(getWorldSize() / m_zoom_factor, {centre.x, centre.y});
}

Vector3<float> OrthographicCamera::screenToRect(const Vector2<float>& screen, const AABB& rect) const {
    const Vector2<float>& screenSize = getScreenSize();
    const Vector2<float>& offset = getViewportOffset();
    const Vector2<float>& viewport = getViewportSize();
    // Screen locations run from -0.5 to 0.5 across the screen. With a screen 1000 wide and a
    // viewport of 800 at offset 100, -0.4 gives (100 - 100) / 800 = 0, the left edge, and 0 gives
    // 0.5, the middle. Nothing is clamped, so a location outside the viewport gives a point
    // outside the rectangle.
    const float u = (screenSize.x * (screen.x + 0.5F) - offset.x) / viewport.x;
    const float v = (screenSize.y * (screen.y + 0.5F) - offset.y) / viewport.y;
    return {rect.bl.x + u * (rect.tr.x - rect.bl.x), rect.bl.y + v * (rect.tr.y - rect.bl.y),
            getClippingPlanes().x};
}

Vector3<float> OrthographicCamera::screenToWorld(const Vector2<float>& screen) const {
    if (!usesShortcut()) {
        return Camera::screenToWorld(screen);
    }
    return screenToRect(screen, getViewRect());
}

void OrthographicCamera::screenToWorld(const std::vector<Vector2<float>>& screen,
                                       std::vector<Vector3<float>>& world) const {
    if (!usesShortcut()) {
        Camera::screenToWorld(screen, world);
        return;
    }
    // Computed once, since the camera stays put for the whole batch.
    const AABB rect = getViewRect();
    world.resize(screen.size());
    for (std::size_t i = 0; i < screen.size(); ++i) {
        world[i] = screenToRect(screen[i], rect);
    }
}

Vector3<float> OrthographicCamera::screenToViewPoint(const Vector2<float>& screen) const {
    if (hasRotation()) {
        return screenToWorld(screen);
    }
    // Centred on the origin instead of the camera's location, so the point is relative to the
    // camera.
    return screenToRect(screen, AABB(getWorldSize() / m_zoom_factor, {0.0F, 0.0F}));
}

Ray OrthographicCamera::screenToWorldRay(const Vector2<float>& screen) const {
    if (!usesShortcut()) {
        return Camera::screenToWorldRay(screen);
    }
    // In a parallel projection the direction is the same for each location; just the origin moves.
    return {screenToWorld(screen), {0.0F, 0.0F, -1.0F}};
}

}  // namespace engine
