#pragma once
// A set of sounds that can be stopped together and walked. A sound belongs to one group at most;
// releasing the group leaves its sounds loaded and in no group.

#include "os/audio/Handle.h"
#include "os/audio/Result.h"

namespace os::audio {

class Sound;

class SoundGroup : public Handle {
public:
    SoundGroup() = default;

    // Stops every channel that plays a sound of the group.
    Result stop() const;
    Result getNumSounds(int* count) const;
    // The sounds in the order they joined; InvalidParameter for an index outside 0 .. count - 1.
    Result getSound(int index, Sound* sound) const;
    Result release() const;

private:
    friend class Mixer;
    using Handle::Handle;
};

}  // namespace os::audio
