#pragma once
// Numbers the living worlds, so that handles can name their world without holding its address. An id
// is a slot index (low 16 bits) and the slot's generation (high 16 bits, from 1): a world's id reads
// empty from the moment the world leaves, and no later world ever gets the same id, since a slot whose
// generations are used up is retired. Main thread only, like the worlds.

#include <cstdint>

namespace engine::hydra {

class World;

class WorldRegistry {
public:
    // A new id, never 0; 0 when every slot is taken.
    [[nodiscard]] static std::uint32_t add(World* world);
    static void remove(std::uint32_t id);
    // The world of a living id, else null.
    [[nodiscard]] static World* find(std::uint32_t id);
};

}  // namespace engine::hydra
