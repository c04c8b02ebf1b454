// PNG and JPEG pictures from packages and the network: whatever the bytes, each decoder either fails or
// gives an image whose byte count is its rows' worth, in every mode.

#include <cstddef>
#include <cstdint>

#include "engine/resources/Image.h"

namespace {

void check(const engine::Image& image) {
    const std::size_t expected = static_cast<std::size_t>(image.getSize().x) *
                                 static_cast<std::size_t>(image.getSize().y) * image.getBitsPerPixel() / 8;
    if (image.getByteCount() != expected) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Image image;
    if (image.loadFromMemory(data, size)) {
        check(image);
    }
    engine::Image wide;
    if (wide.load_png(data, size, true)) {
        check(wide);
    }
    engine::Image rgbx;
    if (rgbx.load_jpeg(data, size, true)) {
        check(rgbx);
        // Decoding again over the same pixels keeps the fourth bytes: the alpha-picture path.
        if (rgbx.load_jpeg(data, size, false, true)) {
            check(rgbx);
        }
    }
    engine::Image xbgr;
    if (xbgr.load_jpeg(data, size, false, false, true)) {
        check(xbgr);
    }
    return 0;
}
