/*
 * Passes each call on a group to the mixer its handle leads to, with the group's id, and answers
 * InvalidHandle when there is none. The tree itself is not touched here.
 */
#include "os/audio/ChannelGroup.h"

#include "os/audio/Mixer.h"

namespace os::audio {

// The mixer comes from this group alone; `child` is handed over as a whole handle, not as an id.
Result ChannelGroup::addGroup(const ChannelGroup& child) const {
    const auto m = mixer();
    return m ? m->groupAdd(id(), child) : Result::InvalidHandle;
}

Result ChannelGroup::setPaused(bool paused) const {
    const auto m = mixer();
    return m ? m->groupSetPaused(id(), paused) : Result::InvalidHandle;
}

// Without a mixer `*paused` keeps its old value, so check the result before using it.
Result ChannelGroup::getPaused(bool* paused) const {
    const auto m = mixer();
    return m ? m->groupGetPaused(id(), paused) : Result::InvalidHandle;
}

Result ChannelGroup::setVolume(float volume) const {
    const auto m = mixer();
    return m ? m->groupSetVolume(id(), volume) : Result::InvalidHandle;
}

Result ChannelGroup::getVolume(float* volume) const {
    const auto m = mixer();
    return m ? m->groupGetVolume(id(), volume) : Result::InvalidHandle;
}

Result ChannelGroup::stop() const {
    const auto m = mixer();
    return m ? m->groupStop(id()) : Result::InvalidHandle;
}

Result ChannelGroup::release() const {
    const auto m = mixer();
    return m ? m->groupRelease(id()) : Result::InvalidHandle;
}

}  // namespace os::audio
