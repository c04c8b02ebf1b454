/*
 * Plays a list of tracks by keeping one stream and one channel for the entry at m_index. play
 * opens the entry through Resources and starts it; update notices when the channel has ended,
 * releases the stream, advances the index and calls play again. The index stays inside the list,
 * or at 0 when it is empty, which play and current rely on.
 */
#include "engine/audio/Playlist.h"

#include "engine/audio/Audio.h"
#include "engine/audio/DefaultAudioResourceLoader.h"
#include "engine/audio/FmodResource.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "os/audio/System.h"

KR_CLASS_IMPL(engine::Playlist, engine::AudioResource, "engine::Playlist")

namespace engine {

using os::audio::Result;

Playlist::Playlist(Audio& audio)
    : AudioResource(&DefaultAudioResourceLoader::instance()), m_system(audio.getSystem()) {
    const std::shared_ptr<os::audio::System> system = m_system.lock();
    Audio::checkResult(system ? system->createSoundGroup("", &m_sound_group) : Result::InvalidHandle);
    Audio::checkResult(system ? system->createChannelGroup("", &m_channel_group) : Result::InvalidHandle);
    Audio::checkResult(audio.getPlaylistGroup().addGroup(m_channel_group));
}

Playlist::~Playlist() {
    // Teardown reports nothing: at process exit the system may already be gone.
    m_channel = {};
    (void)m_sound.release();
    (void)m_channel_group.release();
    (void)m_sound_group.release();
}

void Playlist::add(const URI& uri) {
    m_entries.push_back(uri);
    // A lone looping track repeats without end, so update would never see it finish; a loop count
    // of 0 lets it end and the new track follow.
    if (!m_channel.isNull()) {
        Audio::checkResult(m_channel.setLoopCount(0));
    }
}

void Playlist::stop() {
    // The channel handle is dropped first because releasing the sound ends the channel that plays
    // it.
    m_channel = {};
    if (!m_sound.isNull()) {
        Audio::checkResult(m_sound.release());
        m_sound = {};
    }
}

void Playlist::clear() {
    stop();
    m_entries.clear();
    // An index left at 2 would lie outside a new list of one track.
    m_index = 0;
}

void Playlist::pause() {
    if (!m_channel.isNull()) {
        Audio::checkResult(m_channel.setPaused(true));
    }
}

void Playlist::play() {
    if (m_entries.empty()) {
        dbg::print("audio: playlist is empty!");
        return;
    }
    // An open sound means the current track has already been started, so play only lifts a pause
    // and does not open a second stream.
    if (!m_sound.isNull()) {
        if (!m_channel.isNull()) {
            Audio::checkResult(m_channel.setPaused(false));
        }
        return;
    }
    const URI& entry = m_entries[static_cast<std::size_t>(m_index)];
    const std::shared_ptr<FmodResource> file = Resources::instance().get<FmodResource>(entry);
    const std::shared_ptr<os::audio::System> system = m_system.lock();
    if (file && system &&
        Audio::checkResult(
            system->createStream(file->getPath(), os::audio::SoundMode::LoopNormal, nullptr, &m_sound))) {
        Audio::checkResult(m_sound.setSoundGroup(m_sound_group));
        dbg::print("audio: streaming '%s'", entry.getURI().c_str());
        os::audio::Channel channel;
        // The channel starts paused so that its group and loop count are in place before anything
        // is heard.
        if (Audio::checkResult(system->playSound(m_sound, true, &channel))) {
            m_channel = channel;
            Audio::checkResult(m_channel.setChannelGroup(m_channel_group));
            // The count is -1, endless, for a single track with looping on, and 0, one pass, for
            // two tracks or with looping off.
            Audio::checkResult(m_channel.setLoopCount(m_entries.size() == 1 && m_loops ? -1 : 0));
            Audio::checkResult(m_channel.setPaused(false));
        }
    }
    // A failure at either step releases whatever was opened, so the playlist is idle rather than
    // half started.
    if (m_sound.isNull() || m_channel.isNull()) {
        stop();
    }
}

URI Playlist::current() const {
    return m_entries.empty() ? URI() : m_entries[static_cast<std::size_t>(m_index)];
}

void Playlist::update(float /*frameTime*/) {
    if (m_channel.isNull()) {
        return;
    }
    bool playing = false;
    Audio::checkResult(m_channel.isPlaying(&playing));
    if (playing) {
        return;
    }
    stop();
    ++m_index;
    // With three tracks the index goes from 2 to 3 and wraps to 0; play then follows only if
    // looping is on.
    if (static_cast<std::size_t>(m_index) >= m_entries.size()) {
        m_index = 0;
        if (!m_loops) {
            return;
        }
    }
    play();
}

}  // namespace engine
