#include "engine/lua/bindings/AudioBindings.h"

#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioResource.h"
#include "engine/audio/Playlist.h"
#include "engine/audio/SoundPool.h"
#include "engine/core/URI.h"
#include "krlb/Krlb.h"
#include "os/audio/Channel.h"
#include "os/audio/ChannelGroup.h"
#include "os/audio/Result.h"

namespace engine::lua {

namespace {

using os::audio::Channel;
using os::audio::ChannelGroup;
using Text = krlb::Exactly<std::string>;

// The layer refuses a handle that names nothing any more: reads then give their zero.
float groupVolume(const ChannelGroup& group) {
    float volume = 0.0F;
    return group.getVolume(&volume) == os::audio::Result::Ok ? volume : 0.0F;
}
void setGroupVolume(ChannelGroup& group, float volume) {
    (void)group.setVolume(volume);
}
bool groupPaused(const ChannelGroup& group) {
    bool paused = false;
    return group.getPaused(&paused) == os::audio::Result::Ok && paused;
}
void setGroupPaused(ChannelGroup& group, bool paused) {
    (void)group.setPaused(paused);
}

float volume(const Channel& channel) {
    float value = 0.0F;
    return channel.getVolume(&value) == os::audio::Result::Ok ? value : 0.0F;
}
void setVolume(Channel& channel, float value) {
    (void)channel.setVolume(value);
}
bool paused(const Channel& channel) {
    bool value = false;
    return channel.getPaused(&value) == os::audio::Result::Ok && value;
}
void setPaused(Channel& channel, bool value) {
    (void)channel.setPaused(value);
}
int loopCount(const Channel& channel) {
    int value = 0;
    return channel.getLoopCount(&value) == os::audio::Result::Ok ? value : 0;
}
void setLoopCount(Channel& channel, int value) {
    (void)channel.setLoopCount(value);
}
int stop(Channel& channel) {
    return static_cast<int>(channel.stop());
}

void precache(SoundPool& pool, const std::string& uri) {
    pool.precache(URI(uri));
}
void precacheMatching(SoundPool& pool, const std::string& scheme, const std::string& pattern) {
    pool.precacheMatching(scheme, pattern);
}
void unload(SoundPool& pool, const std::string& uri) {
    pool.unload(URI(uri));
}
void unloadMatching(SoundPool& pool, const std::string& scheme, const std::string& pattern) {
    pool.unloadMatching(scheme, pattern);
}
// Nil when the sound could not be loaded or started.
std::unique_ptr<Channel> startPaused(SoundPool& pool, const std::string& uri, bool startPaused) {
    const Channel channel = pool.play(URI(uri), startPaused);
    return channel.isNull() ? nullptr : std::make_unique<Channel>(channel);
}
std::unique_ptr<Channel> play(SoundPool& pool, const std::string& uri) {
    return startPaused(pool, uri, false);
}
ChannelGroup poolGroup(const SoundPool& pool) {
    return pool.getChannelGroup();
}

void add(Playlist& playlist, const std::string& uri) {
    playlist.add(URI(uri));
}
ChannelGroup playlistGroup(const Playlist& playlist) {
    return playlist.getChannelGroup();
}

Audio* audio() {
    return &Audio::instance();
}
ChannelGroup soundPoolGroup(const Audio& system) {
    return system.getSoundPoolGroup();
}
ChannelGroup playlistsGroup(const Audio& system) {
    return system.getPlaylistGroup();
}

}  // namespace

void registerAudioBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    krlb::defineClass<ChannelGroup>(root, "ChannelGroup")
        .property<&groupVolume, &setGroupVolume>("volume")
        .property<&groupPaused, &setGroupPaused>("paused");
    krlb::defineClass<Channel>(root, "Channel")
        .property<&volume, &setVolume>("volume")
        .property<&paused, &setPaused>("paused")
        .property<&loopCount, &setLoopCount>("loop_count")
        .method<&stop>("stop");

    using krlb::Fn;
    using krlb::Params;
    // Sound pools and playlists are not resources to scripts: they do not pass where one is taken.
    (void)krlb::ClassBinder<AudioResource, class_base>(L, "AudioResource");
    krlb::ClassBinder<SoundPool>(L, "SoundPool")
        .method("precache", krlb::overloads<Fn<&precache, Params<SoundPool&, Text>>,
                                            Fn<&precacheMatching, Params<SoundPool&, Text, Text>>>)
        .method("unload", krlb::overloads<Fn<&unload, Params<SoundPool&, Text>>,
                                          Fn<&unloadMatching, Params<SoundPool&, Text, Text>>>)
        .method("play", krlb::overloads<Fn<&play, Params<SoundPool&, Text>>,
                                        Fn<&startPaused, Params<SoundPool&, Text, bool>>>)
        .method<&poolGroup>("getChannelGroup");
    krlb::ClassBinder<Playlist>(L, "Playlist")
        .property<&Playlist::getLoops, &Playlist::setLoops>("loops")
        .method<&add>("add")
        .method<&Playlist::clear>("clear")
        .method<&Playlist::play>("play")
        .method<&Playlist::pause>("pause")
        .method<&Playlist::stop>("stop")
        .method<&Playlist::current>("current")
        .method<&playlistGroup>("getChannelGroup");

    krlb::defineClass<Audio>(root, "Audio")
        .defStatic<&audio>("get")
        .property<&Audio::isPaused, &Audio::setPaused>("paused")
        .method<&Audio::createSoundPool>("createSoundPool")
        .method<&Audio::createPlaylist>("createPlaylist")
        .method<&soundPoolGroup>("getSoundPoolGroup")
        .method<&playlistsGroup>("getPlaylistGroup");
}

}  // namespace engine::lua
