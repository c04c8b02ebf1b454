#pragma once
// One GPU buffer of a mesh, holding either vertices or indices, as the renderer implements it. Meshes
// ask the manager for a fresh one at "builtin://hardware_mesh_buffer" (every request gives a new
// buffer), keep it among their dependencies and record its bind and draw commands into the frame's
// batch; only the renderer knows what a command looks like.

#include <cstdint>
#include <memory>

#include "engine/resources/Resource.h"

namespace engine {

namespace renderer {
class RenderBatch;
}
class Resources;
class VertexDescription;

class HardwareMeshBuffer : public Resource {
    KR_CLASS(HardwareMeshBuffer, Resource)

    // How the data will be used: written once, rewritten often, or written once and drawn a few times.
    enum Usage : int { Usage_Static = 0, Usage_Dynamic = 1, Usage_Stream = 2 };
    enum Kind : int { Kind_Vertex = 0, Kind_Index = 1 };

    // "builtin://hardware_mesh_buffer".
    [[nodiscard]] static const URI& builtinURI();
    // A new buffer from the manager; null when no renderer's buffer loader is installed.
    [[nodiscard]] static std::shared_ptr<HardwareMeshBuffer> make(Resources& resources);

    ~HardwareMeshBuffer() override;

    // Nothing happens for size 0. Otherwise the store is replaced when it is smaller than `size`, or
    // `discard` is set, or `exactSize` is set and its size differs; the new store holds `size` bytes
    // (exactly, with exactSize) or the larger of that and the old size. Then `data`, when given, is
    // written at byte `offset`. Null data with a size only reserves the store.
    virtual void upload(const void* data, std::uint32_t size, int usage, int kind, std::uint32_t offset,
                        bool discard, bool exactSize) = 0;
    // Makes this buffer the vertex source, laid out by `description`, of the draws that follow.
    virtual void bindAsVertexBuffer(renderer::RenderBatch& batch, const VertexDescription& description) = 0;
    // Makes this buffer the index source of the draws that follow.
    virtual void bindAsIndexBuffer(renderer::RenderBatch& batch) = 0;
    // Primitive numbers are the engine's (0 line strip ... 5 triangle list, 6 points).
    virtual void drawArrays(renderer::RenderBatch& batch, std::uint32_t primitive, std::int32_t first,
                            std::int32_t count) = 0;
    // `indexSize` is bytes per index (1 or 2); `offset` a byte offset into the bound index buffer.
    virtual void drawIndexed(renderer::RenderBatch& batch, std::uint32_t primitive, std::uint32_t indexCount,
                             std::uint8_t indexSize, std::uint32_t offset) = 0;

protected:
    explicit HardwareMeshBuffer(ResourceLoader* loader) : Resource(loader) {}
};

}  // namespace engine
