#include "os/particles/PyroDrawingContext.h"

#include <utility>

#include "os/particles/graphics/IVertexBuffer2.h"
#include "os/particles/graphics/VertexFormat.h"

namespace PyroParticles {

PyroDrawingContext::PyroDrawingContext(std::uint32_t formatFlags)
    : m_format_flags(formatFlags), m_stride(PyroGraphics::vertexStride(formatFlags)) {}

PyroDrawingContext::~PyroDrawingContext() = default;

void PyroDrawingContext::attach(PyroGraphics::IDevice* device,
                                std::unique_ptr<PyroGraphics::IVertexBuffer2> buffer, std::uint32_t capacity,
                                bool rgba) {
    m_device = device;
    m_vertex_buffer = std::move(buffer);
    m_capacity = capacity;
    m_rgba = rgba;
    m_used = 0;
    m_staging.assign(std::size_t{capacity} * 4 * m_stride, 0);
}

void PyroDrawingContext::detach() {
    m_vertex_buffer.reset();
    m_device = nullptr;
    m_capacity = 0;
    m_used = 0;
    m_staging.clear();
    m_staging.shrink_to_fit();
}

std::uint32_t PyroDrawingContext::nextSeed() {
    // Consecutive counts spread over the whole 32 bits (Knuth's multiplicative hash).
    ++m_seeds;
    return m_seeds * 2654435761U;
}

}  // namespace PyroParticles
