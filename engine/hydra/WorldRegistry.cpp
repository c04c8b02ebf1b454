#include "engine/hydra/WorldRegistry.h"

#include <vector>

#include "engine/core/dbg/Print.h"

namespace engine::hydra {

namespace {

constexpr std::uint32_t kIndexBits = 16;
constexpr std::uint32_t kIndexMask = (1U << kIndexBits) - 1;
constexpr std::uint32_t kLastGeneration = 0xFFFF;

struct Slot {
    World* world = nullptr;
    std::uint32_t generation = 1;
};

struct Slots {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
};

Slots& registry() {
    static Slots s_slots;
    return s_slots;
}

}  // namespace

std::uint32_t WorldRegistry::add(World* world) {
    Slots& r = registry();
    std::uint32_t index = 0;
    if (!r.free.empty()) {
        index = r.free.back();
        r.free.pop_back();
    } else if (r.slots.size() <= kIndexMask) {
        index = static_cast<std::uint32_t>(r.slots.size());
        r.slots.emplace_back();
    } else {
        dbg::print("WorldRegistry::add - WARNING - too many worlds at once; handles of this one stay empty");
        return 0;
    }
    Slot& slot = r.slots[index];
    slot.world = world;
    return (slot.generation << kIndexBits) | index;
}

void WorldRegistry::remove(std::uint32_t id) {
    Slots& r = registry();
    const std::uint32_t index = id & kIndexMask;
    if (id == 0 || index >= r.slots.size() || r.slots[index].generation != (id >> kIndexBits)) {
        return;
    }
    Slot& slot = r.slots[index];
    slot.world = nullptr;
    if (slot.generation < kLastGeneration) {
        ++slot.generation;
        r.free.push_back(index);
    }
}

World* WorldRegistry::find(std::uint32_t id) {
    const Slots& r = registry();
    const std::uint32_t index = id & kIndexMask;
    if (index >= r.slots.size()) {
        return nullptr;
    }
    const Slot& slot = r.slots[index];
    return slot.generation == (id >> kIndexBits) ? slot.world : nullptr;
}

}  // namespace engine::hydra
