#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "os/audio/Decoder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using os::audio::ByteSource;
using os::audio::Decoder;
using os::audio::Result;

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::unique_ptr<Decoder> openFile(const std::string& path, Result* result, bool mpeg = false) {
    return Decoder::open(ByteSource::openFile(path), Decoder::Options{mpeg}, result);
}

// Interleaved stereo floats of the decoder's samples, left channel first, for the measurements.
std::vector<float> asStereo(const std::vector<std::int16_t>& samples, int channels) {
    std::vector<float> stereo;
    for (std::size_t i = 0; i + static_cast<std::size_t>(channels) <= samples.size(); i += channels) {
        stereo.push_back(static_cast<float>(samples[i]) / 32768.0F);
        stereo.push_back(static_cast<float>(samples[i + static_cast<std::size_t>(channels) - 1]) / 32768.0F);
    }
    return stereo;
}

class DecoderTest : public testing::Test {
protected:
    kr::test::TempDir m_dir;
};

// Every format the engine reads, at a frequency of its own so that no file passes for another; a
// file of six channels comes out as stereo, a stereo file at its own rate.
TEST_F(DecoderTest, DecodesEveryFormatToItsTone) {
    struct Case {
        std::string name;
        kr::test::Tone tone;
        int channels;
        bool mpeg = false;
    };
    const std::vector<Case> cases = {
        {"tone.wav", {440.0, 0.5, 44100, 1}, 1},  {"tone.m4a", {523.25, 0.5, 44100, 1}, 1},
        {"tone.mp3", {659.25, 0.5, 44100, 1}, 1}, {"tone.mp2", {329.63, 0.5, 48000, 1}, 1, true},
        {"tone.ogg", {880.0, 0.5, 22050, 2}, 2},  {"surround.wav", {261.63, 0.25, 32000, 6}, 2},
    };
    std::vector<std::vector<float>> decoded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = Result::InvalidHandle;
        const auto decoder = openFile(kr::test::writeTone(m_dir, c.name, c.tone), &result, c.mpeg);
        ASSERT_EQ(result, Result::Ok);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->channels(), c.channels);
        EXPECT_EQ(decoder->sampleRate(), c.tone.rate);
        std::vector<std::int16_t> samples;
        ASSERT_EQ(decoder->readAll(samples, 1U << 20U), Result::Ok);
        // Lossy encoders add a priming delay and pad the last frame; none adds a tenth of a second.
        const double seconds = static_cast<double>(samples.size()) / c.channels / c.tone.rate;
        EXPECT_NEAR(seconds, c.tone.seconds, 0.1);
        EXPECT_EQ(decoder->read(samples.data(), 16), 0U);
        decoded.push_back(asStereo(samples, c.channels));
    }
    std::vector<std::span<const float>> segments(decoded.begin(), decoded.end());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto measured = kr::test::dominantFrequencies({segments[i]}, cases[i].tone.rate);
        ASSERT_EQ(measured.size(), 1U);
        EXPECT_NEAR(measured[0], cases[i].tone.frequency, 1.0) << cases[i].name;
    }
}

// A loop starts again from the first sample: the second pass is the first, sample for sample.
TEST_F(DecoderTest, RewindRepeatsTheSameSamples) {
    for (const std::string name : {"again.wav", "again.mp3", "again.ogg"}) {
        SCOPED_TRACE(name);
        Result result = Result::InvalidHandle;
        const auto decoder = openFile(kr::test::writeTone(m_dir, name, {300.0, 0.2}), &result);
        ASSERT_TRUE(decoder);
        std::vector<std::int16_t> first;
        std::vector<std::int16_t> second;
        ASSERT_EQ(decoder->readAll(first, 1U << 20U), Result::Ok);
        ASSERT_TRUE(decoder->rewind());
        ASSERT_EQ(decoder->readAll(second, 1U << 20U), Result::Ok);
        EXPECT_EQ(first, second);
        EXPECT_FALSE(first.empty());
    }
}

TEST_F(DecoderTest, RefusesWhatIsNotAudioOfItsFormats) {
    const std::string wav = kr::test::writeTone(m_dir, "real.wav", {440.0, 0.2});
    const std::vector<std::uint8_t> wavBytes = readBytes(wav);
    const std::string flac = kr::test::writeTone(m_dir, "other.flac", {440.0, 0.2});
    // Lists name other files to read, relative to the working folder; a file may only ever read itself.
    const std::string playlist = m_dir.write(
        "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nreal.wav\n#EXT-X-ENDLIST\n");
    const std::string concat = m_dir.write("list.txt", "ffconcat version 1.0\nfile 'real.wav'\n");
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(m_dir.path());
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"a header alone", std::vector<std::uint8_t>(wavBytes.begin(), wavBytes.begin() + 44)},
        {"a container the engine does not read", readBytes(flac)},
        {"a playlist", readBytes(playlist)},
        {"a concat list", readBytes(concat)},
        {"noise", std::vector<std::uint8_t>(4096, 0xA5)},
    };
    for (const Case& c : cases) {
        Result result = Result::Ok;
        EXPECT_FALSE(Decoder::open(ByteSource::fromMemory(c.bytes), {}, &result)) << c.name;
        EXPECT_EQ(result, Result::FileBad) << c.name;
    }
    std::filesystem::current_path(previous);
    Result result = Result::Ok;
    EXPECT_FALSE(openFile(m_dir.file("missing.wav"), &result));
    EXPECT_EQ(result, Result::FileNotFound);
    EXPECT_FALSE(openFile(m_dir.path(), &result));
    EXPECT_EQ(result, Result::FileNotFound);
}

// A file cut short gives what it holds and then ends, at any cut.
TEST_F(DecoderTest, TruncatedFilesEndEarly) {
    for (const std::string name : {"cut.wav", "cut.mp3", "cut.m4a", "cut.ogg"}) {
        const std::vector<std::uint8_t> whole = readBytes(kr::test::writeTone(m_dir, name, {440.0, 0.5}));
        for (const std::size_t keep : {whole.size() / 2, whole.size() * 3 / 4}) {
            SCOPED_TRACE(name + " " + std::to_string(keep));
            const std::vector<std::uint8_t> part(whole.begin(),
                                                 whole.begin() + static_cast<std::ptrdiff_t>(keep));
            Result result = Result::InvalidHandle;
            const auto decoder = Decoder::open(ByteSource::fromMemory(part), {}, &result);
            if (!decoder) {
                // An MP4 whose index sits at the end has nothing to play without it.
                EXPECT_EQ(result, Result::FileBad);
                continue;
            }
            std::vector<std::int16_t> samples;
            ASSERT_EQ(decoder->readAll(samples, 1U << 20U), Result::Ok);
            EXPECT_LT(samples.size(), std::size_t{22050});
        }
    }
}

TEST_F(DecoderTest, ReadAllRefusesMoreThanItsLimit) {
    Result result = Result::InvalidHandle;
    const auto decoder = openFile(kr::test::writeTone(m_dir, "long.wav", {440.0, 1.0}), &result);
    ASSERT_TRUE(decoder);
    std::vector<std::int16_t> samples;
    EXPECT_EQ(decoder->readAll(samples, 44099), Result::FileTooLarge);
    EXPECT_TRUE(samples.empty());
    ASSERT_TRUE(decoder->rewind());
    EXPECT_EQ(decoder->readAll(samples, 44100), Result::Ok);
    EXPECT_EQ(samples.size(), 44100U);
}

}  // namespace
