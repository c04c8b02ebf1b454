#pragma once
// The per-use player of a flip-book texture animation: which key frame shows now. Each key frame
// shows for its duration; time advances by dt times the speed.

#include <cstddef>
#include <vector>

namespace engine {

class TextureAnimation {
public:
    TextureAnimation() = default;
    // Durations in seconds, one per key frame.
    explicit TextureAnimation(std::vector<float> durations, float speed = 1.0F, bool looping = true);

    // Past the last key frame a looping animation wraps to key frame 0; any other stops on the last
    // one and is finished. A finished animation, one without key frames and one whose key frames
    // last no time at all stay where they are.
    void update(float dt);
    void restart();

    [[nodiscard]] std::size_t getCurrentFrame() const { return m_frame; }
    [[nodiscard]] std::size_t getFrameCount() const { return m_durations.size(); }
    [[nodiscard]] float getTimeInFrame() const { return m_time; }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    [[nodiscard]] float getSpeed() const { return m_speed; }
    void setSpeed(float speed) { m_speed = speed; }
    [[nodiscard]] bool isLooping() const { return m_looping; }
    void setLooping(bool looping) { m_looping = looping; }

private:
    std::vector<float> m_durations;
    float m_total = 0.0F;
    float m_speed = 1.0F;
    bool m_looping = true;
    bool m_finished = false;
    std::size_t m_frame = 0;
    float m_time = 0.0F;
};

}  // namespace engine
