#pragma once
// The shelf packer: items sorted tallest first (items of equal height in the order of their keys)
// are laid left to right in horizontal shelves, each shelf as tall as its first item.

#include "engine/text/packer.h"

namespace engine {

class packer_shelf : public packer {
public:
    explicit packer_shelf(Vector2<int> size) : packer(size) {}

    // False for an empty packer, and as soon as an item does not fit: the items placed before it keep
    // their new rectangles, the others the ones they had.
    [[nodiscard]] bool pack() override;
};

}  // namespace engine
