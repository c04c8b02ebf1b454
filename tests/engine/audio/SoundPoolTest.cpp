#include "engine/audio/SoundPool.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/FileSubsetAdaptor.h"
#include "engine/files/FileSystem.h"
#include "engine/files/LocalFile.h"
#include "tests/engine/audio/AudioTestFixture.h"

namespace {

using engine::URI;
using kr::test::AudioTestFixture;

// A database whose files are windows of a blob, as packed databases hand them out.
class BlobArchonDb : public kr::test::FolderArchonDb {
public:
    using FolderArchonDb::FolderArchonDb;

    [[nodiscard]] std::shared_ptr<engine::File> openPath(const URI& uri,
                                                         const std::string& storedName) override {
        std::shared_ptr<engine::File> file = FolderArchonDb::openPath(uri, storedName);
        if (!file) {
            return nullptr;
        }
        const std::int32_t size = file->getSize();
        return std::make_shared<engine::FileSubsetAdaptor>(std::move(file), uri, 0, size);
    }
};

class SoundPoolTest : public AudioTestFixture {};

TEST_F(SoundPoolTest, EveryFormatPlaysItsToneThroughTheLoopback) {
    struct Case {
        const char* uri;
        double frequency;
    };
    const std::vector<Case> cases = {
        {"audio-test://a.wav", 440.0},     {"audio-test://tone.m4a", 523.25},
        {"audio-test://tone.mp3", 659.25}, {"audio-test://tone.mp2", 329.63},
        {"audio-test://tone.ogg", 880.0},
    };
    const auto pool = m_audio.createSoundPool();
    std::vector<std::vector<float>> outputs;
    for (const Case& c : cases) {
        const os::audio::Channel channel = pool->play(URI(c.uri));
        EXPECT_FALSE(channel.isNull()) << c.uri;
        outputs.push_back(render(0.45));
        EXPECT_FALSE(playing(channel)) << c.uri;
    }
    std::vector<std::span<const float>> middles;
    for (const auto& out : outputs) {
        middles.push_back(seconds(out, 0.05, 0.25));
    }
    const std::vector<double> measured = kr::test::dominantFrequencies(middles, kRate);
    ASSERT_EQ(measured.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(measured[i], cases[i].frequency, 1.0) << cases[i].uri;
        // One pass: the tone, then silence (encoders pad the end by a few milliseconds).
        EXPECT_NEAR(audibleSeconds(outputs[i]), 0.3, 0.03) << cases[i].uri;
        EXPECT_LT(kr::test::rms(seconds(outputs[i], 0.4, 0.45)), kSilence) << cases[i].uri;
    }
}

TEST_F(SoundPoolTest, PrecachingTwiceMakesOneSound) {
    const auto pool = m_audio.createSoundPool();
    const URI uri("audio-test://a.wav");
    pool->precache(uri);
    const os::audio::Sound first = pool->load(uri);
    pool->precache(uri);
    EXPECT_EQ(pool->load(uri), first);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(pool->getSoundCount(), 1U);
}

TEST_F(SoundPoolTest, TwoPlaysTakeTwoChannels) {
    const auto pool = m_audio.createSoundPool();
    const URI uri("audio-test://long.wav");
    const os::audio::Channel first = pool->play(uri);
    const double one = kr::test::rms(render(0.1));
    const os::audio::Channel second = pool->play(uri);
    EXPECT_NE(first, second);
    EXPECT_TRUE(playing(first));
    EXPECT_TRUE(playing(second));
    // Two of the same tone, 0.1 s apart: each plays on, and together they are louder than one.
    EXPECT_GT(kr::test::rms(render(0.5)), one * 1.2);
    os::audio::ChannelGroup group;
    EXPECT_EQ(second.getChannelGroup(&group), os::audio::Result::Ok);
    EXPECT_EQ(group, pool->getChannelGroup());
    // A channel asked for paused waits.
    const os::audio::Channel waiting = pool->play(uri, true);
    bool paused = false;
    EXPECT_EQ(waiting.getPaused(&paused), os::audio::Result::Ok);
    EXPECT_TRUE(paused);
}

TEST_F(SoundPoolTest, AudioPackedInABlobGivesNull) {
    ASSERT_TRUE(
        engine::Archon::instance().mount(std::make_shared<BlobArchonDb>("audio-blob", s_dir->path())));
    const std::shared_ptr<engine::File> packed =
        engine::FileSystem::instance().open(URI("audio-blob://a.wav"));
    ASSERT_TRUE(packed);
    ASSERT_EQ(engine::LocalFileImpl::fast_cast(packed.get()), nullptr);

    const auto pool = m_audio.createSoundPool();
    EXPECT_TRUE(pool->load(URI("audio-blob://a.wav")).isNull());
    EXPECT_TRUE(pool->play(URI("audio-blob://a.wav")).isNull());
    EXPECT_EQ(pool->getSoundCount(), 0U);
    EXPECT_LT(kr::test::rms(render(0.2)), kSilence);
    // The same file outside a blob plays.
    EXPECT_FALSE(pool->play(URI("audio-test://a.wav")).isNull());
}

TEST_F(SoundPoolTest, UnloadReleasesTheSoundAndStopsItsChannels) {
    const auto pool = m_audio.createSoundPool();
    const os::audio::Channel channel = pool->play(URI("audio-test://long.wav"));
    (void)render(0.1);
    const dbg::PrintCapture capture;
    pool->unload(URI("audio-test://long.wav"));
    pool->unload(URI("audio-test://never-loaded.wav"));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"audio: unloaded 'audio-test://long.wav'"});
    EXPECT_FALSE(playing(channel));
    EXPECT_EQ(pool->getSoundCount(), 0U);
    EXPECT_LT(kr::test::rms(render(0.1)), kSilence);
}

// Precaching and unloading read a pattern the same way, whole path against the engine's expression, so
// the files one picks are the files the other picks.
TEST_F(SoundPoolTest, PrecacheAndUnloadPickTheSameFilesByPattern) {
    kr::test::TempDir dir;
    for (const char* name : {"sfx/a.wav", "sfx/ba.wav", "music/a.wav", "a.wav"}) {
        kr::test::writeTone(dir, name, {440.0, 0.05});
    }
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("audio-patterns", dir.path()));
    const auto pool = m_audio.createSoundPool();

    // Found anywhere, "a" would pick all four; as a whole path it names no file.
    pool->precacheMatching("audio-patterns", "a");
    EXPECT_EQ(pool->getSoundCount(), 0U);
    pool->precacheMatching("audio-patterns", ".*/a\\.wav");
    EXPECT_EQ(pool->getSoundCount(), 2U);

    const dbg::PrintCapture capture;
    pool->unloadMatching("another-database", ".*");
    pool->unloadMatching("audio-patterns", ".*/a\\.wav");
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"audio: unloaded 'audio-patterns://music/a.wav'",
                                                            "audio: unloaded 'audio-patterns://sfx/a.wav'"}));
    EXPECT_EQ(pool->getSoundCount(), 0U);

    // "?" names every database, for both.
    pool->precacheMatching("?", "sfx/b.*");
    EXPECT_EQ(pool->getSoundCount(), 1U);
    pool->unloadMatching("?", "sfx/b.*");
    EXPECT_EQ(pool->getSoundCount(), 0U);
}

TEST_F(SoundPoolTest, ABadPatternGivesItsMessageAndChangesNothing) {
    const auto pool = m_audio.createSoundPool();
    pool->precache(URI("audio-test://a.wav"));
    const dbg::PrintCapture capture;
    pool->unloadMatching("audio-test", "(a");
    pool->precacheMatching("audio-test", "[");
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"audio: regex error - '(a'", "audio: regex error - '['"}));
    EXPECT_EQ(pool->getSoundCount(), 1U);
}

TEST_F(SoundPoolTest, WhatCannotPlayGivesNull) {
    const auto pool = m_audio.createSoundPool();
    const dbg::PrintCapture capture;
    EXPECT_TRUE(pool->play(URI("audio-test://missing.wav")).isNull());
    EXPECT_TRUE(pool->play(URI("nowhere://a.wav")).isNull());
    EXPECT_TRUE(pool->play(URI("audio-test://a.flac")).isNull());
    EXPECT_EQ(pool->getSoundCount(), 0U);
    EXPECT_TRUE(capture.messages().empty());

    // A file that is there but is not audio is the layer's failure, printed.
    s_dir->write("noise.ogg", "not audio");
    EXPECT_TRUE(pool->play(URI("audio-test://noise.ogg")).isNull());
    EXPECT_TRUE(capture.contains("fmod: The file holds no audio stream that can be decoded."));
}

TEST_F(SoundPoolTest, APoolThatGoesStopsItsChannels) {
    auto pool = m_audio.createSoundPool();
    const os::audio::Channel channel = pool->play(URI("audio-test://long.wav"));
    (void)render(0.05);
    pool.reset();
    EXPECT_FALSE(playing(channel));
    EXPECT_LT(kr::test::rms(render(0.1)), kSilence);
}

}  // namespace
