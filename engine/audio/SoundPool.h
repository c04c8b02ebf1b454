#pragma once
// Sound effects: sounds loaded whole, once per URI, and played on demand, each play on a channel of
// its own in the pool's channel group (under the audio system's sound-pool group).
//
// Precaching and unloading by pattern pick files by one rule: the pattern is one of the engine's
// regular expressions, matched against the whole path of the URI, and the scheme names the database
// ("?": every database). So unloading with the pattern a precache used unloads exactly what it
// loaded.

#include <map>
#include <memory>
#include <string>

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

class SoundPool : public AudioResource {
    KR_CLASS(SoundPool, AudioResource)

    // Made by Audio::createSoundPool.
    explicit SoundPool(Audio& audio);
    ~SoundPool() override;

    // The sound of the URI, loaded on the first call; null when no file on disk stands behind the URI
    // or it does not decode.
    os::audio::Sound load(const URI& uri);
    // Script "precache" (URI).
    void precache(const URI& uri) { (void)load(uri); }
    // Script "precache" (scheme, pattern): loads every file of the database whose path the whole
    // pattern matches. A pattern that does not compile prints "audio: regex error - '%s'".
    void precacheMatching(const std::string& scheme, const std::string& pattern);
    void unload(const URI& uri);
    // Unloads every sound of the scheme ("?": of any) whose path the whole pattern matches, in URI
    // order.
    void unloadMatching(const std::string& scheme, const std::string& pattern);
    // A new channel of the URI's sound, one pass, unpaused unless asked; null when there is no sound or
    // no free channel. Several plays of one sound sound together.
    os::audio::Channel play(const URI& uri, bool paused = false);

    [[nodiscard]] const os::audio::ChannelGroup& getChannelGroup() const { return m_channel_group; }
    [[nodiscard]] std::size_t getSoundCount() const { return m_sounds.size(); }

    void update(float frameTime) override;

private:
    void release(std::map<URI, os::audio::Sound>::iterator entry);

    std::weak_ptr<os::audio::System> m_system;
    os::audio::SoundGroup m_sound_group;
    os::audio::ChannelGroup m_channel_group;
    std::map<URI, os::audio::Sound> m_sounds;
};

}  // namespace engine
