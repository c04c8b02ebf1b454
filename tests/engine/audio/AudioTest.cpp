#include "engine/audio/Audio.h"
#include "engine/audio/Playlist.h"
#include "engine/audio/SoundPool.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Resources.h"
#include "tests/engine/audio/AudioTestFixture.h"

namespace {

using engine::Audio;
using engine::Engine;
using engine::URI;
using kr::test::AudioTestFixture;
using os::audio::Result;

class AudioTest : public AudioTestFixture {};

TEST_F(AudioTest, InitHooksTheSystemIntoEveryEngine) {
    const auto& frame = m_engine.frameCallbacks(Engine::PostRender);
    ASSERT_EQ(frame.size(), 1U);
    EXPECT_EQ(frame[0].owner, &m_audio);
    EXPECT_EQ(frame[0].priority, 500);
    ASSERT_EQ(m_engine.resumeCallbacks().size(), 1U);
    EXPECT_EQ(m_engine.resumeCallbacks()[0].priority, 500);

    // The frame callback is the audio step: a playlist moves on through the engine's own frame list.
    const auto playlist = m_audio.createPlaylist();
    playlist->setLoops(false);
    playlist->add(URI("audio-test://short.wav"));
    playlist->add(URI("audio-test://b.wav"));
    playlist->play();
    (void)kr::test::renderLoopback(*m_audio.getSystem(), 6615,
                                   [&] { m_engine.runFrameCallbacks(Engine::PostRender, kFrameTime); });
    EXPECT_EQ(playlist->current(), URI("audio-test://b.wav"));

    // A second engine shares the system.
    Engine second;
    const auto system = m_audio.getSystem();
    const engine::DeviceInfo device;
    m_audio.init(second, device);
    EXPECT_EQ(m_audio.getSystem(), system);
    EXPECT_EQ(second.frameCallbacks(Engine::PostRender).size(), 1U);
    m_audio.onResume(second);

    // An engine created again (the program's one engine, run after run) is hooked up once, so the
    // audio step does not run twice a frame.
    m_audio.init(second, device);
    EXPECT_EQ(second.frameCallbacks(Engine::PostRender).size(), 1U);
    EXPECT_EQ(second.resumeCallbacks().size(), 1U);
}

TEST_F(AudioTest, PausingSilencesSoundPoolsAndPlaylistsAlike) {
    const auto pool = m_audio.createSoundPool();
    const auto playlist = m_audio.createPlaylist();
    (void)pool->play(URI("audio-test://long.wav"));
    playlist->setLoops(false);
    playlist->add(URI("audio-test://long.wav"));
    playlist->play();
    EXPECT_FALSE(m_audio.isPaused());
    m_audio.setPaused(true);
    EXPECT_TRUE(m_audio.isPaused());
    EXPECT_LT(kr::test::rms(render(0.2)), kSilence);
    m_audio.setPaused(false);
    EXPECT_FALSE(m_audio.isPaused());
    // Both went on where they were: the two tones sound for the rest of their second.
    const std::vector<float> out = render(1.2);
    EXPECT_NEAR(audibleSeconds(out), 1.0, 0.02);
}

// While another program plays, music waits and sound effects go on; when it stops, music goes on.
TEST_F(AudioTest, OtherAudioSilencesPlaylistsOnly) {
    const auto pool = m_audio.createSoundPool();
    const auto playlist = m_audio.createPlaylist();
    playlist->setLoops(false);
    playlist->add(URI("audio-test://b.wav"));
    playlist->play();
    std::vector<float> out = render(0.1);
    m_audio.getSystem()->setOtherAudioPlaying(true);
    EXPECT_TRUE(m_audio.otherAudioIsPlaying());
    // The music stops at the next frame.
    std::vector<float> during = render(0.2);
    EXPECT_LT(kr::test::rms(kr::test::frames(during, 735, during.size() / 2)), kSilence);
    (void)pool->play(URI("audio-test://a.wav"));
    during = render(0.35);
    EXPECT_NEAR(kr::test::dominantFrequency(seconds(during, 0.05, 0.25), kRate), 440.0, 1.0);
    EXPECT_LT(kr::test::rms(seconds(during, 0.31, 0.35)), kSilence);
    m_audio.getSystem()->setOtherAudioPlaying(false);
    out = append(std::move(out), render(0.5));
    // The music played its 0.3 s once in all, none of it lost while it waited.
    EXPECT_NEAR(audibleSeconds(out), 0.3, 0.03);
    EXPECT_NEAR(kr::test::dominantFrequency(seconds(out, 0.12, 0.28), kRate), 660.0, 1.0);
}

TEST_F(AudioTest, ResourcesNobodyHoldsAreDroppedAtTheNextUpdate) {
    const std::size_t instances = engine::Resources::instance().getInstanceCount();
    auto pool = m_audio.createSoundPool();
    const auto playlist = m_audio.createPlaylist();
    EXPECT_EQ(m_audio.getResourceCount(), 2U);
    EXPECT_EQ(engine::Resources::instance().getInstanceCount(), instances + 2);
    pool.reset();
    EXPECT_EQ(m_audio.getResourceCount(), 2U);
    m_audio.update(m_engine, kFrameTime);
    EXPECT_EQ(m_audio.getResourceCount(), 1U);
}

TEST_F(AudioTest, TheMixingBufferIsSmallOnFastDevicesOnly) {
    struct Case {
        const char* name;
        std::optional<std::any> performance;
        unsigned length;
        int count;
    };
    const std::vector<Case> cases = {
        {"no key", std::nullopt, 1024, 4},
        {"2", std::any(2), 1024, 4},
        {"3", std::any(3), 256, 2},
        {"7", std::any(7), 256, 2},
        {"not an integer", std::any(3.0F), 1024, 4},
    };
    for (const Case& c : cases) {
        engine::DeviceInfo device;
        device.erase("hw.performance");
        if (c.performance) {
            device.set("hw.performance", *c.performance);
        }
        Engine engine;
        Audio audio;
        audio.setOutput(os::audio::OutputType::Loopback);
        audio.init(engine, device);
        unsigned length = 0;
        int count = 0;
        ASSERT_EQ(audio.getSystem()->getDSPBufferSize(&length, &count), Result::Ok);
        EXPECT_EQ(length, c.length) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        os::audio::SessionSettings session;
        EXPECT_EQ(audio.getSystem()->getSessionSettings(&session), Result::Ok);
        EXPECT_EQ(session.category, 1);
    }
}

TEST_F(AudioTest, FailuresArePrintedAndTheProgramGoesOn) {
    dbg::PrintCapture capture;
    EXPECT_TRUE(Audio::checkResult(Result::Ok));
    EXPECT_FALSE(Audio::checkResult(Result::FileNotFound));
    EXPECT_FALSE(Audio::checkResult(static_cast<Result>(999)));
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"fmod: The file could not be opened.", "fmod: Unknown error."}));

    // Without init nothing plays, and every call says so.
    capture.clear();
    Audio idle;
    idle.setPaused(true);
    EXPECT_FALSE(idle.isPaused());
    EXPECT_FALSE(idle.otherAudioIsPlaying());
    idle.restartOutput();
    const auto pool = idle.createSoundPool();
    EXPECT_TRUE(pool->play(URI("audio-test://a.wav")).isNull());
    const auto playlist = idle.createPlaylist();
    playlist->add(URI("audio-test://a.wav"));
    playlist->play();
    idle.update(m_engine, kFrameTime);
    EXPECT_TRUE(capture.contains("fmod: An invalid object handle was used."));

    // Restarting a running output is quiet.
    capture.clear();
    m_audio.restartOutput();
    EXPECT_TRUE(capture.messages().empty());
    os::audio::SessionSettings session;
    EXPECT_EQ(m_audio.getSystem()->getSessionSettings(&session), Result::Ok);
    EXPECT_TRUE(session.mix_with_others);
}

// The process-wide system installs itself in each engine that installs its add-ons, on the default
// device (the null device in tests).
TEST(AudioAddon, InstallsTheProcessWideSystemInEveryEngine) {
    Engine engine;
    Engine::onInstallAddons().fire(&engine);
    ASSERT_TRUE(Audio::instance().getSystem());
    const auto& frame = engine.frameCallbacks(Engine::PostRender);
    ASSERT_EQ(frame.size(), 1U);
    EXPECT_EQ(frame[0].owner, &Audio::instance());
    EXPECT_EQ(Audio::instance().getSystem()->getOutput(), os::audio::OutputType::Automatic);
}

}  // namespace
