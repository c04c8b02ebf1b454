#pragma once
// Script classes of audio: ChannelGroup and Channel (handles of the audio layer, copied into script
// values and checked by the layer on every call: a channel whose sound has ended reads 0 and
// refuses changes), AudioResource, SoundPool (precache, unload and play by URI or pattern),
// Playlist (entries, looping, play, pause, stop, the current entry) and Audio (Audio.get(), the
// master pause, new pools and playlists, the two channel groups). The engine binding root runs this
// last of the module binders.

#include <lua.hpp>

namespace engine::lua {

void registerAudioBindings(lua_State* L);

}  // namespace engine::lua
