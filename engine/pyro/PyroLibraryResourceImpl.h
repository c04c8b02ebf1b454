#pragma once
// The particle library and the device the kit draws through.
//
// Made with the kit version 65807 (1.1.15) and the flags 3, the kit asks for vertices of position,
// colour (u8 x 4) and texture coordinate, 24 bytes, and draws at most 512 particles a pass: the vertex
// memory holds 4 vertices for each (49,152 bytes), and the index buffer, shared by every drawing, the
// six 16-bit indices 4i, 4i+2, 4i+3, 4i, 4i+1, 4i+2 of each quad i (6,144 bytes), so that each particle
// is two triangles over four consecutive vertices.
//
// Textures of effect files are made through the resource manager's texture loaders from a picture in
// memory (format chosen from the picture, mipmaps, no enlargement to powers of two). Blend mode,
// texture and quad draws matter only inside a drawing pass of the renderer; outside one they change
// nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pyro/PyroLibraryResource.h"
#include "engine/resources/VertexDescription.h"
#include "os/particles/graphics/IDevice.h"

namespace PyroParticles {
class CPyroParticleLibrary;
}

namespace engine {
class HardwareMeshBuffer;
class Resources;
}  // namespace engine

namespace engine::pyro {

class PyroMeshProxy;
struct PyroBatch;
struct PyroDrawItem;

class PyroLibraryResourceImpl final : public PyroLibraryResource,
                                      public PyroParticles::PyroGraphics::IDevice {
    KR_CLASS(PyroLibraryResourceImpl, PyroLibraryResource)

    static constexpr std::uint32_t kKitVersion = 65807;
    static constexpr std::uint32_t kKitFlags = 3;

    // Only create makes one.
    struct Token {
        explicit Token() = default;
    };

    // The library, its kit initialised, its vertex memory allocated and its index buffer (from
    // `resources`) filled; null when the kit refuses, after "PyroLibraryResource: <the kit's text>".
    // `maxParticlesPerPass` 0 takes the kit's default (512); the process's library always does.
    [[nodiscard]] static std::shared_ptr<PyroLibraryResourceImpl> create(
        Resources& resources, ResourceLoader* loader, const URI& uri, std::uint32_t maxParticlesPerPass = 0);

    PyroLibraryResourceImpl(Token token, ResourceLoader* loader, URI uri);
    // Releases the kit's library before the memory it writes into goes.
    ~PyroLibraryResourceImpl() override;

    [[nodiscard]] std::int32_t getMemoryUsage() const override;
    [[nodiscard]] PyroParticles::IPyroParticleLibrary& getKitLibrary() override;
    // Throws std::bad_weak_ptr for a library that no shared pointer owns.
    [[nodiscard]] std::shared_ptr<PyroRenderer> createRenderer() override;

    // A renderer's drawing pass: the device fills `batches` (the last one is the current batch) with
    // meshes over `vertices`, for the current item, until endDrawing. Meshes come from `meshes`, the
    // renderer's own, reusing those that no batch holds any more and adding to them when none is free.
    void beginDrawing(std::vector<PyroBatch>& batches, std::shared_ptr<HardwareMeshBuffer> vertices,
                      std::vector<std::shared_ptr<PyroMeshProxy>>& meshes);
    void setCurrentItem(const PyroDrawItem* item) { m_draw_item = item; }
    void endDrawing();

    // Uploads the quads' indices again (after a loss of the graphics context).
    void fillIndexBuffer();

    [[nodiscard]] const VertexDescription& getVertexDescription() const { return m_vertex_description; }
    [[nodiscard]] const std::vector<std::uint8_t>& getVertexMemory() const { return m_vertex_memory; }
    [[nodiscard]] std::uint32_t getBytesWritten() const { return m_bytes_written; }
    void resetBytesWritten() { m_bytes_written = 0; }
    [[nodiscard]] const std::shared_ptr<HardwareMeshBuffer>& getIndexBuffer() const { return m_index_buffer; }

    // The device.
    // The current batch's blend code: 4 for (one, one), 3 for (alpha, one), 2 for (one, alpha), else 1.
    int setBlendMode(int source, int destination) override;
    // Lays the vertex description out from the flags (position, 4 skipped bytes, normal, colour as
    // u8 x 4, texture coordinate, each where its flag is set) and hands out a buffer over the vertex
    // memory.
    int createVertexBuffer(std::unique_ptr<PyroParticles::PyroGraphics::IVertexBuffer2>& out,
                           std::uint32_t vertexCount, std::uint32_t usage,
                           std::uint32_t formatFlags) override;
    int createTexture(std::unique_ptr<PyroParticles::PyroGraphics::ITexture>& out,
                      const PyroParticles::PyroGraphics::CBitmap& bitmap) override;
    // An encoded picture decodes as engine::Image decodes PNG and JPEG; raw pixels are borrowed as
    // R, G, B, A bytes.
    int createBitmap(std::unique_ptr<PyroParticles::PyroGraphics::CBitmap>& out, const void* data,
                     std::uint32_t lengthOrWidth, std::uint32_t height, std::uint32_t flags) override;
    int setTexture(int stage, PyroParticles::PyroGraphics::ITexture* texture) override;
    // The current batch gets a mesh over the quads and the current item's depth and component; a new
    // batch follows it. A count of 0 changes nothing.
    int drawQuads(PyroParticles::PyroGraphics::IVertexBuffer2& buffer, std::uint32_t firstQuad,
                  std::uint32_t quadCount) override;
    // Colour bytes go R, G, B, A: answers 1.
    int isRGBA() override;

private:
    Resources* m_resources = nullptr;
    // Declared before the kit, so that it outlives the kit's vertex buffer, which writes into it.
    std::vector<std::uint8_t> m_vertex_memory;
    std::uint32_t m_bytes_written = 0;
    VertexDescription m_vertex_description;
    std::shared_ptr<HardwareMeshBuffer> m_index_buffer;
    std::unique_ptr<PyroParticles::CPyroParticleLibrary> m_kit;
    // The drawing pass under way; null outside one.
    std::vector<PyroBatch>* m_draw_batches = nullptr;
    std::shared_ptr<HardwareMeshBuffer> m_draw_vertices;
    std::vector<std::shared_ptr<PyroMeshProxy>>* m_draw_meshes = nullptr;
    std::size_t m_draw_next_mesh = 0;
    const PyroDrawItem* m_draw_item = nullptr;
};

}  // namespace engine::pyro
