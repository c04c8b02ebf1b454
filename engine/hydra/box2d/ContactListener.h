#pragma once
// The Box2D component system's listener of Box2D's contacts, which turns them into the collision and
// trigger messages of the objects concerned.
//
// Contacts seen during the world step are queued as small events and delivered after the step (fixed
// phase 85), in this order: the manifold points of touching solid pairs (CollisionStart for a new
// point, CollisionStay for one that persists, to the pair's first object and then to its second),
// the solid or sensor-sensor pairs that stopped touching (CollisionEnd), then the sensors' enters and
// exits. A sensor counts the touching collider pairs of each other object (TriggerOccupancy), so an
// object with several colliders enters once and exits when its last pair separates.
//
// Contacts that end outside the step (a body destroyed, or its type changed) are answered at once: a
// CollisionEnd pair, or a TriggerCancel once the object's last pair is gone. While a trigger delivery
// runs, such cancels join its queue and are delivered later in the same pass. "At once" means once
// Box2D is done: while a Deferral is held (the system holds one around everything that makes Box2D
// end contacts) these messages wait and go out when the outermost Deferral ends, so that no handler
// runs inside Box2D's own walk of the contacts it is destroying.
//
// Handlers may destroy bodies and components while events are delivered. Events name objects by
// handle, taken when they are queued, and every queued event is checked again before each message
// it gives: the system tells the listener of each body before it goes and of each component before
// it is freed, and the listener forgets them in every queue. A point or enter event whose collider
// went is dropped; an end still reaches whichever of its objects is there (the collider of a body
// that went reads invalid), and an exit or cancel still counts the object out of the sensor.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

#include "engine/hydra/GameObjectHandle.h"

class b2Body;
class b2Contact;
class b2Fixture;
struct b2ContactImpulse;
struct b2Manifold;

namespace engine::hydra::box2d {

class PhysicsComponent;

class ContactListener final : public b2ContactListener {
public:
    static constexpr std::size_t kQueueCapacity = 64;
    static constexpr std::size_t kImmediateCapacity = 16;

    enum class TriggerKind : std::uint8_t { Enter = 0, Exit = 1, Cancel = 2 };

    // One manifold point of a touching solid pair; the state is Box2D's (1 added, 2 persisting).
    struct PointEvent {
        GameObjectHandle object_a;
        GameObjectHandle object_b;
        b2Fixture* fixture_a = nullptr;
        b2Fixture* fixture_b = nullptr;
        b2Vec2 normal;
        b2Vec2 point;
        std::int32_t state = 0;
        float approach_velocity = 0.0F;
    };
    // A solid or sensor-sensor pair that stopped touching; a fixture whose body went is null.
    struct EndEvent {
        GameObjectHandle object_a;
        GameObjectHandle object_b;
        b2Fixture* fixture_a = nullptr;
        b2Fixture* fixture_b = nullptr;
    };
    // The sensor's component keeps the count. The fixtures only of an enter, which is dropped when
    // either goes before it is delivered.
    struct TriggerEvent {
        PhysicsComponent* sensor = nullptr;
        GameObjectHandle sensor_object;
        GameObjectHandle other_object;
        b2Fixture* sensor_fixture = nullptr;
        b2Fixture* other_fixture = nullptr;
        TriggerKind kind = TriggerKind::Enter;
    };

    // Holds back the messages of contacts that end outside the step until the outermost one ends.
    class Deferral {
    public:
        explicit Deferral(ContactListener& listener);
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;
        ~Deferral();

    private:
        ContactListener& m_listener;
    };

    ContactListener();
    ContactListener(const ContactListener&) = delete;
    ContactListener& operator=(const ContactListener&) = delete;
    ~ContactListener() override = default;

    // Queues an enter for a touching pair of one sensor and one solid collider; solid pairs start in
    // PreSolve, sensor pairs are ignored.
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    // Queues every manifold point of an enabled contact.
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* /*contact*/, const b2ContactImpulse* /*impulse*/) override {}

    // True only inside b2World::Step.
    void setStepping(bool stepping) { m_stepping = stepping; }
    [[nodiscard]] bool isStepping() const { return m_stepping; }
    [[nodiscard]] bool isDeliveringTriggers() const { return m_delivering_triggers; }

    // Empties the three queues (their capacity stays).
    void clearQueues();
    // The queued events, as above; the queues are empty afterwards.
    void deliverEvents();

    // Around the destruction of `body`: its fixtures leave every queue first, and the contacts Box2D
    // ends meanwhile name them as gone.
    void beginBodyDestruction(const b2Body* body);
    void endBodyDestruction();
    // Before the component's memory is freed: no event names it any more.
    void forgetComponent(const PhysicsComponent* component);
    // Every event, delivered or not (for a Box2D world about to go).
    void discardAll();

    [[nodiscard]] const std::vector<PointEvent>& getPointEvents() const { return m_points; }
    [[nodiscard]] const std::vector<EndEvent>& getEndEvents() const { return m_ends; }
    [[nodiscard]] const std::vector<TriggerEvent>& getTriggerEvents() const { return m_triggers; }

private:
    // A contact that ended outside the step: a CollisionEnd pair, or a trigger cancel (a = sensor,
    // b = other).
    struct ImmediateEvent {
        bool trigger = false;
        PhysicsComponent* sensor = nullptr;
        GameObjectHandle object_a;
        GameObjectHandle object_b;
        b2Fixture* fixture_a = nullptr;
        b2Fixture* fixture_b = nullptr;
    };

    void deliverPoints();
    void deliverEnds();
    void deliverTriggers();
    void queueImmediate(const ImmediateEvent& event);
    void flushImmediate();
    void deliverImmediate(std::size_t index);
    // The fixture, or null when its body is the one being destroyed.
    [[nodiscard]] b2Fixture* kept(b2Fixture* fixture) const;
    [[nodiscard]] bool current(std::uint32_t generation) const { return generation == m_generation; }

    std::vector<PointEvent> m_points;
    std::vector<EndEvent> m_ends;
    std::vector<TriggerEvent> m_triggers;
    std::vector<ImmediateEvent> m_immediate;
    // Changes whenever the queues are emptied, so that a walk over them stops when a handler stepped
    // the world again.
    std::uint32_t m_generation = 0;
    const b2Body* m_destroying = nullptr;
    std::int32_t m_deferrals = 0;
    bool m_stepping = false;
    bool m_delivering_triggers = false;
    bool m_flushing = false;
};

}  // namespace engine::hydra::box2d
