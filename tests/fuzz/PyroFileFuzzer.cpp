// Effect files: whatever the bytes, the kit either refuses them with its exception or gives a file
// whose emitters run through any clock in bounded time and never write past the vertex buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "os/particles/CPyroException.h"
#include "os/particles/CPyroParticleLibrary.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroFileIO.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/graphics/CBitmap.h"
#include "os/particles/graphics/IDevice.h"
#include "os/particles/graphics/ITexture.h"
#include "os/particles/graphics/IVertexBuffer2.h"
#include "os/particles/graphics/VertexFormat.h"

namespace {

namespace graphics = PyroParticles::PyroGraphics;

constexpr std::uint32_t kPerPass = 64;

class Bytes final : public PyroParticles::IPyroFileIO {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(static_cast<std::int64_t>(size)) {}
    std::size_t read(void* buffer, std::size_t size) override {
        const std::size_t count =
            m_position >= m_size ? 0 : std::min(size, static_cast<std::size_t>(m_size - m_position));
        std::memcpy(buffer, m_data + m_position, count);
        m_position += static_cast<std::int64_t>(count);
        return count;
    }
    std::size_t write(const void* /*buffer*/, std::size_t /*size*/) override { return 0; }
    int seek(std::int64_t offset, int origin) override {
        m_position = (origin == Origin_End ? m_size : origin == Origin_Current ? m_position : 0) + offset;
        return m_position < 0 ? -1 : 0;
    }
    std::int64_t tell() override { return m_position; }

private:
    const std::uint8_t* m_data;
    std::int64_t m_size;
    std::int64_t m_position = 0;
};

class Buffer final : public graphics::IVertexBuffer2 {
public:
    explicit Buffer(std::size_t size) : m_memory(size) {}
    int write(const void* source, std::uint32_t offset, std::uint32_t size) override {
        if (std::uint64_t{offset} + size > m_memory.size()) {
            __builtin_trap();  // the kit stays inside the buffer it asked for
        }
        std::memcpy(m_memory.data() + offset, source, size);
        return 0;
    }

private:
    std::vector<std::uint8_t> m_memory;
};

class Texture final : public graphics::ITexture {};

class Device final : public graphics::IDevice {
public:
    int setBlendMode(int /*source*/, int /*destination*/) override { return 0; }
    int createVertexBuffer(std::unique_ptr<graphics::IVertexBuffer2>& out, std::uint32_t vertexCount,
                           std::uint32_t /*usage*/, std::uint32_t formatFlags) override {
        out = std::make_unique<Buffer>(std::size_t{vertexCount} * graphics::vertexStride(formatFlags));
        return 0;
    }
    int createTexture(std::unique_ptr<graphics::ITexture>& out, const graphics::CBitmap& bitmap) override {
        // Touch every pixel the bitmap claims, so that a wrong size shows.
        unsigned sum = 0;
        for (std::size_t i = 0; i < bitmap.getByteCount(); ++i) {
            sum += bitmap.getPixels()[i];
        }
        out = std::make_unique<Texture>();
        return sum == 0xFFFFFFFFU ? -1 : 0;
    }
    int createBitmap(std::unique_ptr<graphics::CBitmap>& out, const void* data, std::uint32_t lengthOrWidth,
                     std::uint32_t height, std::uint32_t flags) override {
        if ((flags & graphics::kBitmapEncoded) != 0) {
            return -1;
        }
        out = std::make_unique<graphics::CBitmap>(static_cast<const std::uint8_t*>(data), lengthOrWidth,
                                                  height, 4);
        return 0;
    }
    int setTexture(int /*stage*/, graphics::ITexture* /*texture*/) override { return 0; }
    int drawQuads(graphics::IVertexBuffer2& /*buffer*/, std::uint32_t firstQuad,
                  std::uint32_t quadCount) override {
        if (std::uint64_t{firstQuad} + quadCount > kPerPass) {
            __builtin_trap();
        }
        return 0;
    }
    int isRGBA() override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Device device;
    PyroParticles::CPyroParticleLibrary library(PyroParticles::CPyroParticleLibrary::kVersion, 3);
    library.init(&device, kPerPass);
    Bytes io(data, size);
    std::unique_ptr<PyroParticles::IPyroFile> file;
    try {
        file = library.loadFile(io);
    } catch (const PyroParticles::CPyroException&) {
        return 0;
    }
    file->createTextures();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t emitters = std::min<std::uint32_t>(file->getEmitterCount(), 4);
    for (std::uint32_t i = 0; i < emitters; ++i) {
        const char* const name = file->getEmitterPrototypeName(i);
        if (name == nullptr) {
            __builtin_trap();
        }
        std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter = file->createEmitter(name);
        float clock = 0.0F;
        for (const float dt : {0.016F, 0.5F, 1e9F, 0.0F, -1.0F, nan, 0.016F}) {
            clock += dt;
            emitter->setAir(1.0F, -2.0F, 0.5F);
            emitter->moveAndEmit(clock, dt, 1.0F, 2.0F, 3.0F, true);
            emitter->advance(clock, dt);
            library.beginFrame();
            if (emitter->draw(1000, 0) > kPerPass) {
                __builtin_trap();
            }
            (void)emitter->hasLiveParticles();
        }
    }
    try {
        (void)file->createEmitter("\xff no such emitter");
    } catch (const PyroParticles::CPyroException&) {
    }
    return 0;
}
