#pragma once
// One audio file made playable: loaded whole (decoded into memory once, any number of channels at a
// time) or streamed (decoded as it plays, one channel at a time: playing it again stops the channel
// that played it and starts from the beginning).

#include <cstddef>

#include "os/audio/Handle.h"
#include "os/audio/Result.h"

namespace os::audio {

class SoundGroup;

class Sound : public Handle {
public:
    Sound() = default;

    // A null group takes the sound out of its group.
    Result setSoundGroup(const SoundGroup& group) const;
    Result getSoundGroup(SoundGroup* group) const;
    // The decoded format: 1 or 2 channels at the file's rate.
    Result getFormat(int* channels, int* rate) const;
    // Frames of a sound loaded whole; Unsupported for a stream, whose length is known only once played.
    Result getLength(std::size_t* frames) const;
    // Stops every channel that plays it, then frees it.
    Result release() const;

private:
    friend class Mixer;
    using Handle::Handle;
};

}  // namespace os::audio
