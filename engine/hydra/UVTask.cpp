/*
 * Turns a task's progress into a texture's UV matrix. The setters store ranges and mark them
 * present, and each update advances the base task before building the matrix, so the texture gets
 * the progress of this update and not of the one before.
 */
#include "engine/hydra/UVTask.h"

#include <utility>

#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::UVTask, engine::hydra::InterpTask, "engine::hydra::UVTask")

namespace engine::hydra {

namespace {
constexpr float kDegreesToRadians = 0.017453292F;
}  // namespace

UVTask::UVTask(float duration, int curve, std::shared_ptr<TextureResource> texture)
    : InterpTask(duration, curve), m_texture(std::move(texture)) {}

UVTask::~UVTask() = default;

void UVTask::setScale(const Vector2<float>& from, const Vector2<float>& to) {
    m_scale = {from, to, true};
}

void UVTask::setLocation(const Vector2<float>& from, const Vector2<float>& to) {
    m_location = {from, to, true};
}

void UVTask::setRotation(float fromDegrees, float toDegrees) {
    // Converted once here, so interpolation runs in radians: 0 to 90 degrees is kept as 0 to about
    // 1.571.
    m_rotation = {fromDegrees * kDegreesToRadians, toDegrees * kDegreesToRadians, true};
}

Matrix4 UVTask::currentTransform() const {
    // Each factor is multiplied on the right, so the order of these blocks sets the product;
    // matrix products do not commute, and swapping two blocks would change the mapping.
    Matrix4 m;
    if (m_location.present) {
        const Vector2<float> l = interpolate(m_location.from, m_location.to);
        m = m * Matrix4::translation(l.x, l.y, 0.0F);
    }
    if (m_rotation.present) {
        m = m * Matrix4::rotationZ(interpolate(m_rotation.from, m_rotation.to));
    }
    if (m_scale.present) {
        const Vector2<float> s = interpolate(m_scale.from, m_scale.to);
        m = m * Matrix4::scaling(s.x, s.y, 0.0F);
    }
    return m;
}

void UVTask::update(GameObject* object, TaskComponent* component, float dt) {
    InterpTask::update(object, component, dt);
    if (m_texture) {
        m_texture->setUVTransform(currentTransform());
    }
}

}  // namespace engine::hydra
