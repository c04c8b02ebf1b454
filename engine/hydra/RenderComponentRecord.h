#pragma once
// The render component system's record of one render component. It sits directly in front of its
// component in the same block of the world's pool, so that either is found from the other by a
// fixed offset. The render system writes the transforms, the matrix and the colours; the sub-system
// that draws the component reads them, fills the world bounds and owns the slot.

#include <cstdint>

#include "engine/hydra/AabbTree.h"
#include "engine/hydra/Transform.h"
#include "engine/math/BoundingBox.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"

namespace engine::hydra {

class RenderComponent;
class RenderComponentSubSystem;

struct alignas(16) RenderComponentRecord {
    // Flag bits.
    static constexpr std::uint16_t kListed = 1U << 0;
    // The next capture takes the current state as the previous one too: nothing interpolates
    // across it.
    static constexpr std::uint16_t kSnap = 1U << 1;
    // Takes part in culling and in the trees; cleared by a sub-system for things without bounds.
    static constexpr std::uint16_t kCullable = 1U << 2;
    static constexpr std::uint16_t kStatic = 1U << 3;
    // Written by the culling pass; sub-systems skip a record whose kCulled bit is set.
    static constexpr std::uint16_t kCulledMask = 0xFF00;
    static constexpr std::uint16_t kCulled = 1U << 8;

    // The state captured one fixed step before `current`.
    Transform previous;
    // The last captured state: the object's world transform with the component's scale applied.
    Transform current;
    // What sub-systems draw with: the interpolation of the two, as a matrix.
    Matrix4 world_matrix;
    Color<float> draw_color{0.0F, 0.0F, 0.0F, 0.0F};
    Color<float> captured_color{0.0F, 0.0F, 0.0F, 0.0F};
    BoundingBox world_bounds;
    AabbTree::Node* tree_leaf = nullptr;
    RenderComponentSubSystem* sub_system = nullptr;
    // Position in the static or the dynamic list; -1 when not listed.
    std::int32_t index = -1;
    // The sub-system's own index of the record; -1 while it holds nothing.
    std::int32_t sub_system_slot = -1;
    std::uint16_t flags = kSnap | kCullable;

    [[nodiscard]] bool has(std::uint16_t bit) const { return (flags & bit) != 0; }
    void set(std::uint16_t bit, bool on) {
        flags = static_cast<std::uint16_t>(on ? (flags | bit) : (flags & ~bit));
    }

    // The colour a frame draws with, `alpha` of the way from the drawn colour to the captured one
    // (the drawn alpha kept).
    [[nodiscard]] Color<float> colorAt(float alpha) const {
        return {draw_color.r + alpha * (captured_color.r - draw_color.r),
                draw_color.g + alpha * (captured_color.g - draw_color.g),
                draw_color.b + alpha * (captured_color.b - draw_color.b), draw_color.a};
    }

    [[nodiscard]] RenderComponent* component() const;
    [[nodiscard]] static RenderComponentRecord* of(const RenderComponent* component);
};

static_assert(sizeof(RenderComponentRecord) % 16 == 0,
              "the component behind the record must stay 16-byte aligned");

inline RenderComponent* RenderComponentRecord::component() const {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<RenderComponentRecord*>(this));
    return reinterpret_cast<RenderComponent*>(bytes + sizeof(RenderComponentRecord));
}

inline RenderComponentRecord* RenderComponentRecord::of(const RenderComponent* component) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<RenderComponent*>(component));
    return reinterpret_cast<RenderComponentRecord*>(bytes - sizeof(RenderComponentRecord));
}

}  // namespace engine::hydra
