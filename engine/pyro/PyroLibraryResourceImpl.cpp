#include "engine/pyro/PyroLibraryResourceImpl.h"

#include <functional>
#include <limits>
#include <utility>

#include "engine/core/dbg/Print.h"
#include "engine/pyro/PyroBatch.h"
#include "engine/pyro/PyroMeshProxy.h"
#include "engine/pyro/PyroRendererImpl.h"
#include "engine/pyro/PyroTexture.h"
#include "engine/pyro/PyroVertexBuffer.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Image.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/resources/TextureResource.h"
#include "os/particles/CPyroException.h"
#include "os/particles/CPyroParticleLibrary.h"
#include "os/particles/graphics/CBitmap.h"
#include "os/particles/graphics/VertexFormat.h"

KR_CLASS_IMPL(engine::pyro::PyroLibraryResourceImpl, engine::pyro::PyroLibraryResource,
              "engine::pyro::PyroLibraryResourceImpl")

namespace engine::pyro {

namespace graphics = PyroParticles::PyroGraphics;

PyroLibraryResourceImpl::PyroLibraryResourceImpl(Token /*token*/, ResourceLoader* loader, URI uri)
    : PyroLibraryResource(loader, std::move(uri)) {}

PyroLibraryResourceImpl::~PyroLibraryResourceImpl() {
    m_kit.reset();
}

std::shared_ptr<PyroLibraryResourceImpl> PyroLibraryResourceImpl::create(Resources& resources,
                                                                         ResourceLoader* loader,
                                                                         const URI& uri,
                                                                         std::uint32_t maxParticlesPerPass) {
    auto library = std::make_shared<PyroLibraryResourceImpl>(Token(), loader, uri);
    library->m_resources = &resources;
    try {
        library->m_kit = std::make_unique<PyroParticles::CPyroParticleLibrary>(kKitVersion, kKitFlags);
        // The kit makes its vertex buffer here, which lays the vertex description out.
        library->m_kit->init(library.get(), maxParticlesPerPass);
    } catch (const PyroParticles::CPyroException& error) {
        dbg::print("PyroLibraryResource: %s", error.what());
        return nullptr;
    }
    const std::uint32_t particles = library->m_kit->getMaxParticlesPerPass();
    library->m_vertex_memory.assign(std::size_t{particles} * library->m_vertex_description.getStride() * 4,
                                    0);
    library->m_index_buffer = HardwareMeshBuffer::make(resources);
    if (!library->m_index_buffer) {
        dbg::print(
            "PyroLibraryResource::create - WARNING - no mesh buffer loader is installed: particles can "
            "be simulated but not drawn");
    }
    library->addDependency(library->m_index_buffer);
    library->fillIndexBuffer();
    return library;
}

std::int32_t PyroLibraryResourceImpl::getMemoryUsage() const {
    const std::size_t total = sizeof(*this) + m_vertex_memory.size();
    return static_cast<std::int32_t>(std::min<std::size_t>(total, std::numeric_limits<std::int32_t>::max()));
}

PyroParticles::IPyroParticleLibrary& PyroLibraryResourceImpl::getKitLibrary() {
    return *m_kit;
}

void PyroLibraryResourceImpl::fillIndexBuffer() {
    if (!m_index_buffer || !m_kit) {
        return;
    }
    const std::uint32_t quads = m_kit->getMaxParticlesPerPass();
    std::vector<std::uint16_t> indices;
    indices.reserve(std::size_t{quads} * 6);
    for (std::uint32_t i = 0; i < quads; ++i) {
        const auto first = static_cast<std::uint16_t>(4 * i);
        for (const std::uint16_t corner : {0, 2, 3, 0, 1, 2}) {
            indices.push_back(static_cast<std::uint16_t>(first + corner));
        }
    }
    m_index_buffer->upload(indices.data(), static_cast<std::uint32_t>(indices.size() * sizeof(std::uint16_t)),
                           HardwareMeshBuffer::Usage_Static, HardwareMeshBuffer::Kind_Index, 0, false, false);
}

std::shared_ptr<PyroRenderer> PyroLibraryResourceImpl::createRenderer() {
    const auto self = std::static_pointer_cast<PyroLibraryResourceImpl>(shared_from_this());
    std::shared_ptr<HardwareMeshBuffer> vertices;
    if (m_resources != nullptr) {
        vertices = HardwareMeshBuffer::make(*m_resources);
    }
    if (vertices) {
        vertices->upload(m_vertex_memory.data(), static_cast<std::uint32_t>(m_vertex_memory.size()),
                         HardwareMeshBuffer::Usage_Stream, HardwareMeshBuffer::Kind_Vertex, 0, true, false);
    }
    auto renderer = std::make_shared<PyroRendererImpl>(self, std::move(vertices));
    if (m_resources != nullptr) {
        m_resources->addInstance(renderer);
    }
    return renderer;
}

void PyroLibraryResourceImpl::beginDrawing(std::vector<PyroBatch>& batches,
                                           std::shared_ptr<HardwareMeshBuffer> vertices,
                                           std::vector<std::shared_ptr<PyroMeshProxy>>& meshes) {
    m_draw_batches = &batches;
    m_draw_meshes = &meshes;
    m_draw_next_mesh = 0;
    m_draw_vertices = std::move(vertices);
    m_draw_item = nullptr;
    m_bytes_written = 0;
}

void PyroLibraryResourceImpl::endDrawing() {
    m_draw_batches = nullptr;
    m_draw_meshes = nullptr;
    m_draw_vertices.reset();
    m_draw_item = nullptr;
}

int PyroLibraryResourceImpl::setBlendMode(int source, int destination) {
    if (m_draw_batches == nullptr || m_draw_batches->empty()) {
        return 0;
    }
    using graphics::BlendFactor_Alpha;
    using graphics::BlendFactor_One;
    std::int32_t code = PyroBatch::kAlpha;
    if (source == BlendFactor_One && destination == BlendFactor_One) {
        code = PyroBatch::kBrightAdditive;
    } else if (source == BlendFactor_Alpha && destination == BlendFactor_One) {
        code = PyroBatch::kAdditive;
    } else if (source == BlendFactor_One && destination == BlendFactor_Alpha) {
        code = PyroBatch::kPremultiplied;
    }
    m_draw_batches->back().blend = code;
    return 0;
}

int PyroLibraryResourceImpl::createVertexBuffer(std::unique_ptr<graphics::IVertexBuffer2>& out,
                                                std::uint32_t /*vertexCount*/, std::uint32_t /*usage*/,
                                                std::uint32_t formatFlags) {
    VertexDescription description;
    std::uint32_t offset = 0;
    const auto place = [&](std::uint32_t flag, std::size_t slot, VertexDescription::DataType type,
                           std::uint32_t count) {
        if ((formatFlags & flag) == 0) {
            return;
        }
        description.setElement(slot, VertexDescription::Element::make(type, count, offset));
        offset += count * VertexDescription::typeSize(type);
    };
    place(graphics::kVertexPosition, VertexDescription::Slot_Vertex, VertexDescription::DataType_F32, 3);
    if ((formatFlags & graphics::kVertexReserved) != 0) {
        offset += 4;
    }
    place(graphics::kVertexNormal, VertexDescription::Slot_Normal, VertexDescription::DataType_F32, 3);
    place(graphics::kVertexColor, VertexDescription::Slot_Color, VertexDescription::DataType_U8, 4);
    place(graphics::kVertexTexCoord, VertexDescription::Slot_TexCoord, VertexDescription::DataType_F32, 2);
    description.setStride(offset);
    m_vertex_description = description;
    out = std::make_unique<PyroVertexBuffer>(&m_vertex_memory, &m_bytes_written);
    return 0;
}

int PyroLibraryResourceImpl::createTexture(std::unique_ptr<graphics::ITexture>& out,
                                           const graphics::CBitmap& bitmap) {
    if (m_resources == nullptr || bitmap.getPixels() == nullptr || bitmap.getByteCount() == 0) {
        return -1;
    }
    auto image = std::make_shared<const Image>(
        bitmap.getPixels(), bitmap.getByteCount(),
        Vector2<int>(static_cast<int>(bitmap.getWidth()), static_cast<int>(bitmap.getHeight())));
    if (image->empty()) {
        return -1;
    }
    // The texture loaders' form of a picture in memory; the loader keeps it to rebuild the texture after
    // a loss of the graphics context.
    std::function<void(class_base&)> generator = [image](class_base& target) {
        if (Image* const filled = Image::exact_cast(&target)) {
            *filled = *image;
        }
    };
    const TextureOptions options{5, true, false};
    const std::unique_ptr<LoadOptions> loadOptions = Resources::createLoadOptions(options);
    auto texture = casting::fast_cast<TextureResource>(
        m_resources->create("image", &generator, loadOptions.get(), nullptr, LoadFlags::kBoth,
                            TextureResource::staticClassInfo()));
    if (!texture) {
        return -1;
    }
    out = std::make_unique<PyroTexture>(std::move(texture));
    return 0;
}

int PyroLibraryResourceImpl::createBitmap(std::unique_ptr<graphics::CBitmap>& out, const void* data,
                                          std::uint32_t lengthOrWidth, std::uint32_t height,
                                          std::uint32_t flags) {
    if (data == nullptr) {
        return -1;
    }
    if ((flags & graphics::kBitmapEncoded) == 0) {
        out = std::make_unique<graphics::CBitmap>(static_cast<const std::uint8_t*>(data), lengthOrWidth,
                                                  height, 4);
        return 0;
    }
    Image image;
    if (!image.loadFromMemory(data, lengthOrWidth) || image.empty()) {
        return -1;
    }
    const Vector2<int> size = image.getSize();
    const std::uint32_t bytesPerPixel = image.getBitsPerPixel() / 8;
    const std::uint8_t* const pixels = image.getData();
    out = std::make_unique<graphics::CBitmap>(
        std::vector<std::uint8_t>(pixels, pixels + image.getByteCount()), static_cast<std::uint32_t>(size.x),
        static_cast<std::uint32_t>(size.y), bytesPerPixel);
    return 0;
}

int PyroLibraryResourceImpl::setTexture(int /*stage*/, graphics::ITexture* texture) {
    if (m_draw_batches == nullptr || m_draw_batches->empty()) {
        return 0;
    }
    const auto* const engineTexture = dynamic_cast<const PyroTexture*>(texture);
    m_draw_batches->back().texture = engineTexture != nullptr ? engineTexture->getTexture() : nullptr;
    return 0;
}

int PyroLibraryResourceImpl::drawQuads(graphics::IVertexBuffer2& /*buffer*/, std::uint32_t firstQuad,
                                       std::uint32_t quadCount) {
    if (quadCount == 0 || m_draw_batches == nullptr || m_draw_batches->empty()) {
        return 0;
    }
    PyroBatch& batch = m_draw_batches->back();
    // A mesh that only the renderer's list holds is free: its last pass's batches are gone.
    std::vector<std::shared_ptr<PyroMeshProxy>>& meshes = *m_draw_meshes;
    while (m_draw_next_mesh < meshes.size() && meshes[m_draw_next_mesh].use_count() > 1) {
        ++m_draw_next_mesh;
    }
    if (m_draw_next_mesh < meshes.size()) {
        batch.mesh = meshes[m_draw_next_mesh++];
        batch.mesh->setQuads(firstQuad, quadCount);
    } else {
        batch.mesh = std::make_shared<PyroMeshProxy>(m_index_buffer, m_draw_vertices, m_vertex_description,
                                                     firstQuad, quadCount);
        meshes.push_back(batch.mesh);
        m_draw_next_mesh = meshes.size();
    }
    if (m_draw_item != nullptr) {
        batch.depth = m_draw_item->depth;
        batch.component = m_draw_item->component;
    }
    m_draw_batches->emplace_back();
    return 0;
}

int PyroLibraryResourceImpl::isRGBA() {
    return 1;
}

}  // namespace engine::pyro
