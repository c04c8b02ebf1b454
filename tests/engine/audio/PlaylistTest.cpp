#include <algorithm>

#include "engine/audio/Playlist.h"
#include "engine/core/dbg/Print.h"
#include "tests/engine/audio/AudioTestFixture.h"

namespace {

using engine::URI;
using kr::test::AudioTestFixture;

class PlaylistTest : public AudioTestFixture {
protected:
    [[nodiscard]] static std::size_t count(const dbg::PrintCapture& capture, const std::string& text) {
        const auto messages = capture.messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), text));
    }
};

TEST_F(PlaylistTest, AOneEntryLoopingListRepeatsWithoutStreamingAgain) {
    const auto playlist = m_audio.createPlaylist();
    EXPECT_TRUE(playlist->getLoops());
    const dbg::PrintCapture capture;
    playlist->add(URI("audio-test://a.wav"));
    playlist->play();
    const std::vector<float> out = render(1.0);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"audio: streaming 'audio-test://a.wav'"});
    // Three and more passes back to back: sound all the way.
    EXPECT_NEAR(audibleSeconds(out), 1.0, 0.01);
    EXPECT_EQ(playlist->current(), URI("audio-test://a.wav"));
}

TEST_F(PlaylistTest, AddingASecondEntryLetsTheFirstFinishItsPass) {
    const auto playlist = m_audio.createPlaylist();
    playlist->add(URI("audio-test://a.wav"));
    playlist->play();
    // Late in the second pass, when the mixer already holds the start of a third.
    std::vector<float> out = render(0.55);
    const dbg::PrintCapture capture;
    playlist->add(URI("audio-test://b.wav"));
    out = append(std::move(out), render(0.3));
    EXPECT_EQ(playlist->current(), URI("audio-test://b.wav"));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"audio: streaming 'audio-test://b.wav'"});
    out = append(std::move(out), render(0.3));
    // The list loops: after the second entry it is the first again.
    EXPECT_EQ(playlist->current(), URI("audio-test://a.wav"));

    // a a | b (from the update after a's second pass ends, one frame at most) | a
    const auto measured = kr::test::dominantFrequencies(
        {seconds(out, 0.32, 0.58), seconds(out, 0.64, 0.88), seconds(out, 0.95, 1.14)}, kRate);
    ASSERT_EQ(measured.size(), 3U);
    EXPECT_NEAR(measured[0], 440.0, 1.0);
    EXPECT_NEAR(measured[1], 660.0, 1.0);
    EXPECT_NEAR(measured[2], 440.0, 1.0);
}

TEST_F(PlaylistTest, AnEmptyListSaysSo) {
    const auto playlist = m_audio.createPlaylist();
    const dbg::PrintCapture capture;
    playlist->play();
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"audio: playlist is empty!"});
    EXPECT_EQ(playlist->current(), URI());
    EXPECT_LT(kr::test::rms(render(0.1)), kSilence);
}

TEST_F(PlaylistTest, PausingItsGroupOrItSilencesItAndPlayResumesWhereItWas) {
    const auto playlist = m_audio.createPlaylist();
    playlist->setLoops(false);
    const dbg::PrintCapture capture;
    playlist->add(URI("audio-test://long.wav"));
    playlist->play();
    std::vector<float> out = render(0.2);

    EXPECT_EQ(m_audio.getPlaylistGroup().setPaused(true), os::audio::Result::Ok);
    EXPECT_LT(kr::test::rms(render(0.3)), kSilence);
    EXPECT_EQ(m_audio.getPlaylistGroup().setPaused(false), os::audio::Result::Ok);
    out = append(std::move(out), render(0.2));

    playlist->pause();
    EXPECT_LT(kr::test::rms(render(0.3)), kSilence);
    playlist->play();
    // Playing a playing list changes nothing.
    playlist->play();
    out = append(std::move(out), render(1.0));

    EXPECT_EQ(count(capture, "audio: streaming 'audio-test://long.wav'"), 1U);
    // Neither pause lost or repeated anything: the one-second track, once.
    EXPECT_NEAR(audibleSeconds(out), 1.0, 0.025);
}

TEST_F(PlaylistTest, WithoutLoopsTheListRestsAtItsFirstEntry) {
    const auto playlist = m_audio.createPlaylist();
    playlist->setLoops(false);
    const dbg::PrintCapture capture;
    playlist->add(URI("audio-test://short.wav"));
    playlist->add(URI("audio-test://b.wav"));
    playlist->play();
    const std::vector<float> out = render(1.0);
    EXPECT_NEAR(audibleSeconds(out), 0.4, 0.03);
    EXPECT_LT(kr::test::rms(seconds(out, 0.5, 1.0)), kSilence);
    EXPECT_EQ(playlist->getIndex(), 0);
    EXPECT_EQ(playlist->current(), URI("audio-test://short.wav"));

    // A later play starts from the first entry.
    playlist->play();
    (void)render(0.05);
    EXPECT_EQ(playlist->current(), URI("audio-test://short.wav"));
    EXPECT_EQ(count(capture, "audio: streaming 'audio-test://short.wav'"), 2U);
    EXPECT_EQ(count(capture, "audio: streaming 'audio-test://b.wav'"), 1U);
}

TEST_F(PlaylistTest, AnEntryThatCannotPlayLeavesTheListIdle) {
    const auto playlist = m_audio.createPlaylist();
    playlist->add(URI("audio-test://missing.wav"));
    playlist->add(URI("audio-test://a.wav"));
    playlist->play();
    EXPECT_LT(kr::test::rms(render(0.2)), kSilence);
    EXPECT_EQ(playlist->current(), URI("audio-test://missing.wav"));
}

TEST_F(PlaylistTest, ClearStopsAndForgetsEveryEntry) {
    const auto playlist = m_audio.createPlaylist();
    playlist->add(URI("audio-test://a.wav"));
    playlist->add(URI("audio-test://b.wav"));
    playlist->play();
    (void)render(0.4);
    EXPECT_EQ(playlist->getIndex(), 1);
    playlist->clear();
    EXPECT_LT(kr::test::rms(render(0.1)), kSilence);
    EXPECT_TRUE(playlist->getEntries().empty());
    EXPECT_EQ(playlist->getIndex(), 0);
    // Stopping keeps the place: the same entry starts again.
    playlist->add(URI("audio-test://b.wav"));
    playlist->play();
    (void)render(0.1);
    playlist->stop();
    EXPECT_EQ(playlist->current(), URI("audio-test://b.wav"));
    EXPECT_LT(kr::test::rms(render(0.1)), kSilence);
}

}  // namespace
