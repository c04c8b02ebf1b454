#include "engine/actions/UVAction.h"

#include <cmath>
#include <memory>

#include "engine/math/Matrix4.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/ActorBase.h"

KR_CLASS_IMPL(engine::actions::UVAction, engine::actions::InterpAction, "engine::actions::UVAction")

namespace engine::actions {

namespace {

constexpr float kDegreesToRadians = 0.017453292F;

}  // namespace

UVAction::UVAction(float duration, int curve) : InterpAction(duration, curve) {}

UVAction::~UVAction() = default;

void UVAction::setScale(const Vector2<float>& from, const Vector2<float>& to) {
    m_scale_range = {from, to, true};
}

void UVAction::setLocation(const Vector2<float>& from, const Vector2<float>& to) {
    m_location_range = {from, to, true};
}

void UVAction::setRotation(float from, float to) {
    m_rotation_range = {from * kDegreesToRadians, to * kDegreesToRadians, true};
}

void UVAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target == nullptr) {
        return;
    }
    Matrix4 m;
    if (m_location_range.set) {
        const Vector2<float> location = interpolate(m_location_range.from, m_location_range.to);
        Matrix4 t;
        t(0, 3) = location.x;
        t(1, 3) = location.y;
        m = m * t;
    }
    if (m_rotation_range.set) {
        const float angle = interpolate(m_rotation_range.from, m_rotation_range.to);
        const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
        const auto s = static_cast<float>(std::sin(static_cast<double>(angle)));
        Matrix4 r;
        r(0, 0) = c;
        r(0, 1) = -s;
        r(1, 0) = s;
        r(1, 1) = c;
        m = m * r;
    }
    if (m_scale_range.set) {
        const Vector2<float> scale = interpolate(m_scale_range.from, m_scale_range.to);
        Matrix4 s;
        s(0, 0) = scale.x;
        s(1, 1) = scale.y;
        m = m * s;
    }
    if (const std::shared_ptr<TextureResource> texture = m_target->getMaterialBinding()->getTexture(0)) {
        texture->setUVTransform(m);
    }
}

}  // namespace engine::actions
