#include "engine/renderer/SkinnedVertexBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/OpenGLHardwareMeshBuffer.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Resources.h"

namespace engine::renderer {

namespace {

using Element = VertexDescription::Element;

// The ES 2.0 skinning shader reads two influences.
constexpr std::uint32_t kInfluences = 2;

// The slots copied as they are, in the order the blended layout places them.
constexpr std::size_t kCopiedSlots[] = {VertexDescription::Slot_Color, VertexDescription::Slot_TexCoord,
                                        VertexDescription::Slot_TexCoord2, VertexDescription::Slot_PointSize};

template <class T>
T load(const std::uint8_t* at) {
    T value{};
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Component `c` of an element as a vertex attribute reads it, normalised or not.
float component(const std::uint8_t* at, std::uint32_t type, std::uint32_t c, bool normalized) {
    const std::uint8_t* p = at + static_cast<std::size_t>(c) * VertexDescription::typeSize(type);
    switch (type) {
        case VertexDescription::DataType_I8: {
            const float v = load<std::int8_t>(p);
            return normalized ? std::max(v / 127.0F, -1.0F) : v;
        }
        case VertexDescription::DataType_U8: {
            const float v = load<std::uint8_t>(p);
            return normalized ? v / 255.0F : v;
        }
        case VertexDescription::DataType_I16: {
            const float v = load<std::int16_t>(p);
            return normalized ? std::max(v / 32767.0F, -1.0F) : v;
        }
        case VertexDescription::DataType_U16: {
            const float v = load<std::uint16_t>(p);
            return normalized ? v / 65535.0F : v;
        }
        case VertexDescription::DataType_I32: {
            const auto v = static_cast<double>(load<std::int32_t>(p));
            return static_cast<float>(normalized ? std::max(v / 2147483647.0, -1.0) : v);
        }
        case VertexDescription::DataType_U32: {
            const auto v = static_cast<double>(load<std::uint32_t>(p));
            return static_cast<float>(normalized ? v / 4294967295.0 : v);
        }
        case VertexDescription::DataType_F32:
            return load<float>(p);
        default:
            return 0.0F;
    }
}

bool isF32(const std::optional<Element>& element, std::uint32_t minCount, std::uint32_t maxCount) {
    return element && element->type() == VertexDescription::DataType_F32 && element->count() >= minCount &&
           element->count() <= maxCount;
}

std::uint32_t alignedToFour(std::uint32_t offset) {
    return (offset + 3U) & ~3U;
}

}  // namespace

SkinnedVertexBuffer::SkinnedVertexBuffer() = default;

SkinnedVertexBuffer::~SkinnedVertexBuffer() = default;

VertexDescription SkinnedVertexBuffer::blendedLayout(const VertexDescription& source) {
    const std::optional<Element> position = source.getElement(VertexDescription::Slot_Vertex);
    if (!isF32(position, 2, 3) || !source.has(VertexDescription::Slot_BoneWeights) ||
        !source.has(VertexDescription::Slot_BoneIndices)) {
        return {};
    }
    VertexDescription layout;
    std::uint32_t offset = 0;
    layout.setElement(VertexDescription::Slot_Vertex, Element::make(VertexDescription::DataType_F32, 3, 0));
    offset = 12;
    if (isF32(source.getElement(VertexDescription::Slot_Normal), 3, 3)) {
        layout.setElement(VertexDescription::Slot_Normal,
                          Element::make(VertexDescription::DataType_F32, 3, offset));
        offset += 12;
    }
    for (const std::size_t slot : kCopiedSlots) {
        const std::optional<Element> element = source.getElement(slot);
        if (!element) {
            continue;
        }
        offset = alignedToFour(offset);
        layout.setElement(slot, Element::make(static_cast<VertexDescription::DataType>(element->type()),
                                              element->count(), offset));
        offset += element->size();
    }
    layout.setStride(alignedToFour(offset));
    return layout;
}

void SkinnedVertexBuffer::blend(const std::uint8_t* source, const VertexDescription& sourceLayout,
                                std::uint32_t count, std::span<const Vector4<float>> palette,
                                std::uint8_t* out) {
    const VertexDescription layout = blendedLayout(sourceLayout);
    if (layout.isEmpty()) {
        return;
    }
    const Element position = *sourceLayout.getElement(VertexDescription::Slot_Vertex);
    const Element weights = *sourceLayout.getElement(VertexDescription::Slot_BoneWeights);
    const Element indices = *sourceLayout.getElement(VertexDescription::Slot_BoneIndices);
    const std::optional<Element> normal = layout.has(VertexDescription::Slot_Normal)
                                              ? sourceLayout.getElement(VertexDescription::Slot_Normal)
                                              : std::nullopt;
    const std::uint32_t influences = std::min({weights.count(), indices.count(), kInfluences});
    const std::size_t bones = palette.size() / 3;
    const std::uint32_t inStride = sourceLayout.getStride();
    const std::uint32_t outStride = layout.getStride();
    const std::uint32_t normalOffset =
        normal ? layout.getElement(VertexDescription::Slot_Normal)->offset() : 0;
    // What is copied as it is, worked out once rather than for every vertex.
    struct Copy {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        std::uint32_t size = 0;
    };
    std::array<Copy, std::size(kCopiedSlots)> copies{};
    std::size_t copyCount = 0;
    for (const std::size_t slot : kCopiedSlots) {
        if (const std::optional<Element> from = sourceLayout.getElement(slot)) {
            copies[copyCount++] = {from->offset(), layout.getElement(slot)->offset(), from->size()};
        }
    }
    // The common weights and indices, unsigned shorts, read without the general conversion.
    const bool shortWeights = weights.type() == VertexDescription::DataType_U16;
    const bool shortIndices = indices.type() == VertexDescription::DataType_U16;

    for (std::uint32_t v = 0; v < count; ++v) {
        const std::uint8_t* const in = source + static_cast<std::size_t>(v) * inStride;
        std::uint8_t* const to = out + static_cast<std::size_t>(v) * outStride;
        float p[3] = {0.0F, 0.0F, 0.0F};
        if (position.count() == 3) {
            std::memcpy(p, in + position.offset(), 12);
        } else {
            std::memcpy(p, in + position.offset(), 8);
        }
        float n[3] = {0.0F, 0.0F, 0.0F};
        if (normal) {
            std::memcpy(n, in + normal->offset(), sizeof n);
        }
        float blended[3] = {0.0F, 0.0F, 0.0F};
        float blendedNormal[3] = {0.0F, 0.0F, 0.0F};
        for (std::uint32_t k = 0; k < influences; ++k) {
            const float w = shortWeights ? static_cast<float>(load<std::uint16_t>(
                                               in + weights.offset() + (static_cast<std::size_t>(k) * 2))) /
                                               65535.0F
                                         : component(in + weights.offset(), weights.type(), k, true);
            const float index = shortIndices ? static_cast<float>(load<std::uint16_t>(
                                                   in + indices.offset() + (static_cast<std::size_t>(k) * 2)))
                                             : component(in + indices.offset(), indices.type(), k, false);
            if (!(index >= 0.0F) || static_cast<std::size_t>(index) >= bones) {
                continue;
            }
            const Vector4<float>* const rows = palette.data() + static_cast<std::size_t>(index) * 3;
            for (std::size_t r = 0; r < 3; ++r) {
                const Vector4<float>& row = rows[r];
                blended[r] += (((row.x * p[0] + row.y * p[1]) + row.z * p[2]) + row.w) * w;
                if (normal) {
                    blendedNormal[r] += ((row.x * n[0] + row.y * n[1]) + row.z * n[2]) * w;
                }
            }
        }
        std::memcpy(to, blended, sizeof blended);
        if (normal) {
            const float length =
                std::sqrt(blendedNormal[0] * blendedNormal[0] + blendedNormal[1] * blendedNormal[1] +
                          blendedNormal[2] * blendedNormal[2]);
            if (length > 0.0F) {
                for (float& c : blendedNormal) {
                    c /= length;
                }
            }
            std::memcpy(to + normalOffset, blendedNormal, sizeof blendedNormal);
        }
        for (std::size_t c = 0; c < copyCount; ++c) {
            // Texture coordinates, the usual passenger, in one fixed-size copy.
            if (copies[c].size == 8) {
                std::memcpy(to + copies[c].to, in + copies[c].from, 8);
            } else {
                std::memcpy(to + copies[c].to, in + copies[c].from, copies[c].size);
            }
        }
    }
}

bool SkinnedVertexBuffer::ensureBuffers() {
    for (std::shared_ptr<HardwareMeshBuffer>* slot : {&m_vertices, &m_indices}) {
        if (!*slot) {
            *slot = HardwareMeshBuffer::make(Resources::instance());
            if (!*slot) {
                return false;
            }
        }
    }
    return true;
}

bool SkinnedVertexBuffer::prepare(const MeshResource& mesh, std::span<const Vector4<float>> palette,
                                  std::uint64_t paletteSerial) {
    const MeshResource::SkinnableGeometry* const geometry = mesh.getSkinnableGeometry();
    if (geometry == nullptr || geometry->vertex_count == 0 || geometry->indices.empty()) {
        return false;
    }
    const VertexDescription& sourceLayout = mesh.getVertexDescription();
    const std::uint64_t sourceBytes =
        static_cast<std::uint64_t>(geometry->vertex_count) * sourceLayout.getStride();
    if (geometry->vertices.size() < sourceBytes) {
        return false;
    }
    if (!ensureBuffers()) {
        return false;
    }
    // A store lost with the drawing context comes back empty.
    const auto emptied = [](const std::shared_ptr<HardwareMeshBuffer>& buffer) {
        const auto* gl = casting::fast_cast<OpenGLHardwareMeshBuffer>(buffer.get());
        return gl != nullptr && gl->getCapacity() == 0;
    };
    const bool sameMesh = m_mesh_address == &mesh && m_geometry == geometry && holdsLiveMesh();
    if (!sameMesh || emptied(m_indices)) {
        m_layout = blendedLayout(sourceLayout);
        if (m_layout.isEmpty()) {
            forget();
            return false;
        }
        for (const std::uint32_t index : geometry->indices) {
            if (index >= geometry->vertex_count) {
                dbg::print(
                    "SkinnedVertexBuffer::prepare - WARNING - index %u of a skinned mesh of %u vertices; "
                    "not drawn",
                    index, geometry->vertex_count);
                forget();
                return false;
            }
        }
        m_index_size = geometry->vertex_count <= 65536 ? 2 : 4;
        m_index_count = static_cast<std::uint32_t>(geometry->indices.size());
        if (m_index_size == 2) {
            std::vector<std::uint16_t> narrow(geometry->indices.begin(), geometry->indices.end());
            m_indices->upload(narrow.data(), static_cast<std::uint32_t>(narrow.size() * 2),
                              HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Index, 0, true,
                              true);
        } else {
            m_indices->upload(
                geometry->indices.data(), static_cast<std::uint32_t>(geometry->indices.size() * 4),
                HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Index, 0, true, true);
        }
        m_mesh = mesh.weak_from_this();
        m_watched = !m_mesh.expired();
        m_mesh_address = &mesh;
        m_geometry = geometry;
        m_uploaded = false;
    }
    if (m_uploaded && m_serial == paletteSerial && !emptied(m_vertices)) {
        return true;
    }
    m_blended.resize(static_cast<std::size_t>(geometry->vertex_count) * m_layout.getStride());
    blend(geometry->vertices.data(), sourceLayout, geometry->vertex_count, palette, m_blended.data());
    m_vertices->upload(m_blended.data(), static_cast<std::uint32_t>(m_blended.size()),
                       HardwareMeshBuffer::Usage_Dynamic, HardwareMeshBuffer::Kind_Vertex, 0, false, false);
    m_serial = paletteSerial;
    m_uploaded = true;
    ++m_uploads;
    return true;
}

bool SkinnedVertexBuffer::holdsLiveMesh() const {
    return m_mesh_address != nullptr && (!m_watched || !m_mesh.expired());
}

void SkinnedVertexBuffer::forget() {
    m_mesh.reset();
    m_watched = false;
    m_mesh_address = nullptr;
    m_geometry = nullptr;
    m_uploaded = false;
}

void SkinnedVertexBuffer::draw(RenderBatch& batch) {
    if (!holdsLiveMesh() || !m_vertices || !m_indices) {
        return;
    }
    (void)batch.push(SetVertexLayoutCommand::make(m_layout));
    m_vertices->bindAsVertexBuffer(batch, m_layout);
    m_indices->bindAsIndexBuffer(batch);
    m_indices->drawIndexed(batch, MeshResource::TriangleList, m_index_count, m_index_size, 0);
}

}  // namespace engine::renderer
