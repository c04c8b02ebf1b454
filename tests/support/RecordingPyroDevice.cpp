#include "tests/support/RecordingPyroDevice.h"

#include <cstring>
#include <utility>

#include "os/particles/graphics/CBitmap.h"
#include "os/particles/graphics/ITexture.h"
#include "os/particles/graphics/IVertexBuffer2.h"
#include "os/particles/graphics/VertexFormat.h"

namespace kr::test {

namespace graphics = PyroParticles::PyroGraphics;

namespace {

class Buffer final : public graphics::IVertexBuffer2 {
public:
    Buffer(std::vector<std::uint8_t>* memory, std::shared_ptr<bool> fail)
        : m_memory(memory), m_fail(std::move(fail)) {}

    int write(const void* source, std::uint32_t offset, std::uint32_t size) override {
        if (*m_fail || std::uint64_t{offset} + size > m_memory->size()) {
            return -1;
        }
        std::memcpy(m_memory->data() + offset, source, size);
        return 0;
    }

private:
    std::vector<std::uint8_t>* m_memory;
    std::shared_ptr<bool> m_fail;
};

class Texture final : public graphics::ITexture {
public:
    Texture(int id, std::shared_ptr<int> live) : m_id(id), m_live(std::move(live)) { ++*m_live; }
    ~Texture() override { --*m_live; }
    [[nodiscard]] int id() const { return m_id; }

private:
    int m_id;
    std::shared_ptr<int> m_live;
};

}  // namespace

RecordingPyroDevice::RecordingPyroDevice(bool rgba) : m_rgba(rgba) {}

RecordingPyroDevice::~RecordingPyroDevice() = default;

int RecordingPyroDevice::setBlendMode(int source, int destination) {
    m_calls.push_back("setBlendMode " + std::to_string(source) + " " + std::to_string(destination));
    m_blend_source = source;
    m_blend_destination = destination;
    return 0;
}

int RecordingPyroDevice::createVertexBuffer(std::unique_ptr<graphics::IVertexBuffer2>& out,
                                            std::uint32_t vertexCount, std::uint32_t usage,
                                            std::uint32_t formatFlags) {
    m_calls.push_back("createVertexBuffer " + std::to_string(vertexCount) + " " + std::to_string(usage) +
                      " " + std::to_string(formatFlags));
    if (m_fail_vertex_buffer) {
        return -1;
    }
    m_format_flags = formatFlags;
    m_memory.assign(std::size_t{vertexCount} * graphics::vertexStride(formatFlags), 0);
    out = std::make_unique<Buffer>(&m_memory, m_fail_writes);
    return 0;
}

int RecordingPyroDevice::createTexture(std::unique_ptr<graphics::ITexture>& out,
                                       const graphics::CBitmap& bitmap) {
    const std::string size = std::to_string(bitmap.getWidth()) + "x" + std::to_string(bitmap.getHeight()) +
                             "x" + std::to_string(bitmap.getBytesPerPixel());
    if (m_fail_textures) {
        m_calls.push_back("createTexture " + size + " -> failed");
        return -1;
    }
    const int id = m_next_texture++;
    m_calls.push_back("createTexture " + size + " -> " + std::to_string(id));
    Picture picture{id, bitmap.getWidth(), bitmap.getHeight(), bitmap.getBytesPerPixel(), {}};
    picture.pixels.assign(bitmap.getPixels(), bitmap.getPixels() + bitmap.getByteCount());
    m_pictures.push_back(std::move(picture));
    out = std::make_unique<Texture>(id, m_live_textures);
    return 0;
}

int RecordingPyroDevice::createBitmap(std::unique_ptr<graphics::CBitmap>& out, const void* data,
                                      std::uint32_t lengthOrWidth, std::uint32_t height,
                                      std::uint32_t flags) {
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    if ((flags & graphics::kBitmapEncoded) != 0) {
        m_calls.push_back("createBitmap encoded " + std::to_string(lengthOrWidth));
        m_encoded.emplace_back(reinterpret_cast<const char*>(bytes), lengthOrWidth);
        if (m_fail_bitmaps) {
            return -1;
        }
        out = std::make_unique<graphics::CBitmap>(std::vector<std::uint8_t>{255, 255, 255, 255}, 1, 1, 4);
        return 0;
    }
    m_calls.push_back("createBitmap raw " + std::to_string(lengthOrWidth) + "x" + std::to_string(height));
    if (m_fail_bitmaps) {
        return -1;
    }
    out = std::make_unique<graphics::CBitmap>(bytes, lengthOrWidth, height, 4);
    return 0;
}

int RecordingPyroDevice::setTexture(int stage, graphics::ITexture* texture) {
    m_texture = texture != nullptr ? static_cast<Texture*>(texture)->id() : -1;
    m_calls.push_back("setTexture " + std::to_string(stage) + " " +
                      std::to_string(m_texture < 0 ? 0 : m_texture));
    return 0;
}

int RecordingPyroDevice::drawQuads(graphics::IVertexBuffer2& /*buffer*/, std::uint32_t firstQuad,
                                   std::uint32_t quadCount) {
    m_calls.push_back("drawQuads " + std::to_string(firstQuad) + " " + std::to_string(quadCount));
    const std::uint32_t stride = graphics::vertexStride(m_format_flags);
    for (std::uint32_t q = firstQuad; q < firstQuad + quadCount; ++q) {
        Quad quad;
        quad.blend_source = m_blend_source;
        quad.blend_destination = m_blend_destination;
        quad.texture = m_texture;
        for (std::uint32_t v = 0; v < 4; ++v) {
            const std::size_t at = (std::size_t{q} * 4 + v) * stride;
            if (at + stride > m_memory.size()) {
                return -1;
            }
            const std::uint8_t* p = m_memory.data() + at;
            Vertex& vertex = quad.corners[v];
            if ((m_format_flags & graphics::kVertexPosition) != 0) {
                std::memcpy(vertex.position.data(), p, 12);
                p += 12;
            }
            p += (m_format_flags & graphics::kVertexReserved) != 0 ? 4 : 0;
            p += (m_format_flags & graphics::kVertexNormal) != 0 ? 12 : 0;
            if ((m_format_flags & graphics::kVertexColor) != 0) {
                std::memcpy(vertex.color.data(), p, 4);
                p += 4;
            }
            if ((m_format_flags & graphics::kVertexTexCoord) != 0) {
                std::memcpy(vertex.uv.data(), p, 8);
            }
        }
        m_quads.push_back(quad);
    }
    return 0;
}

void RecordingPyroDevice::clear() {
    m_calls.clear();
    m_quads.clear();
}

}  // namespace kr::test
