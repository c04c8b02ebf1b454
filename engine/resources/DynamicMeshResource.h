#pragma once
// A mesh whose vertices the CPU rebuilds as often as it likes: vertices are appended to a buffer
// laid out by the mesh's vertex description, and a flush hands the buffer (at most the capacity)
// to the mesh's vertex store, from which it is drawn. Every request for "builtin://dynamic_mesh"
// gives a new mesh, as each user fills its own.
//
// Vertex layout: each vertex takes `stride` bytes, unwritten bytes are 0. The position is always
// written (at the position element, else as three floats at byte 0); the normal, colour and
// texture coordinate only when the description has their elements. Floats are written in the
// machine's byte order. A colour element of 16 bytes takes four floats, any other four bytes
// (component x 255, as colours are converted everywhere). An element that does not fit in the
// stride is not written.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/resources/MeshResource.h"
#include "engine/resources/MeshVertex.h"
#include "engine/resources/VertexDescription.h"

namespace engine {

class DynamicMeshResource : public MeshResource {
    KR_CLASS(DynamicMeshResource, MeshResource)

    // In the engine's numbering.
    enum PrimitiveMode : int {
        LineStrip = 0,
        LineLoop = 1,
        Lines = 2,
        TriangleStrip = 3,
        TriangleFan = 4,
        Triangles = 5,
        Points = 6
    };

    DynamicMeshResource() = default;
    DynamicMeshResource(ResourceLoader* loader, URI uri) : MeshResource(loader, std::move(uri)) {}
    ~DynamicMeshResource() override;

    // Sets the layout, the primitive mode and the capacity in vertices; empties the buffer and
    // clears the flushed mark. What was flushed before stays in the vertex store until the next
    // flush.
    void reset(const VertexDescription& description, int primitiveMode, std::size_t maxVertices);
    // Appends one vertex. The first append after a flush empties the buffer first.
    void addVertex(const MeshVertex& vertex);
    // Empties the buffer without flushing.
    void clearVertices();
    // Hands min(buffered bytes, stride x capacity) bytes to the vertex store and sets the vertex
    // count to that many whole vertices. The buffer stays as it is until the next append.
    void flush();

    [[nodiscard]] const VertexDescription& getVertexDescription() const { return m_description; }
    [[nodiscard]] int getPrimitiveMode() const { return m_primitive_mode; }
    [[nodiscard]] std::size_t getMaxVertexCount() const { return m_max_vertices; }
    [[nodiscard]] std::size_t getBufferedBytes() const { return m_buffer.size(); }
    [[nodiscard]] bool isFlushed() const { return m_flushed; }

    // What the last flush handed over: the bytes that are drawn and their vertex count.
    [[nodiscard]] const std::vector<std::uint8_t>& getVertexData() const { return m_vertex_data; }
    [[nodiscard]] std::size_t getVertexCount() const { return m_vertex_count; }
    // Counts the flushes, so that a renderer knows when to upload the data again.
    [[nodiscard]] std::uint64_t getFlushCount() const { return m_flush_count; }

private:
    VertexDescription m_description;
    int m_primitive_mode = Triangles;
    std::size_t m_max_vertices = 0;
    std::vector<std::uint8_t> m_buffer;
    bool m_flushed = false;
    std::vector<std::uint8_t> m_vertex_data;
    std::size_t m_vertex_count = 0;
    std::uint64_t m_flush_count = 0;
};

}  // namespace engine
