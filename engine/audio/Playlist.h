#pragma once
// Music: a list of tracks streamed one after another on one channel in the playlist's channel group
// (under the audio system's playlist group). A list of one track with looping on repeats it without
// opening it again; adding a track lets the current pass end and then moves on. With looping off the
// list rests at its first track after its last.
//
// States: idle (no stream), playing, paused, and finished (the channel has ended; the next update
// moves on to the next track).

#include <memory>
#include <vector>

#include "engine/audio/AudioResource.h"
#include "engine/core/URI.h"
#include "os/audio/Channel.h"
#include "os/audio/ChannelGroup.h"
#include "os/audio/Sound.h"
#include "os/audio/SoundGroup.h"

namespace os::audio {
class System;
}

namespace engine {

class Audio;

class Playlist : public AudioResource {
    KR_CLASS(Playlist, AudioResource)

    // Made by Audio::createPlaylist.
    explicit Playlist(Audio& audio);
    ~Playlist() override;

    virtual void add(const URI& uri);
    // Stops and forgets every track.
    void clear();
    // Starts the current track, or resumes it when paused; nothing while it plays. An empty list
    // prints "audio: playlist is empty!".
    void play();
    void pause();
    // Stops the current track and releases its stream; the list stays at that track.
    void stop();
    // The current track; an empty URI for an empty list.
    [[nodiscard]] URI current() const;
    [[nodiscard]] bool getLoops() const { return m_loops; }
    void setLoops(bool loops) { m_loops = loops; }

    [[nodiscard]] const os::audio::ChannelGroup& getChannelGroup() const { return m_channel_group; }
    [[nodiscard]] const std::vector<URI>& getEntries() const { return m_entries; }
    [[nodiscard]] int getIndex() const { return m_index; }
    // The current track's channel; a null handle while idle.
    [[nodiscard]] const os::audio::Channel& getChannel() const { return m_channel; }

    // Moves on when the current track has ended.
    void update(float frameTime) override;

private:
    std::weak_ptr<os::audio::System> m_system;
    os::audio::SoundGroup m_sound_group;
    os::audio::ChannelGroup m_channel_group;
    std::vector<URI> m_entries;
    int m_index = 0;
    os::audio::Sound m_sound;
    os::audio::Channel m_channel;
    bool m_loops = true;
};

}  // namespace engine
