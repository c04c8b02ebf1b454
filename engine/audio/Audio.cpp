/*
 * Connects the audio layer to the engine's life cycle. Creating an engine raises the event that
 * leads through installAudioAddon to init, which builds the system and group tree if needed and
 * registers update as a frame callback. Sound pools and playlists made here join m_resources as
 * weak pointers, which update steps and prunes. Results that matter to a maintainer go through
 * checkResult, which reports and lets the caller carry on.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/Playlist.h"
#include "engine/audio/SoundPool.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"

namespace engine {

namespace {

constexpr int kVirtualChannels = 256;
constexpr int kFastDevice = 3;
constexpr unsigned kFastBufferLength = 256;
constexpr int kFastBufferCount = 2;
constexpr int kAmbientSoundCategory = 1;
constexpr std::int32_t kCallbackPriority = 500;

const evt::StaticSubscription<Engine*> g_install(&Engine::onInstallAddons, &installAudioAddon);

// Releases at teardown report nothing: the system may be gone before what it made.
void releaseQuietly(const os::audio::ChannelGroup& group) {
    (void)group.release();
}

}  // namespace

Audio& Audio::instance() {
    static Audio audio;
    return audio;
}

Audio::Audio() = default;

// Child groups are released before their parents, and the system goes last because the groups
// belong to it.
Audio::~Audio() {
    m_resources.clear();
    releaseQuietly(m_sound_pool_group);
    releaseQuietly(m_playlist_group);
    releaseQuietly(m_music_group);
    releaseQuietly(m_master_group);
    m_system.reset();
}

bool Audio::checkResult(os::audio::Result result) {
    if (result == os::audio::Result::Ok) {
        return true;
    }
    dbg::print("fmod: %s", os::audio::resultString(result));
    return false;
}

void Audio::init(Engine& engine) {
    init(engine, iPhoneDeviceInfo::instance());
}

void Audio::init(Engine& engine, const DeviceInfo& device) {
    // One system serves every engine of the process; a later engine is only hooked up to it.
    if (!m_system) {
        m_system = std::make_shared<os::audio::System>();
        // Output and buffer size are set before the system's init, since FMOD accepts a buffer
        // size only on a system that is not yet initialised.
        checkResult(m_system->setOutput(m_output));
        // A device that does not report the value counts as 0 and keeps the default buffer; a
        // value of 3 gets two buffers of 256.
        if (device.getInt("hw.performance").value_or(0) >= kFastDevice) {
            checkResult(m_system->setDSPBufferSize(kFastBufferLength, kFastBufferCount));
        }
        checkResult(m_system->init(kVirtualChannels, {kAmbientSoundCategory, false, false}));
    }
    // An engine created again (the program's one engine is, run after run) is hooked up once.
    engine.removeCallbacks(this);
    engine.addResumeCallback(this, &Audio::onResume, kCallbackPriority);
    // A null master handle stands for the whole tree being unmade, so later engines share the
    // groups of the first init.
    if (m_master_group.isNull()) {
        checkResult(m_system->createChannelGroup("", &m_master_group));
        checkResult(m_system->createChannelGroup("", &m_sound_pool_group));
        checkResult(m_system->createChannelGroup("", &m_music_group));
        checkResult(m_system->createChannelGroup("", &m_playlist_group));
        checkResult(m_master_group.addGroup(m_sound_pool_group));
        checkResult(m_master_group.addGroup(m_music_group));
        checkResult(m_music_group.addGroup(m_playlist_group));
    }
    engine.addFrameCallback(
        Engine::PostRender, this, [this](Engine& running, float frameTime) { update(running, frameTime); },
        kCallbackPriority);
}

// The output survives the application's pauses by itself: there is nothing to restore.
void Audio::onResume(Engine& /*engine*/) {}

void Audio::update(Engine& /*engine*/, float frameTime) {
    checkResult(m_system ? m_system->update() : os::audio::Result::InvalidHandle);
    // Walking backwards keeps the erase harmless: with three entries and the middle one dead, the
    // last moves to index 1, which has been visited, and the loop goes on to index 0. The locked
    // pointer keeps a resource alive through its own update.
    for (std::size_t i = m_resources.size(); i > 0; --i) {
        if (const std::shared_ptr<AudioResource> resource = m_resources[i - 1].lock()) {
            resource->update(frameTime);
        } else {
            m_resources.erase(m_resources.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }
    // This sets the music group's pause state anew each frame, so a pause set on that group
    // elsewhere would not last; setPaused works on the master group instead.
    checkResult(m_music_group.setPaused(otherAudioIsPlaying()));
}

void Audio::setPaused(bool paused) {
    checkResult(m_master_group.setPaused(paused));
}

bool Audio::isPaused() const {
    bool paused = false;
    checkResult(m_master_group.getPaused(&paused));
    return paused;
}

std::shared_ptr<SoundPool> Audio::createSoundPool() {
    auto pool = std::make_shared<SoundPool>(*this);
    Resources::instance().addInstance(pool);
    m_resources.push_back(pool);
    return pool;
}

// Call this after init: the playlist takes its system from this object when it is constructed, and
// one made earlier keeps an empty reference and cannot play.
std::shared_ptr<Playlist> Audio::createPlaylist() {
    auto playlist = std::make_shared<Playlist>(*this);
    Resources::instance().addInstance(playlist);
    m_resources.push_back(playlist);
    return playlist;
}

bool Audio::otherAudioIsPlaying() const {
    bool playing = false;
    // A missing system or a failed query counts as no other audio, and nothing is printed because
    // update asks every frame.
    return m_system && m_system->getOtherAudioPlaying(&playing) == os::audio::Result::Ok && playing;
}

void Audio::restartOutput() {
    if (!m_system) {
        return;
    }
    bool playing = false;
    if (m_system->getOtherAudioPlaying(&playing) == os::audio::Result::NotInitialized) {
        return;  // no output to restart
    }
    // Mixing is set before the restart so that the output comes up with it in force.
    checkResult(m_system->setMixWithOthers(true));
    checkResult(m_system->restartOutput());
}

void installAudioAddon(void* /*userData*/, Engine* engine) {
    if (engine != nullptr) {
        Audio::instance().init(*engine);
    }
}

}  // namespace engine
