/*
 * Keeps a camera listed with the game it lives under, and converts points between the screen and
 * its scene. Creation settles the sizes and then joins the game's list; a change of owner,
 * destruction and deletion keep that list in step through one stored game pointer. Settings that
 * decide the off-screen target's buffers lead to one reconfiguring method. The conversions build
 * on the subclass's matrices: points from the screen go through the inverse of projection times
 * view, points to the screen through the product.
 */
#include "engine/scene/Camera.h"

#include <cmath>
#include <limits>
#include <set>

#include "engine/core/dbg/Print.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/CameraRenderable.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Game.h"
#include "engine/scene/RenderListFilter.h"

KR_CLASS_IMPL(engine::Camera, engine::ActorBase, "engine::Camera")

namespace engine {

namespace {

// Truncation toward zero; sizes that no int can hold (or NaN) give 0 rather than undefined results.
int truncateToInt(float value) {
    // Double holds both int limits exactly; float cannot hold the upper one. The range check is
    // negated so that NaN, which fails both comparisons, also gives 0. 2.9 gives 2 and -2.9 gives
    // -2.
    const double v = std::trunc(static_cast<double>(value));
    if (!(v >= static_cast<double>(std::numeric_limits<int>::min()) &&
          v <= static_cast<double>(std::numeric_limits<int>::max()))) {
        return 0;
    }
    return static_cast<int>(v);
}

Vector3<float> divideByW(const float* v) {
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
}

}  // namespace

Camera::Camera() = default;

// Covers a camera deleted without destroy; after destroy the pointer is null and the list is not
// touched again.
Camera::~Camera() {
    if (m_game != nullptr) {
        m_game->removeCamera(this);
    }
}

void Camera::setRenderListFilter(std::unique_ptr<RenderListFilter> filter) {
    m_render_list_filter = std::move(filter);
}

// ---------------------------------------------------------------------------------------------
// Life

void Camera::initialize() {
    ActorBase::initialize();
    m_scene = ActorLink();
    m_viewport_offset = {};
    m_viewport_size = {};
    m_screen_size = {};
    m_world_size = {};
    m_clipping_planes = {};
    m_clear_color_on = false;
    m_clear_color = {0.0F, 0.0F, 0.0F, 1.0F};
    m_clear_depth_on = false;
    m_render_target.reset();
    m_render_priority = 0;
    m_clear_stencil_on = false;
    // Points back to this camera, so it must not outlive it; until this runs, getRenderable
    // returns null.
    m_renderable = std::make_unique<CameraRenderable>(this);
}

void Camera::created() {
    ActorBase::created();
    if (m_screen_size.x == 0.0F && m_screen_size.y == 0.0F) {
        if (const Engine* const engine = getEngine()) {
            // Whole device pixels per point; without a display scale the view is taken as it is.
            const float scale = iPhoneDeviceInfo::instance().getFloat("display.scale").value_or(1.0F);
            // A scale of 2.6 counts as 2, so a 320 x 480 view gives a 640 x 960 screen.
            const float s = static_cast<float>(truncateToInt(scale));
            const Vector2<int>& view = engine->getViewSize();
            m_screen_size = {s * static_cast<float>(view.x), s * static_cast<float>(view.y)};
        } else {
            dbg::print(
                "Camera::created - WARNING - the camera is not under the root game; its screen size stays "
                "unset");
        }
    }
    // Must follow the screen size, which it copies: an unset viewport fills the whole screen.
    if (m_viewport_size.x == 0.0F && m_viewport_size.y == 0.0F) {
        m_viewport_size = m_screen_size;
    }
    m_game = getGame();
    if (m_game != nullptr) {
        m_game->addCamera(this);
    }
}

void Camera::destroy() {
    if (isDestroyed()) {
        return;
    }
    if (m_game != nullptr) {
        m_game->removeCamera(this);
        m_game = nullptr;
    }
    m_renderable.reset();
    ActorBase::destroy();
}

void Camera::tick(float dt) {
    ActorBase::tick(dt);
    const ActorBase* const scene = m_scene.get();
    // Lets go of a scene that was destroyed but not yet deleted, so getScene stops returning it.
    if (scene == nullptr || scene->isDestroyed()) {
        m_scene = ActorLink();
    }
}

void Camera::setOwner(ActorBase* owner) {
    // The game can change with the owner, so it is read before and after; a move within one game
    // leaves the camera's place in the list alone.
    Game* const before = getGame();
    ActorBase::setOwner(owner);
    Game* const after = getGame();
    if (before == after) {
        return;
    }
    if (m_game != nullptr) {
        m_game->removeCamera(this);
    }
    m_game = after;
    if (m_game != nullptr) {
        m_game->addCamera(this);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings and the render target

void Camera::setViewportSize(const Vector2<float>& size) {
    const bool changed = size.x != m_viewport_size.x || size.y != m_viewport_size.y;
    m_viewport_size = size;
    if (changed) {
        updateRenderTarget();
    }
}

void Camera::setClearColorOn(bool on) {
    setBufferFlag(m_clear_color_on, on);
}

void Camera::setBufferFlag(bool& flag, bool on) {
    if (flag != on) {
        flag = on;
        updateRenderTarget();
    }
}

void Camera::setClearColor(const Color<float>& color) {
    // Only alpha affects the choice of buffers, so a change of red, green or blue alone skips the
    // reconfiguring.
    const bool changed = color.a != m_clear_color.a;
    m_clear_color = color;
    if (changed) {
        updateRenderTarget();
    }
}

void Camera::setClearDepthOn(bool on) {
    setBufferFlag(m_clear_depth_on, on);
}

void Camera::setClearStencilOn(bool on) {
    setBufferFlag(m_clear_stencil_on, on);
}

void Camera::setRenderToTextureOn(bool on) {
    if (!on) {
        m_render_target.reset();
        return;
    }
    if (m_render_target) {
        return;
    }
    m_render_target = Resources::instance().get<RenderTarget>(URI("builtin", "render_target"));
    updateRenderTarget();
}

std::shared_ptr<TextureResource> Camera::getRenderToTextureInstance() const {
    return m_render_target ? m_render_target->getTextureInstance() : nullptr;
}

void Camera::updateRenderTarget() {
    if (!m_render_target) {
        return;
    }
    std::set<int> kinds;
    if (m_clear_depth_on) {
        kinds.insert(1);
    }
    // An opaque clear colour (or none) leaves nothing to blend with, so 16-bit RGB suffices.
    if (!m_clear_color_on || m_clear_color.a >= 1.0F) {
        kinds.insert(0);
    }
    if (m_clear_stencil_on) {
        kinds.insert(2);
    }
    m_render_target->configure({truncateToInt(m_viewport_size.x), truncateToInt(m_viewport_size.y)}, kinds);
}

CameraRenderable* Camera::getRenderable() {
    if (!m_renderable) {
        return nullptr;
    }
    // Copied on each fetch, so the setters need not touch the renderable; a pointer kept from an
    // earlier fetch sees new settings only after the next one.
    m_renderable->m_render_target = m_render_target;
    m_renderable->m_priority = m_render_priority;
    m_renderable->m_clears_whole_screen = m_clear_color_on;
    return m_renderable.get();
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool Camera::inverseProjectionView(Matrix4& inverse) const {
    // The view stands on the right because it applies first: scene to camera, then projection.
    const Matrix4 m = getProjectionMatrix() * getViewMatrix();
    return Matrix4::invert(inverse.data(), m.data());
}

Vector2<float> Camera::screenToDevice(const Vector2<float>& screen) const {
    // Goes from screen location to pixel, then to a fraction of the viewport, then to -1..1. On a
    // screen 1000 wide with a viewport 500 wide at offset 250, x = -0.25 is pixel 250, so u = 0
    // and the result is -1. The viewport's sides divide here and must not be zero.
    const float u = (m_screen_size.x * (screen.x + 0.5F) - m_viewport_offset.x) / m_viewport_size.x;
    const float v = (m_screen_size.y * (screen.y + 0.5F) - m_viewport_offset.y) / m_viewport_size.y;
    return {2.0F * u - 1.0F, 2.0F * v - 1.0F};
}

Vector3<float> Camera::screenToWorld(const Vector2<float>& screen) const {
    Matrix4 inverse;
    if (!inverseProjectionView(inverse)) {
        return {};
    }
    const Vector2<float> device = screenToDevice(screen);
    // Depth -1 is the near plane; the division by w afterwards is needed for a perspective
    // projection.
    float q[4] = {device.x, device.y, -1.0F, 1.0F};
    Matrix4::transform(q, inverse.data(), q);
    return divideByW(q);
}

void Camera::screenToWorld(const std::vector<Vector2<float>>& screen,
                           std::vector<Vector3<float>>& world) const {
    world.resize(screen.size());
    for (std::size_t i = 0; i < screen.size(); ++i) {
        world[i] = screenToWorld(screen[i]);
    }
}

Vector3<float> Camera::screenToViewPoint(const Vector2<float>& screen) const {
    return screenToWorld(screen);
}

Ray Camera::deviceToWorldRay(const Vector2<float>& device) const {
    Matrix4 inverse;
    if (!inverseProjectionView(inverse)) {
        return {};
    }
    float n[4] = {device.x, device.y, -1.0F, 1.0F};
    // Depth 0 is just a second point on the same line of sight; only the direction towards it is
    // kept, so it need not lie on the far plane.
    float f[4] = {device.x, device.y, 0.0F, 1.0F};
    Matrix4::transform(n, inverse.data(), n);
    Matrix4::transform(f, inverse.data(), f);
    const Vector3<float> nearPoint = divideByW(n);
    const Vector3<float> farPoint = divideByW(f);
    return {nearPoint, (farPoint - nearPoint).normalized()};
}

Ray Camera::screenToWorldRay(const Vector2<float>& screen) const {
    return deviceToWorldRay(screenToDevice(screen));
}

Ray Camera::viewportToWorldRay(const Vector2<float>& location) const {
    // Locations run from -0.5 to 0.5 with the centre at 0, so doubling gives device coordinates
    // directly; viewport offset and screen size play no part.
    return deviceToWorldRay({2.0F * location.x, 2.0F * location.y});
}

Vector2<float> Camera::worldToScreen(const Vector3<float>& world) const {
    const Matrix4 m = getProjectionMatrix() * getViewMatrix();
    float k[4] = {world.x, world.y, world.z, 1.0F};
    Matrix4::transform(k, m.data(), k);
    const float nx = k[0] / k[3];
    const float ny = k[1] / k[3];
    // Undoes screenToDevice: with the sizes of the example there, device -1 gives 0 + 250 / 1000 -
    // 0.5 = -0.25.
    return {
        ((nx * 0.5F + 0.5F) * m_viewport_size.x / m_screen_size.x + m_viewport_offset.x / m_screen_size.x) -
            0.5F,
        ((ny * 0.5F + 0.5F) * m_viewport_size.y / m_screen_size.y + m_viewport_offset.y / m_screen_size.y) -
            0.5F};
}

void Camera::worldToScreen(const std::vector<Vector3<float>>& world,
                           std::vector<Vector2<float>>& screen) const {
    screen.resize(world.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
        screen[i] = worldToScreen(world[i]);
    }
}

}  // namespace engine
