#include "engine/resources/DynamicMeshResource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/dbg/Print.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::DynamicMeshResource, engine::MeshResource, "engine::DynamicMeshResource")

namespace engine {

namespace {

constexpr std::int32_t kBuiltinPriority = 50;
constexpr std::uint32_t kFloatColorSize = 16;

bool fits(const VertexElement& element, std::uint32_t stride) {
    return element.offset <= stride && element.size <= stride - element.offset;
}

// Up to `count` floats of `values`, as far as the element's size allows.
void writeFloats(std::uint8_t* vertex, const VertexElement& element, const float* values,
                 std::uint32_t count) {
    const std::uint32_t n = std::min({count, element.components, element.size / 4U});
    std::memcpy(vertex + element.offset, values, n * sizeof(float));
}

// Every request gets a mesh of its own, watched as an instance.
class DynamicMeshLoader final : public BasicResourceLoader {
public:
    [[nodiscard]] LoadResult load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& /*file*/, const LoadOptions& /*options*/,
                                  const casting::class_info& /*wanted*/) override {
        return {std::make_shared<DynamicMeshResource>(this, requested), std::nullopt, nullptr, true, false};
    }
};

DynamicMeshLoader g_loader;

void installLoader(void* /*userData*/, Resources* resources) {
    resources->addBuiltinLoader("dynamic_mesh", DynamicMeshResource::staticClassInfo(), &g_loader,
                                kBuiltinPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoader);

}  // namespace

DynamicMeshResource::~DynamicMeshResource() = default;

void DynamicMeshResource::reset(const VertexDescription& description, int primitiveMode,
                                std::size_t maxVertices) {
    for (const auto& element : description.elements) {
        if (element && !fits(*element, description.stride)) {
            dbg::print(
                "DynamicMeshResource::reset - WARNING - an element of %u bytes at byte %u does not fit in a "
                "stride of %u bytes and is not written",
                element->size, element->offset, description.stride);
        }
    }
    m_description = description;
    m_primitive_mode = primitiveMode;
    m_max_vertices = maxVertices;
    m_buffer.clear();
    m_flushed = false;
}

void DynamicMeshResource::addVertex(const MeshVertex& vertex) {
    if (m_flushed) {
        m_buffer.clear();
        m_flushed = false;
    }
    const std::uint32_t stride = m_description.stride;
    if (stride == 0) {
        return;
    }
    const std::size_t at = m_buffer.size();
    m_buffer.resize(at + stride, 0);
    std::uint8_t* const out = m_buffer.data() + at;
    const auto& elements = m_description.elements;

    const float position[3] = {vertex.position.x, vertex.position.y, vertex.position.z};
    const VertexElement positionElement = elements[VertexDescription::Position].value_or(
        VertexElement{VertexElement::ComponentType::F32, 3, 0, 12});
    if (fits(positionElement, stride)) {
        writeFloats(out, positionElement, position, 3);
    }
    if (const auto& normal = elements[VertexDescription::Normal]; normal && fits(*normal, stride)) {
        const float values[3] = {vertex.normal.x, vertex.normal.y, vertex.normal.z};
        writeFloats(out, *normal, values, 3);
    }
    if (const auto& color = elements[VertexDescription::Color]; color && fits(*color, stride)) {
        if (color->size == kFloatColorSize) {
            const float values[4] = {vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a};
            writeFloats(out, *color, values, 4);
        } else if (color->size >= 4) {
            const Color<std::uint8_t> bytes = colorToBytes(vertex.color);
            const std::uint8_t values[4] = {bytes.r, bytes.g, bytes.b, bytes.a};
            std::memcpy(out + color->offset, values, sizeof(values));
        }
    }
    if (const auto& texCoord = elements[VertexDescription::TexCoord]; texCoord && fits(*texCoord, stride)) {
        const float values[2] = {vertex.tex_coord.x, vertex.tex_coord.y};
        writeFloats(out, *texCoord, values, 2);
    }
}

void DynamicMeshResource::clearVertices() {
    m_buffer.clear();
    m_flushed = false;
}

void DynamicMeshResource::flush() {
    const std::size_t stride = m_description.stride;
    const std::size_t capacity =
        stride != 0 && m_max_vertices > SIZE_MAX / stride ? SIZE_MAX : stride * m_max_vertices;
    const std::size_t bytes = std::min(m_buffer.size(), capacity);
    m_vertex_data.assign(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    m_vertex_count = stride != 0 ? bytes / stride : 0;
    m_flushed = true;
    ++m_flush_count;
}

}  // namespace engine
