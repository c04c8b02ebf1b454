-- The game's sound effects and music over the engine's audio system: the run's effects in a sound
-- pool of their own (so that pausing the run pauses them all through the pool's channel group), the
-- interface's clicks in another (they sound while the run is paused), and one looping playlist a
-- piece of music. The player's switches ("sound", "music") decide what plays and take effect at once.
-- Without an audio system every call does nothing.

local sound = {}

sound.EFFECTS = {
    coin = "?://sound/coin",
    thrust = "?://sound/thrust",
    land = "?://sound/land",
    jump = "?://sound/jump",
    boost = "?://sound/boost",
    death = "?://sound/death",
    button = "?://sound/button",
}
sound.MUSIC = {title = "?://music/title", run = "?://music/run"}

local Sound = {}
Sound.__index = Sound

local function attempt(f, ...)
    local ok, result = pcall(f, ...)
    if not ok then
        dbg.print("game: sound - " .. tostring(result))
        return nil
    end
    return result
end

function sound.new(sound_on, music_on)
    local s = setmetatable({
        sound_on = sound_on ~= false, music_on = music_on ~= false, paused = false,
        music_name = nil, playlists = {}, last = {}, loops = {},
    }, Sound)
    local audio = attempt(Audio.get)
    if not audio then
        return s
    end
    s.effects = attempt(audio.createSoundPool, audio)
    s.ui = attempt(audio.createSoundPool, audio)
    for name, uri in pairs(sound.MUSIC) do
        local playlist = attempt(audio.createPlaylist, audio)
        if playlist then
            playlist:add(uri)
            playlist.loops = true
            s.playlists[name] = playlist
        end
    end
    -- Loaded now rather than at the first collect, in the middle of a run.
    for name, uri in pairs(sound.EFFECTS) do
        local pool = name == "button" and s.ui or s.effects
        if pool then
            pool:precache(uri)
        end
    end
    s:applyVolumes()
    return s
end

-- Switched off, the pools stay silent, so that what already sounds stops sounding too.
function Sound:applyVolumes()
    local volume = self.sound_on and 1 or 0
    for _, pool in pairs({effects = self.effects, ui = self.ui}) do
        pool:getChannelGroup().volume = volume
    end
end

-- Plays the effect once; the channel, kept as the effect's last, or nil when sound is off.
function Sound:play(name)
    local pool = name == "button" and self.ui or self.effects
    if not self.sound_on or not pool then
        return nil
    end
    local channel = pool:play(sound.EFFECTS[name])
    self.last[name] = channel
    return channel
end

-- Keeps the effect looping while `on` holds (and sound is on), stopped otherwise.
function Sound:loop(name, on)
    local channel = self.loops[name]
    if on and self.sound_on then
        if not channel and self.effects then
            channel = self.effects:play(sound.EFFECTS[name])
            if channel then
                channel.loop_count = -1
            end
            self.loops[name] = channel
            self.last[name] = channel
        end
    elseif channel then
        channel:stop()
        self.loops[name] = nil
    end
end

function Sound:stopLoops()
    for name in pairs(sound.EFFECTS) do
        self:loop(name, false)
    end
end

-- The music of a screen ("title", "run", or nil for none): the others stop, this one starts from
-- its beginning unless it already plays.
function Sound:music(name)
    self.music_name = name
    for other, playlist in pairs(self.playlists) do
        if other ~= name then
            playlist:stop()
        end
    end
    local playlist = name and self.playlists[name]
    if playlist and self.music_on then
        playlist:play()
        if self.paused then
            playlist:pause()
        end
    end
end

-- The run's effects and music hold where they are while paused, and go on from there.
function Sound:setPaused(paused)
    if self.paused == paused then
        return
    end
    self.paused = paused
    if self.effects then
        self.effects:getChannelGroup().paused = paused
    end
    local playlist = self.music_name and self.playlists[self.music_name]
    if playlist and self.music_on then
        if paused then
            playlist:pause()
        else
            playlist:play()
        end
    end
end

function Sound:setSoundOn(on)
    self.sound_on = on
    if not on then
        self:stopLoops()
    end
    self:applyVolumes()
end

function Sound:setMusicOn(on)
    self.music_on = on
    if on then
        self:music(self.music_name)
    else
        for _, playlist in pairs(self.playlists) do
            playlist:stop()
        end
    end
end

return sound
