#pragma once
// The engine's audio system on a loopback output, installed in an engine of its own, with sine tones
// in every format served by a folder database ("audio-test://<name>").

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/resources/DeviceInfo.h"
#include "engine/scene/Engine.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace kr::test {

class AudioTestFixture : public testing::Test {
protected:
    static constexpr int kRate = 44100;
    static constexpr double kSilence = 1e-6;
    static constexpr float kFrameTime = 1.0F / 60.0F;

    static void SetUpTestSuite() {
        s_dir = new TempDir();
        writeTone(*s_dir, "a.wav", {440.0, 0.3});
        writeTone(*s_dir, "b.wav", {660.0, 0.3});
        writeTone(*s_dir, "short.wav", {440.0, 0.1});
        writeTone(*s_dir, "long.wav", {440.0, 1.0});
        writeTone(*s_dir, "tone.m4a", {523.25, 0.3});
        writeTone(*s_dir, "tone.mp3", {659.25, 0.3});
        writeTone(*s_dir, "tone.mp2", {329.63, 0.3, 48000});
        writeTone(*s_dir, "tone.ogg", {880.0, 0.3, 22050, 2});
        ASSERT_TRUE(FolderArchonDb::mountFolder("audio-test", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        // Class tests hold once the class tree is numbered, which the engine's creation does.
        (void)engine::casting::class_registry::instance();
        m_audio.setOutput(os::audio::OutputType::Loopback);
        const engine::DeviceInfo device;
        m_audio.init(m_engine, device);
        ASSERT_TRUE(m_audio.getSystem());
    }

    // Mixes `seconds` of output, stepping the audio system after every 1/60 s as the engine's frame
    // does, then `step`.
    [[nodiscard]] std::vector<float> render(double seconds, const std::function<void()>& step = {}) {
        return renderLoopback(*m_audio.getSystem(), static_cast<std::size_t>(seconds * kRate), [&] {
            m_audio.update(m_engine, kFrameTime);
            if (step) {
                step();
            }
        });
    }

    [[nodiscard]] static std::vector<float> append(std::vector<float> first,
                                                   const std::vector<float>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    }

    // Seconds of output [begin, end).
    [[nodiscard]] static std::span<const float> seconds(const std::vector<float>& out, double begin,
                                                        double end) {
        return frames(out, static_cast<std::size_t>(begin * kRate), static_cast<std::size_t>(end * kRate));
    }

    // Seconds of output that carry sound, in blocks of 1/300 s.
    [[nodiscard]] static double audibleSeconds(const std::vector<float>& out) {
        constexpr std::size_t kBlock = 147;
        std::size_t count = 0;
        for (std::size_t begin = 0; begin < out.size() / 2; begin += kBlock) {
            if (rms(frames(out, begin, begin + kBlock)) > 1e-3) {
                count += kBlock;
            }
        }
        return static_cast<double>(count) / kRate;
    }

    [[nodiscard]] static bool playing(const os::audio::Channel& channel) {
        bool result = false;
        EXPECT_EQ(channel.isPlaying(&result), os::audio::Result::Ok);
        return result;
    }

    static inline TempDir* s_dir = nullptr;

    engine::Engine m_engine;
    engine::Audio m_audio;
};

}  // namespace kr::test
