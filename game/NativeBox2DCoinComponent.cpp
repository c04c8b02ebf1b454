/*
 * Runs a coin from set-up to collection. Attaching reads the script tables of the world and the
 * coin first, because the look depends on them, and then makes the spin and the sensor. An entry
 * into the sensor is checked in full before the coin's tasks are touched, and ends in the magnet
 * call, in addCoin directly, or in a flight whose closing task calls addCoin. These routes share
 * the m_collected latch, so the payout happens once whichever comes first. The transform and task
 * pointers are cached at attach and compared with the object's live components before later use.
 */
#include "game/NativeBox2DCoinComponent.h"

#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/DestroyTask.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/LuaTableInitialData.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/RotateOffsetTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/VoidCallbackTask.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyDef.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/ColliderDef.h"
#include "engine/hydra/box2d/CollisionCategory.h"
#include "engine/hydra/box2d/TriggerEnter.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/math/Easing.h"
#include "engine/resources/TextureOptions.h"
#include "engine/scene/ScriptHook.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(game::NativeBox2DCoinComponent, engine::hydra::box2d::Box2DBehavior,
              "game::NativeBox2DCoinComponent")
KR_CLASS_METADATA(game::NativeBox2DCoinComponent,
                  engine::hydra::ClassMetadata::forComponent<game::NativeBox2DCoinComponent>(false))

namespace game {

namespace {

using engine::hydra::GameObject;
using engine::hydra::TaskComponent;
using engine::hydra::TransformComponent;

constexpr const char* kAnyPackage = "?";
constexpr const char* kCoinMesh = "mesh/static/pickups/coin";
constexpr const char* kShadowMesh = "mesh/static/pickups/shadow_coin";
constexpr const char* kShadowTexture = "texture/pickups/shadow_coin";
constexpr const char* kCollectEffect = "mesh/pyro/coin_collect.pyro";
constexpr const char* kShadowCollectEffect = "mesh/pyro/shadow_coin_collect.pyro";
constexpr float kScale = 0.16F;
constexpr float kEffectScale = 0.004F;
constexpr float kSpinSeconds = 0.75F;
// An entering object with this label is not itself the collector: its owner, the rider, is.
constexpr const char* kBoostLabel = "boost";

// The texture of a coin of `value`; null for a value that has none.
const char* textureOf(float value) {
    // Exact comparison works because small whole numbers have exact float forms. A value between
    // them, such as 2.5, matches nothing and yields null, and setLooks then sets no texture.
    if (value == 1.0F) {
        return "texture/pickups/coin";
    }
    if (value == 2.0F) {
        return "texture/pickups/double_coin";
    }
    if (value == 3.0F) {
        return "texture/pickups/triple_coin";
    }
    return nullptr;
}

// The script table of the object's first behaviour of class T; empty when there is none.
template <class T>
krlb::Ref tableOf(const GameObject* object) {
    // A null object is accepted, so callers can pass an owner pointer without testing it first.
    const T* const behavior = object != nullptr ? object->getComponent<T>() : nullptr;
    return behavior != nullptr ? behavior->getLua() : krlb::Ref();
}

// Where the coin flies to on a boost: each rider sits differently on it.
Vector3<float> riderSeat(Vector3<float> rider, const std::string& name) {
    if (name == "squirrel") {
        rider.y += 0.3F;
    } else if (name == "hawk") {
        rider.y -= 0.25F;
    } else if (name == "panda") {
        rider.z += 1.5F;
    }
    // A name not listed above leaves the position as it came in. The parameter is a copy, so the
    // caller's vector is untouched; a hawk at y 1.0 gives a seat at y 0.75.
    return rider;
}

}  // namespace

// The order matters: the coin's table must be set before its fields are read, and the fields must
// be read before setLooks uses them. The component must already sit on an object, since the
// pointer is used without a test.
void NativeBox2DCoinComponent::attached(const engine::class_base* initialData) {
    GameObject* const object = getGameObjectPointer();
    m_transform = object->ensureTransform();
    if (const auto* const data = engine::hydra::LuaTableInitialData::fast_cast(initialData)) {
        setLua(data->getTable());
    }
    // Without initial data: the coin's script hears no "attached".
    Box2DBehavior::attached(nullptr);
    if (engine::hydra::World* const world = getWorld()) {
        m_world_table = world->getLua();
    }
    (void)m_world_table.get(m_shadow, "m_shadow");
    (void)getLua().get(m_value, "m_value");
    (void)getLua().get(m_doubler, "m_doubler");
    // Needs m_shadow and m_value, both fetched just above.
    setLooks();

    m_tasks = object->addComponent<TaskComponent>();
    if (m_tasks != nullptr) {
        auto spin = std::make_unique<engine::hydra::LoopTask>();
        // One full turn about y takes 0.75 s, or 480 degrees per second. The linear easing and the
        // whole turn let the loop restart without a visible jump; another angle would make the
        // coin snap at each repeat.
        spin->add(std::make_unique<engine::hydra::RotateOffsetTask>(kSpinSeconds, engine::easing::Lerp,
                                                                    Vector3<float>(0.0F, 360.0F, 0.0F)));
        m_tasks->add(std::move(spin));
    }
    makeSensor();
}

void NativeBox2DCoinComponent::setLooks() {
    auto* const mesh = getGameObjectPointer()->addComponent<engine::hydra::MeshRenderComponent>();
    if (mesh == nullptr) {
        return;
    }
    const engine::TextureOptions options;
    // Shadow mode wins over the value: a shadow coin worth 3 looks like one worth 1, though
    // addCoin still pays by m_value.
    if (m_shadow) {
        mesh->setTexture(engine::URI(kAnyPackage, kShadowTexture), options);
        mesh->setMesh(engine::URI(kAnyPackage, kShadowMesh));
    } else {
        mesh->setMesh(engine::URI(kAnyPackage, kCoinMesh));
        if (const char* const texture = textureOf(m_value)) {
            mesh->setTexture(engine::URI(kAnyPackage, texture), options);
        }
    }
    mesh->setMaterial(engine::URI("builtin", "material/default_opaque"));
    mesh->setScale({kScale, kScale, kScale});
}

void NativeBox2DCoinComponent::makeSensor() {
    GameObject* const object = getGameObjectPointer();
    GameObject* const owner = object->getOwnerPointer();
    GameObject* const grandparent = owner != nullptr ? owner->getOwnerPointer() : nullptr;
    // Without a sensor the coin still shows and spins, but no collector can set it off; only a
    // direct call of addCoin collects it.
    if (grandparent == nullptr) {
        reportOnce("attached", "the coin has no owner's owner; it gets no sensor");
        return;
    }
    // Read once, at attach: the grandparent's x and y place the circle, and z is dropped because
    // the physics is two-dimensional.
    const Vector3<float> base = grandparent->ensureTransform()->getLocalPosition();
    auto* const physics = object->addComponent<engine::hydra::box2d::BasicPhysicsComponent>();
    if (physics == nullptr) {
        reportOnce("attached", "the world makes no physics components; the coin gets no sensor");
        return;
    }
    physics->setBodyType(engine::hydra::box2d::BodyDef::kStatic);
    engine::hydra::box2d::ColliderDef sensor;
    sensor.density = 0.0F;
    sensor.friction = 0.2F;
    sensor.restitution = 0.0F;
    sensor.is_trigger = true;
    // In Box2D a group index of 0 leaves the filtering to the categories and masks below.
    sensor.group_index = 0;
    sensor.collision_categories = engine::hydra::box2d::CollisionCategory::DefaultCategory;
    sensor.collision_mask = engine::hydra::box2d::CollisionCategory::DefaultCategory;
    engine::hydra::box2d::RigidBody body = physics->getBody();
    (void)body.createCircleCollider(sensor, kSensorRadius, {base.x, base.y});
    // Adds to the mask given above, so that objects of GameCategory1 can set off the sensor as
    // well as those of DefaultCategory.
    physics->addCollisionMask(engine::hydra::box2d::CollisionCategory::GameCategory1);
}

// Scripts can remove components, so the cached pointer may be stale. It is only compared here, not
// dereferenced, and callers must use this result instead of m_transform.
TransformComponent* NativeBox2DCoinComponent::transform() const {
    const GameObject* const object = getGameObjectPointer();
    if (object == nullptr || m_transform == nullptr || object->getTransformComponent() != m_transform) {
        return nullptr;
    }
    return m_transform;
}

TaskComponent* NativeBox2DCoinComponent::tasks() const {
    const GameObject* const object = getGameObjectPointer();
    // The lookup must find the very component made in attached. If it finds another TaskComponent,
    // the result is null too, and a boost then collects the coin on the spot.
    if (object == nullptr || m_tasks == nullptr || object->getComponent<TaskComponent>() != m_tasks) {
        return nullptr;
    }
    return m_tasks;
}

// One flag serves all the messages, so only the first problem of a coin is printed, even when a
// later one differs.
void NativeBox2DCoinComponent::reportOnce(const char* operation, const char* what) {
    if (!m_reported) {
        m_reported = true;
        dbg::print("NativeBox2DCoinComponent::%s - WARNING - %s", operation, what);
    }
}

// Removing one of these empty overrides would hand its message back to the base class.
void NativeBox2DCoinComponent::onCollisionStart(const engine::hydra::box2d::CollisionStart& /*message*/) {}
void NativeBox2DCoinComponent::onCollisionStay(const engine::hydra::box2d::CollisionStay& /*message*/) {}
void NativeBox2DCoinComponent::onCollisionEnd(const engine::hydra::box2d::CollisionEnd& /*message*/) {}
void NativeBox2DCoinComponent::onTriggerCancel(const engine::hydra::box2d::TriggerCancel& /*message*/) {}
void NativeBox2DCoinComponent::onTriggerExit(const engine::hydra::box2d::TriggerExit& /*message*/) {}

// Works in two stages: it first finds the collector's script table, returning early when something
// is missing, and then acts. An early return leaves the coin spinning and open to the next
// collector.
void NativeBox2DCoinComponent::onTriggerEnter(const engine::hydra::box2d::TriggerEnter& message) {
    const GameObject* const other = message.getOther().get();
    if (other == nullptr || m_collected) {
        return;
    }
    const bool boost = other->getLabel() == kBoostLabel;
    krlb::Ref collector;
    std::string riderName;
    Vector3<float> riderAt;
    if (!boost) {
        collector = tableOf<engine::hydra::LuaBehavior>(other);
        if (collector.empty()) {
            reportOnce("onTriggerEnter", "the collector has no script behaviour; the coin passes it over");
            return;
        }
    } else {
        const GameObject* const rider = other->getOwnerPointer();
        if (rider == nullptr) {
            reportOnce("onTriggerEnter", "the boost has no rider; the coin passes it over");
            return;
        }
        // The rider's physics behaviour supplies just the name for riderSeat. The magnet flag and
        // the speed come from its script behaviour, so both tables are required.
        const krlb::Ref riderPhysics = tableOf<engine::hydra::box2d::Box2DBehavior>(rider);
        collector = tableOf<engine::hydra::LuaBehavior>(rider);
        if (riderPhysics.empty() || collector.empty() || rider->getTransformComponent() == nullptr) {
            reportOnce("onTriggerEnter",
                       "the boost's rider lacks its physics or script behaviour or its transform; the coin "
                       "passes it over");
            return;
        }
        (void)riderPhysics.get(riderName, "m_name");
        riderAt = rider->getTransformComponent()->getWorldPosition();
    }

    bool magnet = false;
    (void)collector.get(magnet, "m_magnet_active");
    if (magnet) {
        const krlb::Ref holder =
            tableOf<engine::hydra::LuaBehavior>(getGameObjectPointer()->getOwnerPointer());
        if (holder.empty()) {
            reportOnce("onTriggerEnter", "the coin's owner has no script behaviour to magnetise it");
            return;
        }
        // The coin is handed over uncollected: m_collected stays false and the spin goes on. A
        // further entry with the magnet on makes this call again, so addMagnetizedCoin can be
        // called more than once for the same coin.
        engine::callScriptFunction(holder, "addMagnetizedCoin", getLua());
        return;
    }
    // The spin never finishes, so it has to go before a flight is queued behind it. The magnet
    // branch has already returned and keeps its spin.
    if (TaskComponent* const own = tasks()) {
        own->clear();
    }
    if (!boost) {
        addCoin();
        return;
    }
    float speed = 0.0F;
    (void)collector.get(speed, "m_speed");
    Vector3<float> target = riderSeat(riderAt, riderName);
    // Leads the rider by the distance covered during the flight: at speed 10 the target moves 2.0
    // ahead in x. The factor equals kFlightSeconds but is written out here, so the two must change
    // together.
    target.x += 0.2F * speed;
    flyTo(target);
}

void NativeBox2DCoinComponent::flyTo(const Vector3<float>& target) {
    TaskComponent* const own = tasks();
    const TransformComponent* const at = transform();
    if (own == nullptr || at == nullptr) {
        // Nothing to fly with: the rider collects the coin where it is.
        addCoin();
        return;
    }
    // Both ends are world positions, and the task takes their difference: from x 10 to a target at
    // x 14 the offset is 4.
    const Vector3<float> from = at->getWorldPosition();
    own->add(
        std::make_unique<engine::hydra::MoveOffsetTask>(kFlightSeconds, engine::easing::Ramp, target - from));
    // The task outlives a component that a script removes: the call goes through a handle.
    const engine::hydra::ComponentHandle self(this);
    // Queued behind the move, this zero-length task collects the coin when the flight is over.
    // Until then m_collected is false, so the coin can still be collected by another route.
    own->add(std::make_unique<engine::hydra::VoidCallbackTask>(0.0F, [self] {
        if (auto* const coin = self.get<NativeBox2DCoinComponent>()) {
            coin->addCoin();
        }
    }));
}

void NativeBox2DCoinComponent::forceDouble() {
    // Replaces the factor instead of multiplying it, so repeated calls still give 2. attached
    // reads the factor from the script, so a call made before that can be overwritten.
    m_doubler = 2.0F;
}

void NativeBox2DCoinComponent::addCoin() {
    if (m_collected || isDestroyed()) {
        return;
    }
    // Set before any script is called, so a script that calls addCoin again from inside the payout
    // finds the latch closed.
    m_collected = true;
    getLua().set("m_eaten", true);
    // The worth is value times doubler: a triple coin with a doubler of 2 pays 6.
    engine::callScriptFunction(m_world_table, "addCoin", static_cast<double>(m_value * m_doubler));
    // Must come before destroy, because the effect takes its position from the coin's transform.
    playCollectEffect();
    if (GameObject* const object = getGameObjectPointer()) {
        object->destroy();
    }
}

// Reads the shadow mode afresh, so the effect follows the world's mode at collection, which may
// differ from the one the coin's look was chosen by.
void NativeBox2DCoinComponent::playCollectEffect() {
    (void)m_world_table.get(m_shadow, "m_shadow");
    engine::hydra::World* const world = getWorld();
    if (world == nullptr) {
        return;
    }
    // The effect gets an object of its own, because addCoin destroys the coin's object right
    // afterwards.
    GameObject* const effect = world->createGameObject().get();
    if (effect == nullptr) {
        return;
    }
    const TransformComponent* const at = transform();
    // A coin whose transform is gone plays its effect at the origin.
    effect->ensureTransform()->setLocalPosition(at != nullptr ? at->getWorldPosition() : Vector3<float>());
    if (auto* const emitter = effect->addComponent<engine::hydra::pyro::PyroEmitterRenderComponent>()) {
        emitter->setScale({kEffectScale, kEffectScale, kEffectScale});
        emitter->setEmitterFromFile(
            engine::URI(kAnyPackage, m_shadow ? kShadowCollectEffect : kCollectEffect).getURI());
    }
    if (auto* const timer = effect->addComponent<TaskComponent>()) {
        // Removes the whole effect object after one second, whatever length the emitter's file
        // gives the effect.
        timer->add(std::make_unique<engine::hydra::DestroyTask>(kEffectSeconds));
    }
}

}  // namespace game
