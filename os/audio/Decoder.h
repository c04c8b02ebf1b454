#pragma once
// Decodes one audio file into interleaved signed 16-bit samples, mono or stereo at the file's own
// rate (files of more channels are mixed down to stereo), reading its bytes through a ByteSource.
//
// FFmpeg does the work, held to the containers the engine reads (WAV, the MP4 family for m4a, MPEG
// audio for mp3 and mp2, Ogg) and to the one source it was given: nothing in a file can make it open
// another file or a network address. A file whose rate or layout changes part-way is converted to the
// format of its first samples, so the output format never changes after open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/audio/ByteSource.h"
#include "os/audio/Result.h"

namespace os::audio {

class Decoder {
public:
    struct Options {
        // Reads the bytes as MPEG audio without probing (mp2 files often carry nothing to probe).
        bool mpeg = false;
    };

    // Null, with *result set to why, when the bytes hold no audio stream that decodes to at least one
    // sample. *result is Ok otherwise.
    [[nodiscard]] static std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource> source, Options options,
                                                       Result* result);

    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder();

    [[nodiscard]] int channels() const { return m_channels; }
    [[nodiscard]] int sampleRate() const { return m_rate; }

    // Up to `frames` frames into `out`, which has room for frames * channels() samples. Fewer only at
    // the end of the file; 0 from then on, until rewind.
    [[nodiscard]] std::size_t read(std::int16_t* out, std::size_t frames);
    // Starts again from the first sample; false when the file no longer decodes (the decoder then
    // reads as ended).
    [[nodiscard]] bool rewind();

    // Replaces `out` with every sample from the current position to the end. FileTooLarge, with `out`
    // emptied, when that is more than maxFrames frames.
    [[nodiscard]] Result readAll(std::vector<std::int16_t>& out, std::size_t maxFrames);

private:
    struct State;

    Decoder(std::unique_ptr<ByteSource> source, Options options);
    [[nodiscard]] Result start();

    std::unique_ptr<ByteSource> m_source;
    Options m_options;
    std::unique_ptr<State> m_state;
    int m_channels = 0;
    int m_rate = 0;
};

}  // namespace os::audio
