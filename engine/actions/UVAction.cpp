/*
 * Turns up to three ranges into one texture transform: the setters store the ranges, and update
 * advances the clock, interpolates those marked as set and hands the product to the texture. The
 * ranges share one clock and curve.
 */
#include "engine/actions/UVAction.h"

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
    // Converted once here, so update can interpolate radians directly: 90 degrees is stored as
    // about 1.5708.
    m_rotation_range = {from * kDegreesToRadians, to * kDegreesToRadians, true};
}

void UVAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target == nullptr) {
        return;
    }
    // The order of the products matters: with scale 2 and move 0.5, coordinate 0.25 becomes 0.25 *
    // 2 + 0.5 = 1.0, where the reverse order would give 1.5.
    Matrix4 m;
    if (m_location_range.set) {
        const Vector2<float> location = interpolate(m_location_range.from, m_location_range.to);
        m = m * Matrix4::translation(location.x, location.y, 0.0F);
    }
    if (m_rotation_range.set) {
        m = m * Matrix4::rotationZ(interpolate(m_rotation_range.from, m_rotation_range.to));
    }
    if (m_scale_range.set) {
        const Vector2<float> scale = interpolate(m_scale_range.from, m_scale_range.to);
        m = m * Matrix4::scaling(scale.x, scale.y, 1.0F);
    }
    if (const std::shared_ptr<TextureResource> texture = m_target->getMaterialBinding()->getTexture(0)) {
        texture->setUVTransform(m);
    }
}

}  // namespace engine::actions
