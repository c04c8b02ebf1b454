#pragma once
// The process-wide audio system. It owns the audio layer's system (os/audio) and a fixed tree of four
// channel groups:
//
//   master ─┬─ sound pools ── one group per sound pool
//           └─ music ── playlists ── one group per playlist
//
// so that pausing the master silences everything and pausing the music only the playlists. Once a
// frame (the engine's list after rendering, priority 500) it steps the system and every live sound
// pool and playlist, and pauses the music while another program plays audio. It makes sound pools and
// playlists and only watches them: they live as long as their callers hold them.
//
// Failures of the audio layer never stop the program: each is printed as "fmod: <reason>" and the
// operation goes on. Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "os/audio/ChannelGroup.h"
#include "os/audio/Result.h"
#include "os/audio/System.h"

namespace engine {

class AudioResource;
class DeviceInfo;
class Engine;
class Playlist;
class SoundPool;

class Audio {
public:
    // Made empty on the first call; the engine installs it in every engine it creates.
    [[nodiscard]] static Audio& instance();

    // The engine uses instance(); tests make systems of their own. An Audio must outlive the engines
    // it is installed in.
    Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    ~Audio();

    // Where the system plays; before the first init. The default device unless set.
    void setOutput(os::audio::OutputType output) { m_output = output; }

    // The first call makes the system and the group tree; every call hooks the system into the
    // engine's frame and resumption. The mixing buffer is set small on a device whose
    // "hw.performance" is 3 or more (init(Engine&) asks the platform's device information).
    void init(Engine& engine);
    void init(Engine& engine, const DeviceInfo& device);
    void update(Engine& engine, float frameTime);

    // Pauses or resumes everything (the master group).
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const;

    [[nodiscard]] std::shared_ptr<SoundPool> createSoundPool();
    [[nodiscard]] std::shared_ptr<Playlist> createPlaylist();
    // Scripts set the volumes of these.
    [[nodiscard]] const os::audio::ChannelGroup& getSoundPoolGroup() const { return m_sound_pool_group; }
    [[nodiscard]] const os::audio::ChannelGroup& getPlaylistGroup() const { return m_playlist_group; }

    // Whether another program plays audio; false while the output is not set up.
    [[nodiscard]] bool otherAudioIsPlaying() const;
    // Lets the output mix with other programs' audio and restarts it; nothing while it is not set up.
    void restartOutput();
    // True for success; otherwise prints "fmod: %s" with the layer's reason and answers false.
    static bool checkResult(os::audio::Result result);
    static void onResume(Engine& engine);

    // Null before init.
    [[nodiscard]] const std::shared_ptr<os::audio::System>& getSystem() const { return m_system; }
    // Sound pools and playlists watched, the dead ones included until the next update.
    [[nodiscard]] std::size_t getResourceCount() const { return m_resources.size(); }

private:
    std::shared_ptr<os::audio::System> m_system;
    std::vector<std::weak_ptr<AudioResource>> m_resources;
    os::audio::ChannelGroup m_master_group;
    os::audio::ChannelGroup m_sound_pool_group;
    os::audio::ChannelGroup m_music_group;
    os::audio::ChannelGroup m_playlist_group;
    os::audio::OutputType m_output = os::audio::OutputType::Automatic;
};

// Subscribed to "Engine_onInstallAddons": installs the process-wide audio system in the engine.
void installAudioAddon(void* userData, Engine* engine);

}  // namespace engine
