// Audio files as packages bring them, through the decoder's own reading and seeking of its source: the
// first byte chooses the MPEG hint, the rest is the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "os/audio/Decoder.h"

namespace {

// Enough to pass a loop point of every seed; a file that claims more is cut short.
constexpr std::size_t kMaxFrames = std::size_t{1} << 17U;

void drain(os::audio::Decoder& decoder, std::vector<std::int16_t>& buffer) {
    for (std::size_t total = 0; total < kMaxFrames;) {
        const std::size_t got = decoder.read(buffer.data(), 1024);
        if (got == 0) {
            break;
        }
        total += got;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    os::audio::Decoder::Options options;
    options.mpeg = (data[0] & 1U) != 0;
    os::audio::Result result = os::audio::Result::Ok;
    const auto decoder = os::audio::Decoder::open(os::audio::ByteSource::fromMemory(bytes), options, &result);
    if (!decoder) {
        return 0;
    }
    std::vector<std::int16_t> buffer(1024 * static_cast<std::size_t>(decoder->channels()));
    drain(*decoder, buffer);
    if (decoder->rewind()) {
        drain(*decoder, buffer);
    }
    std::vector<std::int16_t> whole;
    if (decoder->rewind()) {
        (void)decoder->readAll(whole, kMaxFrames);
    }
    return 0;
}
