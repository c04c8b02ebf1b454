#pragma once
// One playing of a sound. A channel ends when its sound has played its last pass, when it is stopped,
// or when its sound is released; from then on its handle reads as not playing, and every other call
// answers InvalidHandle. A paused channel is still playing: it keeps its place and goes on when
// unpaused.
//
// The loop count is the number of passes still to come after the current one (-1: without end). It
// counts only for sounds made in the looping mode; changing it while the channel plays lets the
// current pass finish.

#include "os/audio/Handle.h"
#include "os/audio/Result.h"

namespace os::audio {

class ChannelGroup;

class Channel : public Handle {
public:
    Channel() = default;

    // A null group puts the channel in the system's master group.
    Result setChannelGroup(const ChannelGroup& group) const;
    Result getChannelGroup(ChannelGroup* group) const;
    Result setPaused(bool paused) const;
    // The channel's own setting, whatever its groups say.
    Result getPaused(bool* paused) const;
    // -1 and up; InvalidParameter below.
    Result setLoopCount(int count) const;
    Result getLoopCount(int* count) const;
    // 0 (silent) to 1 (full); more counts as 1. InvalidParameter for a negative or non-finite volume.
    Result setVolume(float volume) const;
    Result getVolume(float* volume) const;
    // Ok and false for a channel that has ended; InvalidHandle only when the handle names nothing.
    Result isPlaying(bool* playing) const;
    Result stop() const;

private:
    friend class Mixer;
    using Handle::Handle;
};

}  // namespace os::audio
