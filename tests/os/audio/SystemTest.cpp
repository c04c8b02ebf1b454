#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "os/audio/System.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using os::audio::Channel;
using os::audio::ChannelGroup;
using os::audio::OutputType;
using os::audio::Result;
using os::audio::Sound;
using os::audio::SoundGroup;
using os::audio::SoundMode;
using os::audio::System;

constexpr int kRate = 44100;
constexpr double kSilence = 1e-6;

// The frame after the last one that is not silent: where the sound stopped.
std::size_t audibleEnd(const std::vector<float>& stereo) {
    for (std::size_t i = stereo.size(); i > 0; --i) {
        if (std::fabs(stereo[i - 1]) > 1e-4F) {
            return (i - 1) / 2 + 1;
        }
    }
    return 0;
}

// Frames in blocks of 147 (1/300 s) that carry sound.
std::size_t audibleFrames(const std::vector<float>& stereo) {
    constexpr std::size_t kBlock = 147;
    std::size_t count = 0;
    for (std::size_t begin = 0; begin < stereo.size() / 2; begin += kBlock) {
        if (kr::test::rms(kr::test::frames(stereo, begin, begin + kBlock)) > 1e-3) {
            count += kBlock;
        }
    }
    return count;
}

class SystemTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        s_short = kr::test::writeTone(*s_dir, "short.wav", {440.0, 0.1});
        s_pass = kr::test::writeTone(*s_dir, "pass.wav", {440.0, 0.3});
        s_long = kr::test::writeTone(*s_dir, "long.ogg", {440.0, 1.0});
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(m_system.setOutput(OutputType::Loopback), Result::Ok);
        ASSERT_EQ(m_system.init(32), Result::Ok);
    }

    [[nodiscard]] Sound make(const std::string& path, bool stream, SoundMode mode = SoundMode::LoopNormal) {
        Sound sound;
        const Result made = stream ? m_system.createStream(path, mode, nullptr, &sound)
                                   : m_system.createSound(path, mode, nullptr, &sound);
        EXPECT_EQ(made, Result::Ok) << path;
        return sound;
    }

    [[nodiscard]] Channel play(const Sound& sound, int loops = 0, const ChannelGroup& group = {}) {
        Channel channel;
        EXPECT_EQ(m_system.playSound(sound, true, &channel), Result::Ok);
        EXPECT_EQ(channel.setLoopCount(loops), Result::Ok);
        if (!group.isNull()) {
            EXPECT_EQ(channel.setChannelGroup(group), Result::Ok);
        }
        EXPECT_EQ(channel.setPaused(false), Result::Ok);
        return channel;
    }

    [[nodiscard]] std::vector<float> render(double seconds, const std::function<void()>& step = {}) {
        return kr::test::renderLoopback(m_system, static_cast<std::size_t>(seconds * kRate), [&] {
            EXPECT_EQ(m_system.update(), Result::Ok);
            if (step) {
                step();
            }
        });
    }

    [[nodiscard]] static bool playing(const Channel& channel) {
        bool result = false;
        EXPECT_EQ(channel.isPlaying(&result), Result::Ok);
        return result;
    }

    static kr::test::TempDir* s_dir;
    static std::string s_short;
    static std::string s_pass;
    static std::string s_long;

    System m_system;
};

kr::test::TempDir* SystemTest::s_dir = nullptr;
std::string SystemTest::s_short;
std::string SystemTest::s_pass;
std::string SystemTest::s_long;

TEST_F(SystemTest, PlaysASoundWholeOrStreamedAndThenEnds) {
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "whole");
        const Sound sound = make(s_pass, stream);
        const Channel channel = play(sound);
        EXPECT_TRUE(playing(channel));
        const std::vector<float> out = render(0.5);
        EXPECT_NEAR(kr::test::dominantFrequency(kr::test::frames(out, 0, 13230), kRate), 440.0, 1.0);
        EXPECT_NEAR(static_cast<double>(audibleEnd(out)), 13230.0, 2.0);
        EXPECT_LT(kr::test::rms(kr::test::frames(out, 13300, 22050)), kSilence);
        EXPECT_FALSE(playing(channel));
        EXPECT_EQ(channel.setPaused(false), Result::InvalidHandle);
        EXPECT_EQ(sound.release(), Result::Ok);
    }
}

TEST_F(SystemTest, TheLoopCountDecidesHowManyPassesPlay) {
    struct Case {
        bool stream;
        SoundMode mode;
        int loops;
        int passes;
    };
    const std::vector<Case> cases = {
        {false, SoundMode::LoopNormal, 0, 1}, {false, SoundMode::LoopNormal, 2, 3},
        {true, SoundMode::LoopNormal, 0, 1},  {true, SoundMode::LoopNormal, 3, 4},
        {false, SoundMode::LoopOff, 3, 1},    {true, SoundMode::LoopOff, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.stream ? "stream" : "whole") << " loops " << c.loops);
        const Sound sound = make(s_short, c.stream, c.mode);
        const Channel channel = play(sound, c.loops);
        const std::vector<float> out = render(0.6);
        // Passes follow one another without a gap: the sound ends after exactly that many.
        EXPECT_NEAR(static_cast<double>(audibleEnd(out)), 4410.0 * c.passes, 2.0);
        EXPECT_NEAR(static_cast<double>(audibleFrames(out)), 4410.0 * c.passes, 300.0);
        EXPECT_FALSE(playing(channel));
        EXPECT_EQ(sound.release(), Result::Ok);
    }
    // -1 goes on until told otherwise.
    const Sound sound = make(s_short, true);
    const Channel channel = play(sound, -1);
    (void)render(1.5);
    EXPECT_TRUE(playing(channel));
    int loops = 0;
    EXPECT_EQ(channel.getLoopCount(&loops), Result::Ok);
    EXPECT_EQ(loops, -1);
}

// The queue runs up to 8192 frames ahead of what is heard, so late in a pass the next one is queued
// already: a shorter loop count must take it back off, early or late.
TEST_F(SystemTest, ShorteningTheLoopCountLetsTheCurrentPassFinish) {
    struct Case {
        bool stream;
        double at;  // seconds into the third pass (0.6 .. 0.9 s)
        int loops;
        int passes;
    };
    const std::vector<Case> cases = {
        {false, 0.05, 0, 3}, {false, 0.25, 0, 3}, {true, 0.05, 0, 3},
        {true, 0.25, 0, 3},  {true, 0.25, 1, 4},  {false, 0.28, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.stream ? "stream" : "whole") << " at " << c.at << " loops " << c.loops);
        const Sound sound = make(s_pass, c.stream);
        const Channel channel = play(sound, -1);
        std::vector<float> out = render(0.6 + c.at);
        EXPECT_EQ(channel.setLoopCount(c.loops), Result::Ok);
        const std::vector<float> rest = render(2.0);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_NEAR(static_cast<double>(audibleEnd(out)), 13230.0 * c.passes, 2.0);
        // Nothing was lost at the change either.
        EXPECT_NEAR(static_cast<double>(audibleFrames(out)), 13230.0 * c.passes, 300.0);
        EXPECT_FALSE(playing(channel));
        EXPECT_EQ(sound.release(), Result::Ok);
    }
}

TEST_F(SystemTest, GroupsPauseAndScaleEverythingBelowThem) {
    ChannelGroup outer;
    ChannelGroup inner;
    ChannelGroup master;
    ASSERT_EQ(m_system.createChannelGroup("outer", &outer), Result::Ok);
    ASSERT_EQ(m_system.createChannelGroup("inner", &inner), Result::Ok);
    ASSERT_EQ(m_system.getMasterChannelGroup(&master), Result::Ok);
    ASSERT_EQ(outer.addGroup(inner), Result::Ok);

    const Sound sound = make(s_long, false);
    const Channel channel = play(sound, -1, inner);
    const double full = kr::test::rms(render(0.2));
    EXPECT_GT(full, 0.01);

    // The mixer glides to a new gain over one mixing step, so each measure starts a step later.
    EXPECT_EQ(inner.setVolume(0.5F), Result::Ok);
    EXPECT_EQ(outer.setVolume(0.5F), Result::Ok);
    (void)render(0.02);
    EXPECT_NEAR(kr::test::rms(render(0.2)) / full, 0.25, 0.01);

    struct Pause {
        ChannelGroup group;
        const char* name;
    };
    for (const Pause& pause : {Pause{outer, "outer"}, Pause{inner, "inner"}, Pause{master, "master"}}) {
        SCOPED_TRACE(pause.name);
        EXPECT_EQ(pause.group.setPaused(true), Result::Ok);
        EXPECT_LT(kr::test::rms(render(0.2)), kSilence);
        bool paused = false;
        EXPECT_EQ(channel.getPaused(&paused), Result::Ok);
        EXPECT_FALSE(paused);
        EXPECT_TRUE(playing(channel));
        EXPECT_EQ(pause.group.setPaused(false), Result::Ok);
        EXPECT_GT(kr::test::rms(render(0.2)), 0.001);
    }

    // No group goes under itself or under one of its own, the master goes under nothing, and
    // volumes are finite and not negative.
    EXPECT_EQ(inner.addGroup(outer), Result::InvalidParameter);
    EXPECT_EQ(inner.addGroup(inner), Result::InvalidParameter);
    EXPECT_EQ(outer.addGroup(master), Result::InvalidParameter);
    EXPECT_EQ(master.release(), Result::InvalidParameter);
    EXPECT_EQ(outer.setVolume(-0.5F), Result::InvalidParameter);
    float volume = 0.0F;
    EXPECT_EQ(outer.setVolume(4.0F), Result::Ok);
    EXPECT_EQ(outer.getVolume(&volume), Result::Ok);
    EXPECT_EQ(volume, 1.0F);
    EXPECT_EQ(outer.setVolume(0.5F), Result::Ok);
    EXPECT_EQ(outer.setVolume(std::numeric_limits<float>::quiet_NaN()), Result::InvalidParameter);

    // A released group hands its channels and children to the master.
    EXPECT_EQ(outer.release(), Result::Ok);
    EXPECT_EQ(outer.setPaused(true), Result::InvalidHandle);
    (void)render(0.02);
    EXPECT_NEAR(kr::test::rms(render(0.2)) / full, 0.5, 0.01);
    EXPECT_EQ(inner.release(), Result::Ok);
    (void)render(0.02);
    EXPECT_NEAR(kr::test::rms(render(0.2)) / full, 1.0, 0.01);
    ChannelGroup group;
    EXPECT_EQ(channel.getChannelGroup(&group), Result::Ok);
    EXPECT_EQ(group, master);
    EXPECT_EQ(channel.stop(), Result::Ok);
    EXPECT_FALSE(playing(channel));
}

TEST_F(SystemTest, ChannelsAreLimitedAndEachPlayIsItsOwn) {
    System small;
    ASSERT_EQ(small.setOutput(OutputType::Loopback), Result::Ok);
    ASSERT_EQ(small.init(2), Result::Ok);
    Sound sound;
    ASSERT_EQ(small.createSound(s_long, SoundMode::LoopNormal, nullptr, &sound), Result::Ok);
    Channel first;
    Channel second;
    Channel third;
    ASSERT_EQ(small.playSound(sound, false, &first), Result::Ok);
    const double one = kr::test::rms(kr::test::renderLoopback(small, 4410, {}));
    ASSERT_EQ(small.playSound(sound, false, &second), Result::Ok);
    EXPECT_NE(first, second);
    EXPECT_EQ(small.playSound(sound, false, &third), Result::ChannelsExhausted);
    EXPECT_TRUE(third.isNull());
    // Both sound: the second adds its own tone to the first.
    EXPECT_GT(kr::test::rms(kr::test::renderLoopback(small, 4410, {})), one * 1.2);
    EXPECT_EQ(first.stop(), Result::Ok);
    EXPECT_EQ(small.playSound(sound, false, &third), Result::Ok);
    // The slot is the first one's again, but its old handle does not reach the new channel.
    EXPECT_NE(first, third);
    EXPECT_EQ(first.setVolume(0.0F), Result::InvalidHandle);
    EXPECT_TRUE(playing(third));
}

TEST_F(SystemTest, AStreamPlaysOnOneChannelAtATime) {
    const Sound stream = make(s_pass, true);
    const Channel first = play(stream);
    (void)render(0.2);
    const Channel second = play(stream);
    EXPECT_FALSE(playing(first));
    EXPECT_TRUE(playing(second));
    // The second starts from the beginning: a whole pass after it started.
    const std::vector<float> out = render(0.5);
    EXPECT_NEAR(static_cast<double>(audibleEnd(out)), 13230.0, 2.0);
}

TEST_F(SystemTest, SoundGroupsCollectAndStopTheirSounds) {
    SoundGroup group;
    ASSERT_EQ(m_system.createSoundGroup("effects", &group), Result::Ok);
    const Sound a = make(s_long, false);
    const Sound b = make(s_pass, false);
    const Sound outside = make(s_long, true);
    EXPECT_EQ(a.setSoundGroup(group), Result::Ok);
    EXPECT_EQ(b.setSoundGroup(group), Result::Ok);
    int count = 0;
    EXPECT_EQ(group.getNumSounds(&count), Result::Ok);
    EXPECT_EQ(count, 2);
    Sound at;
    EXPECT_EQ(group.getSound(1, &at), Result::Ok);
    EXPECT_EQ(at, b);
    EXPECT_EQ(group.getSound(2, &at), Result::InvalidParameter);
    EXPECT_EQ(group.getSound(-1, &at), Result::InvalidParameter);

    const Channel ca = play(a, -1);
    const Channel cb = play(b, -1);
    const Channel co = play(outside, -1);
    EXPECT_EQ(group.stop(), Result::Ok);
    EXPECT_FALSE(playing(ca));
    EXPECT_FALSE(playing(cb));
    EXPECT_TRUE(playing(co));

    // Releasing a sound stops its channels and takes it out of its group.
    EXPECT_EQ(outside.release(), Result::Ok);
    EXPECT_FALSE(playing(co));
    EXPECT_EQ(b.release(), Result::Ok);
    EXPECT_EQ(group.getNumSounds(&count), Result::Ok);
    EXPECT_EQ(count, 1);
    // Releasing the group leaves its sounds, in no group.
    EXPECT_EQ(group.release(), Result::Ok);
    SoundGroup of;
    EXPECT_EQ(a.getSoundGroup(&of), Result::Ok);
    EXPECT_TRUE(of.isNull());
    EXPECT_TRUE(playing(play(a)));
}

// A frame that comes late lets a source run dry; the channel goes on where it was at the next update.
TEST_F(SystemTest, AStarvedChannelGoesOnAtTheNextUpdate) {
    const Sound sound = make(s_long, true);
    const Channel channel = play(sound);
    std::vector<float> out = kr::test::renderLoopback(m_system, 22050, {}, 22050);
    EXPECT_TRUE(playing(channel));
    const std::vector<float> rest = render(1.5);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_NEAR(static_cast<double>(audibleFrames(out)), 44100.0, 300.0);
    EXPECT_FALSE(playing(channel));
}

TEST_F(SystemTest, HandlesAnswerInvalidOnceTheirObjectIsGone) {
    const Sound sound = make(s_long, false);
    const Channel channel = play(sound, -1);
    ChannelGroup group;
    ASSERT_EQ(m_system.createChannelGroup("", &group), Result::Ok);

    // Handles of another system are not this one's.
    System other;
    ASSERT_EQ(other.setOutput(OutputType::Loopback), Result::Ok);
    ASSERT_EQ(other.init(4), Result::Ok);
    Channel foreign;
    EXPECT_EQ(other.playSound(sound, false, &foreign), Result::InvalidHandle);
    EXPECT_EQ(channel.setChannelGroup(ChannelGroup()), Result::Ok);
    ChannelGroup otherGroup;
    ASSERT_EQ(other.createChannelGroup("", &otherGroup), Result::Ok);
    EXPECT_EQ(group.addGroup(otherGroup), Result::InvalidHandle);

    EXPECT_EQ(Channel().setPaused(true), Result::InvalidHandle);
    EXPECT_EQ(Sound().release(), Result::InvalidHandle);
    EXPECT_EQ(ChannelGroup().stop(), Result::InvalidHandle);
    bool isPlaying = true;
    EXPECT_EQ(Channel().isPlaying(&isPlaying), Result::InvalidHandle);
    EXPECT_FALSE(isPlaying);

    EXPECT_EQ(m_system.release(), Result::Ok);
    EXPECT_EQ(channel.isPlaying(&isPlaying), Result::InvalidHandle);
    EXPECT_EQ(sound.release(), Result::InvalidHandle);
    EXPECT_EQ(group.setVolume(1.0F), Result::InvalidHandle);
    Sound again;
    EXPECT_EQ(m_system.createSound(s_long, SoundMode::LoopOff, nullptr, &again), Result::NotInitialized);
    EXPECT_EQ(m_system.update(), Result::NotInitialized);
    EXPECT_EQ(m_system.release(), Result::NotInitialized);
}

TEST_F(SystemTest, FilesThatDoNotPlayAreRefusedWithTheirReason) {
    Sound sound;
    EXPECT_EQ(m_system.createSound(s_dir->file("missing.wav"), SoundMode::LoopOff, nullptr, &sound),
              Result::FileNotFound);
    EXPECT_EQ(
        m_system.createStream(s_dir->write("text.ogg", "not audio"), SoundMode::LoopOff, nullptr, &sound),
        Result::FileBad);
    EXPECT_TRUE(sound.isNull());
}

TEST_F(SystemTest, SettingsComeBeforeInitAndTheSessionIsKept) {
    System system;
    unsigned length = 0;
    int count = 0;
    EXPECT_EQ(system.getDSPBufferSize(&length, &count), Result::Ok);
    EXPECT_EQ(length, 1024U);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(system.setDSPBufferSize(0, 2), Result::InvalidParameter);
    EXPECT_EQ(system.setDSPBufferSize(256, 2), Result::Ok);
    EXPECT_EQ(system.setLoopbackRate(48000), Result::Ok);
    EXPECT_EQ(system.setOutput(OutputType::Loopback), Result::Ok);

    bool other = true;
    EXPECT_EQ(system.getOtherAudioPlaying(&other), Result::NotInitialized);
    EXPECT_FALSE(other);
    EXPECT_EQ(system.restartOutput(), Result::NotInitialized);
    float out[2] = {};
    EXPECT_EQ(system.renderSamples(out, 1), Result::NotInitialized);

    ASSERT_EQ(system.init(16, {1, false, false}), Result::Ok);
    EXPECT_EQ(system.init(16), Result::AlreadyInitialized);
    EXPECT_EQ(system.setOutput(OutputType::Automatic), Result::AlreadyInitialized);
    EXPECT_EQ(system.setDSPBufferSize(512, 4), Result::AlreadyInitialized);
    EXPECT_EQ(system.getDSPBufferSize(&length, &count), Result::Ok);
    EXPECT_EQ(length, 256U);
    EXPECT_EQ(count, 2);
    int rate = 0;
    int channels = 0;
    EXPECT_EQ(system.getOutputFormat(&rate, &channels), Result::Ok);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);

    EXPECT_EQ(system.getOtherAudioPlaying(&other), Result::Ok);
    EXPECT_FALSE(other);
    system.setOtherAudioPlaying(true);
    EXPECT_EQ(system.getOtherAudioPlaying(&other), Result::Ok);
    EXPECT_TRUE(other);
    os::audio::SessionSettings session;
    EXPECT_EQ(system.getSessionSettings(&session), Result::Ok);
    EXPECT_EQ(session.category, 1);
    EXPECT_FALSE(session.mix_with_others);
    EXPECT_EQ(system.setMixWithOthers(true), Result::Ok);
    EXPECT_EQ(system.restartOutput(), Result::Ok);
    EXPECT_EQ(system.getSessionSettings(&session), Result::Ok);
    EXPECT_TRUE(session.mix_with_others);
}

// The test programs choose OpenAL Soft's null device (AudioFixtures.cpp), which plays into nothing in
// real time: what headless runs use.
TEST(SystemOutput, TheDefaultDeviceOpensWithoutASoundCard) {
    System system;
    ASSERT_EQ(system.init(8), Result::Ok);
    float out[2] = {};
    EXPECT_EQ(system.renderSamples(out, 1), Result::Unsupported);
    EXPECT_EQ(system.restartOutput(), Result::Ok);
    EXPECT_EQ(system.update(), Result::Ok);
}

}  // namespace
