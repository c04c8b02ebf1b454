#pragma once
// One instance of an emitter: its particles, its random numbers, and what its host tells it each
// frame. A host's frame calls, in this order: setTransformHook (or not), setAir, moveAndEmit, advance,
// and later, inside a drawing pass, draw.
//
// Positions, directions and the air are in the kit's space, whose y axis points down; vertices come
// out with y pointing up (the kit negates y as it writes them), turned to face the camera of
// setCameraBasis.

#include <cstdint>
#include <string>

namespace PyroParticles {

class IPyroParticleEmitter {
public:
    // Given a new particle's direction of flight (a unit vector), replaces it.
    using TransformHook = void (*)(void* userData, float direction[3]);

    IPyroParticleEmitter() = default;
    IPyroParticleEmitter(const IPyroParticleEmitter&) = delete;
    IPyroParticleEmitter& operator=(const IPyroParticleEmitter&) = delete;
    virtual ~IPyroParticleEmitter();

    // Null removes it.
    virtual void setTransformHook(TransformHook hook, void* userData) = 0;
    // The wind the particles' drag pulls them towards.
    virtual void setAir(float x, float y, float z) = 0;
    // The emitter moves from its last position to (x, y, z) over the clock window [clock - elapsed,
    // clock), and particles due in the window are born along the way when `allowNewParticles` is set
    // (pyro.proto's Emission says which). The first call starts at (x, y, z). A window that begins
    // where the last one ended continues it; any other (the clock was set) starts afresh.
    virtual void moveAndEmit(float clock, float elapsed, float x, float y, float z,
                             bool allowNewParticles) = 0;
    // Moves every particle on by `elapsed` (those born in the last moveAndEmit by the part of the
    // window they lived) and lets those whose life is over die. An elapsed time that is not positive
    // and finite moves nothing.
    virtual void advance(float clock, float elapsed) = 0;
    // Whether particles live, or births are still due while new particles are allowed: an emitter
    // between two sparse births, or before the start of its emission, has not finished.
    [[nodiscard]] virtual bool hasLiveParticles() const = 0;

    // Multiplies every particle's colour as it is drawn.
    virtual void setColor(float r, float g, float b, float a) = 0;
    // Multiplies the colour of the particles born from now on, for their whole life.
    virtual void setTint(float r, float g, float b, float a) = 0;
    // The camera's right, up and forward vectors, three floats each, in y-up space.
    virtual void setCameraBasis(const float basis[9]) = 0;

    [[nodiscard]] virtual std::uint32_t getLiveParticleCount() const = 0;
    // Writes up to `maxParticles` particles (fewer when the pass is full), oldest first and layer by
    // layer, as one quad range a layer: the blend mode and texture, the vertices, then the draw.
    // Answers how many it drew. `flags` is reserved: pass 0.
    virtual std::uint32_t draw(std::uint32_t maxParticles, std::uint32_t flags) = 0;

    [[nodiscard]] virtual const std::string& getName() const = 0;
    [[nodiscard]] virtual float getContainerRadius() const = 0;
    [[nodiscard]] virtual bool isVolumetric() const = 0;
};

}  // namespace PyroParticles
