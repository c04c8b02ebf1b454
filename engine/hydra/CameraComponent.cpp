#include "engine/hydra/CameraComponent.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponentRecord.h"
#include "engine/hydra/CameraComponentSystem.h"
#include "engine/hydra/CameraMatrix.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultCameraRenderStrategy.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/TransformTeleportedMessage.h"
#include "engine/hydra/World.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"

KR_CLASS_IMPL(engine::hydra::CameraComponent, engine::hydra::Component, "engine::hydra::CameraComponent")
KR_CLASS_METADATA(engine::hydra::CameraComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::CameraComponent>(
                      true, &engine::hydra::CameraComponent::registerMessageHandlers))

namespace engine::hydra {

namespace {

// The point of the near plane (depth -1 in clip space) at normalised device (nx, ny), through the
// inverse view-projection `inv` (column-major).
Vector3<float> unprojectNear(const float (&inv)[16], float nx, float ny) {
    const float w = ((inv[3] * nx + inv[7] * ny) - inv[11]) + inv[15];
    return {((inv[0] * nx + inv[4] * ny) - inv[8] + inv[12]) / w,
            ((inv[1] * nx + inv[5] * ny) - inv[9] + inv[13]) / w,
            ((inv[2] * nx + inv[6] * ny) - inv[10] + inv[14]) / w};
}

std::optional<float>& displayScale() {
    static std::optional<float> scale;
    return scale;
}

// The scale's integer part; a scale that no int holds (or NaN) counts as 1.
std::int64_t wholeScale(float scale) {
    const double whole = std::trunc(static_cast<double>(scale));
    if (!(whole >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        return 1;
    }
    return static_cast<std::int64_t>(whole);
}

bool isPixelSpan(float v) {
    // An int must hold it, for the viewport commands truncate it.
    return v >= 1.0F && v < 2147483648.0F;
}

bool isPositiveSize(const Vector2<float>& size) {
    return size.x > 0.0F && size.y > 0.0F && std::isfinite(size.x) && std::isfinite(size.y);
}

bool isFinite(const Vector3<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void CameraComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<CameraComponent, &CameraComponent::onTeleported>());
}

CameraComponent::CameraComponent(float nearPlane, float farPlane) : m_clipping_planes(nearPlane, farPlane) {}

CameraComponent::~CameraComponent() = default;

void CameraComponent::attached(const class_base* initialData) {
    Component::attached(initialData);
    setRenderStrategy(std::make_unique<DefaultCameraRenderStrategy>());
    if (CameraComponentSystem* const system = CameraComponentSystem::fast_cast(getSystem())) {
        system->addCamera(this);
    }
}

void CameraComponent::detached() {
    if (CameraComponentSystem* const system = CameraComponentSystem::fast_cast(getSystem())) {
        system->removeCamera(this);
    }
    m_view_override = nullptr;
    m_projection_override = nullptr;
    Component::detached();
}

void CameraComponent::onTeleported(TransformTeleportedMessage& /*message*/) {
    if (CameraComponentSystem* const system = CameraComponentSystem::fast_cast(getSystem())) {
        system->onTeleported(*this);
    }
}

void CameraComponent::setRenderStrategy(std::unique_ptr<CameraRenderStrategy> strategy) {
    m_render_strategy = std::move(strategy);
    if (m_render_strategy) {
        m_render_strategy->m_owner = getWorld();
        m_render_strategy->setCamera(this);
    }
}

// ---------------------------------------------------------------------------------------------
// Sizes

float CameraComponent::getDisplayScale() {
    std::optional<float>& scale = displayScale();
    if (!scale) {
        scale = iPhoneDeviceInfo::instance().getFloat("display.scale").value_or(1.0F);
    }
    return *scale;
}

void CameraComponent::forgetDisplayScale() {
    displayScale().reset();
}

Engine* CameraComponent::getEngine() const {
    const World* const world = getWorld();
    return world != nullptr ? world->getEngine() : nullptr;
}

Vector2<float> CameraComponent::getScreenSize() const {
    if (m_screen_size) {
        return *m_screen_size;
    }
    const Engine* const engine = getEngine();
    if (engine == nullptr) {
        return {};
    }
    // Whole device pixels a point, in integer arithmetic: a scale of 1.5 leaves the view as it is.
    const std::int64_t scale = wholeScale(getDisplayScale());
    const Vector2<int>& view = engine->getViewSize();
    return {static_cast<float>(static_cast<std::int64_t>(view.x) * scale),
            static_cast<float>(static_cast<std::int64_t>(view.y) * scale)};
}

Vector2<float> CameraComponent::getViewportSize() const {
    return m_viewport_size ? *m_viewport_size : getScreenSize();
}

Vector2<float> CameraComponent::screenToViewport(const Vector2<float>& screen) const {
    const Vector2<float> s = getScreenSize();
    const Vector2<float> z = getViewportSize();
    const Vector2<float> o = m_viewport_offset;
    if (!isPositiveSize(s) || !isPositiveSize(z)) {
        return {};
    }
    return {(s.x * (screen.x + 0.5F) - o.x) / z.x, (s.y * (screen.y + 0.5F) - o.y) / z.y};
}

// ---------------------------------------------------------------------------------------------
// Matrices

bool CameraComponent::getWorldMatrix(float* out) const {
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        camera_matrix::setIdentity(out);
        return false;
    }
    const Matrix4 world = object->ensureTransform()->getWorldTransform().toMatrix();
    camera_matrix::transpose(out, world.m);
    return true;
}

bool CameraComponent::computeView(float* out) const {
    float world[16];
    if (getWorldMatrix(world) && camera_matrix::invert(out, world)) {
        return true;
    }
    camera_matrix::setIdentity(out);
    return false;
}

CameraComponent::Matrix CameraComponent::getProjectionMatrix() const {
    Matrix m{};
    if (m_projection_override != nullptr) {
        std::memcpy(m.data(), m_projection_override, sizeof(float) * 16);
    } else {
        computeProjection(m.data());
    }
    return m;
}

CameraComponent::Matrix CameraComponent::getViewMatrix() const {
    Matrix m{};
    if (m_view_override != nullptr) {
        std::memcpy(m.data(), m_view_override, sizeof(float) * 16);
    } else {
        (void)computeView(m.data());
    }
    return m;
}

CameraComponent::Matrix CameraComponent::getViewProjectionMatrix() const {
    const Matrix view = getViewMatrix();
    const Matrix projection = getProjectionMatrix();
    Matrix m{};
    camera_matrix::multiply(m.data(), view.data(), projection.data());
    return m;
}

const char* CameraComponent::getUnusableReason() const {
    if (getGameObjectPointer() == nullptr) {
        return "it has no game object";
    }
    const Vector2<float> screen = getScreenSize();
    if (!isPositiveSize(screen)) {
        return m_screen_size || getEngine() != nullptr
                   ? "its screen size is empty"
                   : "it has no screen size: none is set and its world is in no engine's game tree";
    }
    const Vector2<float> viewport = getViewportSize();
    if (!isPixelSpan(viewport.x) || !isPixelSpan(viewport.y)) {
        return "its viewport is not at least one pixel in each direction";
    }
    if (m_projection_override == nullptr) {
        if (const char* const problem = projectionProblem()) {
            return problem;
        }
    }
    if (m_view_override == nullptr) {
        float view[16];
        if (!computeView(view)) {
            return "the world transform of its game object has no inverse";
        }
    }
    return nullptr;
}

bool CameraComponent::checkUsable(const char* operation) const {
    const char* const reason = getUnusableReason();
    if (reason == nullptr) {
        m_reported = false;
        return true;
    }
    if (!m_reported) {
        m_reported = true;
        const GameObject* const object = getGameObjectPointer();
        const Vector2<float> viewport = getViewportSize();
        const Vector2<float> screen = getScreenSize();
        dbg::print(
            "CameraComponent::%s - WARNING - camera %d of game object '%s' draws and converts nothing: %s "
            "(viewport %g x %g, screen %g x %g, clipping planes %g and %g)",
            operation, id(), object != nullptr ? object->getLabel().c_str() : "", reason,
            static_cast<double>(viewport.x), static_cast<double>(viewport.y), static_cast<double>(screen.x),
            static_cast<double>(screen.y), static_cast<double>(getNear()), static_cast<double>(getFar()));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Conversions

Vector3<float> CameraComponent::screenToWorld(const Vector2<float>& screen) const {
    if (!checkUsable("screenToWorld")) {
        return {};
    }
    const Matrix vp = getViewProjectionMatrix();
    float inv[16];
    if (!camera_matrix::invert(inv, vp.data())) {
        return {};
    }
    const Vector2<float> v = screenToViewport(screen);
    const float nx = 2.0F * v.x - 1.0F;
    const float ny = 2.0F * v.y - 1.0F;
    const Vector3<float> point = unprojectNear(inv, nx, ny);
    return isFinite(point) ? point : Vector3<float>();
}

Ray CameraComponent::screenToWorldRay(const Vector2<float>& screen) const {
    if (!checkUsable("screenToWorldRay")) {
        return {};
    }
    const Matrix vp = getViewProjectionMatrix();
    float inv[16];
    if (!camera_matrix::invert(inv, vp.data())) {
        return {};
    }
    const Vector2<float> v = screenToViewport(screen);
    const float nx = 2.0F * v.x - 1.0F;
    const float ny = 2.0F * v.y - 1.0F;
    const Vector3<float> origin = unprojectNear(inv, nx, ny);
    const float w1 = (inv[3] * nx + inv[7] * ny) + inv[15];
    const Vector3<float> second(((inv[0] * nx + inv[4] * ny) + inv[12]) / w1,
                                ((inv[1] * nx + inv[5] * ny) + inv[13]) / w1,
                                ((inv[2] * nx + inv[6] * ny) + inv[14]) / w1);
    if (!isFinite(origin) || !isFinite(second)) {
        return {};
    }
    // Divided by its length and normalised again, as the engine's normalise leaves a zero vector zero.
    return {origin, (second - origin).normalized().normalized()};
}

Vector2<float> CameraComponent::worldToScreen(const Vector3<float>& q) const {
    if (!checkUsable("worldToScreen")) {
        return {};
    }
    const Matrix vp = getViewProjectionMatrix();
    const float cx = ((q.x * vp[0] + q.y * vp[4]) + q.z * vp[8]) + vp[12];
    const float cy = ((q.x * vp[1] + q.y * vp[5]) + q.z * vp[9]) + vp[13];
    const float w = ((q.x * vp[3] + q.y * vp[7]) + q.z * vp[11]) + vp[15];
    const float nx = cx / w;
    const float ny = cy / w;
    const Vector2<float> s = getScreenSize();
    const Vector2<float> z = getViewportSize();
    const Vector2<float> o = m_viewport_offset;
    const Vector2<float> result(((0.5F * nx + 0.5F) * z.x / s.x + o.x / s.x) - 0.5F,
                                ((0.5F * ny + 0.5F) * z.y / s.y + o.y / s.y) - 0.5F);
    if (!std::isfinite(result.x) || !std::isfinite(result.y)) {
        return {};
    }
    return result;
}

}  // namespace engine::hydra
