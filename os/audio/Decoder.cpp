#include "os/audio/Decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace os::audio {

namespace {

constexpr int kIoBufferSize = 32768;
// Demuxer names as FFmpeg matches them against the whitelist; "mov" covers the MP4 family (m4a).
constexpr const char* kContainers = "wav,mov,mp3,ogg";
// Rates outside this range are not audio the mixer can play; refusing them keeps the resampler's
// tables small whatever a file claims.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kMaxInputChannels = 64;
constexpr std::size_t kReadAllChunk = 4096;
constexpr int kMaxDrainFailures = 16;

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* source = static_cast<ByteSource*>(opaque);
    if (size <= 0) {
        return AVERROR(EINVAL);
    }
    const std::int64_t got = source->read(buffer, size);
    if (got < 0) {
        return AVERROR(EIO);
    }
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<ByteSource*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        return source->size();
    }
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = source->position();
            break;
        case SEEK_END:
            base = source->size();
            break;
        default:
            return AVERROR(EINVAL);
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || !source->seek(target)) {
        return AVERROR(EINVAL);
    }
    return target;
}

// Playlists and reference files (HLS, concat, MP4 data references) ask to open further inputs; a file
// may only ever read itself.
int refuseNestedOpen(AVFormatContext* /*context*/, AVIOContext** /*pb*/, const char* /*url*/, int /*flags*/,
                     AVDictionary** /*options*/) {
    return AVERROR(EPERM);
}

// No single allocation of the libraries may pass this. Their demuxers allocate what a file declares
// (tables, boxes, index entries) before reading it, so a file of a kilobyte could otherwise have a
// gigabyte made; the sample tables of hours of sound need a few megabytes.
constexpr std::size_t kMaxAllocation = std::size_t{16} << 20;

void configureLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxAllocation);
    });
}

bool validFrame(const AVFrame& frame) {
    return frame.nb_samples > 0 && frame.sample_rate >= kMinRate && frame.sample_rate <= kMaxRate &&
           frame.ch_layout.nb_channels > 0 && frame.ch_layout.nb_channels <= kMaxInputChannels &&
           frame.format > AV_SAMPLE_FMT_NONE && frame.format < AV_SAMPLE_FMT_NB;
}

}  // namespace

// One opening of the source: the demuxer, the codec, the converter and the frame waiting to be
// converted.
struct Decoder::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        av_channel_layout_uninit(&in_layout);
    }

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    int stream = -1;
    bool frame_pending = false;  // `frame` holds samples not yet handed to the converter
    bool input_ended = false;    // the demuxer has nothing more; the codec is being drained
    bool ended = false;          // no more frames; the converter is flushed
    // What the converter was set up for.
    AVChannelLayout in_layout{};
    int in_rate = 0;
    int in_format = AV_SAMPLE_FMT_NONE;

    [[nodiscard]] Result open(ByteSource& source, bool mpeg);
    // The next frame with samples into `frame`; false when the file has no more.
    [[nodiscard]] bool nextFrame();
    // Sets the converter up for `frame` when it differs from what the converter takes.
    [[nodiscard]] bool configure(int outChannels, int outRate);
};

Result Decoder::State::open(ByteSource& source, bool mpeg) {
    if (!source.seek(0)) {
        return Result::FileBad;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) {
        return Result::OutOfMemory;
    }
    io = avio_alloc_context(buffer, kIoBufferSize, 0, &source, readPacket, nullptr, seekPacket);
    if (io == nullptr) {
        av_free(buffer);
        return Result::OutOfMemory;
    }
    format = avformat_alloc_context();
    if (format == nullptr) {
        return Result::OutOfMemory;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const AVInputFormat* forced = mpeg ? av_find_input_format("mp3") : nullptr;
    const int opened = avformat_open_input(&format, nullptr, forced, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return Result::FileBad;  // the context is freed already
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        return Result::FileBad;
    }
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) {
        return Result::FileBad;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (codec == nullptr || packet == nullptr || frame == nullptr) {
        return Result::OutOfMemory;
    }
    // What the codec sets up for (buffers per channel, the resampler's tables) is only what the mixer
    // could play.
    const AVCodecParameters& parameters = *format->streams[stream]->codecpar;
    if (parameters.ch_layout.nb_channels > kMaxInputChannels ||
        (parameters.sample_rate != 0 &&
         (parameters.sample_rate < kMinRate || parameters.sample_rate > kMaxRate))) {
        return Result::FileBad;
    }
    if (avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) {
        return Result::FileBad;
    }
    // One thread: decoding runs inside the caller's frame, and its output must not depend on timing.
    codec->thread_count = 1;
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        return Result::FileBad;
    }
    return Result::Ok;
}

bool Decoder::State::nextFrame() {
    int drainFailures = 0;
    while (!ended) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            if (validFrame(*frame)) {
                frame_pending = true;
                return true;
            }
            av_frame_unref(frame);
            continue;
        }
        if (received == AVERROR_EOF) {
            ended = true;
            break;
        }
        if (input_ended) {
            // Draining: a broken last frame is skipped, but a codec that neither ends nor gives
            // frames is given up on.
            ended = received == AVERROR(EAGAIN) || ++drainFailures > kMaxDrainFailures;
            continue;
        }
        // The codec needs input (or its last packet did not decode): the next packet of its stream.
        if (av_read_frame(format, packet) < 0) {
            input_ended = true;
            (void)avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == stream) {
            // A packet that does not decode is dropped; the file goes on with the next.
            (void)avcodec_send_packet(codec, packet);
        }
        av_packet_unref(packet);
    }
    return false;
}

bool Decoder::State::configure(int outChannels, int outRate) {
    if (swr != nullptr && frame->format == in_format && frame->sample_rate == in_rate &&
        av_channel_layout_compare(&frame->ch_layout, &in_layout) == 0) {
        return true;
    }
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
        return false;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, outChannels);
    swr_free(&swr);
    const bool made = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, outRate, &layout,
                                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                          nullptr) >= 0 &&
                      swr_init(swr) >= 0;
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&layout);
    if (!made) {
        swr_free(&swr);
        return false;
    }
    av_channel_layout_uninit(&in_layout);
    if (av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) {
        swr_free(&swr);
        return false;
    }
    in_rate = frame->sample_rate;
    in_format = frame->format;
    return true;
}

Decoder::Decoder(std::unique_ptr<ByteSource> source, Options options)
    : m_source(std::move(source)), m_options(options) {}

Decoder::~Decoder() = default;

std::unique_ptr<Decoder> Decoder::open(std::unique_ptr<ByteSource> source, Options options, Result* result) {
    Result status = Result::FileNotFound;
    std::unique_ptr<Decoder> decoder;
    if (source) {
        decoder.reset(new Decoder(std::move(source), options));
        status = decoder->start();
        if (status != Result::Ok) {
            decoder.reset();
        }
    }
    if (result != nullptr) {
        *result = status;
    }
    return decoder;
}

Result Decoder::start() {
    configureLibraries();
    m_state.reset();
    auto state = std::make_unique<State>();
    if (const Result opened = state->open(*m_source, m_options.mpeg); opened != Result::Ok) {
        return opened;
    }
    if (!state->nextFrame()) {
        return Result::FileBad;
    }
    // The first opening fixes the output format; a rewind converts to it whatever the file does.
    if (m_rate == 0) {
        m_channels = state->frame->ch_layout.nb_channels == 1 ? 1 : 2;
        m_rate = state->frame->sample_rate;
    }
    if (!state->configure(m_channels, m_rate)) {
        return Result::FileBad;
    }
    m_state = std::move(state);
    return Result::Ok;
}

std::size_t Decoder::read(std::int16_t* out, std::size_t frames) {
    State* state = m_state.get();
    if (state == nullptr) {
        return 0;
    }
    // A non-null input of no samples makes the converter hand out what it holds without flushing.
    static const std::uint8_t kNothing = 0;
    std::array<const std::uint8_t*, 1> noInput = {&kNothing};
    std::size_t written = 0;
    while (written < frames) {
        std::array<std::uint8_t*, 1> target = {
            reinterpret_cast<std::uint8_t*>(out + written * static_cast<std::size_t>(m_channels))};
        const int room = static_cast<int>(std::min<std::size_t>(frames - written, INT_MAX));
        int converted = 0;
        if (state->frame_pending) {
            state->frame_pending = false;
            if (state->configure(m_channels, m_rate)) {
                converted = swr_convert(state->swr, target.data(), room,
                                        const_cast<const std::uint8_t**>(state->frame->extended_data),
                                        state->frame->nb_samples);
            }
            av_frame_unref(state->frame);
        } else if (state->swr != nullptr && swr_get_out_samples(state->swr, 0) > 0) {
            converted = swr_convert(state->swr, target.data(), room, noInput.data(), 0);
        }
        if (converted > 0) {
            written += static_cast<std::size_t>(converted);
            continue;
        }
        if (state->frame_pending || state->nextFrame()) {
            continue;
        }
        // The end: whatever the resampler still holds, then nothing.
        if (state->swr != nullptr) {
            converted = swr_convert(state->swr, target.data(), room, nullptr, 0);
            swr_free(&state->swr);
            if (converted > 0) {
                written += static_cast<std::size_t>(converted);
            }
        }
        break;
    }
    return written;
}

bool Decoder::rewind() {
    if (start() == Result::Ok) {
        return true;
    }
    m_state.reset();
    return false;
}

Result Decoder::readAll(std::vector<std::int16_t>& out, std::size_t maxFrames) {
    out.clear();
    const auto channels = static_cast<std::size_t>(m_channels);
    std::size_t frames = 0;
    while (true) {
        if (frames > maxFrames) {
            out.clear();
            out.shrink_to_fit();
            return Result::FileTooLarge;
        }
        out.resize((frames + kReadAllChunk) * channels);
        const std::size_t got = read(out.data() + frames * channels, kReadAllChunk);
        frames += got;
        if (got < kReadAllChunk) {
            break;
        }
    }
    if (frames > maxFrames) {
        out.clear();
        out.shrink_to_fit();
        return Result::FileTooLarge;
    }
    out.resize(frames * channels);
    out.shrink_to_fit();
    return Result::Ok;
}

}  // namespace os::audio
