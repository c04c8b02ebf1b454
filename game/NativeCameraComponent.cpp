/*
 * Drives the camera with a spring that keeps itself running: activate and reactivate request the
 * first step, and process requests the next one at its end. Clearing m_active stops the chain,
 * since process then returns before asking again. setup should come first, because enterIntro and
 * process both use the distance it stores. Velocity and goal persist between steps, and shake acts
 * through that same velocity.
 */
#include "game/NativeCameraComponent.h"

#include "engine/core/Random.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"

KR_CLASS_IMPL(game::NativeCameraComponent, engine::hydra::LuaBehavior, "game::NativeCameraComponent")
KR_CLASS_METADATA(game::NativeCameraComponent,
                  engine::hydra::ClassMetadata::forComponent<game::NativeCameraComponent>(true))

namespace game {

namespace {
// The intro shot, left of and below the start.
constexpr float kIntroX = -5.0F;
constexpr float kIntroY = -2.6F;
// setup looks at this point: a slight downward tilt.
constexpr Vector3<float> kLookAt{0.0F, -0.45F, 0.0F};
// shake: a draw over [0, 2^31 - 1] scaled into [0, 4), on top of 9.
constexpr double kShakeScale = 1.0 / 536870912.0;
constexpr double kShakeBase = 9.0;
}  // namespace

void NativeCameraComponent::attached(const engine::class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    // Comes after the caching, so that a script reacting to the attach can already call setup and
    // find the transform.
    LuaBehavior::attached(initialData);
}

engine::hydra::TransformComponent* NativeCameraComponent::transform() const {
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    if (object == nullptr || m_transform == nullptr || object->getTransformComponent() != m_transform) {
        return nullptr;
    }
    return m_transform;
}

void NativeCameraComponent::reportOnce(const char* what) {
    if (!m_reported) {
        m_reported = true;
        dbg::print("NativeCameraComponent::process - WARNING - %s; the camera stops following", what);
    }
}

void NativeCameraComponent::setup(float distance, const Vector3<float>& baseOffset) {
    m_distance = distance;
    m_base_offset = baseOffset;
    m_velocity = {};
    m_goal = {};
    // Stops the following but keeps the target and the spring constants, so reactivate can resume
    // with them.
    m_active = false;
    if (engine::hydra::TransformComponent* const own = transform()) {
        own->setLocalPosition({0.0F, 0.0F, distance});
        own->lookAt(kLookAt);
    }
}

void NativeCameraComponent::enterIntro() {
    if (engine::hydra::TransformComponent* const own = transform()) {
        own->setLocalPosition({kIntroX, kIntroY, m_distance});
    }
    // Drops leftover motion, so a spring started afterwards begins at rest. m_active is left as it
    // was.
    m_velocity = {};
    m_goal = {};
}

void NativeCameraComponent::activate(const engine::hydra::GameObjectHandle& target,
                                     const Vector2<float>& targetOffset, bool soft) {
    // Damping is critical at twice the square root of the stiffness. Firm has exactly that, 20 for
    // 100, and settles without overshoot; soft has 4 where about 8.9 would be critical, so it
    // swings past the goal.
    m_stiffness = soft ? kSoftStiffness : kFirmStiffness;
    m_damping = soft ? kSoftDamping : kFirmDamping;
    m_target = target;
    m_target_offset = targetOffset;
    m_active = true;
    requestProcessing(kProcessingDelay);
}

void NativeCameraComponent::removeTarget() {
    m_target = {};
    // Without a target, process adds the offset to the last goal at each step; a zero offset keeps
    // that goal still.
    m_target_offset = {};
}

void NativeCameraComponent::deactivate() {
    m_active = false;
}

void NativeCameraComponent::reactivate() {
    // Does nothing once the target is gone or removed. Otherwise velocity and goal carry on from
    // where they stood.
    if (m_target.get() != nullptr) {
        m_active = true;
        requestProcessing(kProcessingDelay);
    }
}

void NativeCameraComponent::shake() {
    const double kick = static_cast<double>(engine::random::instance().draw()) * kShakeScale + kShakeBase;
    // A draw of 2^30 gives 2 + 9 = 11. Kicks add up, and one given while inactive waits in the
    // velocity until process runs.
    m_velocity.y += static_cast<float>(kick);
}

void NativeCameraComponent::process(float dt) {
    if (!m_active) {
        return;
    }
    engine::hydra::TransformComponent* const own = transform();
    if (own == nullptr) {
        m_active = false;
        reportOnce("the camera object has no transform");
        return;
    }
    Vector2<float> pull = m_goal;
    if (const engine::hydra::GameObject* const target = m_target.get()) {
        const engine::hydra::TransformComponent* const followed = target->getTransformComponent();
        if (followed == nullptr) {
            m_active = false;
            reportOnce("the target has no transform");
            return;
        }
        pull = {followed->getLocalPosition().x, followed->getLocalPosition().y};
    }
    m_goal = pull + m_target_offset;

    const Vector3<float> position = own->getLocalPosition();
    // Velocity is updated first and the new value then moves the position, which keeps the spring
    // steadier than the reverse order. With firm constants, dt 0.016, a camera at rest and a goal
    // 1 away, velocity becomes 1.6 and the spring's move is 0.0256.
    m_velocity.x += dt * (m_stiffness * (m_goal.x - position.x) - m_damping * m_velocity.x);
    m_velocity.y += dt * (m_stiffness * (m_goal.y - position.y) - m_damping * m_velocity.y);
    own->setLocalPosition({position.x + dt * m_velocity.x + m_base_offset.x,
                           position.y + dt * m_velocity.y + m_base_offset.y, m_distance + m_base_offset.z});
    requestProcessing(kProcessingDelay);
}

}  // namespace game
