#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/core/dbg/Print.h"
#include "os/audio/System.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

// The process-wide audio system plays into a loopback output in this program, which the first
// engine sets up: no test here opens a sound card.
const bool g_loopback = [] {
    engine::Audio::instance().setOutput(os::audio::OutputType::Loopback);
    return true;
}();

constexpr int kRate = 44100;

class AudioBindingsTest : public BindingsTest {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        writeTone(*s_dir, "a.wav", {440.0, 0.3});
        writeTone(*s_dir, "b.wav", {660.0, 0.3});
        ASSERT_TRUE(FolderArchonDb::mountFolder("audiobind", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_loopback);
        BindingsTest::SetUp();
        ASSERT_TRUE(engine::Audio::instance().getSystem());
    }
    void TearDown() override {
        ASSERT_EQ(run("collectgarbage()"), "");
        BindingsTest::TearDown();
    }

    // `seconds` of output, the audio system stepped after every 1/60 s as the engine's frame does.
    std::vector<float> render(double seconds) {
        engine::Audio& audio = engine::Audio::instance();
        return renderLoopback(*audio.getSystem(), static_cast<std::size_t>(seconds * kRate),
                              [&] { audio.update(engine, 1.0F / 60.0F); });
    }

    static TempDir* s_dir;
};

TempDir* AudioBindingsTest::s_dir = nullptr;

TEST_F(AudioBindingsTest, APoolPlaysASoundAndAScriptSteersItsChannel) {
    ASSERT_EQ(run("pool = Audio.get():createSoundPool() channel = pool:play('audiobind://a.wav')"), "");
    EXPECT_EQ(
        eval("return tostring(channel ~= nil) .. ' ' .. channel.volume .. ' ' .. tostring(channel.paused)"),
        "true 1 false");
    const std::vector<float> loud = render(0.1);
    ASSERT_EQ(run("channel.volume = 0.25"), "");
    const std::vector<float> quiet = render(0.1);
    EXPECT_NEAR(dominantFrequency(frames(loud, 1000, 4000), kRate), 440.0, 2.0);
    const double before = rms(frames(loud, 1000, 4000));
    ASSERT_GT(before, 0.05);
    EXPECT_NEAR(rms(frames(quiet, 1000, 4000)) / before, 0.25, 0.02);
    // Once the sound has ended the handle is refused: reads give zero, stop an error code.
    (void)render(0.2);
    expectResults({{"return channel.volume", "0"}, {"return channel:stop() ~= 0", "true"}});

    // Two plays are two channels of one cached sound; a paused start waits for its channel.
    ASSERT_EQ(run("one = pool:play('audiobind://a.wav', true) two = pool:play('audiobind://a.wav', true)"),
              "");
    EXPECT_EQ(eval("return tostring(one.paused) .. tostring(two.paused)"), "truetrue");
    EXPECT_LT(rms(render(0.05)), 1e-6);
    ASSERT_EQ(run("one.paused = false two:stop() one.loop_count = -1"), "");
    EXPECT_GT(rms(frames(render(0.05), 500, 2000)), 0.05);
    EXPECT_EQ(eval("return one.loop_count"), "-1");
    // The pool's group holds every channel in it, whatever the channel's own setting says, and lets
    // them go on where they were.
    ASSERT_EQ(run("pool:getChannelGroup().paused = true"), "");
    EXPECT_EQ(eval("return tostring(pool:getChannelGroup().paused) .. ' ' .. tostring(one.paused)"),
              "true false");
    EXPECT_LT(rms(render(0.05)), 1e-6);
    ASSERT_EQ(run("pool:getChannelGroup().paused = false"), "");
    EXPECT_EQ(eval("return tostring(pool:getChannelGroup().paused)"), "false");
    EXPECT_NEAR(dominantFrequency(frames(render(0.05), 500, 2000), kRate), 440.0, 2.0);
    ASSERT_EQ(run("one:stop() pool:unload('audiobind://a.wav')"), "");
    EXPECT_EQ(eval("return pool:play('audiobind://missing.wav')"), "nil");
    EXPECT_EQ(eval("return SoundPool.fast_cast(AudioResource.fast_cast(pool)) == pool"), "true");
    for (const char* code :
         {"pool:play(5)", "pool:precache(1, 2)", "pool:unload()", "pool:play('a', true, 1)"}) {
        EXPECT_NE(run(code).find("no matching overloaded function"), std::string::npos) << code;
    }
}

TEST_F(AudioBindingsTest, APlaylistPlaysItsEntriesAndTheMasterPauseSilencesIt) {
    {
        const dbg::PrintCapture capture;
        expectResults({{"empty = Audio.get():createPlaylist() empty:play() return empty:current():isValid()",
                        "false"}});
        EXPECT_TRUE(capture.contains("audio: playlist is empty!"));
    }
    ASSERT_EQ(run("music = Audio.get():createPlaylist() music:add('audiobind://b.wav') music.loops = 1 "
                  "music:play()"),
              "");
    EXPECT_EQ(eval("return music:current():getURI() .. ' ' .. tostring(music.loops)"),
              "audiobind://b.wav true");
    EXPECT_NEAR(dominantFrequency(frames(render(0.1), 1000, 4000), kRate), 660.0, 2.0);
    ASSERT_EQ(run("Audio.get().paused = true"), "");
    EXPECT_EQ(eval("return Audio.get().paused"), "true");
    EXPECT_LT(rms(render(0.05)), 1e-6);
    ASSERT_EQ(run("Audio.get().paused = false music:getChannelGroup().volume = 0.5"), "");
    EXPECT_EQ(eval("return music:getChannelGroup().volume .. ' ' .. Audio.get():getPlaylistGroup().volume"),
              "0.5 1");
    ASSERT_EQ(run("music:stop() music:clear()"), "");
    EXPECT_LT(rms(render(0.05)), 1e-6);
}

TEST_F(AudioBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    ASSERT_EQ(run("pool = Audio.get():createSoundPool() music = Audio.get():createPlaylist()"), "");
    const HostileReport report =
        runHostileTable(L, {{"ChannelGroup", "function() return Audio.get():getSoundPoolGroup() end", ""},
                            {"Channel", "function() return pool:play('audiobind://a.wav', true) end", ""},
                            {"AudioResource", "function() return pool end", ""},
                            {"SoundPool", "function() return pool end", ""},
                            {"Playlist", "function() return music end", ""},
                            {"Audio", "function() return Audio.get() end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GE(report.members, 25);
    EXPECT_GT(report.mustRaise, 0);
    ASSERT_EQ(run("pool = nil music = nil Audio.get().paused = false"), "");
}

}  // namespace
}  // namespace kr::test
