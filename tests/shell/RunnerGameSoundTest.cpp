// The game's sound and music as the runner plays its own packages headless at a fixed step, with
// touches at fixed frames: which of the audio system's channels play, checked through the scripts'
// objects and the audio layer's handles, and what the mix sounds like. The process-wide audio system
// renders into memory here (a loopback output), one frame's worth of samples after every frame, so
// the sounds advance with the game's clock and the output is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/audio/Audio.h"
#include "engine/audio/Playlist.h"
#include "engine/audio/SoundPool.h"
#include "engine/lua/LuaState.h"
#include "krlb/Krlb.h"
#include "os/audio/Channel.h"
#include "os/audio/ChannelGroup.h"
#include "os/audio/System.h"
#include "shell/Runner.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScriptChunks.h"
#include "tests/support/TempDir.h"

namespace {

const bool g_loopback = [] {
    engine::Audio::instance().setOutput(os::audio::OutputType::Loopback);
    return true;
}();

constexpr double kStep = 1.0 / 60.0;
// One frame of output at the loopback's rate.
constexpr std::size_t kFrameSamples = 735;
constexpr int kRate = 44100;

lua_State* state() {
    return engine::lua::LuaState::instance().state();
}

// Evaluates a Lua expression in the game's script state, as text ("" for an error).
std::string eval(const std::string& expression) {
    return kr::test::evalExpression(engine::lua::LuaState::instance().state(), expression);
}

// The native object behind a script value, copied out of it by a protected call, so that a value of
// another class is an empty answer and never a raised error outside the VM.
template <class T, class Out>
int copyOut(lua_State* L) {
    auto* out = static_cast<std::optional<Out>*>(lua_touserdata(L, 1));
    if constexpr (std::is_same_v<T, Out>) {
        *out = krlb::check<const T&>(L, 2);
    } else if constexpr (std::is_same_v<Out, os::audio::Channel>) {
        *out = krlb::check<const T&>(L, 2).getChannel();
    } else {
        *out = krlb::check<const T&>(L, 2).getChannelGroup();
    }
    return 0;
}

template <class T, class Out>
std::optional<Out> native(const std::string& expression) {
    lua_State* const L = state();
    std::optional<Out> out;
    if (L == nullptr) {
        return out;
    }
    const int top = lua_gettop(L);
    lua_pushcfunction(L, (&copyOut<T, Out>));
    lua_pushlightuserdata(L, &out);
    if (luaL_loadstring(L, ("return " + expression).c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 ||
        lua_isnil(L, -1) || lua_pcall(L, 2, 0, 0) != 0) {
        out.reset();
    }
    lua_settop(L, top);
    return out;
}

bool playing(const std::optional<os::audio::Channel>& channel) {
    bool on = false;
    return channel && channel->isPlaying(&on) == os::audio::Result::Ok && on;
}

bool ownPaused(const std::optional<os::audio::Channel>& channel) {
    bool paused = false;
    return channel && channel->getPaused(&paused) == os::audio::Result::Ok && paused;
}

bool groupPaused(const std::optional<os::audio::ChannelGroup>& group) {
    bool paused = false;
    return group && group->getPaused(&paused) == os::audio::Result::Ok && paused;
}

// What a frame played: a channel "sounds" when it plays and is not paused itself.
struct Heard {
    std::string screen;
    double coins = 0;
    bool sound_on = false;
    bool music_on = false;
    bool title_music = false;
    bool run_music = false;
    bool run_music_held = false;  // playing, but paused
    bool effects_paused = false;
    // The coin sound's last channel plays, in the run's effects pool.
    bool coin = false;
    // The thrust loop: its channel plays and loops without end; its last channel (kept after the
    // loop stops) still plays.
    bool thrust_loop = false;
    bool thrust_last = false;
    // The ninja stands on a roof; the landing's and the end's sounds play.
    bool on_ground = false;
    bool land = false;
    bool death = false;
    // The music's playlists' channel-group volumes (-1 without the playlist).
    float title_volume = -1;
    float run_volume = -1;
    // The skinned models' animation events the scripts saw and the effects they started, by effect,
    // and the footstep's last channel: whether it plays.
    std::map<std::string, int> events_heard;
    std::map<std::string, int> events_played;
    std::optional<os::audio::Channel> footstep;
    bool footstep_plays = false;
    // The frame's mixed output: its largest magnitude, and the samples.
    float peak = 0;
    std::vector<float> output;
};

class GameSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_loopback);
        m_environment =
            std::make_unique<kr::test::ScopedEnvironment>(std::map<std::string, std::optional<std::string>>{
                {"XDG_DATA_HOME", m_dir.file("data")}, {"KR_BUNDLE_DIR", std::string(KR_BUNDLE_OUTPUT)}});
    }

    std::vector<Heard> play(std::uint32_t frames, std::vector<shell::ScriptedTouch> touches) {
        shell::RunnerOptions options;
        options.demo_dir = shell::RunnerOptions::defaultGameDir();
        options.frames = frames;
        options.fps = 0;
        options.headless = true;
        options.time_step = kStep;
        options.touches = std::move(touches);
        std::vector<Heard> heard;
        options.after_frame = [&](engine::Engine&, std::uint32_t) {
            using os::audio::Channel;
            using os::audio::ChannelGroup;
            Heard h;
            h.screen = eval("engine.state.screen");
            h.coins = std::strtod(eval("engine.state.coins").c_str(), nullptr);
            h.sound_on = eval("engine.state.sound_on") == "true";
            h.music_on = eval("engine.state.music_on") == "true";
            const auto music = [](const char* name) {
                return native<engine::Playlist, Channel>(std::string("engine.game.audio.playlists.") + name);
            };
            const auto title = music("title");
            const auto run = music("run");
            h.title_music = playing(title) && !ownPaused(title);
            const auto volume = [](const char* name) {
                const auto group = native<engine::Playlist, ChannelGroup>(
                    std::string("engine.game.audio.playlists.") + name);
                float v = -1;
                return group && group->getVolume(&v) == os::audio::Result::Ok ? v : -1.0F;
            };
            h.title_volume = volume("title");
            h.run_volume = volume("run");
            for (const char* effect : {"footstep", "land"}) {
                const std::string e(effect);
                h.events_heard[e] = std::atoi(eval("engine.game.audio.events_heard." + e + " or 0").c_str());
                h.events_played[e] =
                    std::atoi(eval("engine.game.audio.events_played." + e + " or 0").c_str());
            }
            h.footstep = native<Channel, Channel>("engine.game.audio.last.footstep");
            h.footstep_plays = playing(h.footstep);
            h.run_music = playing(run) && !ownPaused(run);
            h.run_music_held = playing(run) && ownPaused(run);
            const auto effects = native<engine::SoundPool, ChannelGroup>("engine.game.audio.effects");
            h.effects_paused = groupPaused(effects);
            const auto coin = native<Channel, Channel>("engine.game.audio.last.coin");
            ChannelGroup coinGroup;
            h.coin = playing(coin) && coin->getChannelGroup(&coinGroup) == os::audio::Result::Ok && effects &&
                     coinGroup == *effects;
            const auto loop = native<Channel, Channel>("engine.game.audio.loops.thrust");
            int loops = 0;
            h.thrust_loop =
                playing(loop) && loop->getLoopCount(&loops) == os::audio::Result::Ok && loops == -1;
            h.thrust_last = playing(native<Channel, Channel>("engine.game.audio.last.thrust"));
            h.on_ground = eval("engine.game.ninja and engine.game.ninja.on_ground") == "true";
            h.land = playing(native<Channel, Channel>("engine.game.audio.last.land"));
            h.death = playing(native<Channel, Channel>("engine.game.audio.last.death"));
            h.output.assign(2 * kFrameSamples, 0.0F);
            const auto& system = engine::Audio::instance().getSystem();
            EXPECT_TRUE(system &&
                        system->renderSamples(h.output.data(), kFrameSamples) == os::audio::Result::Ok);
            for (const float sample : h.output) {
                h.peak = std::max(h.peak, std::abs(sample));
            }
            heard.push_back(std::move(h));
        };
        std::ostringstream out;
        EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
        EXPECT_NE(out.str().find(" 0 script errors"), std::string::npos) << out.str();
        EXPECT_EQ(heard.size(), frames);
        return heard;
    }

    kr::test::TempDir m_dir;
    std::unique_ptr<kr::test::ScopedEnvironment> m_environment;
};

// Points of the 320 x 480 view (from its top left) where the screens' buttons are.
constexpr shell::ScriptedTouch kPlay{0, true, 100, 300};
constexpr shell::ScriptedTouch kTitleOptions{0, true, 160, 415};
constexpr shell::ScriptedTouch kSoundSwitch{0, true, 160, 200};
constexpr shell::ScriptedTouch kMusicSwitch{0, true, 160, 265};
constexpr shell::ScriptedTouch kBack{0, true, 160, 340};
constexpr shell::ScriptedTouch kPause{0, true, 310, 10};

// A press at `frame` and its lift at the next.
void tap(std::vector<shell::ScriptedTouch>& touches, std::uint32_t frame, shell::ScriptedTouch at) {
    touches.push_back({frame, true, at.x, at.y});
    touches.push_back({frame + 1, false, at.x, at.y});
}

std::size_t firstCollect(const std::vector<Heard>& heard) {
    for (std::size_t i = 1; i < heard.size(); ++i) {
        if (heard[i].coins > heard[i - 1].coins) {
            return i;
        }
    }
    return heard.size();
}

// The title's music on the title, the run's in the run, the coin's sound on a collect, the thrust loop
// while the touch is held and not after, a pause that holds the run's music and effects, so that
// nothing sounds until the run resumes, the landing's sound, and the end's over no music.
TEST_F(GameSound, TheScreensAndTheRunPlayTheirSoundsAndAPauseHoldsThem) {
    std::vector<shell::ScriptedTouch> touches;
    tap(touches, 10, kPlay);
    touches.push_back({100, true, 100, 300});
    touches.push_back({122, false, 100, 300});
    tap(touches, 140, kPause);
    tap(touches, 170, kPlay);
    tap(touches, 420, kPlay);
    const auto heard = play(600, touches);
    ASSERT_EQ(heard.size(), 600U);

    EXPECT_EQ(heard[5].screen, "title");
    EXPECT_TRUE(heard[5].sound_on && heard[5].music_on);
    EXPECT_TRUE(heard[5].title_music);
    EXPECT_FALSE(heard[5].run_music);
    EXPECT_GT(heard[5].peak, 0.01F);

    // The title's music fades out before the run's comes in.
    EXPECT_EQ(heard[12].screen, "run");
    EXPECT_TRUE(heard[12].title_music);
    EXPECT_FALSE(heard[12].run_music);
    EXPECT_FALSE(heard[60].title_music);
    EXPECT_TRUE(heard[60].run_music);

    const std::size_t collect = firstCollect(heard);
    ASSERT_LT(collect, 100U) << "no coin before the thrust";
    EXPECT_TRUE(heard[collect].coin);
    EXPECT_FALSE(heard[collect - 1].coin);

    for (std::size_t i = 102; i <= 120; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(heard[i].thrust_loop);
    }
    EXPECT_FALSE(heard[99].thrust_loop);
    for (std::size_t i = 124; i < 140; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(heard[i].thrust_loop);
        EXPECT_FALSE(heard[i].thrust_last);
    }

    ASSERT_EQ(heard[139].screen, "run");
    ASSERT_EQ(heard[145].screen, "pause");
    EXPECT_TRUE(heard[145].run_music_held);
    EXPECT_TRUE(heard[145].effects_paused);
    // The pause button's click (0.06 s) is all that sounds after the press.
    for (std::size_t i = 146; i < 170; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].peak, 0.0F);
    }
    EXPECT_EQ(heard[175].screen, "run");
    EXPECT_TRUE(heard[175].run_music);
    EXPECT_FALSE(heard[175].effects_paused);
    EXPECT_GT(heard[175].peak, 0.01F);

    // Coming down on a roof after the flight, the landing sounds.
    std::size_t landed = 176;
    while (landed < heard.size() && !(heard[landed].on_ground && !heard[landed - 1].on_ground)) {
        ++landed;
    }
    ASSERT_LT(landed, heard.size());
    EXPECT_TRUE(heard[landed].land);
    EXPECT_FALSE(heard[landed - 1].land);
    // The end of the run sounds over no music, and the title's music comes back with the title.
    std::size_t over = landed;
    while (over < heard.size() && heard[over].screen != "game_over") {
        ++over;
    }
    ASSERT_LT(over, 400U);
    EXPECT_TRUE(heard[over].death);
    EXPECT_FALSE(heard[over - 1].death);
    // The run's music fades out under it (0.3 s, 18 frames) and nothing follows.
    ASSERT_LT(over + 21, 420U);
    EXPECT_FALSE(heard[over + 21].run_music || heard[over + 21].title_music);
    EXPECT_EQ(heard[425].screen, "title");
    EXPECT_TRUE(heard[425].title_music);
}

// The options screen, reached from the title, switches the music off at once (no music channel plays
// from then on, on the title or in the run) and the sound off (the mix is silent, coins collected or
// not); the switches are saved, and the next start reads them back. Switched on again, a collect
// sounds the coin: its first note, B5 of 987.77 Hz, dominates the frame's mix.
TEST_F(GameSound, TheOptionsScreenSwitchesTheMusicAndTheSoundAndTheNextStartReadsThemBack) {
    {
        std::vector<shell::ScriptedTouch> touches;
        tap(touches, 10, kTitleOptions);
        tap(touches, 20, kMusicSwitch);
        tap(touches, 30, kBack);
        tap(touches, 40, kPlay);
        const auto heard = play(60, touches);
        ASSERT_EQ(heard.size(), 60U);
        EXPECT_EQ(heard[15].screen, "options");
        EXPECT_TRUE(heard[15].title_music);
        EXPECT_FALSE(heard[25].music_on);
        EXPECT_TRUE(heard[25].sound_on);
        EXPECT_EQ(heard[35].screen, "title");
        EXPECT_EQ(heard[45].screen, "run");
        for (std::size_t i = 20; i < heard.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(heard[i].title_music || heard[i].run_music || heard[i].run_music_held);
        }
    }
    {
        // Read back: the title is silent; the sound goes off too, and the run that follows, coins
        // and all, stays silent.
        std::vector<shell::ScriptedTouch> touches;
        tap(touches, 10, kTitleOptions);
        tap(touches, 20, kSoundSwitch);
        tap(touches, 30, kBack);
        tap(touches, 40, kPlay);
        const auto heard = play(150, touches);
        ASSERT_EQ(heard.size(), 150U);
        EXPECT_FALSE(heard[2].music_on);
        EXPECT_TRUE(heard[2].sound_on);
        EXPECT_FALSE(heard[2].title_music);
        EXPECT_EQ(heard[2].peak, 0.0F);
        EXPECT_FALSE(heard[25].sound_on);
        EXPECT_EQ(heard[45].screen, "run");
        EXPECT_GT(heard.back().coins, 0);
        // The footsteps' events still come; with the sound off none starts a channel.
        EXPECT_GT(heard.back().events_heard.at("footstep"), 0);
        EXPECT_EQ(heard.back().events_played.at("footstep"), 0);
        EXPECT_FALSE(heard.back().footstep);
        for (std::size_t i = 20; i < heard.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard[i].peak, 0.0F);
            EXPECT_FALSE(heard[i].coin);
        }
    }
    {
        std::vector<shell::ScriptedTouch> touches;
        tap(touches, 10, kTitleOptions);
        tap(touches, 20, kSoundSwitch);
        tap(touches, 30, kBack);
        tap(touches, 40, kPlay);
        const auto heard = play(150, touches);
        ASSERT_EQ(heard.size(), 150U);
        EXPECT_FALSE(heard[2].sound_on || heard[2].music_on);
        EXPECT_EQ(heard[2].peak, 0.0F);
        EXPECT_TRUE(heard[25].sound_on);
        const std::size_t collect = firstCollect(heard);
        ASSERT_LT(collect, heard.size());
        ASSERT_GT(collect, 45U) << "the start's click still sounds";
        EXPECT_TRUE(heard[collect].coin);
        EXPECT_EQ(heard[collect - 1].peak, 0.0F);
        EXPECT_GT(heard[collect].peak, 0.01F);
        EXPECT_NEAR(kr::test::dominantFrequency(heard[collect].output, kRate), 987.77, 5.0);
    }
}

// A change of music fades at 60 frames a second over 0.3 s: the title's playlist's volume falls by
// 1/18 a frame to 0, then the run's piece starts from silence and rises by as much to 1; at the end of
// the run its music falls the same way to nothing. The ninja's footsteps, from its run's animation
// events, start a footstep's channel on the frame each event comes, every event heard one started.
TEST_F(GameSound, TheMusicFadesFromPieceToPieceAndTheFootstepsSoundAsTheirEventsCome) {
    std::vector<shell::ScriptedTouch> touches;
    tap(touches, 40, kPlay);
    const auto heard = play(450, touches);
    ASSERT_EQ(heard.size(), 450U);
    constexpr float kPerFrame = 1.0F / 18.0F;
    constexpr float kNear = 1e-3F;

    // A piece's volume going from `from` to `to` by kPerFrame a frame, from `first`: the frame it
    // gets there.
    const auto ramp = [&](std::size_t first, bool title, float from, float to) {
        std::size_t i = first;
        float last = from;
        const float change = to > from ? kPerFrame : -kPerFrame;
        while (i < heard.size()) {
            const float v = title ? heard[i].title_volume : heard[i].run_volume;
            SCOPED_TRACE(i);
            EXPECT_NEAR(v - last, change, kNear);
            last = v;
            if (std::abs(v - to) < kNear) {
                break;
            }
            ++i;
        }
        return i;
    };

    EXPECT_NEAR(heard[38].title_volume, 1.0F, kNear);
    std::size_t out = 39;
    while (out < heard.size() && heard[out].title_volume > 1.0F - kNear) {
        ++out;
    }
    ASSERT_LT(out, 50U);
    EXPECT_EQ(heard[out].screen, "run");
    EXPECT_FALSE(heard[out].run_music);
    const std::size_t silent = ramp(out, true, 1.0F, 0.0F);
    EXPECT_EQ(silent, out + 17);
    EXPECT_FALSE(heard[silent + 1].title_music);
    // The run's piece starts from silence on the frame the title's stops, and rises from the next.
    EXPECT_NEAR(heard[silent].run_volume, 0.0F, kNear);
    EXPECT_TRUE(heard[silent + 1].run_music);
    const std::size_t full = ramp(silent + 1, false, 0.0F, 1.0F);
    EXPECT_EQ(full, silent + 18);
    for (std::size_t i = full; i < full + 30 && heard[i].screen == "run"; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(heard[i].run_music);
        EXPECT_NEAR(heard[i].run_volume, 1.0F, kNear);
    }

    std::size_t over = full;
    while (over < heard.size() && heard[over].screen != "game_over") {
        ++over;
    }
    // The run ends within a frame's step, after that frame's fade: the fall starts on the next.
    ASSERT_LT(over + 21, heard.size());
    EXPECT_TRUE(heard[over].run_music);
    EXPECT_NEAR(heard[over].run_volume, 1.0F, kNear);
    EXPECT_EQ(ramp(over + 1, false, 1.0F, 0.0F), over + 18);
    EXPECT_FALSE(heard[over + 19].run_music || heard[over + 19].title_music);

    int steps = 0;
    std::size_t last_step = 0;
    int even_gaps = 0;
    for (std::size_t i = 1; i < over; ++i) {
        SCOPED_TRACE(i);
        for (const char* effect : {"footstep", "land"}) {
            EXPECT_EQ(heard[i].events_heard.at(effect), heard[i].events_played.at(effect)) << effect;
        }
        const int now = heard[i].events_heard.at("footstep") - heard[i - 1].events_heard.at("footstep");
        EXPECT_GE(now, 0);
        if (now > 0) {
            ++steps;
            // Two steps in each 0.6 s loop of the run's animation, a quarter of the loop from either
            // end: 18 frames apart while the ninja keeps running on a roof.
            bool ran = last_step > 0;
            for (std::size_t k = last_step; ran && k <= i; ++k) {
                ran = heard[k].on_ground;
            }
            if (ran) {
                // (a frame either way where the world's fixed steps and the frames part).
                EXPECT_NEAR(static_cast<double>(i - last_step), 18.0, 1.0) << "from " << last_step;
                ++even_gaps;
            }
            last_step = i;
            EXPECT_TRUE(heard[i].footstep_plays);
            EXPECT_TRUE(heard[i].footstep &&
                        (!heard[i - 1].footstep || !(*heard[i].footstep == *heard[i - 1].footstep)));
        } else if (heard[i - 1].footstep) {
            EXPECT_TRUE(heard[i].footstep && *heard[i].footstep == *heard[i - 1].footstep);
        }
    }
    EXPECT_GE(steps, 2);
    EXPECT_GE(even_gaps, 1);
    EXPECT_EQ(steps, heard[over - 1].events_heard.at("footstep"));
}

}  // namespace
