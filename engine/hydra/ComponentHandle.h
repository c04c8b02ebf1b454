#pragma once
// A weak reference to a component: its game object's handle and the component's id. It reads null
// from the moment the component is removed or its object destroyed, although the memory is freed
// only at the world's next flush.

#include <cstdint>

#include "engine/hydra/GameObjectHandle.h"

namespace engine::hydra {

class Component;

class ComponentHandle {
public:
    ComponentHandle() = default;
    // Empty for null; for a component without game object, an empty object handle with the id.
    explicit ComponentHandle(const Component* component);

    // The live component, or null.
    [[nodiscard]] Component* get() const;
    template <class T>
    [[nodiscard]] T* get() const {
        return T::fast_cast(get());
    }

    explicit operator bool() const { return get() != nullptr; }
    [[nodiscard]] bool operator==(const ComponentHandle& other) const = default;

    [[nodiscard]] const GameObjectHandle& getGameObjectHandle() const { return m_object; }
    // -1 in an empty handle.
    [[nodiscard]] std::int32_t id() const { return m_id; }

private:
    GameObjectHandle m_object;
    std::int32_t m_id = -1;
};

}  // namespace engine::hydra
