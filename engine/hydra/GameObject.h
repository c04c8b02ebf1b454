#pragma once
// The entity of a world: a bag of components with at most one owner, any number of children, a label,
// layer bits and a static flag. Objects live in their world's memory pool, placed there by the
// game-object manager with their child list right behind them; code and scripts refer to them through
// GameObjectHandle, never by a pointer kept across frames.
//
// Destruction has two stages: destroy() marks the object and its whole subtree at once (handles fail,
// messages are refused, every component is marked destroyed and detached), and the world's next flush
// frees the components and then the objects.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/casting/ClassInfo.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/lua/NativeMemoryCharge.h"

namespace engine::hydra {

class GameObjectManager;
class Message;
class RenderComponent;
class TransformComponent;
class World;

class GameObject : public class_base {
    KR_CLASS(GameObject, class_base)

    // Message routing of sendMessage: this object only, then its descendants depth-first, or
    // breadth-first.
    static constexpr std::int32_t kThisObject = 0;
    static constexpr std::int32_t kDepthFirst = 1;
    static constexpr std::int32_t kBreadthFirst = 2;

    GameObject() = default;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    // Forgets the component list without touching the components: the world frees those.
    ~GameObject() override;

    // A component of `cls` from the system mapped to it, linked at the tail and attached. For a class
    // unique per object, an existing component of the same family is returned instead when it is-a
    // `cls`, and null when it is not. Null too on a destroyed object and for a class no system of
    // the world makes.
    Component* addComponent(const casting::class_info& cls, const class_base* initialData = nullptr);
    template <class T>
    T* addComponent(const class_base* initialData = nullptr) {
        return static_cast<T*>(addComponent(T::staticClassInfo(), initialData));
    }

    // The first live component that is-a `cls`, in list order.
    [[nodiscard]] Component* getComponent(const casting::class_info& cls) const;
    template <class T>
    [[nodiscard]] T* getComponent() const {
        return static_cast<T*>(getComponent(T::staticClassInfo()));
    }
    // Clears `out`, then appends every live component that is-a `cls`, in list order.
    void getAllComponents(std::vector<Component*>& out, const casting::class_info& cls) const;
    [[nodiscard]] Component* findComponentById(std::int32_t id) const;

    // Marks a live component of this object destroyed, detaches it and sends
    // GameObject_onComponentRemoved; nothing for a destroyed component or one of another object.
    void removeComponent(Component* component);
    // The same for every live component that is-a `cls` (only the first for a unique class).
    void removeComponent(const casting::class_info& cls);

    // False on a destroyed object; otherwise whether at least one component had a handler.
    bool sendMessage(Message* message, std::int32_t mode = kThisObject);

    void destroy();

    void setLabel(const std::string& label);
    // A new child of this object (no hierarchy messages); empty on a destroyed object.
    GameObjectHandle spawn();
    // Moves the object under the new owner (an empty handle makes it a root), telling the subtree
    // before and the object after. Refused, with false, when the new owner is the object itself or
    // one of its descendants, or when the object is destroyed. When the subtree's handlers destroy
    // the new owner or rearrange the tree so that the move cannot be made, the subtree is told again,
    // with the owners swapped, and the move is refused.
    bool setOwner(const GameObjectHandle& newOwner);
    // Empty for a root.
    [[nodiscard]] GameObjectHandle getOwner() const;

    void setLayers(std::uint32_t layers);
    // Sets `bits` unless all of them are set already.
    void addLayer(std::uint32_t bits);
    // Clears `bits` when any of them is set.
    void removeLayer(std::uint32_t bits);
    void setStatic(bool isStatic);

    // The object's transform component, added when it has none. On a destroyed object, the
    // process-wide stand-in (TransformComponentSystem::standIn), so that the result is never null.
    TransformComponent* ensureTransform();
    // The cached transform and render components; null when the object has none.
    [[nodiscard]] TransformComponent* getTransformComponent() const { return m_transform_component; }
    [[nodiscard]] RenderComponent* getRenderComponent() const { return m_render_component; }

    // Every live descendant, depth-first, each child before its own children.
    void getDescendants(std::vector<GameObject*>& out) const;

    // The children in list order, skipping destroyed ones (which stay listed until the flush).
    class ChildIterator {
    public:
        ChildIterator(const GameObject* object, std::uint32_t index);
        [[nodiscard]] GameObjectHandle operator*() const;
        ChildIterator& operator++();
        [[nodiscard]] bool operator==(const ChildIterator& other) const { return m_index == other.m_index; }

    private:
        void skipDestroyed();
        const GameObject* m_object;
        std::uint32_t m_index;
    };
    struct ChildRange {
        const GameObject* object;
        [[nodiscard]] ChildIterator begin() const { return {object, 0}; }
        [[nodiscard]] ChildIterator end() const;
    };
    [[nodiscard]] ChildRange children() const { return {this}; }
    // Listed children, destroyed ones included.
    [[nodiscard]] std::uint32_t getChildCount() const;
    [[nodiscard]] GameObject* getChild(std::uint32_t index) const;

    [[nodiscard]] std::int32_t getSerial() const { return m_serial; }
    [[nodiscard]] std::int32_t getSlot() const { return m_slot; }
    [[nodiscard]] GameObjectManager* getManager() const { return m_manager; }
    [[nodiscard]] World* getWorld() const;
    [[nodiscard]] GameObject* getOwnerPointer() const { return m_owner; }
    [[nodiscard]] bool isDestroyed() const { return m_destroyed; }
    [[nodiscard]] std::int32_t getDepth() const { return m_depth; }
    [[nodiscard]] std::uint32_t getLayers() const { return m_layers; }
    [[nodiscard]] bool isStatic() const { return m_static; }
    // Linked components, destroyed ones included until they are freed.
    [[nodiscard]] std::int32_t getComponentCount() const { return m_component_count; }
    [[nodiscard]] const std::string& getLabel() const { return m_label; }
    [[nodiscard]] std::uint32_t getLabelHash() const { return m_label_hash; }

    // The first component of the list and the one after `component`, in list order, destroyed ones
    // included; null at the end.
    [[nodiscard]] Component* firstComponent() const;
    [[nodiscard]] Component* nextComponent(const Component* component) const;

    [[nodiscard]] static std::uint32_t hashLabel(const std::string& label);

    // The share of the script VM's native memory cap that an object made by a script holds until it
    // is freed.
    void adoptNativeCharge(lua::NativeMemoryCharge charge) { m_native_charge = std::move(charge); }

private:
    friend class GameObjectManager;
    friend class World;

    void unlinkComponent(Component* component);
    void retireComponent(Component* component);
    // The object's own part of destroy: marks it and hands its components to the world. False when
    // it was destroyed already.
    bool markDestroyed();

    std::int32_t m_serial = -1;
    std::int32_t m_slot = 0;
    GameObjectManager* m_manager = nullptr;
    GameObject* m_owner = nullptr;
    RenderComponent* m_render_component = nullptr;
    TransformComponent* m_transform_component = nullptr;
    bool m_destroyed = false;
    std::int32_t m_depth = 0;
    std::uint32_t m_layers = 0;
    bool m_static = false;
    std::int32_t m_component_count = 0;
    detail::ComponentListNode m_components;
    std::string m_label;
    std::uint32_t m_label_hash = 0;
    lua::NativeMemoryCharge m_native_charge;
};

}  // namespace engine::hydra
