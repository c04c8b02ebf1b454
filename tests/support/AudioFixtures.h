#pragma once
// Audio for tests: sine tones written by the ffmpeg program in any format it names by extension,
// rendering through a loopback system, and measurements of what came out (the dominant frequency by
// numpy's FFT, the loudness in C++).
//
// A program that links this never opens a sound card: ALSOFT_DRIVERS=null and SDL_AUDIODRIVER=dummy
// are set at its start unless its environment sets them (OpenAL Soft reads them once, at its first use).

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace os::audio {
class System;
}

namespace kr::test {

class TempDir;

struct Tone {
    double frequency = 440.0;
    double seconds = 0.5;
    int rate = 44100;
    int channels = 1;
};

// Writes the tone to `name` in `dir` (the extension picks the format: wav, m4a, mp3, mp2, ogg) and
// returns its path; fails the test when ffmpeg does.
std::string writeTone(const TempDir& dir, const std::string& name, const Tone& tone);

// Stereo frames from a loopback system, `frames` in all, mixed `step` at a time; `afterStep` runs after
// each step (the test's frame: updates, pauses). The output rate is the system's.
[[nodiscard]] std::vector<float> renderLoopback(os::audio::System& system, std::size_t frames,
                                                const std::function<void()>& afterStep,
                                                std::size_t step = 735);

// The frequency of the strongest component of each segment's left channel, to a fraction of a hertz
// (Hann window, zero-padded FFT, parabolic peak), computed by numpy.
[[nodiscard]] std::vector<double> dominantFrequencies(const std::vector<std::span<const float>>& segments,
                                                      int rate);
[[nodiscard]] double dominantFrequency(std::span<const float> stereo, int rate);

// Root mean square over both channels.
[[nodiscard]] double rms(std::span<const float> stereo);

// Frames [begin, end) of interleaved stereo.
[[nodiscard]] std::span<const float> frames(const std::vector<float>& stereo, std::size_t begin,
                                            std::size_t end);

}  // namespace kr::test
