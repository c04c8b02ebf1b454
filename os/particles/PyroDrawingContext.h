#pragma once
// What the library shares with its files and emitters: the device, the vertex buffer and how much of
// it the current drawing pass has filled, the staging memory quads are built in, and the library's
// sequence of seeds. Files and emitters hold it shared, so that one that outlives the library's release
// finds no device and draws nothing rather than reaching a device that is gone.

#include <cstdint>
#include <memory>
#include <vector>

namespace PyroParticles {

namespace PyroGraphics {
class IDevice;
class IVertexBuffer2;
}  // namespace PyroGraphics

class PyroDrawingContext {
public:
    explicit PyroDrawingContext(std::uint32_t formatFlags);
    PyroDrawingContext(const PyroDrawingContext&) = delete;
    PyroDrawingContext& operator=(const PyroDrawingContext&) = delete;
    ~PyroDrawingContext();

    // From init on; the staging memory takes `capacity` quads.
    void attach(PyroGraphics::IDevice* device, std::unique_ptr<PyroGraphics::IVertexBuffer2> buffer,
                std::uint32_t capacity, bool rgba);
    // The buffer goes; the device is forgotten.
    void detach();

    [[nodiscard]] PyroGraphics::IDevice* getDevice() const { return m_device; }
    [[nodiscard]] PyroGraphics::IVertexBuffer2* getVertexBuffer() const { return m_vertex_buffer.get(); }
    [[nodiscard]] std::uint32_t getFormatFlags() const { return m_format_flags; }
    [[nodiscard]] std::uint32_t getStride() const { return m_stride; }
    [[nodiscard]] std::uint32_t getCapacity() const { return m_capacity; }
    [[nodiscard]] bool isRGBA() const { return m_rgba; }

    // Quads of the current pass drawn so far.
    [[nodiscard]] std::uint32_t getUsed() const { return m_used; }
    void beginPass() { m_used = 0; }
    void addUsed(std::uint32_t quads) { m_used += quads; }
    // Room for the current pass's quads: capacity x 4 x stride bytes.
    [[nodiscard]] std::uint8_t* getStaging() { return m_staging.data(); }

    // The seed of an instance whose emitter names none: distinct for each instance of the process.
    [[nodiscard]] std::uint32_t nextSeed();

private:
    PyroGraphics::IDevice* m_device = nullptr;
    std::unique_ptr<PyroGraphics::IVertexBuffer2> m_vertex_buffer;
    std::uint32_t m_format_flags;
    std::uint32_t m_stride;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_used = 0;
    bool m_rgba = true;
    std::vector<std::uint8_t> m_staging;
    std::uint32_t m_seeds = 0;
};

}  // namespace PyroParticles
