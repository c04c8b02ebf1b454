/*
 * Forwards each call on a sound handle to the mixer, which holds the sound's state; the handle
 * contributes only its id. When the handle yields no mixer, the answer is InvalidHandle and output
 * parameters stay untouched.
 */
#include "os/audio/Sound.h"

#include "os/audio/Mixer.h"

namespace os::audio {

Result Sound::setSoundGroup(const SoundGroup& group) const {
    // Fetched once and kept in a local, so the mixer tested is the one called.
    const auto m = mixer();
    return m ? m->soundSetGroup(id(), group) : Result::InvalidHandle;
}

Result Sound::getSoundGroup(SoundGroup* group) const {
    const auto m = mixer();
    return m ? m->soundGetGroup(id(), group) : Result::InvalidHandle;
}

Result Sound::getFormat(int* channels, int* rate) const {
    const auto m = mixer();
    return m ? m->soundGetFormat(id(), channels, rate) : Result::InvalidHandle;
}

Result Sound::getLength(std::size_t* frames) const {
    const auto m = mixer();
    return m ? m->soundGetLength(id(), frames) : Result::InvalidHandle;
}

Result Sound::release() const {
    const auto m = mixer();
    return m ? m->soundRelease(id()) : Result::InvalidHandle;
}

}  // namespace os::audio
