#pragma once
// Pixels on their way to a texture: rows without padding, bottom row first, `bytes per pixel` bytes a
// pixel (4: R, G, B, A). A bitmap either owns a copy of its pixels or borrows them from whoever made it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PyroParticles::PyroGraphics {

class CBitmap {
public:
    // Owns the pixels.
    CBitmap(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
            std::uint32_t bytesPerPixel);
    // Borrows them: they must outlive the bitmap.
    CBitmap(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
            std::uint32_t bytesPerPixel);
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    ~CBitmap();

    [[nodiscard]] const std::uint8_t* getPixels() const {
        return m_owned.empty() ? m_borrowed : m_owned.data();
    }
    [[nodiscard]] std::uint32_t getWidth() const { return m_width; }
    [[nodiscard]] std::uint32_t getHeight() const { return m_height; }
    [[nodiscard]] std::uint32_t getBytesPerPixel() const { return m_bytes_per_pixel; }
    // width x height x bytes per pixel.
    [[nodiscard]] std::size_t getByteCount() const;

private:
    std::vector<std::uint8_t> m_owned;
    const std::uint8_t* m_borrowed = nullptr;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_bytes_per_pixel;
};

}  // namespace PyroParticles::PyroGraphics
