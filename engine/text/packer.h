#pragma once
// Places rectangles without overlap inside one area: the interface of the glyph atlases' packing.
// Callers add one item per glyph (sized with their own margins), choose the area's size, and when
// pack fails grow the area and pack again; a packer never grows the area, never rotates an item and
// adds no margin of its own.
//
// Coordinates start at the area's corner (0, 0); a placed item occupies [bl.x, tr.x) by [bl.y, tr.y).

#include <cstdint>
#include <map>
#include <memory>

#include "engine/math/IntAABB.h"
#include "engine/math/Vector2.h"

namespace engine {

class packer {
public:
    struct Item {
        std::uint32_t key = 0;
        // Before packing: the item's size centred on (0, 0); after: where it was placed. `size` is
        // always the item's exact size (the corners of an odd size centred on the origin are not).
        IntAABB rect;
    };

    explicit packer(Vector2<int> size) : m_size(size) {}
    packer(const packer&) = delete;
    packer& operator=(const packer&) = delete;
    virtual ~packer();

    // Places every item anew from the origin; true when all of them fit.
    [[nodiscard]] virtual bool pack() = 0;

    // Takes effect at the next pack.
    void setSize(Vector2<int> newSize) { m_size = newSize; }
    [[nodiscard]] const Vector2<int>& getSize() const { return m_size; }
    // Replaces an item already stored under the key.
    void add(std::uint32_t key, Vector2<int> itemSize);
    // Null when no item is stored under the key.
    [[nodiscard]] const Item* get(std::uint32_t key) const;
    [[nodiscard]] bool contains(std::uint32_t key) const { return m_items.contains(key); }
    [[nodiscard]] std::size_t count() const { return m_items.size(); }

protected:
    Vector2<int> m_size;
    std::map<std::uint32_t, std::unique_ptr<Item>> m_items;
};

}  // namespace engine
