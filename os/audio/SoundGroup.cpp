/*
 * Forwards sound group calls to the mixer by id, answering InvalidHandle when the handle yields no
 * mixer. The member list lives in the mixer, so copies of a handle see the same group.
 */
#include "os/audio/SoundGroup.h"

#include "os/audio/Mixer.h"

namespace os::audio {

Result SoundGroup::stop() const {
    const auto m = mixer();
    return m ? m->soundGroupStop(id()) : Result::InvalidHandle;
}

Result SoundGroup::getNumSounds(int* count) const {
    const auto m = mixer();
    return m ? m->soundGroupGetNumSounds(id(), count) : Result::InvalidHandle;
}

Result SoundGroup::getSound(int index, Sound* sound) const {
    const auto m = mixer();
    return m ? m->soundGroupGetSound(id(), index, sound) : Result::InvalidHandle;
}

Result SoundGroup::release() const {
    const auto m = mixer();
    return m ? m->soundGroupRelease(id()) : Result::InvalidHandle;
}

}  // namespace os::audio
