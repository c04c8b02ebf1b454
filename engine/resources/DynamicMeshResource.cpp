/*
 * Collects vertices in a byte vector laid out by the current vertex description and uploads them
 * to a GPU buffer for drawing. The expected order is reset, then addVertex or addVertexData, then
 * flush, then bind and draw. The bytes stay in memory after a flush, and the first append that
 * follows discards them and begins a new mesh. Drawing depends on the vertex count of the last
 * flush, not on the bytes being collected.
 */
#include "engine/resources/DynamicMeshResource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/dbg/Print.h"
#include "engine/resources/HardwareMeshBuffer.h"

KR_CLASS_IMPL(engine::DynamicMeshResource, engine::MeshResource, "engine::DynamicMeshResource")

namespace engine {

namespace {

using Element = VertexDescription::Element;

constexpr std::uint32_t kFloatColorSize = 16;

// Comparing the offset first keeps the unsigned subtraction from wrapping. With a stride of 20, an
// element at byte 12 fits with 8 bytes but not with 12.
bool fits(const Element& element, std::uint32_t stride) {
    return element.offset() <= stride && element.size() <= stride - element.offset();
}

// Up to `count` floats of `values`, as far as the element's size allows.
void writeFloats(std::uint8_t* vertex, const Element& element, const float* values, std::uint32_t count) {
    // Three values for an element of two floats give min(3, 2, 8 / 4) = 2, so the write ends
    // inside the element.
    const std::uint32_t n = std::min({count, element.count(), element.size() / 4U});
    std::memcpy(vertex + element.offset(), values, n * sizeof(float));
}

}  // namespace

const URI& DynamicMeshResource::builtinURI() {
    static const URI uri("builtin", "dynamic_mesh");
    return uri;
}

DynamicMeshResource::~DynamicMeshResource() = default;

void DynamicMeshResource::reset(const VertexDescription& description, std::uint32_t primitiveType,
                                std::uint32_t maxVertices) {
    for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
        const std::optional<Element> element = description.getElement(slot);
        // A bad element is reported once here but the description is still installed; addVertex
        // repeats the test and skips the element.
        if (element && !fits(*element, description.getStride())) {
            dbg::print(
                "DynamicMeshResource::reset - WARNING - an element of %u bytes at byte %u does not fit in a "
                "stride of %u bytes and is not written",
                element->size(), element->offset(), description.getStride());
        }
    }
    setVertexDescription(description);
    m_primitive_type = primitiveType;
    m_max_vertices = maxVertices;
    // The GPU buffer is kept, but a count of zero makes bind and draw do nothing until the next
    // flush.
    m_vertex_count = 0;
    m_vertex_data.clear();
    m_flushed = false;
}

// Drops the collected bytes alone. The vertex count and GPU buffer stay, so draw keeps showing the
// last flushed mesh until another flush.
void DynamicMeshResource::clear() {
    m_vertex_data.clear();
}

void DynamicMeshResource::startAppending() {
    if (m_flushed) {
        m_vertex_data.clear();
        m_flushed = false;
    }
}

void DynamicMeshResource::addVertex(const DynamicMeshVertex& vertex) {
    startAppending();
    const VertexDescription& description = getVertexDescription();
    const std::uint32_t stride = description.getStride();
    if (stride == 0) {
        return;
    }
    const std::size_t at = m_vertex_data.size();
    // The zero fill covers padding and any element that is not written below. The write pointer
    // must be taken after this call, since growing the vector can move its storage.
    m_vertex_data.resize(at + stride, 0);
    std::uint8_t* const out = m_vertex_data.data() + at;

    const float location[3] = {vertex.location.x, vertex.location.y, vertex.location.z};
    // A description without a position element gets three floats at byte 0, provided the stride
    // has room for them.
    const Element position = description.getElement(VertexDescription::Slot_Vertex)
                                 .value_or(Element::make(VertexDescription::DataType_F32, 3, 0));
    if (fits(position, stride)) {
        writeFloats(out, position, location, 3);
    }
    const auto element = [&](std::size_t slot) -> std::optional<Element> {
        const std::optional<Element> e = description.getElement(slot);
        return e && fits(*e, stride) ? e : std::nullopt;
    };
    if (const auto normal = element(VertexDescription::Slot_Normal)) {
        const float values[3] = {vertex.normal.x, vertex.normal.y, vertex.normal.z};
        writeFloats(out, *normal, values, 3);
    }
    if (const auto color = element(VertexDescription::Slot_Color)) {
        // The element's size picks the format: 16 bytes take four floats, other sizes from 4 up
        // take one byte per channel, and smaller ones stay zero.
        if (color->size() == kFloatColorSize) {
            const float values[4] = {vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a};
            writeFloats(out, *color, values, 4);
        } else if (color->size() >= 4) {
            const Color<std::uint8_t> bytes = colorToBytes(vertex.color);
            const std::uint8_t values[4] = {bytes.r, bytes.g, bytes.b, bytes.a};
            std::memcpy(out + color->offset(), values, sizeof(values));
        }
    }
    if (const auto texCoord = element(VertexDescription::Slot_TexCoord)) {
        const float values[2] = {vertex.tex_coords.x, vertex.tex_coords.y};
        writeFloats(out, *texCoord, values, 2);
    }
    if (const auto texCoord2 = element(VertexDescription::Slot_TexCoord2)) {
        const float values[2] = {vertex.tex_coords2.x, vertex.tex_coords2.y};
        writeFloats(out, *texCoord2, values, 2);
    }
    if (const auto pointSize = element(VertexDescription::Slot_PointSize)) {
        writeFloats(out, *pointSize, &vertex.point_size, 1);
    }
}

// The bytes are not checked against the stride. Pass whole vertices, or those appended afterwards
// start at the wrong offset.
void DynamicMeshResource::addVertexData(const void* data, std::size_t bytes) {
    if (data == nullptr || bytes == 0) {
        return;
    }
    startAppending();
    const auto* const begin = static_cast<const std::uint8_t*>(data);
    m_vertex_data.insert(m_vertex_data.end(), begin, begin + bytes);
}

void DynamicMeshResource::flush() {
    const std::uint64_t stride = getVertexDescription().getStride();
    // The product is formed in 64 bits so it cannot wrap, and the last bound makes the narrowing
    // cast exact. With stride 20 and a maximum of 100, 130 vertices (2600 bytes) are cut to 2000
    // bytes.
    const std::uint64_t bytes =
        std::min<std::uint64_t>({m_vertex_data.size(), stride * m_max_vertices, UINT32_MAX});
    if (HardwareMeshBuffer* const buffer = ensureBuffer(m_vertex_buffer)) {
        buffer->upload(m_vertex_data.data(), static_cast<std::uint32_t>(bytes),
                       HardwareMeshBuffer::Usage_Dynamic, HardwareMeshBuffer::Kind_Vertex, 0, true, false);
    }
    // Division drops an incomplete last vertex: 50 bytes at stride 20 count as 2. The test avoids
    // dividing by a zero stride.
    m_vertex_count = stride != 0 ? static_cast<std::uint32_t>(bytes / stride) : 0;
    m_flushed = true;
}

void DynamicMeshResource::bind(renderer::RenderBatch& batch) {
    // The count is set even when flush obtained no buffer, so both conditions are needed, here and
    // in draw.
    if (m_vertex_count != 0 && m_vertex_buffer != nullptr) {
        m_vertex_buffer->bindAsVertexBuffer(batch, getVertexDescription());
    }
}

void DynamicMeshResource::draw(renderer::RenderBatch& batch) {
    if (m_vertex_count != 0 && m_vertex_buffer != nullptr) {
        m_vertex_buffer->drawArrays(batch, m_primitive_type, 0, static_cast<std::int32_t>(m_vertex_count));
    }
}

}  // namespace engine
