#pragma once
// The state behind a System and its handles: the OpenAL device and context, the channel-group tree,
// the sound groups, the sounds and the channel slots. Only the audio layer's own classes use it.
//
// Channels are slots of a fixed array, each with a mixer source and a queue of kQueueLength buffers of
// up to kChunkFrames frames. A channel handle names a slot and the slot's generation, which grows
// whenever the slot's channel ends, so an ended channel's handle never reaches the slot's next one.
//
// Every buffer holds samples of one pass of its sound only, and remembers which pass: when a loop
// count shrinks after the queue already holds the start of a later pass, those buffers are taken off
// the queue, so the current pass finishes and nothing of the next sounds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>

#include "os/audio/Decoder.h"
#include "os/audio/System.h"

namespace os::audio {

class Mixer : public std::enable_shared_from_this<Mixer> {
public:
    static constexpr int kQueueLength = 8;
    static constexpr int kChunkFrames = 1024;
    // A whole sound decodes to at most this many bytes of samples (about six minutes of stereo at
    // 44.1 kHz); longer files are streamed.
    static constexpr std::size_t kMaxWholeSoundBytes = std::size_t{64} << 20U;

    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    ~Mixer();

    // System
    Result setOutput(OutputType output);
    [[nodiscard]] OutputType getOutput() const { return m_output; }
    Result setDSPBufferSize(unsigned length, int count);
    Result getDSPBufferSize(unsigned* length, int* count) const;
    Result setLoopbackRate(int rate);
    Result init(int maxChannels, const SessionSettings& session);
    Result update();
    Result close();
    Result getMasterChannelGroup(ChannelGroup* group) const;
    Result createChannelGroup(ChannelGroup* group);
    Result createSoundGroup(SoundGroup* group);
    Result createSound(const std::string& path, SoundMode mode, const CreateSoundInfo* info, bool stream,
                       Sound* sound);
    Result playSound(const Sound& sound, bool paused, Channel* channel);
    Result renderSamples(float* out, std::size_t frames);
    Result getOutputFormat(int* rate, int* channels) const;
    Result getOtherAudioPlaying(bool* playing) const;
    void setOtherAudioPlaying(bool playing) { m_other_audio_playing = playing; }
    Result setMixWithOthers(bool mix);
    Result getSessionSettings(SessionSettings* session) const;
    Result restartOutput();

    // Channel groups
    Result groupAdd(std::uint64_t parent, const ChannelGroup& child);
    Result groupSetPaused(std::uint64_t group, bool paused);
    Result groupGetPaused(std::uint64_t group, bool* paused) const;
    Result groupSetVolume(std::uint64_t group, float volume);
    Result groupGetVolume(std::uint64_t group, float* volume) const;
    Result groupStop(std::uint64_t group);
    Result groupRelease(std::uint64_t group);

    // Sound groups
    Result soundGroupStop(std::uint64_t group);
    Result soundGroupGetNumSounds(std::uint64_t group, int* count) const;
    Result soundGroupGetSound(std::uint64_t group, int index, Sound* sound) const;
    Result soundGroupRelease(std::uint64_t group);

    // Sounds
    Result soundSetGroup(std::uint64_t sound, const SoundGroup& group);
    Result soundGetGroup(std::uint64_t sound, SoundGroup* group) const;
    Result soundGetFormat(std::uint64_t sound, int* channels, int* rate) const;
    Result soundGetLength(std::uint64_t sound, std::size_t* frames) const;
    Result soundRelease(std::uint64_t sound);

    // Channels
    Result channelSetGroup(std::uint64_t channel, const ChannelGroup& group);
    Result channelGetGroup(std::uint64_t channel, ChannelGroup* group) const;
    Result channelSetPaused(std::uint64_t channel, bool paused);
    Result channelGetPaused(std::uint64_t channel, bool* paused) const;
    Result channelSetLoopCount(std::uint64_t channel, int count);
    Result channelGetLoopCount(std::uint64_t channel, int* count) const;
    Result channelSetVolume(std::uint64_t channel, float volume);
    Result channelGetVolume(std::uint64_t channel, float* volume) const;
    Result channelIsPlaying(std::uint64_t channel, bool* playing);
    Result channelStop(std::uint64_t channel);

private:
    struct GroupState {
        std::uint64_t parent = 0;  // 0 for the master group
        std::vector<std::uint64_t> children;
        bool paused = false;
        float volume = 1.0F;
    };
    struct SoundGroupState {
        std::vector<std::uint64_t> sounds;
    };
    struct SoundState {
        bool stream = false;
        bool loops = false;
        int channels = 0;
        int rate = 0;
        ALenum format = 0;
        std::vector<std::int16_t> samples;  // a sound loaded whole
        std::unique_ptr<Decoder> decoder;   // a stream
        bool decoder_used = false;          // the stream must rewind before it plays again
        std::uint64_t sound_group = 0;
        std::uint64_t streaming_channel = 0;  // the channel that reads the stream's decoder
    };
    struct Queued {
        ALuint buffer = 0;
        int frames = 0;
        std::int64_t pass = 0;
    };
    struct Slot {
        std::uint32_t generation = 1;
        bool in_use = false;
        ALuint source = 0;
        std::array<ALuint, kQueueLength> buffers{};
        std::array<Queued, kQueueLength> queue{};  // in playing order
        int queued = 0;
        std::array<ALuint, kQueueLength> spare{};
        int spare_count = 0;
        std::uint64_t sound = 0;
        std::uint64_t group = 0;
        bool paused = false;
        float volume = 1.0F;
        int loop_count = 0;
        // Where the next samples come from: the frame of a whole sound, the pass being decoded, how
        // many frames that pass has given so far, and whether the sound has nothing more to give.
        std::size_t cursor = 0;
        std::int64_t pass = 0;
        std::size_t pass_frames = 0;
        bool data_ended = false;
    };

    [[nodiscard]] static std::uint64_t channelId(std::uint32_t slot, std::uint32_t generation) {
        return (static_cast<std::uint64_t>(generation) << 32U) | slot;
    }
    // The slot a channel id names while its channel lives.
    [[nodiscard]] Slot* liveSlot(std::uint64_t channel);
    [[nodiscard]] const Slot* liveSlot(std::uint64_t channel) const;
    [[nodiscard]] GroupState* findGroup(std::uint64_t group);
    [[nodiscard]] const GroupState* findGroup(std::uint64_t group) const;
    [[nodiscard]] std::uint64_t ownId(const Handle& handle) const;
    [[nodiscard]] std::uint64_t nextId() { return m_next_id++; }

    void makeCurrent() const;
    [[nodiscard]] bool effectivelyPaused(const Slot& slot) const;
    [[nodiscard]] float effectiveGain(const Slot& slot) const;
    [[nodiscard]] bool isWithin(std::uint64_t group, std::uint64_t ancestor) const;
    // Brings a slot's mixer source to what its settings and groups say: gain, paused or playing.
    void apply(Slot& slot);
    void applyAll();
    // Takes finished buffers off the queue, tops it up, restarts a source that ran dry, and ends the
    // channel once its sound has played out.
    void service(std::size_t index);
    void unqueueProcessed(Slot& slot);
    void fill(Slot& slot);
    // Up to `frames` frames of the slot's current pass into m_scratch; the pass they belong to in
    // *pass.
    [[nodiscard]] std::size_t produce(Slot& slot, std::size_t frames, std::int64_t* pass);
    // Starts the next pass when the loop count allows; else marks the sound played out.
    void endOfPass(Slot& slot, SoundState& sound);
    [[nodiscard]] bool startNextPass(Slot& slot, SoundState& sound);
    // Drops every queued buffer of a pass after `lastPass`, keeping the playing position.
    void cutAfter(Slot& slot, std::int64_t lastPass);
    void stopSlot(std::size_t index);
    void stopWhere(bool (*test)(const Mixer&, const Slot&, std::uint64_t), std::uint64_t key);

    OutputType m_output = OutputType::Automatic;
    unsigned m_dsp_length = 1024;
    int m_dsp_count = 4;
    bool m_dsp_set = false;
    int m_loopback_rate = 44100;
    SessionSettings m_session;
    bool m_other_audio_playing = false;

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_initialized = false;
    std::uint64_t m_next_id = 1;
    std::uint64_t m_master = 0;
    std::unordered_map<std::uint64_t, GroupState> m_groups;
    std::unordered_map<std::uint64_t, SoundGroupState> m_sound_groups;
    std::unordered_map<std::uint64_t, SoundState> m_sounds;
    std::vector<Slot> m_slots;
    std::vector<std::int16_t> m_scratch;
};

}  // namespace os::audio
