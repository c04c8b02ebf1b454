#pragma once
// RGBA pixels read back from the current framebuffer, and PNG files written from them.

#include <cstdint>
#include <string>
#include <vector>

namespace os::display {

struct Pixels {
    int width = 0;
    int height = 0;
    // 4 bytes a pixel, rows bottom row first, as GL reads them.
    std::vector<std::uint8_t> rgba;

    // The pixel at (x, y) in GL's window coordinates (origin at the bottom left).
    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   4;
    }
};

// The rectangle of the framebuffer bound in the current context, as 8-bit RGBA; empty (width 0) when
// the rectangle is empty, too large, or nothing is current.
[[nodiscard]] Pixels readFramebuffer(int x, int y, int width, int height);

// What a PNG keeps of the pixels: all four channels, or the colour alone, as a display shows the
// framebuffer (it ignores the alpha).
enum class PngChannels { Rgba, OpaqueRgb };

// Writes the pixels as an 8-bit PNG, top row first. The file appears whole or not at all: it is
// written beside its final name and renamed over it, with the mode a new file gets (0666 under the
// umask). False with the reason in `error` otherwise.
[[nodiscard]] bool writePNG(const std::string& path, const Pixels& pixels, std::string& error,
                            PngChannels channels = PngChannels::Rgba);

// The whole width x height framebuffer of the current context as a PNG.
[[nodiscard]] bool writeFramebufferPNG(const std::string& path, int width, int height, std::string& error,
                                       PngChannels channels = PngChannels::Rgba);

}  // namespace os::display
