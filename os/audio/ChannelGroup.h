#pragma once
// A node of a system's tree of channel groups. Pausing a group pauses every channel in it and in the
// groups below it; a channel sounds at its own volume times the volume of every group above it.
// Released groups hand their channels and child groups to the system's master group.

#include "os/audio/Handle.h"
#include "os/audio/Result.h"

namespace os::audio {

class ChannelGroup : public Handle {
public:
    ChannelGroup() = default;

    // Moves `child` (with everything below it) under this group. InvalidParameter for the group itself,
    // for a group above this one, and for the master group.
    Result addGroup(const ChannelGroup& child) const;
    Result setPaused(bool paused) const;
    // The group's own setting, whatever its parents say.
    Result getPaused(bool* paused) const;
    // 0 (silent) to 1 (full); more counts as 1. InvalidParameter for a negative or non-finite volume.
    Result setVolume(float volume) const;
    Result getVolume(float* volume) const;
    // Stops every channel of this group and of the groups below it.
    Result stop() const;
    // InvalidParameter for the master group, which lives as long as its system.
    Result release() const;

private:
    friend class Mixer;
    using Handle::Handle;
};

}  // namespace os::audio
