#pragma once
// An effect file the library read: its emitter prototypes by name and the textures of its shapes.

#include <cstdint>
#include <memory>
#include <string_view>

namespace PyroParticles {

class IPyroParticleEmitter;

class IPyroFile {
public:
    IPyroFile() = default;
    IPyroFile(const IPyroFile&) = delete;
    IPyroFile& operator=(const IPyroFile&) = delete;
    // Lets its textures go. Emitters made from the file may outlive it; they draw without textures then.
    virtual ~IPyroFile();

    // Makes the textures of the file's shapes through the library's device (again after
    // destroyTextures, as around a loss of the graphics context). A shape whose picture or texture the
    // device does not make stays without one.
    virtual void createTextures() = 0;
    virtual void destroyTextures() = 0;

    [[nodiscard]] virtual std::uint32_t getEmitterCount() const = 0;
    // The name of the emitter prototype at `index`, or null outside 0 to count - 1.
    [[nodiscard]] virtual const char* getEmitterPrototypeName(std::uint32_t index) const = 0;
    // A new instance of the emitter of that name; throws CPyroException for a name the file does not
    // hold.
    [[nodiscard]] virtual std::unique_ptr<IPyroParticleEmitter> createEmitter(std::string_view name) = 0;
};

}  // namespace PyroParticles
