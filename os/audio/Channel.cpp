/*
 * Passes each call on a channel to the mixer its handle leads to, together with the channel's id.
 * No playback state is kept here, which is why even the setters are const. A handle that leads to
 * no mixer answers InvalidHandle.
 */
#include "os/audio/Channel.h"

#include "os/audio/Mixer.h"

namespace os::audio {

Result Channel::setChannelGroup(const ChannelGroup& group) const {
    const auto m = mixer();
    return m ? m->channelSetGroup(id(), group) : Result::InvalidHandle;
}

// Without a mixer `*group` is left untouched; the other getters do the same, except isPlaying().
Result Channel::getChannelGroup(ChannelGroup* group) const {
    const auto m = mixer();
    return m ? m->channelGetGroup(id(), group) : Result::InvalidHandle;
}

Result Channel::setPaused(bool paused) const {
    const auto m = mixer();
    return m ? m->channelSetPaused(id(), paused) : Result::InvalidHandle;
}

Result Channel::getPaused(bool* paused) const {
    const auto m = mixer();
    return m ? m->channelGetPaused(id(), paused) : Result::InvalidHandle;
}

Result Channel::setLoopCount(int count) const {
    const auto m = mixer();
    return m ? m->channelSetLoopCount(id(), count) : Result::InvalidHandle;
}

Result Channel::getLoopCount(int* count) const {
    const auto m = mixer();
    return m ? m->channelGetLoopCount(id(), count) : Result::InvalidHandle;
}

Result Channel::setVolume(float volume) const {
    const auto m = mixer();
    return m ? m->channelSetVolume(id(), volume) : Result::InvalidHandle;
}

Result Channel::getVolume(float* volume) const {
    const auto m = mixer();
    return m ? m->channelGetVolume(id(), volume) : Result::InvalidHandle;
}

Result Channel::isPlaying(bool* playing) const {
    // Cleared before the mixer is looked up, so a caller that ignores the result still reads false
    // from a dead handle.
    if (playing != nullptr) {
        *playing = false;
    }
    const auto m = mixer();
    return m ? m->channelIsPlaying(id(), playing) : Result::InvalidHandle;
}

Result Channel::stop() const {
    const auto m = mixer();
    return m ? m->channelStop(id()) : Result::InvalidHandle;
}

}  // namespace os::audio
