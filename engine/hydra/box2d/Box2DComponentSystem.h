#pragma once
// The component system that gives one entity world its 2D rigid-body simulation: it owns the Box2D
// world, makes the physics components (each behind a slot of its own in the same pool block), keeps
// the records behind bodies and joints in the world's pool, and steps the simulation in the world's
// fixed steps. Box2D's units are used unscaled: a body sits at its object's local position x, y and
// turns about z, in radians.
//
// A fixed step runs, by phase:
//  1   the ray casts recorded for drawing are forgotten once a frame has drawn them;
//  75  kinematic bodies take the velocities that carry them to where their objects were moved
//      since the last step; the world steps (10 velocity and 10 position iterations); every
//      dynamic and kinematic body's object takes the body's position and angle; the contacts of
//      the step are queued (ContactListener);
//  85  the step's collision and trigger messages are delivered; breakable joints whose reaction
//      torque or force reached their limit break: the record's signal first, then a JointBroke
//      message to the objects of the joint's bodies, then the record reads destroyed;
//  150 the Box2D joints of the broken records are destroyed, and the records freed.
// The frame's phase 255 marks the recorded ray casts drawn. Joints go otherwise only with one of
// their bodies, when Box2D reports them to the destruction listener.
//
// The system answers ray casts and overlap queries at any time outside the world step (handlers
// included), and draws the Box2D world over the scene through a render sub-system of the world's
// render component system when render_world_debug is on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <box2d/b2_world_callbacks.h>

#include "engine/core/IdGenerator.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/box2d/ContactListener.h"
#include "engine/hydra/box2d/JointKind.h"
#include "engine/hydra/box2d/QueryFilter.h"
#include "engine/hydra/box2d/RayCastHit.h"
#include "engine/hydra/box2d/TriggerOccupancy.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace engine {
struct AABB;
}

class b2Body;
class b2Joint;
class b2World;
struct b2BodyDef;

namespace engine::hydra {

class Box2DRenderComponentSubSystem;

namespace box2d {
class Collider;
class PhysicsComponent;
class RagdollComponent;
class RigidBody;
struct BodyRecord;
struct JointBreakability;
struct JointRecord;
}  // namespace box2d

class Box2DComponentSystem : public ComponentSystem, public b2DestructionListener {
    KR_CLASS(Box2DComponentSystem, ComponentSystem)

    static constexpr std::uint8_t kForgetRaysPhase = 1;
    static constexpr std::uint8_t kStepPhase = 75;
    static constexpr std::uint8_t kBreakPhase = 85;
    static constexpr std::uint8_t kDestroyJointsPhase = 150;
    static constexpr std::uint8_t kMarkRaysDrawnPhase = 255;
    static constexpr std::uint8_t kPriority = 100;
    static constexpr std::int32_t kVelocityIterations = 10;
    static constexpr std::int32_t kPositionIterations = 10;
    static constexpr std::size_t kJointQueueCapacity = 32;
    // Ray casts recorded for drawing between two drawn frames; later ones are not recorded.
    static constexpr std::size_t kMaxRecordedRays = 256;
    static const Vector2<float> kDefaultGravity;

    struct SlotLink {
        SlotLink* next = nullptr;
        SlotLink* prev = nullptr;
    };
    // In front of every physics component, in the same block.
    struct alignas(16) PhysicsComponentSlot : SlotLink {
        box2d::PhysicsComponent* component = nullptr;
        // The component's main body, while it is registered.
        b2Body* body = nullptr;
        // The object's transform when a kinematic body was last brought to it.
        Vector2<float> last_position;
        Vector4<float> last_rotation;
        // The other objects touching the component's sensors.
        box2d::TriggerOccupancy occupancy;
    };

    // A ray cast as the debug drawing shows it: from its start to its hit point, or to its end.
    struct RecordedRay {
        Vector2<float> from;
        Vector2<float> to;
        std::optional<Vector2<float>> hit;
    };

    Box2DComponentSystem();
    // Frees what is left of the Box2D world.
    ~Box2DComponentSystem() override;

    // {1, 100}, {75, 100}, {85, 100}, {150, 100}, {255, 100}.
    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    // BasicPhysicsComponent, CompositePhysicsComponent, Box2DSkeletonRagdollComponent.
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    // Makes the Box2D world with the present gravity and listens to it; adds the debug drawing's
    // sub-system to the world's render component system and Box2DBehavior to its default component
    // system, when the world has them.
    void attach(const MempoolPtr* pool) override;
    // Deletes the Box2D world, without messages; records still left are emptied and freed first.
    void detach() override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    // A component of a physics component or ragdoll class behind its slot; null, with a diagnostic,
    // for any other class and when the pool has no room.
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;

    // b2DestructionListener: for a joint Box2D destroys with one of its bodies, and for the system's
    // own destruction of broken joints. The record is emptied and freed; its other Box2D joint, if
    // any, no longer names it.
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

    // A body made from the definition, with a new record as its user data. Definitions that Box2D
    // would take as broken (values that are not finite, negative damping, an unknown type) have those
    // fields reset to Box2D's defaults, with a diagnostic. Null when there is no world or it is
    // stepping.
    b2Body* createBody(box2d::PhysicsComponent* component, b2BodyDef& def, std::int32_t tag,
                       std::int32_t subBodyIndex);
    // Box2D 2.4 leaves a dynamic body whose colliders have no density (or that has none) without mass,
    // and such a body does not fall; such a body weighs 1 here, as it did before Box2D 2.4. Called
    // wherever Box2D works the mass out again: a new body, a new collider, a new body type.
    static void keepDynamicMass(b2Body* body);
    // Empties the body's handles, destroys it (and with it its colliders and joints) and frees its
    // record. The contacts that end with it are reported once the body is gone.
    void destroyBody(box2d::PhysicsComponent* component, b2Body* body);
    // Registers the component's main body for the kinematic sync and the write-back, from the
    // object's present transform.
    void addPhysicsComponent(box2d::PhysicsComponent* component, b2Body* body);
    void removePhysicsComponent(box2d::PhysicsComponent* component);
    // The ragdolls posed after every world step, in the order they became active.
    void addRagdoll(box2d::RagdollComponent* ragdoll);
    void removeRagdoll(box2d::RagdollComponent* ragdoll);
    [[nodiscard]] const std::vector<box2d::RagdollComponent*>& getRagdolls() const { return m_ragdolls; }
    // A record for the joints (the secondary may be null), set as their user data; breakable with
    // the given limits and signal.
    box2d::JointRecord* createJointRecord(box2d::JointKind kind, b2Joint* primary, b2Joint* secondary,
                                          const std::string& label,
                                          const box2d::JointBreakability* breakability);

    // The object's transform has been written outside the simulation: a kinematic body is not to
    // move across the jump.
    void resyncKinematic(box2d::PhysicsComponent* component);

    [[nodiscard]] const Vector2<float>& getGravity() const { return m_gravity; }
    void setGravity(const Vector2<float>& gravity);

    // Null before attach and after detach.
    [[nodiscard]] b2World* getBox2DWorld() const { return m_world.get(); }
    [[nodiscard]] bool isStepping() const { return m_contacts.isStepping(); }
    [[nodiscard]] box2d::ContactListener& getContactListener() { return m_contacts; }
    [[nodiscard]] std::int32_t getPhysicsComponentCount() const { return m_component_count; }
    [[nodiscard]] std::int32_t getBodyCount() const { return m_body_count; }
    [[nodiscard]] std::int32_t getJointRecordCount() const { return m_joint_record_count; }

    [[nodiscard]] static PhysicsComponentSlot* slotOf(const box2d::PhysicsComponent* component);

    // The phases' work, also for whoever steps the system by hand.
    void stepWorld(float dt);
    // The step's collision and trigger messages first.
    void checkBreakableJoints();
    void destroyMarkedJoints();

    // Queries. Each takes only colliders that the filter accepts and that are not of the excluded
    // body (an empty handle excludes none). Values that are not finite, a negative radius or size
    // are refused with a diagnostic and find nothing.
    //
    // The accepted collider the segment from `from` to `to` meets first.
    [[nodiscard]] std::optional<box2d::RayCastHit> rayCastFindClosest(const Vector2<float>& from,
                                                                      const Vector2<float>& to,
                                                                      const box2d::QueryFilter& filter,
                                                                      const box2d::RigidBody& excluded);
    // `out` is cleared first; colliders come in the broad phase's order.
    void findAllCollidersInCircle(const Vector2<float>& centre, float radius,
                                  const box2d::QueryFilter& filter, const box2d::RigidBody& excluded,
                                  std::vector<box2d::Collider>& out);
    void findAllCollidersInAABB(const AABB& box, const box2d::QueryFilter& filter,
                                const box2d::RigidBody& excluded, std::vector<box2d::Collider>& out);
    // The colliders that the collider's shape meets when its body is moved by `offset`; never those
    // of its own body. Nothing for an invalid collider.
    void findAllCollidersWithCollider(const box2d::Collider& collider, const box2d::QueryFilter& filter,
                                      const Vector2<float>& offset, std::vector<box2d::Collider>& out);

    // Drawing the Box2D world over the scene.
    [[nodiscard]] bool getRenderWorldDebug() const { return m_render_world_debug; }
    void setRenderWorldDebug(bool render);
    // While set, every ray cast is recorded and drawn with the world.
    [[nodiscard]] bool getRenderRaycasts() const { return m_render_raycasts; }
    void setRenderRaycasts(bool render) { m_render_raycasts = render; }
    [[nodiscard]] const std::vector<RecordedRay>& getRecordedRays() const { return m_rays; }
    // Null when the world had no render component system at attach.
    [[nodiscard]] Box2DRenderComponentSubSystem* getRenderSubSystem() const { return m_render_sub_system; }

private:
    [[nodiscard]] float fixedStepRate() const;
    void writeBack();
    void freeBodyRecord(box2d::BodyRecord* record);
    // The joint goodbye's work: the record emptied and freed.
    void releaseJointRecord(b2Joint* joint);
    // What detach does, also for the destructor.
    void releaseWorld();
    // Records of the system that are still left, for a Box2D world about to go.
    void releaseRecords();

    const MempoolPtr* m_pool = nullptr;
    std::unique_ptr<b2World> m_world;
    Vector2<float> m_gravity = kDefaultGravity;
    box2d::ContactListener m_contacts;
    std::int32_t m_component_count = 0;
    std::int32_t m_body_count = 0;
    std::int32_t m_joint_record_count = 0;
    IdGenerator m_body_ids;
    SlotLink m_physics_list;
    std::int32_t m_physics_list_count = 0;
    // Records to break, then records to destroy; a record freed meanwhile is nulled here.
    std::vector<box2d::JointRecord*> m_joint_queue;
    std::vector<b2Joint*> m_scratch_joints;
    // Owned by the world's render component system.
    Box2DRenderComponentSubSystem* m_render_sub_system = nullptr;
    bool m_render_world_debug = false;
    bool m_render_raycasts = false;
    std::vector<RecordedRay> m_rays;
    bool m_rays_drawn = false;
    std::vector<box2d::RagdollComponent*> m_ragdolls;
};

}  // namespace engine::hydra
