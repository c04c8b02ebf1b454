#pragma once
// The kit's emitter instance (IPyroParticleEmitter.h says what a host sees; pyro.proto the rules of
// birth, motion, colour and size it follows).
//
// Each birth draws its random numbers in this order: life; for a sphere region radius, z and angle,
// for a box x, y and z; the cone's two (its angle from the axis, its turn about it); speed; size
// scale; rotation; spin. Every layer keeps room for its max_particles from the start, so nothing is
// allocated while the emitter runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/PyroFileData.h"
#include "os/particles/PyroRandom.h"

namespace PyroParticles {

class PyroDrawingContext;
namespace PyroGraphics {
class ITexture;
}

class CPyroParticleEmitter final : public IPyroParticleEmitter {
public:
    // A file's textures by shape index, shared with the file, which empties it to let them go.
    using Textures = std::vector<std::unique_ptr<PyroGraphics::ITexture>>;

    CPyroParticleEmitter(std::shared_ptr<PyroDrawingContext> context,
                         std::shared_ptr<const PyroFileData> data, std::size_t emitterIndex,
                         std::shared_ptr<const Textures> textures, std::uint32_t seed);
    ~CPyroParticleEmitter() override;

    void setTransformHook(TransformHook hook, void* userData) override;
    void setAir(float x, float y, float z) override;
    void moveAndEmit(float clock, float elapsed, float x, float y, float z, bool allowNewParticles) override;
    void advance(float clock, float elapsed) override;
    [[nodiscard]] bool hasLiveParticles() const override;
    void setColor(float r, float g, float b, float a) override;
    void setTint(float r, float g, float b, float a) override;
    void setCameraBasis(const float basis[9]) override;
    [[nodiscard]] std::uint32_t getLiveParticleCount() const override;
    std::uint32_t draw(std::uint32_t maxParticles, std::uint32_t flags) override;
    [[nodiscard]] const std::string& getName() const override;
    [[nodiscard]] float getContainerRadius() const override;
    [[nodiscard]] bool isVolumetric() const override;

private:
    struct Particle {
        PyroFileData::Vec3 position;
        PyroFileData::Vec3 velocity;
        float age = 0.0F;
        float life = 0.0F;
        float size_scale = 1.0F;
        float rotation = 0.0F;  // degrees
        float spin = 0.0F;      // degrees a second
        PyroFileData::Rgba tint;
        // Born in the last moveAndEmit: the part of its window it lived, which the next advance moves
        // it by; negative once it has moved.
        float head_start = -1.0F;
    };

    void emitLayer(std::size_t layerIndex, double from, double to, const PyroFileData::Vec3& start,
                   const PyroFileData::Vec3& end);
    void bear(std::size_t layerIndex, double birth, double from, double to, const PyroFileData::Vec3& start,
              const PyroFileData::Vec3& end);
    void writeQuad(const PyroFileData::Layer& layer, const Particle& particle, std::uint8_t* out) const;

    std::shared_ptr<PyroDrawingContext> m_context;
    std::shared_ptr<const PyroFileData> m_data;
    const PyroFileData::Emitter& m_prototype;
    std::shared_ptr<const Textures> m_textures;
    PyroRandom m_random;
    std::vector<std::vector<Particle>> m_layers;

    TransformHook m_hook = nullptr;
    void* m_hook_data = nullptr;
    PyroFileData::Vec3 m_air{0.0F, 0.0F, 0.0F};
    PyroFileData::Rgba m_color{1.0F, 1.0F, 1.0F, 1.0F};
    PyroFileData::Rgba m_tint{1.0F, 1.0F, 1.0F, 1.0F};
    float m_basis[9] = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
    PyroFileData::Vec3 m_position{0.0F, 0.0F, 0.0F};
    bool m_placed = false;
    // Where the last emit window ended (NaN before the first), and the clock and permission it had.
    double m_window_end;
    float m_clock = 0.0F;
    bool m_allow_new = true;
};

}  // namespace PyroParticles
