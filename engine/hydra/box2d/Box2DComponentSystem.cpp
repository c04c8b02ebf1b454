/*
 * Owns a Box2D world and keeps it in line with the game objects: transforms drive kinematic bodies
 * into the step, and the step's result goes back to the transforms. Components live in the world's
 * pool behind a slot that links them into a ring, while bodies and joints carry pool records
 * reached through Box2D's user data. The phases step the world, then deliver contact events and
 * report overloaded joints, then destroy the joints marked for it. Handlers thus run outside the
 * step but may still destroy bodies or the world, so state is read again after them.
 */
#include "engine/hydra/box2d/Box2DComponentSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/box2d/BasicPhysicsComponent.h"
#include "engine/hydra/box2d/BodyRecord.h"
#include "engine/hydra/box2d/Box2DBehavior.h"
#include "engine/hydra/box2d/Box2DRenderComponentSubSystem.h"
#include "engine/hydra/box2d/Box2DSkeletonRagdollComponent.h"
#include "engine/hydra/box2d/Collider.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/box2d/Joint.h"
#include "engine/hydra/box2d/JointBreakability.h"
#include "engine/hydra/box2d/JointBroke.h"
#include "engine/hydra/box2d/JointRecord.h"
#include "engine/hydra/box2d/PhysicsComponent.h"
#include "engine/hydra/box2d/RagdollComponent.h"
#include "engine/hydra/box2d/UserData.h"
#include "engine/math/AABB.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::Box2DComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::Box2DComponentSystem")
KR_CLASS_METADATA(engine::hydra::Box2DComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::Box2DComponentSystem>())

namespace engine::hydra {

using box2d::BodyRecord;
using box2d::Collider;
using box2d::JointRecord;
using box2d::PhysicsComponent;
using box2d::QueryFilter;
using box2d::RigidBody;

const Vector2<float> Box2DComponentSystem::kDefaultGravity{0.0F, -9.8F};

// The slot sits at the start of a block aligned to 16 bytes and the component follows directly, so
// a slot of 24 bytes, say, would leave the component at a misaligned address.
static_assert(sizeof(Box2DComponentSystem::PhysicsComponentSlot) % 16 == 0,
              "the component behind the slot must stay aligned");

namespace {

constexpr std::size_t kAlignment = 16;

BodyRecord* recordOf(b2Body* body) {
    return box2d::detail::recordFromUserData<BodyRecord>(body->GetUserData().pointer);
}

JointRecord* recordOf(b2Joint* joint) {
    return box2d::detail::recordFromUserData<JointRecord>(joint->GetUserData().pointer);
}

// A quaternion (x, y, z, w) for a turn about z, built from the half angle: a quarter turn of pi/2
// gives z = sin(pi/4) = 0.707 and w = 0.707.
Vector4<float> rotationAbout(float angle) {
    return {0.0F, 0.0F, std::sin(angle * 0.5F), std::cos(angle * 0.5F)};
}

// Resets a field that Box2D would take as broken to its default, with a diagnostic.
template <class T>
void sanitize(bool broken, T& field, const T& fallback, const char* name) {
    if (broken) {
        dbg::print(
            "Box2DComponentSystem::createBody - WARNING - the body's %s is not usable; the default is taken",
            name);
        field = fallback;
    }
}

// Works on the caller's definition in place, before CreateBody sees it. The fields are judged one
// by one, so a bad angle costs the angle and leaves a good position as it was.
void sanitize(b2BodyDef& def) {
    const b2BodyDef defaults;
    sanitize(!def.position.IsValid(), def.position, defaults.position, "position");
    sanitize(!std::isfinite(def.angle), def.angle, defaults.angle, "angle");
    sanitize(!def.linearVelocity.IsValid(), def.linearVelocity, defaults.linearVelocity, "linear velocity");
    sanitize(!std::isfinite(def.angularVelocity), def.angularVelocity, defaults.angularVelocity,
             "angular velocity");
    // Written as a negated comparison because NaN fails every comparison: -1 and NaN are caught
    // here, and positive infinity by the second test.
    sanitize(!(def.linearDamping >= 0.0F) || !std::isfinite(def.linearDamping), def.linearDamping,
             defaults.linearDamping, "linear damping");
    sanitize(!(def.angularDamping >= 0.0F) || !std::isfinite(def.angularDamping), def.angularDamping,
             defaults.angularDamping, "angular damping");
    sanitize(!std::isfinite(def.gravityScale), def.gravityScale, defaults.gravityScale, "gravity scale");
}

bool finite(const Vector2<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// A body without a record cannot be named by a RigidBody, so its fixture yields an empty Collider.
Collider colliderOf(b2Fixture* fixture) {
    BodyRecord* const record = recordOf(fixture->GetBody());
    return record == nullptr ? Collider() : Collider(RigidBody(record), fixture);
}

// What every query rejects: sensors, colliders outside the mask, the excluded body, and bodies that
// are not dynamic or not awake when the filter asks for those.
bool accepted(const b2Fixture* fixture, const QueryFilter& filter, const b2Body* excluded) {
    // The mask needs one shared bit: category 4 passes a mask of 6 (4 & 6 = 4), and a mask of 0
    // rejects everything. A null excluded body excludes nothing, since a fixture here has a body.
    const b2Body* const body = fixture->GetBody();
    return !fixture->IsSensor() &&
           (static_cast<std::int32_t>(fixture->GetFilterData().categoryBits) & filter.collision_mask) != 0 &&
           body != excluded && (!filter.dynamic_bodies_only || body->GetType() == b2_dynamicBody) &&
           (!filter.awake_only || body->IsAwake());
}

// Keeps the nearest accepted hit. A rejected fixture answers -1, which leaves the ray as it was
// clipped: answering 1 would open it to its full length again, and a farther collider reported
// later would then replace the nearest.
class FindFirstColliderWithRay final : public b2RayCastCallback {
public:
    FindFirstColliderWithRay(const QueryFilter& filter, const b2Body* excluded)
        : m_filter(filter), m_excluded(excluded) {}

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
        if (!accepted(fixture, m_filter, m_excluded)) {
            return -1.0F;
        }
        // Box2D reports fixtures in no order of distance, so the nearest is worked out here: hits
        // at 0.8, then 0.3, leave 0.3.
        if (m_fixture == nullptr || fraction < m_fraction) {
            m_fixture = fixture;
            m_point = point;
            m_normal = normal;
            m_fraction = fraction;
        }
        // Returning the fraction clips the ray to the nearest hit so far, which spares Box2D from
        // visiting what lies farther away.
        return m_fraction;
    }

    // Turns the stored fixture into a Collider only once the cast is over, so hits that were
    // replaced on the way cost no lookup. Without an accepted hit there is no result.
    [[nodiscard]] std::optional<box2d::RayCastHit> hit() const {
        if (m_fixture == nullptr) {
            return std::nullopt;
        }
        return box2d::RayCastHit{
            colliderOf(m_fixture), {m_normal.x, m_normal.y}, {m_point.x, m_point.y}, m_fraction};
    }

private:
    QueryFilter m_filter;
    const b2Body* m_excluded;
    b2Fixture* m_fixture = nullptr;
    b2Vec2 m_point;
    b2Vec2 m_normal;
    // Starts at the far end of the ray, where a fraction of 1 is the `to` point.
    float m_fraction = 1.0F;
};

// Every accepted fixture whose proxy's box meets the query box; with high precision only those
// whose shape (any child of a chain) overlaps the query shape.
class FindCollidersWithShapeQueryCallback final : public b2QueryCallback {
public:
    FindCollidersWithShapeQueryCallback(std::vector<Collider>& out, const QueryFilter& filter,
                                        const b2Shape& shape, const b2Transform& transform,
                                        const b2Body* excluded)
        : m_out(out), m_filter(filter), m_shape(shape), m_transform(transform), m_excluded(excluded) {}

    bool ReportFixture(b2Fixture* fixture) override {
        if (!accepted(fixture, m_filter, m_excluded)) {
            return true;
        }
        // Box2D keeps a proxy's box somewhat larger than its shape, so this quick path can also
        // give colliders that are near the query box without touching it.
        if (!m_filter.high_precision) {
            m_out.push_back(colliderOf(fixture));
            return true;
        }
        const b2Shape* const shape = fixture->GetShape();
        const b2Transform& transform = fixture->GetBody()->GetTransform();
        for (std::int32_t child = 0; child < shape->GetChildCount(); ++child) {
            // One overlapping child is enough; leaving the loop here keeps a chain from being
            // added once for each child that overlaps. The query shape takes part with its child
            // 0.
            if (b2TestOverlap(&m_shape, 0, shape, child, m_transform, transform)) {
                m_out.push_back(colliderOf(fixture));
                break;
            }
        }
        // True asks Box2D for the next fixture; false would end the query early, so rejected
        // fixtures answer true as well.
        return true;
    }

private:
    // Holds references to the caller's list and shape, so both must outlive the QueryAABB call
    // that uses this object.
    std::vector<Collider>& m_out;
    QueryFilter m_filter;
    const b2Shape& m_shape;
    b2Transform m_transform;
    const b2Body* m_excluded;
};

}  // namespace

// The list head is a sentinel that points to itself when the list is empty. Linking and unlinking
// therefore need no null tests, and a walk ends when it meets the sentinel again.
Box2DComponentSystem::Box2DComponentSystem() {
    m_physics_list.next = &m_physics_list;
    m_physics_list.prev = &m_physics_list;
    m_joint_queue.reserve(kJointQueueCapacity);
    m_scratch_joints.reserve(2);
}

// releaseWorld returns at once if detach has already run, so slots that are still linked are taken
// out here. The loop ends because each removal moves the head's next link on.
Box2DComponentSystem::~Box2DComponentSystem() {
    releaseWorld();
    while (m_physics_list.next != &m_physics_list) {
        removePhysicsComponent(static_cast<PhysicsComponentSlot*>(m_physics_list.next)->component);
    }
}

// The listed order is the order the work depends on: step, then break checks on the step's
// reactions, then destruction of what broke. The last phase is handled by variableUpdate, the
// others by update.
void Box2DComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kForgetRaysPhase, kPriority});
    out.push_back({kStepPhase, kPriority});
    out.push_back({kBreakPhase, kPriority});
    out.push_back({kDestroyJointsPhase, kPriority});
    out.push_back({kMarkRaysDrawnPhase, kPriority});
}

void Box2DComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&box2d::BasicPhysicsComponent::staticClassInfo());
    out.push_back(&box2d::CompositePhysicsComponent::staticClassInfo());
    out.push_back(&box2d::Box2DSkeletonRagdollComponent::staticClassInfo());
}

// The pool is kept by pointer and not owned, so it must outlive the records and components
// allocated from it. The Box2D world is made even when there is no engine world; only the drawing
// and the behaviour type are then left out.
void Box2DComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
    // Uses the stored gravity, so a setGravity made before attach takes effect here.
    m_world = std::make_unique<b2World>(b2Vec2(m_gravity.x, m_gravity.y));
    m_world->SetDestructionListener(this);
    m_world->SetContactListener(&m_contacts);
    World* const world = getWorld();
    if (world == nullptr) {
        return;
    }
    if (auto* const render = world->getComponentSystem<RenderComponentSystem>()) {
        auto* const held = Box2DRenderComponentSubSystem::fast_cast(
            render->addSubSystem(std::make_unique<Box2DRenderComponentSubSystem>(*this)));
        // A world draws one physics system: a second one finds the first's sub-system in place.
        m_render_sub_system = held != nullptr && held->getPhysicsSystem() == this ? held : nullptr;
        if (m_render_sub_system != nullptr) {
            // Passes on a debug flag that was set before the sub-system existed.
            m_render_sub_system->setEnabled(m_render_world_debug);
        }
    }
    if (auto* const defaults = world->getComponentSystem<DefaultComponentSystem>()) {
        defaults->addComponentType<box2d::Box2DBehavior>();
    }
}

void Box2DComponentSystem::detach() {
    releaseWorld();
}

// The order matters: the contact listener goes first so that the teardown reports nothing, and the
// records are freed while the world is still there, because they are found through its joint and
// body lists. A second call finds no world and does nothing.
void Box2DComponentSystem::releaseWorld() {
    if (!m_world) {
        return;
    }
    m_world->SetContactListener(nullptr);
    m_contacts.discardAll();
    releaseRecords();
    m_world->SetDestructionListener(nullptr);
    m_world.reset();
    // The render component system may be gone already; the sub-system watches this system's life.
    m_render_sub_system = nullptr;
}

// Unlinks components first, since their slots hold pointers to bodies that are about to go. The
// Box2D joints and bodies themselves stay until the world is reset, which is why walking on with
// GetNext is still valid after a record is freed.
void Box2DComponentSystem::releaseRecords() {
    while (m_physics_list.next != &m_physics_list) {
        removePhysicsComponent(static_cast<PhysicsComponentSlot*>(m_physics_list.next)->component);
    }
    // Joints first: their records are reached through the joint list, which the bodies' go clears.
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        releaseJointRecord(joint);
    }
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (BodyRecord* const record = recordOf(body)) {
            // Cleared before the record is freed, so that nobody can reach freed memory through
            // the body.
            body->GetUserData().pointer = 0;
            freeBodyRecord(record);
        }
    }
}

// Keeps the old gravity when either part is NaN or infinite. The value is stored even without a
// Box2D world, for attach to use.
void Box2DComponentSystem::setGravity(const Vector2<float>& gravity) {
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y)) {
        dbg::print("Box2DComponentSystem::setGravity - WARNING - the gravity is not finite");
        return;
    }
    m_gravity = gravity;
    if (m_world) {
        m_world->SetGravity(b2Vec2(gravity.x, gravity.y));
    }
}

// Steps per second, used to turn movement per step into velocity and solver impulses into forces.
// Without a world it is 0, which gives kinematic bodies no velocity.
float Box2DComponentSystem::fixedStepRate() const {
    const World* const world = getWorld();
    return world == nullptr ? 0.0F : world->getOneOverDt();
}

// ---------------------------------------------------------------------------------------------
// Components

Box2DComponentSystem::PhysicsComponentSlot* Box2DComponentSystem::slotOf(const PhysicsComponent* component) {
    // Steps back over the slot that createComponent placed directly before the component. It is
    // valid only for components made there; any other address would give a false slot.
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<PhysicsComponent*>(component));
    return reinterpret_cast<PhysicsComponentSlot*>(bytes - sizeof(PhysicsComponentSlot));
}

// Lays out one block as slot, then component, and builds both in place. Returns null, with a
// diagnostic, for a class of the wrong kind, a missing pool or an exhausted one. The component is
// not yet in the physics list: that waits for addPhysicsComponent, which needs a body.
Component* Box2DComponentSystem::createComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    const bool ragdoll = cls.isA(box2d::RagdollComponent::staticClassInfo());
    if ((!cls.isA(PhysicsComponent::staticClassInfo()) && !ragdoll) || metadata == nullptr ||
        metadata->constructInPlace == nullptr) {
        dbg::print("Box2DComponentSystem::createComponent - WARNING - %s is no physics component class",
                   cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("Box2DComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    // The class's own size is used, so a derived component gets the room it needs and not just
    // that of its base.
    void* const block =
        mempool_memalign(m_pool->get(), kAlignment, sizeof(PhysicsComponentSlot) + cls.m_size);
    if (block == nullptr) {
        dbg::print("Box2DComponentSystem::createComponent - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const slot = new (block) PhysicsComponentSlot();
    auto* const made = static_cast<Component*>(
        metadata->constructInPlace(static_cast<unsigned char*>(block) + sizeof(PhysicsComponentSlot)));
    // A ragdoll's slot stays empty: it has no body of its own.
    auto* const component = ragdoll ? nullptr : static_cast<PhysicsComponent*>(made);
    slot->component = component;
    ++m_component_count;
    return made;
}

// Undoes createComponent in reverse: unlink, destroy the component, destroy the slot, free the
// block. The class test has to come before destruction, as it needs a living object.
void Box2DComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    auto* const bytes = reinterpret_cast<unsigned char*>(component);
    auto* const slot = reinterpret_cast<PhysicsComponentSlot*>(bytes - sizeof(PhysicsComponentSlot));
    if (auto* const ragdoll = box2d::RagdollComponent::fast_cast(component)) {
        removeRagdoll(ragdoll);
    } else {
        auto* const physics = static_cast<PhysicsComponent*>(component);
        removePhysicsComponent(physics);
        // Contact records may still name this component, so they have to let go of it before its
        // memory is returned.
        m_contacts.forgetComponent(physics);
    }
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    slot->~PhysicsComponentSlot();
    // The block begins at the slot, so the slot's address goes back to the pool, not the
    // component's.
    mempool_free(m_pool->get(), slot);
    --m_component_count;
}

// Appends the slot just before the sentinel, so walks follow the order of adding. A non-null next
// link means already listed: a second add is ignored, even with another body. Refusing a null body
// lets stepWorld and writeBack use slot->body without a test.
void Box2DComponentSystem::addPhysicsComponent(PhysicsComponent* component, b2Body* body) {
    PhysicsComponentSlot* const slot = slotOf(component);
    if (slot->next != nullptr || body == nullptr) {
        return;
    }
    slot->body = body;
    slot->prev = m_physics_list.prev;
    slot->next = &m_physics_list;
    m_physics_list.prev->next = slot;
    m_physics_list.prev = slot;
    ++m_physics_list_count;
    // Takes the current pose as the starting point; otherwise the first kinematic step would
    // measure its velocity from an unrelated pose.
    resyncKinematic(component);
}

// Nulling the links marks the slot as unlisted, which makes a second removal harmless and a later
// add possible.
void Box2DComponentSystem::removePhysicsComponent(PhysicsComponent* component) {
    PhysicsComponentSlot* const slot = slotOf(component);
    if (slot->next == nullptr) {
        return;
    }
    slot->prev->next = slot->next;
    slot->next->prev = slot->prev;
    slot->next = nullptr;
    slot->prev = nullptr;
    slot->body = nullptr;
    --m_physics_list_count;
}

// Makes the object's present pose the last known one, so the next step sees no movement and gives
// a kinematic body zero velocity. Needed when a pose change should not count as motion.
void Box2DComponentSystem::resyncKinematic(PhysicsComponent* component) {
    GameObject* const object = component->getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    const TransformComponent* const transform = object->ensureTransform();
    PhysicsComponentSlot* const slot = slotOf(component);
    slot->last_position = {transform->getLocalPosition().x, transform->getLocalPosition().y};
    slot->last_rotation = transform->getOrientation();
}

// ---------------------------------------------------------------------------------------------
// Bodies and joint records

b2Body* Box2DComponentSystem::createBody(PhysicsComponent* component, b2BodyDef& def, std::int32_t tag,
                                         std::int32_t subBodyIndex) {
    // Box2D does not create bodies while it is stepping, so the lock is tested before any memory
    // is taken.
    if (!m_world || m_world->IsLocked()) {
        dbg::print("Box2DComponentSystem::createBody - WARNING - the physics world is %s",
                   m_world ? "stepping" : "not there");
        return nullptr;
    }
    void* const block = mempool_memalign(m_pool->get(), kAlignment, sizeof(BodyRecord));
    if (block == nullptr) {
        dbg::print("Box2DComponentSystem::createBody - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const record = new (block) BodyRecord();
    record->m_component = component;
    record->m_system = this;
    // The tag and the index keep their low 16 bits; an index of -1, for example, is held as 65535.
    record->m_tag = static_cast<std::uint16_t>(tag);
    record->m_sub_body_index = static_cast<std::uint16_t>(subBodyIndex);
    record->m_id = m_body_ids.next();
    sanitize(def);
    // The user data is set in the definition, so the body carries its record from the moment it
    // exists.
    def.userData.pointer = box2d::detail::userDataOf(record);
    record->m_body = m_world->CreateBody(&def);
    // Needed because the new body has no fixture yet, and so no mass of its own.
    keepDynamicMass(record->m_body);
    ++m_body_count;
    return record->m_body;
}

void Box2DComponentSystem::keepDynamicMass(b2Body* body) {
    // The negated test takes in NaN along with 0. The lock test is there because Box2D ignores
    // SetMassData during a step.
    if (body->GetType() == b2_dynamicBody && !(body->GetMass() > 0.0F) && !body->GetWorld()->IsLocked()) {
        // Box2D sets the unit mass for a mass of 0, and keeps the inertia at 0.
        b2MassData data;
        data.mass = 0.0F;
        data.center.SetZero();
        data.I = 0.0F;
        body->SetMassData(&data);
    }
}

void Box2DComponentSystem::destroyBody(PhysicsComponent* /*component*/, b2Body* body) {
    if (body == nullptr || !m_world) {
        return;
    }
    if (m_world->IsLocked()) {
        // Nothing of ours runs inside the step; a body cannot go there without Box2D's world breaking.
        dbg::print("Box2DComponentSystem::destroyBody - WARNING - the physics world is stepping");
        return;
    }
    // The contacts that end with the body speak once it is gone, never inside Box2D's walk of them.
    const box2d::ContactListener::Deferral deferral(m_contacts);
    BodyRecord* const record = recordOf(body);
    // The handles are emptied before DestroyBody. freeBodyRecord does it again because
    // releaseRecords reaches that method directly.
    if (record != nullptr) {
        box2d::RigidBody::emptyAll(*record);
    }
    m_contacts.beginBodyDestruction(body);
    // Box2D also destroys the joints attached to the body here and announces each through
    // SayGoodbye, which frees their records. The body's own record has to last until the contacts
    // have ended, so it is freed afterwards.
    m_world->DestroyBody(body);
    m_contacts.endBodyDestruction();
    if (record != nullptr) {
        freeBodyRecord(record);
    }
}

void Box2DComponentSystem::freeBodyRecord(BodyRecord* record) {
    box2d::RigidBody::emptyAll(*record);
    record->~BodyRecord();
    mempool_free(m_pool->get(), record);
    --m_body_count;
}

JointRecord* Box2DComponentSystem::createJointRecord(box2d::JointKind kind, b2Joint* primary,
                                                     b2Joint* secondary, const std::string& label,
                                                     const box2d::JointBreakability* breakability) {
    // One record serves a joint built from one or two Box2D joints; both then point to it, and the
    // secondary may be null.
    void* const block = mempool_memalign(m_pool->get(), kAlignment, sizeof(JointRecord));
    if (block == nullptr) {
        // A joint without a record is still destroyed with its bodies; it only cannot be named.
        dbg::print("Box2DComponentSystem::createJointRecord - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const record = new (block) JointRecord();
    record->m_primary = primary;
    record->m_secondary = secondary;
    record->m_world = getWorld();
    record->m_kind = kind;
    record->m_label = label;
    if (breakability != nullptr) {
        record->m_breakable = true;
        // Stored squared so that the check needs no square root: a limit of 10 becomes 100, and a
        // force of (6, 8) gives 36 + 64 = 100, which already breaks the joint.
        record->m_max_force_sqrd = breakability->max_reaction_force * breakability->max_reaction_force;
        record->m_max_torque = breakability->max_torque;
        record->m_on_break = breakability->on_break;
    }
    for (b2Joint* const joint : {primary, secondary}) {
        if (joint != nullptr) {
            joint->GetUserData().pointer = box2d::detail::userDataOf(record);
        }
    }
    ++m_joint_record_count;
    return record;
}

// Box2D calls this for joints that go along with a body, not for an explicit DestroyJoint;
// destroyMarkedJoints therefore releases the record itself.
void Box2DComponentSystem::SayGoodbye(b2Joint* joint) {
    releaseJointRecord(joint);
}

// Frees the record shared by a joint pair exactly once. Both user data pointers are cleared first,
// so when the second joint of the pair comes through here it finds no record and returns.
void Box2DComponentSystem::releaseJointRecord(b2Joint* joint) {
    JointRecord* const record = recordOf(joint);
    if (record == nullptr) {
        return;
    }
    for (b2Joint* const own : {record->m_primary, record->m_secondary}) {
        if (own != nullptr) {
            own->GetUserData().pointer = 0;
        }
    }
    // A handler may have destroyed a body while its joint waited to break.
    for (JointRecord*& queued : m_joint_queue) {
        if (queued == record) {
            queued = nullptr;
        }
    }
    box2d::Joint::emptyAll(*record);
    record->~JointRecord();
    mempool_free(m_pool->get(), record);
    --m_joint_record_count;
}

// Box2D requires this overload; records here belong to bodies and joints, so a fixture leaves
// nothing to release.
void Box2DComponentSystem::SayGoodbye(b2Fixture* /*fixture*/) {}

// ---------------------------------------------------------------------------------------------
// The step

void Box2DComponentSystem::update(std::uint32_t phase, float dt) {
    switch (phase) {
        case kForgetRaysPhase:
            // Rays are dropped only after a variable update has marked them as drawn. If two
            // rounds of update pass without one in between, the rays of both stay for the next
            // drawing.
            if (m_rays_drawn) {
                m_rays.clear();
                m_rays_drawn = false;
            }
            break;
        case kStepPhase:
            stepWorld(dt);
            break;
        case kBreakPhase:
            checkBreakableJoints();
            break;
        case kDestroyJointsPhase:
            destroyMarkedJoints();
            break;
        default:
            break;
    }
}

void Box2DComponentSystem::variableUpdate(std::uint32_t phase, float /*dt*/, float /*alpha*/) {
    if (phase == kMarkRaysDrawnPhase) {
        m_rays_drawn = true;
    }
}

// Runs in fixed order: kinematic velocities and joint stiffness in, the Box2D step, transforms
// out, ragdolls last. The step has to be finished before writeBack reads the bodies.
void Box2DComponentSystem::stepWorld(float dt) {
    if (!m_world) {
        return;
    }
    // Starts the step with empty contact queues, so checkBreakableJoints later delivers this
    // step's events and no older ones.
    m_contacts.clearQueues();
    const float rate = fixedStepRate();
    // A kinematic body is moved by its transform: it gets the velocity that covers the distance
    // since the last step. This replaces any velocity set on the body by other means.
    for (SlotLink* link = m_physics_list.next; link != &m_physics_list; link = link->next) {
        auto* const slot = static_cast<PhysicsComponentSlot*>(link);
        b2Body* const body = slot->body;
        if (body->GetType() != b2_kinematicBody) {
            continue;
        }
        const TransformComponent* const transform =
            slot->component->getGameObjectPointer()->ensureTransform();
        const Vector3<float>& t = transform->getLocalPosition();
        const Vector2<float>& p = slot->last_position;
        const Vector4<float>& pq = slot->last_rotation;
        const Vector4<float>& q = transform->getOrientation();
        // At 60 steps per second, a move from x = 1.0 to 1.5 gives 0.5 * 60 = 30 units per second,
        // and one step of 1/60 s lands the body on 1.5.
        body->SetLinearVelocity(b2Vec2((t.x - p.x) * rate, (t.y - p.y) * rate));
        // The bracket is the z part of the turn from the old orientation to the new, the sine of
        // half its angle. Doubled, it is close to the angle for small turns: 0.1 rad at rate 60
        // gives 2 * sin(0.05) * 60 = 5.998 rad/s.
        body->SetAngularVelocity(2.0F * (pq.w * q.z - pq.z * q.w + pq.x * q.y - pq.y * q.x) * rate);
    }
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        if (JointRecord* const record = recordOf(joint)) {
            record->m_broken = false;
            // Box2D's stiffness stands for the bodies' masses at the time it was worked out.
            if (joint == record->m_primary && record->isSoft()) {
                record->refreshStiffness();
            }
        }
    }
    m_contacts.setStepping(true);
    m_world->Step(dt, kVelocityIterations, kPositionIterations);
    m_world->ClearForces();
    m_contacts.setStepping(false);
    writeBack();
    // A ragdoll only writes its skeleton's pose, so the list holds still while it is walked.
    for (box2d::RagdollComponent* const ragdoll : m_ragdolls) {
        ragdoll->ragdollUpdate(dt);
    }
}

// Ignores null and a ragdoll that is already listed, since a double entry would update it twice
// per step.
void Box2DComponentSystem::addRagdoll(box2d::RagdollComponent* ragdoll) {
    if (ragdoll != nullptr && std::find(m_ragdolls.begin(), m_ragdolls.end(), ragdoll) == m_ragdolls.end()) {
        m_ragdolls.push_back(ragdoll);
    }
}

// Does nothing for a ragdoll that was not added; destroyComponent depends on this, as it calls
// here for every ragdoll.
void Box2DComponentSystem::removeRagdoll(box2d::RagdollComponent* ragdoll) {
    std::erase(m_ragdolls, ragdoll);
}

// Copies the simulated pose to the transforms. Static bodies are skipped, as the step does not
// move them.
void Box2DComponentSystem::writeBack() {
    for (SlotLink* link = m_physics_list.next; link != &m_physics_list; link = link->next) {
        auto* const slot = static_cast<PhysicsComponentSlot*>(link);
        const b2Body* const body = slot->body;
        const b2BodyType type = body->GetType();
        if (type == b2_staticBody) {
            continue;
        }
        TransformComponent* const transform = slot->component->getGameObjectPointer()->ensureTransform();
        const b2Vec2& position = body->GetPosition();
        const Vector3<float>& old = transform->getLocalPosition();
        // The simulation is flat, so the depth z is kept from the transform. The orientation, by
        // contrast, is replaced by a pure turn about z.
        transform->setLocalPosition({position.x, position.y, old.z});
        transform->setOrientation(rotationAbout(body->GetAngle()));
        // Remembers what was just written, so the next step measures only movement made by others
        // since. This is not kept up for dynamic bodies: one that turns kinematic needs
        // resyncKinematic first.
        if (type == b2_kinematicBody) {
            slot->last_position = {position.x, position.y};
            slot->last_rotation = transform->getOrientation();
        }
    }
}

void Box2DComponentSystem::checkBreakableJoints() {
    if (!m_world) {
        return;
    }
    // Events go out before the joints are judged, so a joint whose body a handler destroys is no
    // longer in the list below.
    m_contacts.deliverEvents();
    // A handler may have destroyed the world, and with it this system's Box2D world.
    if (!m_world) {
        return;
    }
    const float rate = fixedStepRate();
    m_joint_queue.clear();
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        JointRecord* const record = recordOf(joint);
        // m_broken holds until the next step resets it, so one step reports a joint at most once.
        // Joints marked as destroyed, or with a disabled body, are passed over.
        if (record == nullptr || !record->m_breakable || record->m_broken || record->m_destroyed ||
            !joint->GetBodyA()->IsEnabled() || !joint->GetBodyB()->IsEnabled()) {
            continue;
        }
        // Both limits are inclusive, and the force is worked out only when the torque alone did
        // not break the joint.
        bool broken = std::fabs(joint->GetReactionTorque(rate)) >= record->m_max_torque;
        if (!broken) {
            const b2Vec2 force = joint->GetReactionForce(rate);
            broken = force.x * force.x + force.y * force.y >= record->m_max_force_sqrd;
        }
        if (broken) {
            record->m_broken = true;
            // Broken joints are collected first and reported afterwards, because handlers may
            // change the joint list that is being walked here.
            m_joint_queue.push_back(record);
        }
    }
    // Handlers may destroy bodies, and with them queued records (SayGoodbye nulls their entries).
    for (std::size_t i = 0; i < m_joint_queue.size(); ++i) {
        JointRecord* const record = m_joint_queue[i];
        if (record == nullptr || record->m_destroyed) {
            continue;
        }
        box2d::JointBroke message{box2d::Joint(record)};
        // A copy: the callback may destroy a body and with it the record that holds the signal.
        const box2d::Joint::BreakSignal onBreak = record->m_on_break;
        onBreak(message.getJoint());
        // The entry is the sign that the record still lives: releaseJointRecord nulls it. After
        // any handler the queue is asked, not the record pointer.
        if (m_joint_queue[i] == nullptr) {
            continue;
        }
        // Four places suffice: at most two joints with two bodies each. Handles are kept instead
        // of pointers, since a receiver may destroy a later one.
        GameObjectHandle receivers[4];
        std::size_t count = 0;
        for (b2Joint* const joint : {record->m_primary, record->m_secondary}) {
            if (joint == nullptr) {
                continue;
            }
            for (b2Body* const body : {joint->GetBodyA(), joint->GetBodyB()}) {
                const BodyRecord* const bodyRecord = recordOf(body);
                if (bodyRecord == nullptr || bodyRecord->m_component == nullptr) {
                    continue;
                }
                const GameObjectHandle object = bodyRecord->m_component->getGameObject();
                bool seen = false;
                for (std::size_t k = 0; k < count; ++k) {
                    seen = seen || receivers[k] == object;
                }
                // An object is told once, even if it owns several of the bodies; a pair of joints
                // between the same two objects gives two receivers, not four.
                if (!seen) {
                    receivers[count++] = object;
                }
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            // Resolved right before sending, so an object that went away during an earlier message
            // is skipped.
            if (GameObject* const object = receivers[k].get()) {
                object->sendMessage(&message, GameObject::kThisObject);
            }
        }
        if (m_joint_queue[i] != nullptr) {
            // Only marks the joint; the Box2D joint stays until destroyMarkedJoints runs in its
            // own phase.
            record->m_destroyed = true;
        }
    }
    m_joint_queue.clear();
}

void Box2DComponentSystem::destroyMarkedJoints() {
    if (!m_world) {
        return;
    }
    m_joint_queue.clear();
    // Collects before destroying, because DestroyJoint frees the joint whose next link this walk
    // needs. m_scheduled keeps a pair, met twice in the list, from being queued twice.
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        JointRecord* const record = recordOf(joint);
        if (record != nullptr && record->m_destroyed && !record->m_scheduled) {
            record->m_scheduled = true;
            m_joint_queue.push_back(record);
        }
    }
    for (JointRecord* const record : m_joint_queue) {
        if (record == nullptr) {
            continue;
        }
        // The joints are copied out because the first releaseJointRecord frees the record that
        // names them. For the second joint of a pair that call then finds no record, and only
        // DestroyJoint remains to be done.
        m_scratch_joints.clear();
        m_scratch_joints.push_back(record->m_primary);
        m_scratch_joints.push_back(record->m_secondary);
        for (b2Joint* const joint : m_scratch_joints) {
            if (joint != nullptr) {
                releaseJointRecord(joint);
                m_world->DestroyJoint(joint);
            }
        }
    }
    m_joint_queue.clear();
}

// ---------------------------------------------------------------------------------------------
// Queries

std::optional<box2d::RayCastHit> Box2DComponentSystem::rayCastFindClosest(const Vector2<float>& from,
                                                                          const Vector2<float>& to,
                                                                          const QueryFilter& filter,
                                                                          const RigidBody& excluded) {
    // Gives no hit for a missing world, a ray that is not finite or one without length. Only the
    // last of these still goes on to be recorded for drawing.
    if (!m_world) {
        return std::nullopt;
    }
    if (!finite(from) || !finite(to)) {
        dbg::print("Box2DComponentSystem::rayCastFindClosest - WARNING - the ray is not finite");
        return std::nullopt;
    }
    std::optional<box2d::RayCastHit> hit;
    // Box2D needs a ray of some length; one without meets nothing.
    if (from != to) {
        FindFirstColliderWithRay callback(filter, excluded.getBox2DBody());
        m_world->RayCast(&callback, b2Vec2(from.x, from.y), b2Vec2(to.x, to.y));
        hit = callback.hit();
    }
    // Beyond the limit further rays are not recorded, though their results are still returned.
    if (m_render_raycasts && m_rays.size() < kMaxRecordedRays) {
        m_rays.push_back({from, to, hit ? std::optional(hit->intersection_point) : std::nullopt});
    }
    return hit;
}

void Box2DComponentSystem::findAllCollidersInCircle(const Vector2<float>& centre, float radius,
                                                    const QueryFilter& filter, const RigidBody& excluded,
                                                    std::vector<Collider>& out) {
    // The list is emptied before any test, so a failed query leaves no results of an earlier one
    // behind.
    out.clear();
    if (!m_world) {
        return;
    }
    // A radius of 0 is allowed and asks for a point.
    if (!finite(centre) || !std::isfinite(radius) || radius < 0.0F) {
        dbg::print("Box2DComponentSystem::findAllCollidersInCircle - WARNING - the circle is not usable");
        return;
    }
    b2CircleShape circle;
    circle.m_radius = radius;
    // The centre is placed in the shape itself, so the transform stays the identity.
    circle.m_p.Set(centre.x, centre.y);
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    // The box around the circle picks the candidates: centre (2, 1) with radius 0.5 gives (1.5,
    // 0.5) to (2.5, 1.5). Its corners lie outside the circle, so only high precision tells them
    // apart.
    box.lowerBound.Set(centre.x - radius, centre.y - radius);
    box.upperBound.Set(centre.x + radius, centre.y + radius);
    FindCollidersWithShapeQueryCallback callback(out, filter, circle, identity, excluded.getBox2DBody());
    m_world->QueryAABB(&callback, box);
}

void Box2DComponentSystem::findAllCollidersInAABB(const AABB& box, const QueryFilter& filter,
                                                  const RigidBody& excluded, std::vector<Collider>& out) {
    out.clear();
    if (!m_world) {
        return;
    }
    if (!finite(box.size) || !finite(box.center) || !finite(box.bl) || !finite(box.tr) || box.size.x < 0.0F ||
        box.size.y < 0.0F) {
        dbg::print("Box2DComponentSystem::findAllCollidersInAABB - WARNING - the box is not usable");
        return;
    }
    b2PolygonShape shape;
    // SetAsBox takes half extents: a size of (4, 2) passes 2 and 1.
    shape.SetAsBox(box.size.x * 0.5F, box.size.y * 0.5F, b2Vec2(box.center.x, box.center.y), 0.0F);
    b2Transform identity;
    identity.SetIdentity();
    b2AABB query;
    // The candidates come from the corners, the exact shape from centre and size, so the box's
    // fields must agree with each other.
    query.lowerBound.Set(box.bl.x, box.bl.y);
    query.upperBound.Set(box.tr.x, box.tr.y);
    FindCollidersWithShapeQueryCallback callback(out, filter, shape, identity, excluded.getBox2DBody());
    m_world->QueryAABB(&callback, query);
}

void Box2DComponentSystem::findAllCollidersWithCollider(const Collider& collider, const QueryFilter& filter,
                                                        const Vector2<float>& offset,
                                                        std::vector<Collider>& out) {
    out.clear();
    // A collider that no longer has a fixture finds nothing, and the list is already empty by
    // then.
    b2Fixture* const fixture = collider.getFixture();
    if (!m_world || fixture == nullptr) {
        return;
    }
    if (!finite(offset)) {
        dbg::print("Box2DComponentSystem::findAllCollidersWithCollider - WARNING - the offset is not finite");
        return;
    }
    const b2Shape* const shape = fixture->GetShape();
    b2Transform transform = fixture->GetBody()->GetTransform();
    // Shifts a copy, so the body itself does not move. The offset is in world axes and does not
    // turn with the body: a body at (1, 2) with offset (0, -0.1) is tested at (1, 1.9).
    transform.p += b2Vec2(offset.x, offset.y);
    b2AABB box;
    shape->ComputeAABB(&box, transform, 0);
    // Excludes the collider's whole body, so its sibling colliders are not found either.
    FindCollidersWithShapeQueryCallback callback(out, filter, *shape, transform, fixture->GetBody());
    m_world->QueryAABB(&callback, box);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Box2DComponentSystem::setRenderWorldDebug(bool render) {
    m_render_world_debug = render;
    if (m_render_sub_system != nullptr) {
        m_render_sub_system->setEnabled(render);
    }
}

}  // namespace engine::hydra
