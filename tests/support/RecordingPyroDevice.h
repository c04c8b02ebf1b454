#pragma once
// A drawing device for the particle kit that draws nothing: it keeps the vertex memory the kit writes,
// decodes every quad range the kit asks it to draw (with the blend mode and texture set before it),
// keeps a copy of every picture it makes a texture of, and records each call as a line of text. Tests
// of the kit's simulation and geometry read the quads; a test can make any step fail.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/particles/graphics/IDevice.h"

namespace kr::test {

class RecordingPyroDevice final : public PyroParticles::PyroGraphics::IDevice {
public:
    struct Vertex {
        std::array<float, 3> position{};
        std::array<std::uint8_t, 4> color{};  // as written (R, G, B, A for an RGBA device)
        std::array<float, 2> uv{};
    };
    struct Quad {
        std::array<Vertex, 4> corners;
        int blend_source = -1;
        int blend_destination = -1;
        int texture = -1;  // the id of the texture set, -1 for none
    };
    struct Picture {
        int id = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t bytes_per_pixel = 0;
        std::vector<std::uint8_t> pixels;
    };

    explicit RecordingPyroDevice(bool rgba = true);
    ~RecordingPyroDevice() override;

    int setBlendMode(int source, int destination) override;
    int createVertexBuffer(std::unique_ptr<PyroParticles::PyroGraphics::IVertexBuffer2>& out,
                           std::uint32_t vertexCount, std::uint32_t usage,
                           std::uint32_t formatFlags) override;
    int createTexture(std::unique_ptr<PyroParticles::PyroGraphics::ITexture>& out,
                      const PyroParticles::PyroGraphics::CBitmap& bitmap) override;
    // Encoded pictures are taken as they are: the device records their bytes and makes a 1 x 1 bitmap.
    int createBitmap(std::unique_ptr<PyroParticles::PyroGraphics::CBitmap>& out, const void* data,
                     std::uint32_t lengthOrWidth, std::uint32_t height, std::uint32_t flags) override;
    int setTexture(int stage, PyroParticles::PyroGraphics::ITexture* texture) override;
    int drawQuads(PyroParticles::PyroGraphics::IVertexBuffer2& buffer, std::uint32_t firstQuad,
                  std::uint32_t quadCount) override;
    int isRGBA() override { return m_rgba ? 1 : 0; }

    // "setBlendMode 4 1", "setTexture 0 2" (0 for none), "drawQuads 0 5", "createVertexBuffer 2048 1
    // 65545", "createBitmap encoded 120", "createBitmap raw 2x2", "createTexture 2x2x4 -> 1".
    [[nodiscard]] const std::vector<std::string>& calls() const { return m_calls; }
    // Every quad drawn since the last clear, in the order drawn.
    [[nodiscard]] const std::vector<Quad>& quads() const { return m_quads; }
    void clear();

    [[nodiscard]] std::uint32_t formatFlags() const { return m_format_flags; }
    [[nodiscard]] const std::vector<std::uint8_t>& memory() const { return m_memory; }
    // Every picture made into a texture, and the encoded bytes handed to createBitmap.
    [[nodiscard]] const std::vector<Picture>& pictures() const { return m_pictures; }
    [[nodiscard]] const std::vector<std::string>& encoded() const { return m_encoded; }
    // Textures made and not yet destroyed.
    [[nodiscard]] int liveTextures() const { return *m_live_textures; }

    void failVertexBuffer(bool fail) { m_fail_vertex_buffer = fail; }
    void failBitmaps(bool fail) { m_fail_bitmaps = fail; }
    void failTextures(bool fail) { m_fail_textures = fail; }
    // The vertex buffer refuses writes from then on.
    void failWrites(bool fail) { *m_fail_writes = fail; }

private:
    bool m_rgba;
    std::uint32_t m_format_flags = 0;
    std::vector<std::uint8_t> m_memory;
    std::vector<std::string> m_calls;
    std::vector<Quad> m_quads;
    std::vector<Picture> m_pictures;
    std::vector<std::string> m_encoded;
    std::shared_ptr<int> m_live_textures = std::make_shared<int>(0);
    std::shared_ptr<bool> m_fail_writes = std::make_shared<bool>(false);
    bool m_fail_vertex_buffer = false;
    bool m_fail_bitmaps = false;
    bool m_fail_textures = false;
    int m_blend_source = -1;
    int m_blend_destination = -1;
    int m_texture = -1;
    int m_next_texture = 1;
};

}  // namespace kr::test
