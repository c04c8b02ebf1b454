-- The game's sound effects and music over the engine's audio system: the run's effects in a sound
-- pool of their own (so that pausing the run pauses them all through the pool's channel group), the
-- interface's clicks in another (they sound while the run is paused), and one looping playlist a
-- piece of music. The player's switches ("sound", "music") decide what plays and take effect at once.
-- A change of music fades: the piece that sounds goes down to silence over FADE seconds, then the next
-- comes up from silence over as long, both through their playlists' channel groups, stepped by `tick`.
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
    footstep = "?://sound/footstep",
}
sound.FADE = 0.3

-- The skinned models' animation events that sound, and the effect each plays. The ninja's landing
-- sounds on the step its feet meet the roof (the run's ground check), before its "land" animation
-- has had a step to send its "land" event.
sound.EVENTS = {
    ninja = {footstep_left = "footstep", footstep_right = "footstep"},
    -- A stomped enemy thumps as it is struck and as it comes down.
    enemy = {hit = "land", down = "land"},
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
        -- The piece that sounds (or fades), and its playlist's volume.
        sounding = nil, level = 0, events_heard = {}, events_played = {},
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

-- The music of a screen ("title", "run", or nil for none): the piece that sounds fades out, and this
-- one fades in from its beginning (or comes back up, when it was fading out).
function Sound:music(name)
    self.music_name = name
end

local function setLevel(playlist, level)
    playlist:getChannelGroup().volume = level
end

-- One frame of the music's fades; held while paused.
function Sound:tick(dt)
    dt = tonumber(dt) or 0
    if self.paused or not self.music_on or dt <= 0 then
        return
    end
    local step = dt / sound.FADE
    local current = self.sounding and self.playlists[self.sounding]
    if current and self.sounding ~= self.music_name then
        self.level = math.max(0, self.level - step)
        setLevel(current, self.level)
        if self.level > 0 then
            return
        end
        current:stop()
        self.sounding, current = nil, nil
    end
    if not current then
        current = self.music_name and self.playlists[self.music_name]
        if not current then
            return
        end
        self.sounding, self.level = self.music_name, 0
        setLevel(current, 0)
        current:play()
        return
    end
    if self.level < 1 then
        self.level = math.min(1, self.level + step)
        setLevel(current, self.level)
    end
end

-- An animation event of a skinned model ("ninja" or "enemy"): the effect it stands for, if any, played
-- as the event comes. Counted by effect, heard and played, for whoever looks.
function Sound:animationEvent(model, event)
    local effect = sound.EVENTS[model] and sound.EVENTS[model][event]
    if not effect then
        return nil
    end
    self.events_heard[effect] = (self.events_heard[effect] or 0) + 1
    local channel = self:play(effect)
    if channel then
        self.events_played[effect] = (self.events_played[effect] or 0) + 1
    end
    return channel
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
    local playlist = self.sounding and self.playlists[self.sounding]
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
    if not on then
        -- At once, not faded: the player asked for silence.
        for _, playlist in pairs(self.playlists) do
            playlist:stop()
        end
        self.sounding, self.level = nil, 0
    end
end

return sound
