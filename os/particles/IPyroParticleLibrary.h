#pragma once
// The particle kit's entry point: one library per process, initialised with the device it draws
// through, which reads effect files and hands out their emitters.

#include <cstdint>
#include <memory>

namespace PyroParticles {

class IPyroFile;
class IPyroFileIO;
namespace PyroGraphics {
class IDevice;
}

class IPyroParticleLibrary {
public:
    IPyroParticleLibrary() = default;
    IPyroParticleLibrary(const IPyroParticleLibrary&) = delete;
    IPyroParticleLibrary& operator=(const IPyroParticleLibrary&) = delete;
    virtual ~IPyroParticleLibrary();

    // Makes the vertex buffer through the device (not owned; it must outlive the library or its
    // release). `maxParticlesPerPass` 0 takes the default. Throws CPyroException when the value is out
    // of range, the library was initialised before, or the device makes no vertex buffer.
    virtual void init(PyroGraphics::IDevice* device, std::uint32_t maxParticlesPerPass) = 0;
    // Reads a whole effect file; throws CPyroException with the reason when the bytes are refused.
    [[nodiscard]] virtual std::unique_ptr<IPyroFile> loadFile(IPyroFileIO& io) = 0;
    // Starts a drawing pass: emitters' draws fill the vertex buffer from its start again.
    virtual void beginFrame() = 0;
    // The most particles one drawing pass takes (the vertex buffer holds four vertices for each).
    [[nodiscard]] virtual std::uint32_t getMaxParticlesPerPass() const = 0;
    // Lets the vertex buffer and the device go; files and emitters still alive draw nothing after it.
    virtual void release() = 0;
};

}  // namespace PyroParticles
