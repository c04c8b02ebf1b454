#pragma once
// The base of entity components. A component is made by the component system mapped to its class,
// linked at the tail of its game object's component list and attached; it lives until it is removed
// or its object destroyed, then is marked destroyed at once (no message, process call or handle
// reaches it any more, but its memory stays valid) and freed at the world's next flush.

#include <cstdint>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/hydra/GameObjectHandle.h"

namespace engine::hydra {

class ComponentSystem;
class GameObject;
class World;

namespace detail {
// A link of a game object's circular component list; the head lives in the object.
struct ComponentListNode {
    ComponentListNode* m_next = this;
    ComponentListNode* m_prev = this;

    ComponentListNode() = default;
    ComponentListNode(const ComponentListNode&) = delete;
    ComponentListNode& operator=(const ComponentListNode&) = delete;
    ~ComponentListNode() = default;
};
}  // namespace detail

// Scripts are handed components (behaviours call their tables with themselves): a value reads as
// destroyed from the moment the component is marked destroyed and detached, while its memory waits
// for the flush.
class Component : public class_base, public LifeTracked, private detail::ComponentListNode {
    KR_CLASS(Component, class_base)

    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    // Once, right after the component has been linked into its game object; `initialData` may be
    // null.
    virtual void attached(const class_base* initialData);
    // Once, when the component is removed or its object destroyed, after it has been marked
    // destroyed.
    virtual void detached();
    // When a processing request of the component is due, with the world's fixed step.
    virtual void process(float dt);

    // Asks the world to call `process` in the first fixed step at least `delaySeconds` ahead
    // (rounded up to whole steps; a negative delay counts as 0). A later request replaces an
    // earlier one; nothing for a destroyed component.
    void requestProcessing(float delaySeconds);
    // The world of the system that made it; null for a component no world has made.
    [[nodiscard]] World* getWorld() const;
    // Removes the component from its game object; nothing when it is already destroyed.
    void destroy();
    // Empty when the component has no game object (any more).
    [[nodiscard]] GameObjectHandle getGameObject() const;

    [[nodiscard]] GameObject* getGameObjectPointer() const { return m_game_object; }
    [[nodiscard]] ComponentSystem* getSystem() const { return m_system; }
    // -1 until a world makes the component; then unique within the world, from 1.
    [[nodiscard]] std::int32_t id() const { return m_id; }
    [[nodiscard]] bool isDestroyed() const { return m_destroyed; }

private:
    friend class GameObject;
    friend class ProcessingQueue;
    friend class World;

    [[nodiscard]] static Component* fromNode(detail::ComponentListNode* node) {
        return static_cast<Component*>(node);
    }
    [[nodiscard]] detail::ComponentListNode* node() { return this; }

    ComponentSystem* m_system = nullptr;
    GameObject* m_game_object = nullptr;
    std::int32_t m_id = -1;
    bool m_destroyed = false;
    // Where the world's processing queue keeps the component's request, in the bytes the flag
    // leaves free; the queue checks it before it believes it.
    std::uint32_t m_processing_slot : 24 = 0;
};

}  // namespace engine::hydra
