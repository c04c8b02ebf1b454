#include "engine/resources/TextureAnimation.h"

#include <cmath>

namespace engine {

TextureAnimation::TextureAnimation(std::vector<float> durations, float speed, bool looping)
    : m_durations(std::move(durations)), m_speed(speed), m_looping(looping) {
    for (const float d : m_durations) {
        m_total += d > 0.0F ? d : 0.0F;
    }
}

void TextureAnimation::restart() {
    m_frame = 0;
    m_time = 0.0F;
    m_finished = false;
}

void TextureAnimation::update(float dt) {
    if (m_finished || m_durations.empty() || !(m_total > 0.0F)) {
        return;
    }
    const float step = dt * m_speed;
    if (!(step > 0.0F)) {
        return;
    }
    m_time += step;
    if (m_looping && m_time >= m_total) {
        // Whole cycles change nothing; skipping them keeps a long stall from spinning here.
        m_time = std::fmod(m_time, m_total);
    }
    while (m_time >= m_durations[m_frame] || !(m_durations[m_frame] > 0.0F)) {
        const float duration = m_durations[m_frame] > 0.0F ? m_durations[m_frame] : 0.0F;
        if (m_frame + 1 == m_durations.size()) {
            if (!m_looping) {
                m_time = duration;
                m_finished = true;
                return;
            }
            m_time -= duration;
            m_frame = 0;
        } else {
            m_time -= duration;
            ++m_frame;
        }
    }
}

}  // namespace engine
