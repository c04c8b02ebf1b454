#pragma once
// What the audio layer hands out: a handle naming an object inside a system's mixer, never the object
// itself. A handle outlives its object safely: once the object is released (or its system is), every
// call through the handle answers Result::InvalidHandle. Handles are cheap to copy; two are equal when
// they name the same object.

#include <cstdint>
#include <memory>

namespace os::audio {

class Mixer;

class Handle {
public:
    // True for a default-made handle, which names nothing.
    [[nodiscard]] bool isNull() const { return m_id == 0; }
    explicit operator bool() const { return !isNull(); }

    [[nodiscard]] bool operator==(const Handle& other) const {
        return m_id == other.m_id && !m_mixer.owner_before(other.m_mixer) &&
               !other.m_mixer.owner_before(m_mixer);
    }

protected:
    Handle() = default;
    Handle(std::weak_ptr<Mixer> mixer, std::uint64_t id) : m_mixer(std::move(mixer)), m_id(id) {}

    // Null when the system is gone.
    [[nodiscard]] std::shared_ptr<Mixer> mixer() const { return m_mixer.lock(); }
    [[nodiscard]] std::uint64_t id() const { return m_id; }

private:
    friend class Mixer;

    std::weak_ptr<Mixer> m_mixer;
    std::uint64_t m_id = 0;
};

}  // namespace os::audio
