#pragma once
// A decoded raster image in memory: width, height, bits per pixel and the pixel bytes, rows without
// padding and bottom row first (the last row of the picture file is row 0), as GL takes them.
//
// PNG decodes through libpng, JPEG through libjpeg-turbo. Pixel layouts of the decoders:
//   PNG grey 8, grey with alpha (or grey with a transparency chunk) 16, RGB 24 (a transparency chunk
//   is not read), RGBA 32, palette 24 (32 with a transparency chunk); in 32-bit mode grey gives
//   255, g, g, g and colour B, G, R, A.
//   JPEG colour 24 (R, G, B), grey 8; RGBX mode R, G, B, 255; XBGR mode 255, B, G, R.
// Every size is checked in 64 bits against kMaxDimension and kMaxBytes before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/casting/ClassInfo.h"
#include "engine/math/Vector2.h"

namespace engine {

class URI;

class Image : public class_base {
    KR_CLASS(Image, class_base)

    // The largest width or height, and the most pixel bytes, an image may have.
    static constexpr std::uint32_t kMaxDimension = 16384;
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{256} << 20U;

    Image() = default;
    // Copies the bytes; bits per pixel = 8 x (byte count / (width x height)). A size with a
    // component below 1, or more bytes than kMaxBytes, gives the empty image.
    Image(const void* pixels, std::size_t byteCount, const Vector2<int>& size);
    // Reads the file whole and decodes it by its extension, compared without case: "png" as PNG,
    // "jpg" and "jpeg" as JPEG. Anything else, or a file that does not decode, gives the empty image.
    explicit Image(const URI& uri);
    ~Image() override;

    // Zero-filled pixels of the size, when both components are above 0, width x height x bits is a
    // whole number of bytes and within the limits; otherwise the empty image and false.
    bool create(const Vector2<int>& size, std::uint32_t bitsPerPixel);

    // PNG by its signature, JPEG by FF D8 FF (JFIF and EXIF alike; RGBX mode when `rgbx` is set);
    // fewer than 8 bytes or anything else fails without a message.
    [[nodiscard]] bool loadFromMemory(const void* data, std::size_t size, bool rgbx = false);
    // PNG; `thirtyTwoBit` asks for the 32-bit layouts above.
    [[nodiscard]] bool load_png(const void* data, std::size_t size, bool thirtyTwoBit = false);
    // JPEG. With `reuse` set and an image of the JPEG's size at 32 bits already here, only the first
    // three bytes of each pixel receive R, G, B and the fourth keeps what it held (a separate alpha
    // picture beneath a JPEG's colours).
    [[nodiscard]] bool load_jpeg(const void* data, std::size_t size, bool rgbx = false, bool reuse = false,
                                 bool xbgr = false);

    [[nodiscard]] const std::uint8_t* getData() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    [[nodiscard]] std::uint8_t* getData() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    [[nodiscard]] std::size_t getByteCount() const { return m_pixels.size(); }
    [[nodiscard]] Vector2<int> getSize() const { return {m_width, m_height}; }
    [[nodiscard]] std::uint32_t getBitsPerPixel() const { return m_bits_per_pixel; }
    [[nodiscard]] bool empty() const { return m_pixels.empty(); }

    // Row y (0 is the bottom row), or null when the image is empty or y is out of range.
    [[nodiscard]] std::uint8_t* getRow(int y);
    [[nodiscard]] const std::uint8_t* getRow(int y) const;
    [[nodiscard]] std::size_t getRowBytes() const;

    void clear();

private:
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::uint32_t m_bits_per_pixel = 0;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace engine
