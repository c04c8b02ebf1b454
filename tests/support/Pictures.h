#pragma once
// Picture files made by ImageMagick for tests of image readers, and the pixels ImageMagick reads back
// from them: an independent decoder to compare with.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kr::test {

struct ReferencePicture {
    int width = 0;
    int height = 0;
    // 8-bit RGBA as ImageMagick decodes the written file, top row first (grey gives r = g = b).
    std::string rgba;

    [[nodiscard]] const std::uint8_t* at(int x, int topRow) const {
        return reinterpret_cast<const std::uint8_t*>(rgba.data()) +
               (static_cast<std::size_t>(topRow) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
                   4;
    }
};

// Runs numpy's `pixels` (an expression giving an H x W x C array, C of 1 to 4 for grey, grey with
// alpha, RGB and RGBA; `rng` is a seeded generator), writes it with `convert` and `options` (which end
// with the output's format prefix, "PNG8:", "PNG24:", or none) to `path`, and reads it back. A failing
// command fails the test and gives an empty picture.
[[nodiscard]] ReferencePicture writePicture(const std::string& path, const std::string& pixels,
                                            const std::string& options);

// The reference's pixels bottom row first in the layout `channels`, one letter a byte: 'r', 'g', 'b',
// 'a' the channels, 'y' the grey value (the red channel), 'F' the byte 255.
[[nodiscard]] std::string referenceBytes(const ReferencePicture& picture, const std::string& channels);

}  // namespace kr::test
