/*
 * Makes sound for tests and measures it. Tones come from ffmpeg through a per-user cache in the
 * system's temporary folder, and rendering pulls interleaved stereo floats from a loopback system.
 * The measuring functions take spans of such samples, usually cut out by frame number, and hand
 * the spectral work to one numpy script. Failures are reported as non-fatal test expectations, so
 * a caller still gets a return value after one.
 */
#include "tests/support/AudioFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "os/audio/System.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {

namespace {

// The lambda runs during static initialisation, and the variable exists only to trigger it. The
// last argument 0 keeps a value that is already set.
const bool g_no_sound_card = [] {
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace

std::string writeTone(const TempDir& dir, const std::string& name, const Tone& tone) {
    const std::string path = dir.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string extension = name.substr(name.rfind('.') + 1);
    // Serves wav and every extension not named below.
    std::string codec = "pcm_s16le";
    if (extension == "m4a") {
        codec = "aac -b:a 128k";
    } else if (extension == "mp3") {
        codec = "libmp3lame -b:a 128k";
    } else if (extension == "mp2") {
        codec = "mp2 -b:a 192k";
    } else if (extension == "ogg") {
        codec = "libvorbis -q:a 5";
    } else if (extension == "flac") {
        codec = "flac";
    }
    std::ostringstream arguments;
    // The default tone as wav gives "sine=frequency=440:sample_rate=44100:duration=0.5 -ac 1 -c:a
    // pcm_s16le". This text is also the cache key, so a setting that changes the sound belongs in
    // it; otherwise an older file would be reused.
    arguments << "-f lavfi -i sine=frequency=" << tone.frequency << ":sample_rate=" << tone.rate
              << ":duration=" << tone.seconds << " -ac " << tone.channels << " -c:a " << codec;
    // Each test case runs in a process of its own, so tones are made once per machine and copied: the
    // same arguments always give the same file.
    namespace fs = std::filesystem;
    const fs::path cache = fs::temp_directory_path() / ("kr-test-tones-" + std::to_string(::getuid()));
    const fs::path cached =
        cache / (std::to_string(std::hash<std::string>{}(arguments.str())) + "." + extension);
    std::error_code error;
    // With the error_code overload a missing cache folder simply counts as no file instead of
    // throwing.
    if (!fs::is_regular_file(cached, error)) {
        fs::create_directories(cache, error);
        // Made under a name of this process and renamed, so that a parallel test never copies half a file.
        const fs::path partial = cache / (std::to_string(::getpid()) + ".partial." + extension);
        const std::string command =
            "ffmpeg -nostdin -v error -y " + arguments.str() + " " + shellQuote(partial.string()) + " 2>&1";
        const ProcessResult result = runCommand(command);
        EXPECT_EQ(result.exit_code, 0) << command << "\n" << result.output;
        // Both names are in one folder, so the rename replaces the target in one step. If two
        // processes both missed the cache, each puts a whole file in place and the later one
        // stands.
        fs::rename(partial, cached, error);
        EXPECT_FALSE(error) << error.message();
    }
    fs::copy_file(cached, path, fs::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << cached << ": " << error.message();
    return path;
}

std::vector<float> renderLoopback(os::audio::System& system, std::size_t frames,
                                  const std::function<void()>& afterStep, std::size_t step) {
    std::vector<float> out(frames * 2, 0.0F);
    for (std::size_t done = 0; done < frames;) {
        // The last step is cut to what is left: 2000 frames at 735 a step are mixed as 735, 735
        // and 530. A step of 0 would never finish.
        const std::size_t n = std::min(step, frames - done);
        EXPECT_EQ(system.renderSamples(out.data() + done * 2, n), os::audio::Result::Ok);
        done += n;
        if (afterStep) {
            afterStep();
        }
    }
    return out;
}

// All segments go into a single script, so the interpreter and numpy start once however many there
// are.
std::vector<double> dominantFrequencies(const std::vector<std::span<const float>>& segments, int rate) {
    const TempDir dir;
    std::ostringstream script;
    script << "import numpy as np\n"
              "rate = "
           << rate << "\n";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string path = dir.file("segment" + std::to_string(i) + ".f32");
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(segments[i].data()),
                   static_cast<std::streamsize>(segments[i].size_bytes()));
        // Closed here so that the samples are flushed before Python opens the file.
        file.close();
        // Removing the mean keeps a constant offset from winning the peak search. For 22050 frames
        // the transform has 2^(15+3) = 262144 points, about 0.17 Hz a bin at 44100. The search
        // skips the first and last bins so that the peak has both neighbours for the parabola, and
        // 1e-30 keeps the logarithms finite.
        script << "x = np.fromfile('" << path << "', dtype='<f4')[0::2].astype(np.float64)\n"
               << "x = (x - x.mean()) * np.hanning(len(x))\n"
                  "n = 1 << (int(np.ceil(np.log2(len(x)))) + 3)\n"
                  "m = np.abs(np.fft.rfft(x, n))\n"
                  "k = int(np.argmax(m[1:-1])) + 1\n"
                  "a, b, c = np.log(m[k - 1] + 1e-30), np.log(m[k] + 1e-30), np.log(m[k + 1] + 1e-30)\n"
                  "d = 0.5 * (a - c) / (a - 2 * b + c)\n"
                  "print('%.4f' % ((k + d) * rate / n))\n";
    }
    std::istringstream output(runPython(script.str()));
    std::vector<double> result;
    // Reading stops at the first word that is no number; the size check below then reports the
    // shortfall.
    for (double f = 0; output >> f;) {
        result.push_back(f);
    }
    EXPECT_EQ(result.size(), segments.size());
    return result;
}

double dominantFrequency(std::span<const float> stereo, int rate) {
    const auto result = dominantFrequencies({stereo}, rate);
    return result.empty() ? 0.0 : result.front();
}

double rms(std::span<const float> stereo) {
    if (stereo.empty()) {
        return 0.0;
    }
    // Summed in double, over samples and not frames: {0.5, -0.5} gives sqrt(0.5 / 2) = 0.5.
    double sum = 0.0;
    for (const float sample : stereo) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(stereo.size()));
}

std::span<const float> frames(const std::vector<float>& stereo, std::size_t begin, std::size_t end) {
    // Clamping end first and then begin to it means a range past the data comes out shorter or
    // empty. With 100 frames held, [90, 120) gives 20 floats from index 180. The span borrows the
    // vector, which must outlive it.
    end = std::min(end, stereo.size() / 2);
    begin = std::min(begin, end);
    return {stereo.data() + begin * 2, (end - begin) * 2};
}

}  // namespace kr::test
