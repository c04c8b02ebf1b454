#pragma once
// One OpenGL buffer object holding a mesh's vertices or indices. Uploads call GL at once (main thread,
// context current); bind and draw only append commands (ops 17-20) to the batch. The store grows and
// never shrinks unless an upload asks for its exact size; the buffer kind of each upload chooses the
// target it is bound to (1 the element array, else the array buffer), so one buffer may serve either
// role. The GL name is deleted through the resource manager's task queue, never from the destructor.

#include <cstdint>

#include "engine/resources/HardwareMeshBuffer.h"

namespace engine {

class OpenGLHardwareMeshBuffer : public HardwareMeshBuffer {
    KR_CLASS(OpenGLHardwareMeshBuffer, HardwareMeshBuffer)

    using UsageTranslator = unsigned int (*)(int usage);

    // Usage hints as OpenGL ES 1.1 has them (no stream drawing) and as ES 2.0 has them.
    [[nodiscard]] static unsigned int usageForES11(int usage);
    [[nodiscard]] static unsigned int usageForES20(int usage);

    // Generates its GL name at once; no store is allocated until the first upload.
    OpenGLHardwareMeshBuffer(ResourceLoader* loader, UsageTranslator translator);
    ~OpenGLHardwareMeshBuffer() override;

    // An upload whose end lies past the store grows it when the store is replaced anyway; otherwise it
    // would discard the bytes before `offset`, so it is refused with a diagnostic.
    void upload(const void* data, std::uint32_t size, int usage, int kind, std::uint32_t offset, bool discard,
                bool exactSize) override;
    void bindAsVertexBuffer(renderer::RenderBatch& batch, const VertexDescription& description) override;
    void bindAsIndexBuffer(renderer::RenderBatch& batch) override;
    void drawArrays(renderer::RenderBatch& batch, std::uint32_t primitive, std::int32_t first,
                    std::int32_t count) override;
    void drawIndexed(renderer::RenderBatch& batch, std::uint32_t primitive, std::uint32_t indexCount,
                     std::uint8_t indexSize, std::uint32_t offset) override;

    [[nodiscard]] std::uint32_t getBufferName() const { return m_buffer_name; }
    [[nodiscard]] std::uint32_t getCapacity() const { return m_capacity; }

    // A lost context: the name is deleted now and forgotten, and so is the store.
    void dropGLObject();
    // A new name, without a store; the owning mesh uploads its data again.
    void createGLObject();

private:
    std::uint32_t m_buffer_name = 0;
    std::uint32_t m_capacity = 0;
    UsageTranslator m_usage_translator;
};

}  // namespace engine
