#pragma once
// One particle effect instance, shared by scripts and the particle components: the kit's emitter, its
// own clock, and what the engine hands it each frame (position, air, orientation, colour, tint). It
// holds its effect file alive, and deletes the kit's emitter before it lets the file go.
//
// Space: position and air are the engine's (y up); the emitter hands them to the kit with y negated.
// The orientation (row-major 3x3) turns every new particle's direction d into normalise(d x M), d a
// row vector, unless it is ignored.
//
// An emitter is finished when it has no kit emitter (after destroy) or when the kit has reported no
// live particles for kFinishedAfter seconds of its clock; the finished callback hears of it once, in
// the update in which it becomes finished (and again after setClock starts it anew).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/casting/ClassInfo.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace PyroParticles {
class IPyroParticleEmitter;
}

namespace engine::pyro {

class PyroFileResource;

class PyroEmitter final : public class_base {
    KR_CLASS(PyroEmitter, class_base)

    using Orientation = std::array<float, 9>;
    using FinishedCallback = std::function<void(PyroEmitter&)>;

    static constexpr float kFinishedAfter = 0.4F;

    PyroEmitter(std::shared_ptr<PyroFileResource> file,
                std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter);
    ~PyroEmitter() override;

    // The clock moves by dt x the delta time factor; the kit hears of the orientation, the air, the
    // position and the clock, in that order, and the idle time follows its live particles.
    void update(float dt, const Vector3<float>& air);
    [[nodiscard]] bool isFinished() const;

    [[nodiscard]] float getClock() const { return m_clock; }
    // Never below 0; the idle time starts again at 0.
    void setClock(float t);
    [[nodiscard]] float getIdleTime() const { return m_idle_time; }

    [[nodiscard]] bool getAllowNewParticles() const { return m_allow_new_particles; }
    void setAllowNewParticles(bool allow) { m_allow_new_particles = allow; }
    [[nodiscard]] float getDeltaTimeFactor() const { return m_delta_time_factor; }
    void setDeltaTimeFactor(float factor) { m_delta_time_factor = factor; }
    [[nodiscard]] const Vector3<float>& getPosition() const { return m_position; }
    void setPosition(const Vector3<float>& position) { m_position = position; }
    [[nodiscard]] std::int32_t getReferenceFrame() const { return m_reference_frame; }
    void setReferenceFrame(std::int32_t frame) { m_reference_frame = frame; }
    [[nodiscard]] const Vector3<float>& getAirVector() const { return m_air_vector; }
    void setAirVector(const Vector3<float>& air) { m_air_vector = air; }

    [[nodiscard]] const Color<float>& getColor() const { return m_color; }
    // Stored, and handed to the kit's emitter while there is one.
    void setColor(const Color<float>& color);
    [[nodiscard]] const Color<float>& getParticleTint() const { return m_particle_tint; }
    void setParticleTint(const Color<float>& tint);

    [[nodiscard]] const Orientation& getOrientation() const { return m_orientation; }
    void setOrientation(const Orientation& matrix) { m_orientation = matrix; }
    [[nodiscard]] bool getIgnoresOrientation() const { return m_ignores_orientation; }
    void setIgnoresOrientation(bool ignores) { m_ignores_orientation = ignores; }

    // The kit emitter's name, radius and volumetric flag; "", 0 and false without one.
    [[nodiscard]] std::string getName() const;
    [[nodiscard]] float getContainerRadius() const;
    [[nodiscard]] bool isVolumetric() const;

    // Deletes the kit's emitter: every later kit call is skipped, and the emitter is finished.
    void destroy();

    void setFinishedCallback(FinishedCallback callback) { m_finished_callback = std::move(callback); }

    // Null after destroy.
    [[nodiscard]] PyroParticles::IPyroParticleEmitter* getKitEmitter() const { return m_emitter.get(); }
    [[nodiscard]] const std::shared_ptr<PyroFileResource>& getFile() const { return m_file; }

private:
    float m_clock = 0.0F;
    float m_idle_time = 0.0F;
    bool m_allow_new_particles = true;
    float m_delta_time_factor = 1.0F;
    Vector3<float> m_position;
    std::int32_t m_reference_frame = 0;
    Vector3<float> m_air_vector;
    Color<float> m_color{1.0F, 1.0F, 1.0F, 1.0F};
    Color<float> m_particle_tint{1.0F, 1.0F, 1.0F, 1.0F};
    // Declared before the kit's emitter, so that the emitter goes first.
    std::shared_ptr<PyroFileResource> m_file;
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> m_emitter;
    Orientation m_orientation{1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
    bool m_ignores_orientation = false;
    FinishedCallback m_finished_callback;
};

}  // namespace engine::pyro
