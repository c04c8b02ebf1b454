#pragma once
// A picture of the view's framebuffer as the view shows it: 8-bit RGBA, rows top row first (the
// reverse of the order GL reads them in).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace shell {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] bool empty() const { return width == 0 || height == 0; }
    // The pixel in column x of row `row`, counted from the top.
    [[nodiscard]] const std::uint8_t* at(int x, int row) const {
        return rgba.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)) *
                                 4;
    }
};

}  // namespace shell
