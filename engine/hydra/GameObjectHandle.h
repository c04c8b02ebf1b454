#pragma once
// A weak reference to a game object: {world, serial, slot}. It resolves while the slot of the world's
// object table holds an object of the same serial; destroying the object empties its slot at once,
// and a later object in that slot has another serial. The world is named by its registry id, never by
// address, so a handle that outlives its world reads empty instead of freed memory.

#include <cstdint>

namespace engine::hydra {

class GameObject;
class World;

class GameObjectHandle {
public:
    GameObjectHandle() = default;
    // Empty for null or for an object that no manager holds.
    explicit GameObjectHandle(const GameObject* object);

    // The object, or null.
    [[nodiscard]] GameObject* get() const;
    // The slot's present occupant, whatever its serial; null when the world or the slot is gone.
    [[nodiscard]] GameObject* getUnchecked() const;
    // The world while it exists, whether or not the object still does.
    [[nodiscard]] World* getWorld() const;

    explicit operator bool() const { return get() != nullptr; }
    [[nodiscard]] bool operator==(const GameObjectHandle& other) const = default;

    [[nodiscard]] std::uint32_t worldId() const { return m_world; }
    [[nodiscard]] std::int32_t serial() const { return m_serial; }
    [[nodiscard]] std::int32_t slot() const { return m_slot; }

private:
    std::uint32_t m_world = 0;
    std::int32_t m_serial = 0;
    std::int32_t m_slot = 0;
};

}  // namespace engine::hydra
