#include "engine/pyro/PyroEmitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/pyro/PyroFileResource.h"
#include "os/particles/IPyroParticleEmitter.h"

KR_CLASS_IMPL(engine::pyro::PyroEmitter, engine::class_base, "engine::pyro::PyroEmitter")

namespace engine::pyro {

namespace {

// The kit's transform hook: d x M for the row-major M the data points at, normalised.
void orient(void* data, float direction[3]) {
    const float* const m = static_cast<const float*>(data);
    float turned[3];
    for (int j = 0; j < 3; ++j) {
        turned[j] = direction[0] * m[j] + direction[1] * m[3 + j] + direction[2] * m[6 + j];
    }
    const float length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
    // A matrix that collapses the direction (a scale of 0) leaves the particle without one.
    const float factor = length > 0.0F ? 1.0F / length : 0.0F;
    for (int j = 0; j < 3; ++j) {
        direction[j] = turned[j] * factor;
    }
}

}  // namespace

PyroEmitter::PyroEmitter(std::shared_ptr<PyroFileResource> file,
                         std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter)
    : m_file(std::move(file)), m_emitter(std::move(emitter)) {}

PyroEmitter::~PyroEmitter() {
    m_emitter.reset();
}

void PyroEmitter::update(float dt, const Vector3<float>& air) {
    if (!m_emitter) {
        return;
    }
    const bool wasFinished = isFinished();
    const float d = dt * m_delta_time_factor;
    m_clock += d;
    // The kit keeps the hook's data only until the hook is removed below.
    Orientation orientation = m_orientation;
    if (!m_ignores_orientation) {
        m_emitter->setTransformHook(&orient, orientation.data());
    }
    m_emitter->setAir(air.x, -air.y, air.z);
    m_emitter->moveAndEmit(m_clock, d, m_position.x, -m_position.y, m_position.z, m_allow_new_particles);
    m_emitter->advance(m_clock, d);
    m_emitter->setTransformHook(nullptr, nullptr);
    if (m_emitter->hasLiveParticles()) {
        m_idle_time = 0.0F;
    } else {
        m_idle_time += d;
    }
    if (!wasFinished && isFinished() && m_finished_callback) {
        m_finished_callback(*this);
    }
}

bool PyroEmitter::isFinished() const {
    return !m_emitter || m_idle_time >= kFinishedAfter;
}

void PyroEmitter::setClock(float t) {
    m_clock = std::max(0.0F, t);
    m_idle_time = 0.0F;
}

void PyroEmitter::setColor(const Color<float>& color) {
    m_color = color;
    if (m_emitter) {
        m_emitter->setColor(color.r, color.g, color.b, color.a);
    }
}

void PyroEmitter::setParticleTint(const Color<float>& tint) {
    m_particle_tint = tint;
    if (m_emitter) {
        m_emitter->setTint(tint.r, tint.g, tint.b, tint.a);
    }
}

std::string PyroEmitter::getName() const {
    return m_emitter ? m_emitter->getName() : std::string();
}

float PyroEmitter::getContainerRadius() const {
    return m_emitter ? m_emitter->getContainerRadius() : 0.0F;
}

bool PyroEmitter::isVolumetric() const {
    return m_emitter ? m_emitter->isVolumetric() : false;
}

void PyroEmitter::destroy() {
    m_emitter.reset();
}

}  // namespace engine::pyro
