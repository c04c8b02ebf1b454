#pragma once
// A stand-in for the renderer's mesh buffers in tests of the resource layer: it keeps the bytes
// uploaded into it, follows the store rules of HardwareMeshBuffer::upload, and records each bind and
// draw as a line of text instead of a command. Linking it registers its loader for
// "builtin://hardware_mesh_buffer" ahead of the renderer's, so every buffer of the program is one of
// these; never link it into a test that draws.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/HardwareMeshBuffer.h"

namespace kr::test {

class RecordingMeshBuffer : public engine::HardwareMeshBuffer {
    KR_CLASS(RecordingMeshBuffer, engine::HardwareMeshBuffer)

    explicit RecordingMeshBuffer(engine::ResourceLoader* loader);
    ~RecordingMeshBuffer() override;

    void upload(const void* data, std::uint32_t size, int usage, int kind, std::uint32_t offset, bool discard,
                bool exactSize) override;
    void bindAsVertexBuffer(engine::renderer::RenderBatch& batch,
                            const engine::VertexDescription& description) override;
    void bindAsIndexBuffer(engine::renderer::RenderBatch& batch) override;
    void drawArrays(engine::renderer::RenderBatch& batch, std::uint32_t primitive, std::int32_t first,
                    std::int32_t count) override;
    void drawIndexed(engine::renderer::RenderBatch& batch, std::uint32_t primitive, std::uint32_t indexCount,
                     std::uint8_t indexSize, std::uint32_t offset) override;

    // The store's bytes (its size is the capacity), and how many uploads replaced it.
    [[nodiscard]] const std::vector<std::uint8_t>& store() const { return m_store; }
    [[nodiscard]] int reallocations() const { return m_reallocations; }
    [[nodiscard]] int uploads() const { return m_uploads; }
    [[nodiscard]] int lastUsage() const { return m_last_usage; }
    [[nodiscard]] int lastKind() const { return m_last_kind; }
    // "bindVertex stride=32", "bindIndex", "drawArrays 5 0 6", "drawIndexed 5 36 2 0", one per call.
    [[nodiscard]] const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The bytes of the store as values of T.
    template <class T>
    [[nodiscard]] std::vector<T> storeAs() const {
        std::vector<T> values(m_store.size() / sizeof(T));
        std::copy_n(m_store.data(), values.size() * sizeof(T),
                    reinterpret_cast<std::uint8_t*>(values.data()));
        return values;
    }

private:
    std::vector<std::uint8_t> m_store;
    int m_reallocations = 0;
    int m_uploads = 0;
    int m_last_usage = -1;
    int m_last_kind = -1;
    std::vector<std::string> m_calls;
};

// A batch for the mesh calls that take one; recording buffers never touch it.
[[nodiscard]] engine::renderer::RenderBatch& unusedBatch();

// Every buffer the loader has made and that is still alive, in the order they were made.
[[nodiscard]] std::vector<RecordingMeshBuffer*> liveRecordingMeshBuffers();

}  // namespace kr::test
