#include "engine/audio/SoundPool.h"

#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/DefaultAudioResourceLoader.h"
#include "engine/audio/FmodResource.h"
#include "engine/core/dbg/Print.h"
#include "engine/core/regex/CompiledRegex.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/Resources.h"
#include "os/audio/System.h"

KR_CLASS_IMPL(engine::SoundPool, engine::AudioResource, "engine::SoundPool")

namespace engine {

namespace {

using os::audio::Result;

// A path holding a zero byte matches nothing: the matcher would stop at that byte. A path the pattern
// could not decide on is left alone, and the pool says so.
[[nodiscard]] bool matchesWhole(regex::CompiledRegex& expression, const URI& uri) {
    const std::string& path = uri.path();
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    const regex::Result result = regex::match(expression, path.c_str());
    if (result.gaveUp()) {
        dbg::print("audio: regex gave up on '%.80s', left alone", uri.getURI().c_str());
    }
    return result.matched();
}

[[nodiscard]] regex::CompiledRegexPtr compilePattern(const std::string& pattern) {
    regex::CompiledRegexPtr expression;
    if (pattern.find('\0') == std::string::npos) {
        expression = regex::compile(pattern.c_str());
    }
    if (!expression) {
        dbg::print("audio: regex error - '%s'", pattern.c_str());
    }
    return expression;
}

[[nodiscard]] bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

SoundPool::SoundPool(Audio& audio)
    : AudioResource(&DefaultAudioResourceLoader::instance()), m_system(audio.getSystem()) {
    const std::shared_ptr<os::audio::System> system = m_system.lock();
    Audio::checkResult(system ? system->createSoundGroup("", &m_sound_group) : Result::InvalidHandle);
    Audio::checkResult(system ? system->createChannelGroup("", &m_channel_group) : Result::InvalidHandle);
    Audio::checkResult(audio.getSoundPoolGroup().addGroup(m_channel_group));
}

SoundPool::~SoundPool() {
    // Teardown reports nothing: at process exit the system may already be gone.
    (void)m_sound_group.stop();
    int count = 0;
    while (m_sound_group.getNumSounds(&count) == Result::Ok && count > 0) {
        os::audio::Sound first;
        if (m_sound_group.getSound(0, &first) != Result::Ok || first.release() != Result::Ok) {
            break;
        }
    }
    for (const auto& [uri, sound] : m_sounds) {
        (void)sound.release();
    }
    (void)m_channel_group.release();
    (void)m_sound_group.release();
}

os::audio::Sound SoundPool::load(const URI& uri) {
    if (const auto found = m_sounds.find(uri); found != m_sounds.end()) {
        return found->second;
    }
    const std::shared_ptr<FmodResource> file = Resources::instance().get<FmodResource>(uri);
    if (!file) {
        return {};
    }
    os::audio::CreateSoundInfo info;
    if (endsWith(file->getPath(), ".mp2")) {
        info.suggested_format = os::audio::CreateSoundInfo::Format::Mpeg;
    }
    const std::shared_ptr<os::audio::System> system = m_system.lock();
    os::audio::Sound sound;
    if (!Audio::checkResult(
            system ? system->createSound(file->getPath(), os::audio::SoundMode::LoopNormal, &info, &sound)
                   : Result::InvalidHandle)) {
        return {};
    }
    Audio::checkResult(sound.setSoundGroup(m_sound_group));
    m_sounds.emplace(uri, sound);
    return sound;
}

void SoundPool::precacheMatching(const std::string& scheme, const std::string& pattern) {
    const regex::CompiledRegexPtr expression = compilePattern(pattern);
    if (!expression) {
        return;
    }
    // Every file of the database, filtered here, so that the engine's expressions decide and not the
    // database's own syntax.
    std::vector<std::shared_ptr<File>> files;
    FileSystem::instance().findURIs(files, scheme, "^");
    for (const std::shared_ptr<File>& file : files) {
        if (matchesWhole(*expression, file->getURI())) {
            (void)load(file->getURI());
        }
    }
}

void SoundPool::release(std::map<URI, os::audio::Sound>::iterator entry) {
    dbg::print("audio: unloaded '%s'", entry->first.getURI().c_str());
    Audio::checkResult(entry->second.release());
    m_sounds.erase(entry);
}

void SoundPool::unload(const URI& uri) {
    if (const auto found = m_sounds.find(uri); found != m_sounds.end()) {
        release(found);
    }
}

void SoundPool::unloadMatching(const std::string& scheme, const std::string& pattern) {
    const regex::CompiledRegexPtr expression = compilePattern(pattern);
    if (!expression) {
        return;
    }
    for (auto it = m_sounds.begin(); it != m_sounds.end();) {
        const auto next = std::next(it);
        if ((scheme == "?" || it->first.scheme() == scheme) && matchesWhole(*expression, it->first)) {
            release(it);
        }
        it = next;
    }
}

os::audio::Channel SoundPool::play(const URI& uri, bool paused) {
    const os::audio::Sound sound = load(uri);
    const std::shared_ptr<os::audio::System> system = m_system.lock();
    if (sound.isNull() || !system) {
        return {};
    }
    os::audio::Channel channel;
    if (!Audio::checkResult(system->playSound(sound, true, &channel))) {
        return {};
    }
    Audio::checkResult(channel.setChannelGroup(m_channel_group));
    Audio::checkResult(channel.setLoopCount(0));
    Audio::checkResult(channel.setPaused(paused));
    return channel;
}

void SoundPool::update(float /*frameTime*/) {}

}  // namespace engine
