#include "os/particles/graphics/CBitmap.h"

#include <utility>

namespace PyroParticles::PyroGraphics {

CBitmap::CBitmap(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                 std::uint32_t bytesPerPixel)
    : m_owned(std::move(pixels)), m_width(width), m_height(height), m_bytes_per_pixel(bytesPerPixel) {}

CBitmap::CBitmap(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::uint32_t bytesPerPixel)
    : m_borrowed(pixels), m_width(width), m_height(height), m_bytes_per_pixel(bytesPerPixel) {}

CBitmap::~CBitmap() = default;

std::size_t CBitmap::getByteCount() const {
    return std::size_t{m_width} * m_height * m_bytes_per_pixel;
}

}  // namespace PyroParticles::PyroGraphics
