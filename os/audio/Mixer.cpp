/*
 * Plays decoded audio through OpenAL, keeping sounds, sound groups and channel groups in tables
 * keyed by id and channels in a fixed array of slots. init opens the device and sizes the slots;
 * createSound decodes a file whole or keeps its decoder for streaming; playSound claims a free
 * slot and hands back a channel id. Samples flow from produce through the shared scratch buffer
 * into a slot's small queue of OpenAL buffers, and fill tops that queue up. update has to be
 * called regularly: it takes back played buffers, refills queues and frees slots that have
 * finished. Pausing or changing the volume of a group touches every channel in use, since both are
 * inherited down the group tree.
 */
#include "os/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

namespace os::audio {

namespace {

// The upper limit that init accepts for the number of slots. The two rates below bound only what
// setLoopbackRate accepts.
constexpr int kMaxChannels = 4096;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;

// Rejects NaN, infinities and negative values before they can reach a gain product. Values above 1
// pass here and are cut by clampVolume, so setting 1.5 succeeds and stores 1.0.
[[nodiscard]] bool validVolume(float volume) {
    return std::isfinite(volume) && volume >= 0.0F;
}

// Full volume is the most any channel or group gives: a loud group does not make up for a quiet channel.
[[nodiscard]] float clampVolume(float volume) {
    return std::min(volume, 1.0F);
}

}  // namespace

// On a mixer that was not initialized, or is closed already, close answers NotInitialized and
// touches nothing, so the result can be dropped.
Mixer::~Mixer() {
    (void)close();
}

// ---------------------------------------------------------------------------------------------------
// Lookups

Mixer::Slot* Mixer::liveSlot(std::uint64_t channel) {
    // A channel id packs the slot index into the low 32 bits and the slot's generation into the
    // high 32: 0x0000000300000005 is slot 5 in generation 3.
    const auto index = static_cast<std::uint32_t>(channel & 0xFFFFFFFFU);
    const auto generation = static_cast<std::uint32_t>(channel >> 32U);
    if (index >= m_slots.size()) {
        return nullptr;
    }
    Slot& slot = m_slots[index];
    // stopSlot moves the generation on, so an id from an earlier use of the slot fails here even
    // while a new channel plays in it. The pointer is good only until the slot is stopped or the
    // slots are rebuilt.
    return slot.in_use && slot.generation == generation ? &slot : nullptr;
}

// The cast only shares the lookup with the version above, which changes nothing itself.
const Mixer::Slot* Mixer::liveSlot(std::uint64_t channel) const {
    return const_cast<Mixer*>(this)->liveSlot(channel);
}

// Null for an unknown id. close empties the group table, so the group calls answer InvalidHandle
// after it without looking at m_initialized.
Mixer::GroupState* Mixer::findGroup(std::uint64_t group) {
    const auto found = m_groups.find(group);
    return found == m_groups.end() ? nullptr : &found->second;
}

const Mixer::GroupState* Mixer::findGroup(std::uint64_t group) const {
    return const_cast<Mixer*>(this)->findGroup(group);
}

// A handle counts only when the mixer behind it is this very one. A handle from another system, or
// one whose system is gone, gives 0, the id used for "no object", so ids of two systems cannot be
// mixed up.
std::uint64_t Mixer::ownId(const Handle& handle) const {
    const std::shared_ptr<Mixer> owner = handle.mixer();
    return owner.get() == this ? handle.id() : 0;
}

// OpenAL calls on sources and buffers act on whichever context is current, so every path that
// makes such calls has to come through here first.
void Mixer::makeCurrent() const {
    // The context is process-wide state of the library, and each system has its own.
    if (m_context != nullptr && alcGetCurrentContext() != m_context) {
        alcMakeContextCurrent(m_context);
    }
}

// ---------------------------------------------------------------------------------------------------
// System

Result Mixer::setOutput(OutputType output) {
    // init chooses the kind of device from this value, so it is frozen once the device is open.
    if (m_initialized) {
        return Result::AlreadyInitialized;
    }
    m_output = output;
    return Result::Ok;
}

Result Mixer::setDSPBufferSize(unsigned length, int count) {
    if (m_initialized) {
        return Result::AlreadyInitialized;
    }
    // Accepts lengths of 1 to 65536 and counts of 2 to 16. Ruling out a zero length also protects
    // init, which divides the device rate by it.
    if (length == 0 || length > 65536 || count < 2 || count > 16) {
        return Result::InvalidParameter;
    }
    m_dsp_length = length;
    m_dsp_count = count;
    // Lets init tell a size that was asked for from the default, and leave the refresh rate to the
    // library when nobody set one.
    m_dsp_set = true;
    return Result::Ok;
}

Result Mixer::getDSPBufferSize(unsigned* length, int* count) const {
    if (length != nullptr) {
        *length = m_dsp_length;
    }
    if (count != nullptr) {
        *count = m_dsp_count;
    }
    return Result::Ok;
}

Result Mixer::setLoopbackRate(int rate) {
    if (m_initialized) {
        return Result::AlreadyInitialized;
    }
    if (rate < kMinRate || rate > kMaxRate) {
        return Result::InvalidParameter;
    }
    m_loopback_rate = rate;
    return Result::Ok;
}

// Opens the device, creates the context and then builds the tables. Each failure after the device
// is opened closes it again and nulls m_device, so a failed init leaves the mixer uninitialized
// and init can be tried once more.
Result Mixer::init(int maxChannels, const SessionSettings& session) {
    if (m_initialized) {
        return Result::AlreadyInitialized;
    }
    if (maxChannels < 1 || maxChannels > kMaxChannels) {
        return Result::InvalidParameter;
    }
    const bool loopback = m_output == OutputType::Loopback;
    m_device = loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
    if (m_device == nullptr) {
        return Result::OutputFailed;
    }
    // A loopback device renders only in the format its context is created with, so stereo float at
    // the chosen rate is checked before the context is made.
    if (loopback && alcIsRenderFormatSupportedSOFT(m_device, m_loopback_rate, ALC_STEREO_SOFT,
                                                   ALC_FLOAT_SOFT) == ALC_FALSE) {
        alcCloseDevice(m_device);
        m_device = nullptr;
        return Result::OutputFailed;
    }
    // The attributes are pairs of key and value. The mono entry asks the library for as many
    // sources as there are slots.
    std::vector<ALCint> attributes = {ALC_MONO_SOURCES, maxChannels, ALC_STEREO_SOURCES, 0};
    if (alcIsExtensionPresent(m_device, "ALC_SOFT_HRTF") == ALC_TRUE) {
        // Output for speakers, never a headphone rendering that colours the signal.
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    }
    if (loopback) {
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_FREQUENCY, m_loopback_rate});
    } else if (m_dsp_set) {
        // The refresh rate is how many buffers of m_dsp_length frames fit in a second: 44100 /
        // 1024 gives 43. A length above the rate, such as 65536 at 44100, would give 0 and is
        // raised to 1. A device that reports no rate is taken as 44100.
        ALCint rate = 0;
        alcGetIntegerv(m_device, ALC_FREQUENCY, 1, &rate);
        rate = rate > 0 ? rate : 44100;
        attributes.insert(attributes.end(),
                          {ALC_REFRESH, std::max<ALCint>(1, rate / static_cast<ALCint>(m_dsp_length))});
    }
    // The library reads pairs until it meets a zero key, so this has to be the last thing added.
    attributes.push_back(0);
    m_context = alcCreateContext(m_device, attributes.data());
    if (m_context == nullptr) {
        alcCloseDevice(m_device);
        m_device = nullptr;
        return Result::OutputFailed;
    }
    // The context has to be current before the distance model is set, because that setting belongs
    // to the context.
    makeCurrent();
    // Channels are not placed in space: every one sounds at its own volume, wherever "it" is.
    alDistanceModel(AL_NONE);
    m_session = session;
    // The master group is the root of the tree: new groups hang under it and channels start in it.
    // It cannot be released or moved.
    m_master = nextId();
    m_groups.emplace(m_master, GroupState{});
    m_slots.assign(static_cast<std::size_t>(maxChannels), Slot{});
    // Room for one chunk in stereo, the widest layout the decoder gives. fill and produce use this
    // one buffer for all slots in turn.
    m_scratch.assign(static_cast<std::size_t>(kChunkFrames) * 2, 0);
    m_initialized = true;
    return Result::Ok;
}

// Tears down in order of dependence: channels, sources, buffers, tables, context, device. Handles
// still held afterwards find empty tables.
Result Mixer::close() {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    makeCurrent();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        // stopSlot looks the sound up in m_sounds and takes the buffers off the source, so it runs
        // before the tables are cleared and before the buffers are deleted.
        if (slot.in_use) {
            stopSlot(i);
        }
        // A slot that is not in use may still own a source, because playSound creates one at the
        // slot's first use and stopSlot leaves it for the next channel. Sources go before buffers,
        // as OpenAL refuses to delete a buffer that is still attached.
        if (slot.source != 0) {
            alDeleteSources(1, &slot.source);
            alDeleteBuffers(kQueueLength, slot.buffers.data());
        }
    }
    m_slots.clear();
    m_sounds.clear();
    m_sound_groups.clear();
    m_groups.clear();
    m_master = 0;
    // A context must not be current when it is destroyed. The test leaves alone a context that
    // another system has made current since.
    if (alcGetCurrentContext() == m_context) {
        alcMakeContextCurrent(nullptr);
    }
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_initialized = false;
    return Result::Ok;
}

// The heartbeat of playback: without it queues are not topped up and finished channels keep their
// slots, unless channelIsPlaying is asked about them.
Result Mixer::update() {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    makeCurrent();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].in_use) {
            service(i);
        }
    }
    return Result::Ok;
}

Result Mixer::getMasterChannelGroup(ChannelGroup* group) const {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (group != nullptr) {
        *group = ChannelGroup(const_cast<Mixer*>(this)->weak_from_this(), m_master);
    }
    return Result::Ok;
}

Result Mixer::createChannelGroup(ChannelGroup* group) {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (group == nullptr) {
        return Result::InvalidParameter;
    }
    const std::uint64_t id = nextId();
    GroupState state;
    // The link is kept on both sides, parent here and children below. Gain and pause walk up
    // through parent, while groupRelease walks down through children, so the two must agree.
    state.parent = m_master;
    m_groups.emplace(id, std::move(state));
    m_groups.at(m_master).children.push_back(id);
    *group = ChannelGroup(weak_from_this(), id);
    return Result::Ok;
}

Result Mixer::createSoundGroup(SoundGroup* group) {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (group == nullptr) {
        return Result::InvalidParameter;
    }
    const std::uint64_t id = nextId();
    m_sound_groups.emplace(id, SoundGroupState{});
    *group = SoundGroup(weak_from_this(), id);
    return Result::Ok;
}

// Blanks *sound before anything can fail, so the caller holds a null handle on every error. A
// stream keeps its decoder and decodes as it plays; any other sound is decoded whole here and its
// decoder dropped.
Result Mixer::createSound(const std::string& path, SoundMode mode, const CreateSoundInfo* info, bool stream,
                          Sound* sound) {
    if (sound != nullptr) {
        *sound = Sound();
    }
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (sound == nullptr) {
        return Result::InvalidParameter;
    }
    Decoder::Options options;
    options.mpeg = info != nullptr && info->suggested_format == CreateSoundInfo::Format::Mpeg;
    std::unique_ptr<ByteSource> bytes = ByteSource::openFile(path);
    if (!bytes) {
        return Result::FileNotFound;
    }
    Result opened = Result::Ok;
    std::unique_ptr<Decoder> decoder = Decoder::open(std::move(bytes), options, &opened);
    if (!decoder) {
        return opened;
    }
    SoundState state;
    state.stream = stream;
    state.loops = mode == SoundMode::LoopNormal;
    state.channels = decoder->channels();
    state.rate = decoder->sampleRate();
    // The decoder gives 16-bit samples in mono or stereo only, so these two formats cover every
    // file.
    state.format = state.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    if (stream) {
        state.decoder = std::move(decoder);
    } else {
        // The limit is in bytes but readAll counts frames: a mono frame takes 2 bytes and a stereo
        // frame 4, so a stereo sound may have half as many frames.
        const std::size_t maxFrames =
            kMaxWholeSoundBytes / (sizeof(std::int16_t) * static_cast<std::size_t>(state.channels));
        if (const Result read = decoder->readAll(state.samples, maxFrames); read != Result::Ok) {
            return read;
        }
        if (state.samples.empty()) {
            return Result::FileBad;
        }
    }
    const std::uint64_t id = nextId();
    m_sounds.emplace(id, std::move(state));
    *sound = Sound(weak_from_this(), id);
    return Result::Ok;
}

// Takes the lowest free slot and starts the channel at once unless it is paused. A playing channel
// is not pushed out to make room: with all slots in use the answer is ChannelsExhausted.
Result Mixer::playSound(const Sound& sound, bool paused, Channel* channel) {
    if (channel != nullptr) {
        *channel = Channel();
    }
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    const std::uint64_t soundId = ownId(sound);
    const auto found = m_sounds.find(soundId);
    if (found == m_sounds.end()) {
        return Result::InvalidHandle;
    }
    SoundState& state = found->second;
    const auto free =
        std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return !slot.in_use; });
    if (free == m_slots.end()) {
        return Result::ChannelsExhausted;
    }
    const auto index = static_cast<std::size_t>(free - m_slots.begin());
    Slot& slot = *free;
    makeCurrent();
    // Sources and buffers are made the first time a slot is used and kept until close, so later
    // plays in the same slot create nothing.
    if (slot.source == 0) {
        (void)alGetError();
        // The error flag was cleared just above, so the checks below report only these creations
        // and not an older failure.
        alGenSources(1, &slot.source);
        if (alGetError() != AL_NO_ERROR) {
            slot.source = 0;
            return Result::OutputError;
        }
        alGenBuffers(kQueueLength, slot.buffers.data());
        if (alGetError() != AL_NO_ERROR) {
            // Without its buffers the source is useless. Deleting it and zeroing the name makes
            // the next play in this slot try both again.
            alDeleteSources(1, &slot.source);
            slot.source = 0;
            return Result::OutputError;
        }
        // A position of zero relative to the listener keeps the source at the listener wherever
        // that is.
        alSourcei(slot.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(slot.source, AL_POSITION, 0.0F, 0.0F, 0.0F);
        // Looping is done by queueing the samples again pass after pass; a source looping on its
        // own would repeat whatever its queue happens to hold.
        alSourcei(slot.source, AL_LOOPING, AL_FALSE);
        // Stereo files play as they are, left to the left and right to the right.
        alSourcei(slot.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    // A stream has a single decoder and so a single read position, which two channels cannot
    // share: playing it again stops the channel it was playing on.
    if (state.stream) {
        if (liveSlot(state.streaming_channel) != nullptr) {
            stopSlot(static_cast<std::size_t>(state.streaming_channel & 0xFFFFFFFFU));
        }
        // A decoder not yet played from still stands at its first sample, so only later plays need
        // to rewind.
        if (state.decoder_used && !state.decoder->rewind()) {
            return Result::FileBad;
        }
        state.decoder_used = true;
        state.streaming_channel = channelId(static_cast<std::uint32_t>(index), slot.generation);
    }
    // From here until the slot is stopped, each of its buffers is either spare or queued, so
    // spare_count + queued stays equal to kQueueLength.
    slot.spare = slot.buffers;
    slot.spare_count = kQueueLength;
    slot.queued = 0;
    slot.in_use = true;
    slot.sound = soundId;
    slot.group = m_master;
    slot.paused = paused;
    slot.volume = 1.0F;
    // -1 loops without end and 0 plays once; a positive count is the number of further passes
    // still to start.
    slot.loop_count = state.loops ? -1 : 0;
    slot.cursor = 0;
    slot.pass = 0;
    slot.pass_frames = 0;
    slot.data_ended = false;
    // Fills the queue and starts the source straight away, so an unpaused sound does not wait for
    // the next update. A paused one gets its gain but no samples yet.
    apply(slot);
    if (channel != nullptr) {
        *channel = Channel(weak_from_this(), channelId(static_cast<std::uint32_t>(index), slot.generation));
    }
    return Result::Ok;
}

// Pulls mixed output instead of letting a device play it. The context was made as stereo float, so
// `out` needs room for frames * 2 floats.
Result Mixer::renderSamples(float* out, std::size_t frames) {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (m_output != OutputType::Loopback) {
        return Result::Unsupported;
    }
    // The library takes the count as a signed ALCsizei; a larger one would turn negative in the
    // cast below.
    if (out == nullptr || frames > static_cast<std::size_t>(std::numeric_limits<ALCsizei>::max())) {
        return Result::InvalidParameter;
    }
    makeCurrent();
    alcRenderSamplesSOFT(m_device, out, static_cast<ALCsizei>(frames));
    return Result::Ok;
}

Result Mixer::getOutputFormat(int* rate, int* channels) const {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (rate != nullptr) {
        ALCint value = 0;
        alcGetIntegerv(m_device, ALC_FREQUENCY, 1, &value);
        *rate = value;
    }
    if (channels != nullptr) {
        *channels = 2;
    }
    return Result::Ok;
}

Result Mixer::getOtherAudioPlaying(bool* playing) const {
    if (playing != nullptr) {
        *playing = false;
    }
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    if (playing != nullptr) {
        *playing = m_other_audio_playing;
    }
    return Result::Ok;
}

Result Mixer::setMixWithOthers(bool mix) {
    m_session.mix_with_others = mix;
    return Result::Ok;
}

Result Mixer::getSessionSettings(SessionSettings* session) const {
    if (session != nullptr) {
        *session = m_session;
    }
    return Result::Ok;
}

Result Mixer::restartOutput() {
    if (!m_initialized) {
        return Result::NotInitialized;
    }
    // A loopback device has no running output to restart, and without the extension there is no
    // way to pause one; both count as success.
    if (m_output == OutputType::Loopback ||
        alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device") != ALC_TRUE) {
        return Result::Ok;
    }
    alcDevicePauseSOFT(m_device);
    alcDeviceResumeSOFT(m_device);
    return alcGetError(m_device) == ALC_NO_ERROR ? Result::Ok : Result::OutputError;
}

// ---------------------------------------------------------------------------------------------------
// Channel groups

bool Mixer::isWithin(std::uint64_t group, std::uint64_t ancestor) const {
    // Climbs from the group through its parents, so a group lies within itself. The climb ends at
    // parent 0 or at an id that is not in the table.
    for (std::uint64_t at = group; at != 0;) {
        if (at == ancestor) {
            return true;
        }
        const GroupState* state = findGroup(at);
        at = state != nullptr ? state->parent : 0;
    }
    return false;
}

Result Mixer::groupAdd(std::uint64_t parent, const ChannelGroup& child) {
    const std::uint64_t childId = ownId(child);
    GroupState* parentState = findGroup(parent);
    GroupState* childState = findGroup(childId);
    if (parentState == nullptr || childState == nullptr) {
        return Result::InvalidHandle;
    }
    // Refuses to make a loop in the tree, in which the walks up through parents would not end.
    // With B under A, adding A to B finds B within A and fails; adding a group to itself fails the
    // same way.
    if (childId == m_master || isWithin(parent, childId)) {
        return Result::InvalidParameter;
    }
    // Taken out of the old parent before joining the new one, so a group is in one list of
    // children at a time. Adding it again to its present parent only moves it to the end.
    if (GroupState* old = findGroup(childState->parent)) {
        std::erase(old->children, childId);
    }
    childState->parent = parent;
    parentState->children.push_back(childId);
    // The moved group's channels now inherit volume and pause from other ancestors.
    applyAll();
    return Result::Ok;
}

Result Mixer::groupSetPaused(std::uint64_t group, bool paused) {
    GroupState* state = findGroup(group);
    if (state == nullptr) {
        return Result::InvalidHandle;
    }
    // The engine sets some groups every frame; only a change needs the channels touched.
    if (state->paused != paused) {
        state->paused = paused;
        applyAll();
    }
    return Result::Ok;
}

// Reports the group's own flag; a group that is silent only because an ancestor is paused still
// reads false.
Result Mixer::groupGetPaused(std::uint64_t group, bool* paused) const {
    const GroupState* state = findGroup(group);
    if (state == nullptr) {
        return Result::InvalidHandle;
    }
    if (paused != nullptr) {
        *paused = state->paused;
    }
    return Result::Ok;
}

Result Mixer::groupSetVolume(std::uint64_t group, float volume) {
    GroupState* state = findGroup(group);
    if (state == nullptr) {
        return Result::InvalidHandle;
    }
    if (!validVolume(volume)) {
        return Result::InvalidParameter;
    }
    // Compares after clamping, so setting 1.5 on a group already at 1.0 touches no channel.
    if (state->volume != clampVolume(volume)) {
        state->volume = clampVolume(volume);
        applyAll();
    }
    return Result::Ok;
}

Result Mixer::groupGetVolume(std::uint64_t group, float* volume) const {
    const GroupState* state = findGroup(group);
    if (state == nullptr) {
        return Result::InvalidHandle;
    }
    if (volume != nullptr) {
        *volume = state->volume;
    }
    return Result::Ok;
}

// Stops each channel in use that the test picks. The test is a plain function pointer, so callers
// cannot capture and pass the id they look for as `key`. stopSlot does not resize the slots, so
// walking them meanwhile is fine.
void Mixer::stopWhere(bool (*test)(const Mixer&, const Slot&, std::uint64_t), std::uint64_t key) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].in_use && test(*this, m_slots[i], key)) {
            stopSlot(i);
        }
    }
}

Result Mixer::groupStop(std::uint64_t group) {
    if (findGroup(group) == nullptr) {
        return Result::InvalidHandle;
    }
    // Channels in nested groups stop too, because isWithin climbs from the channel's own group.
    stopWhere([](const Mixer& mixer, const Slot& slot,
                 std::uint64_t key) { return mixer.isWithin(slot.group, key); },
              group);
    return Result::Ok;
}

// Removes only the group: its child groups and its channels move to the master group, not to the
// released group's parent, and keep playing.
Result Mixer::groupRelease(std::uint64_t group) {
    GroupState* state = findGroup(group);
    if (state == nullptr) {
        return Result::InvalidHandle;
    }
    if (group == m_master) {
        return Result::InvalidParameter;
    }
    GroupState& master = m_groups.at(m_master);
    for (const std::uint64_t child : state->children) {
        m_groups.at(child).parent = m_master;
        master.children.push_back(child);
    }
    if (GroupState* parent = findGroup(state->parent)) {
        std::erase(parent->children, group);
    }
    // A channel left with the erased id would find no group when its gain is worked out, and would
    // so escape the master's volume and pause.
    for (Slot& slot : m_slots) {
        if (slot.in_use && slot.group == group) {
            slot.group = m_master;
        }
    }
    // `state` points into the table and dies here, so its children and parent are dealt with
    // first.
    m_groups.erase(group);
    applyAll();
    return Result::Ok;
}

// ---------------------------------------------------------------------------------------------------
// Sound groups

Result Mixer::soundGroupStop(std::uint64_t group) {
    if (m_sound_groups.find(group) == m_sound_groups.end()) {
        return Result::InvalidHandle;
    }
    // Slots do not record a sound group, so the test goes through the slot's sound to find it.
    stopWhere(
        [](const Mixer& mixer, const Slot& slot, std::uint64_t key) {
            const auto sound = mixer.m_sounds.find(slot.sound);
            return sound != mixer.m_sounds.end() && sound->second.sound_group == key;
        },
        group);
    return Result::Ok;
}

Result Mixer::soundGroupGetNumSounds(std::uint64_t group, int* count) const {
    const auto found = m_sound_groups.find(group);
    if (found == m_sound_groups.end()) {
        return Result::InvalidHandle;
    }
    if (count != nullptr) {
        *count = static_cast<int>(found->second.sounds.size());
    }
    return Result::Ok;
}

// Sounds are listed in the order they joined, and removing one moves the later ones down: of three
// sounds, once index 0 is released, the former index 1 is at index 0.
Result Mixer::soundGroupGetSound(std::uint64_t group, int index, Sound* sound) const {
    if (sound != nullptr) {
        *sound = Sound();
    }
    const auto found = m_sound_groups.find(group);
    if (found == m_sound_groups.end()) {
        return Result::InvalidHandle;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= found->second.sounds.size()) {
        return Result::InvalidParameter;
    }
    if (sound != nullptr) {
        *sound = Sound(const_cast<Mixer*>(this)->weak_from_this(),
                       found->second.sounds[static_cast<std::size_t>(index)]);
    }
    return Result::Ok;
}

Result Mixer::soundGroupRelease(std::uint64_t group) {
    const auto found = m_sound_groups.find(group);
    if (found == m_sound_groups.end()) {
        return Result::InvalidHandle;
    }
    // The sounds outlive the group and any channels go on playing. The lookup with at relies on
    // soundRelease taking a sound off its group's list before erasing it.
    for (const std::uint64_t sound : found->second.sounds) {
        m_sounds.at(sound).sound_group = 0;
    }
    m_sound_groups.erase(found);
    return Result::Ok;
}

// ---------------------------------------------------------------------------------------------------
// Sounds

Result Mixer::soundSetGroup(std::uint64_t sound, const SoundGroup& group) {
    const auto found = m_sounds.find(sound);
    if (found == m_sounds.end()) {
        return Result::InvalidHandle;
    }
    const std::uint64_t groupId = ownId(group);
    const auto target = m_sound_groups.find(groupId);
    // A null handle means "no group" and only takes the sound out of the one it is in. A handle
    // that names something but finds no group is an error, reported before anything changes.
    if (!group.isNull() && target == m_sound_groups.end()) {
        return Result::InvalidHandle;
    }
    SoundState& state = found->second;
    // Leaving the old group first keeps a sound in one list at most; setting the same group again
    // moves the sound to the end instead of listing it twice.
    if (const auto old = m_sound_groups.find(state.sound_group); old != m_sound_groups.end()) {
        std::erase(old->second.sounds, sound);
    }
    state.sound_group = 0;
    if (target != m_sound_groups.end()) {
        target->second.sounds.push_back(sound);
        state.sound_group = groupId;
    }
    return Result::Ok;
}

Result Mixer::soundGetGroup(std::uint64_t sound, SoundGroup* group) const {
    if (group != nullptr) {
        *group = SoundGroup();
    }
    const auto found = m_sounds.find(sound);
    if (found == m_sounds.end()) {
        return Result::InvalidHandle;
    }
    if (group != nullptr && found->second.sound_group != 0) {
        *group = SoundGroup(const_cast<Mixer*>(this)->weak_from_this(), found->second.sound_group);
    }
    return Result::Ok;
}

Result Mixer::soundGetFormat(std::uint64_t sound, int* channels, int* rate) const {
    const auto found = m_sounds.find(sound);
    if (found == m_sounds.end()) {
        return Result::InvalidHandle;
    }
    if (channels != nullptr) {
        *channels = found->second.channels;
    }
    if (rate != nullptr) {
        *rate = found->second.rate;
    }
    return Result::Ok;
}

Result Mixer::soundGetLength(std::uint64_t sound, std::size_t* frames) const {
    const auto found = m_sounds.find(sound);
    if (found == m_sounds.end()) {
        return Result::InvalidHandle;
    }
    // A stream is decoded as it plays, so its length is not known here.
    if (found->second.stream) {
        return Result::Unsupported;
    }
    if (frames != nullptr) {
        *frames = found->second.samples.size() / static_cast<std::size_t>(found->second.channels);
    }
    return Result::Ok;
}

Result Mixer::soundRelease(std::uint64_t sound) {
    const auto found = m_sounds.find(sound);
    if (found == m_sounds.end()) {
        return Result::InvalidHandle;
    }
    // Channels go first: fill and produce look their sound up with at, which throws when the sound
    // has gone.
    stopWhere([](const Mixer& /*mixer*/, const Slot& slot, std::uint64_t key) { return slot.sound == key; },
              sound);
    if (const auto group = m_sound_groups.find(found->second.sound_group); group != m_sound_groups.end()) {
        std::erase(group->second.sounds, sound);
    }
    m_sounds.erase(found);
    return Result::Ok;
}

// ---------------------------------------------------------------------------------------------------
// Channels

Result Mixer::channelSetGroup(std::uint64_t channel, const ChannelGroup& group) {
    Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    // A null handle sends the channel back to the master group, while a handle from another system
    // becomes id 0 and is refused.
    const std::uint64_t groupId = group.isNull() ? m_master : ownId(group);
    if (findGroup(groupId) == nullptr) {
        return Result::InvalidHandle;
    }
    slot->group = groupId;
    apply(*slot);
    return Result::Ok;
}

Result Mixer::channelGetGroup(std::uint64_t channel, ChannelGroup* group) const {
    if (group != nullptr) {
        *group = ChannelGroup();
    }
    const Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    if (group != nullptr) {
        *group = ChannelGroup(const_cast<Mixer*>(this)->weak_from_this(), slot->group);
    }
    return Result::Ok;
}

Result Mixer::channelSetPaused(std::uint64_t channel, bool paused) {
    Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    slot->paused = paused;
    apply(*slot);
    return Result::Ok;
}

Result Mixer::channelGetPaused(std::uint64_t channel, bool* paused) const {
    const Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    if (paused != nullptr) {
        *paused = slot->paused;
    }
    return Result::Ok;
}

Result Mixer::channelSetLoopCount(std::uint64_t channel, int count) {
    Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    if (count < -1) {
        return Result::InvalidParameter;
    }
    SoundState& sound = m_sounds.at(slot->sound);
    // endOfPass checks the sound's own loop setting first, so for a sound made without looping the
    // count is only stored and reported.
    if (!sound.loops) {
        slot->loop_count = count;
        return Result::Ok;
    }
    makeCurrent();
    // Takes played buffers off first, so that queue[0] belongs to the pass being heard now.
    unqueueProcessed(*slot);
    // Passes the queue already runs ahead of what is heard: each one counts as a loop taken.
    const std::int64_t playing = slot->queued > 0 ? slot->queue[0].pass : slot->pass;
    // How many passes production has run ahead of the ear. With pass 2 being heard and pass 4
    // being produced this is 2.
    const std::int64_t ahead = slot->pass - playing;
    if (count == -1 || count > ahead) {
        slot->loop_count = count == -1 ? -1 : static_cast<int>(count - ahead);
        if (slot->data_ended) {
            // The last pass was queued as the last: this one now continues.
            slot->data_ended = false;
            if (!startNextPass(*slot, sound)) {
                slot->data_ended = true;
            }
        }
    } else if (count == ahead) {
        // The passes already begun are exactly those asked for, so they run out and no other
        // starts. In the example above, a count of 2 lets passes 3 and 4 finish.
        slot->loop_count = 0;
    } else {
        // More was queued than is now wanted, so the surplus comes out of the queue. In the
        // example above, a count of 1 keeps the buffers up to pass 3 and drops those of pass 4;
        // nothing further is produced.
        cutAfter(*slot, playing + count);
        slot->loop_count = 0;
        slot->data_ended = true;
    }
    apply(*slot);
    return Result::Ok;
}

Result Mixer::channelGetLoopCount(std::uint64_t channel, int* count) const {
    const Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    if (count != nullptr) {
        *count = slot->loop_count;
    }
    return Result::Ok;
}

Result Mixer::channelSetVolume(std::uint64_t channel, float volume) {
    Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    if (!validVolume(volume)) {
        return Result::InvalidParameter;
    }
    slot->volume = clampVolume(volume);
    apply(*slot);
    return Result::Ok;
}

Result Mixer::channelGetVolume(std::uint64_t channel, float* volume) const {
    const Slot* slot = liveSlot(channel);
    if (slot == nullptr) {
        return Result::InvalidHandle;
    }
    if (volume != nullptr) {
        *volume = slot->volume;
    }
    return Result::Ok;
}

// Unlike the other channel calls, this answers Ok with false for a channel that has ended. It
// services the channel first, so an end is noticed without waiting for update.
Result Mixer::channelIsPlaying(std::uint64_t channel, bool* playing) {
    if (playing != nullptr) {
        *playing = false;
    }
    const auto index = static_cast<std::uint32_t>(channel & 0xFFFFFFFFU);
    const auto generation = static_cast<std::uint32_t>(channel >> 32U);
    // InvalidHandle is left for ids the slot cannot have given out yet. With the slot at
    // generation 5, an id of generation 4 is an ended channel and one of generation 6 is invalid.
    if (channel == 0 || index >= m_slots.size() || generation == 0 ||
        generation > m_slots[index].generation) {
        return Result::InvalidHandle;
    }
    if (liveSlot(channel) != nullptr) {
        makeCurrent();
        service(index);
    }
    if (playing != nullptr) {
        *playing = liveSlot(channel) != nullptr;
    }
    return Result::Ok;
}

Result Mixer::channelStop(std::uint64_t channel) {
    if (liveSlot(channel) == nullptr) {
        return Result::InvalidHandle;
    }
    stopSlot(static_cast<std::size_t>(channel & 0xFFFFFFFFU));
    return Result::Ok;
}

// ---------------------------------------------------------------------------------------------------
// Playback

bool Mixer::effectivelyPaused(const Slot& slot) const {
    if (slot.paused) {
        return true;
    }
    for (std::uint64_t at = slot.group; at != 0;) {
        const GroupState* state = findGroup(at);
        if (state == nullptr) {
            break;
        }
        if (state->paused) {
            return true;
        }
        at = state->parent;
    }
    return false;
}

// Multiplies the channel's volume by that of each group up to the master: a channel at 0.5 in a
// group at 0.5 under a master at 1.0 plays at 0.25.
float Mixer::effectiveGain(const Slot& slot) const {
    float gain = slot.volume;
    for (std::uint64_t at = slot.group; at != 0;) {
        const GroupState* state = findGroup(at);
        if (state == nullptr) {
            break;
        }
        gain *= state->volume;
        at = state->parent;
    }
    return gain;
}

// Brings the OpenAL source in line with the slot after a change to its volume, pause, group or
// loop count. The gain is set before anything starts, so the first samples already have the right
// loudness.
void Mixer::apply(Slot& slot) {
    makeCurrent();
    alSourcef(slot.source, AL_GAIN, effectiveGain(slot));
    ALint state = AL_INITIAL;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (effectivelyPaused(slot)) {
        // Only a playing source is paused. Its queue stays as it is, and nothing is added while
        // the channel is paused.
        if (state == AL_PLAYING) {
            alSourcePause(slot.source);
        }
        return;
    }
    fill(slot);
    if (slot.queued > 0 && state != AL_PLAYING) {
        alSourcePlay(slot.source);
    }
}

void Mixer::applyAll() {
    for (Slot& slot : m_slots) {
        if (slot.in_use) {
            apply(slot);
        }
    }
}

// One round of upkeep for a slot in use. Played buffers are taken back before filling, because
// they are the ones fill needs.
void Mixer::service(std::size_t index) {
    Slot& slot = m_slots[index];
    unqueueProcessed(slot);
    const bool paused = effectivelyPaused(slot);
    if (!paused) {
        fill(slot);
    }
    // The data may end well before the sound does: the slot is freed only when the last queued
    // buffer has been played too.
    if (slot.queued == 0 && slot.data_ended) {
        stopSlot(index);
        return;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    // A source stops by itself when its queue ran dry before this call came: it goes on with what was
    // queued since.
    if (!paused && slot.queued > 0 && state != AL_PLAYING) {
        alSourcePlay(slot.source);
    }
}

// Returns played buffers to the spare list. OpenAL gives them back oldest first, so dropping the
// front entry of slot.queue keeps that copy in step with the real queue.
void Mixer::unqueueProcessed(Slot& slot) {
    ALint processed = 0;
    alGetSourcei(slot.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && slot.queued > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(slot.source, 1, &buffer);
        std::move(slot.queue.begin() + 1, slot.queue.begin() + slot.queued, slot.queue.begin());
        --slot.queued;
        slot.spare[static_cast<std::size_t>(slot.spare_count++)] = buffer;
    }
}

// Queues chunks until no buffer is spare or the data has ended. A buffer holds samples of one pass
// only, which is what lets cutAfter remove whole passes.
void Mixer::fill(Slot& slot) {
    const SoundState& sound = m_sounds.at(slot.sound);
    while (!slot.data_ended && slot.spare_count > 0) {
        std::int64_t pass = 0;
        const std::size_t frames = produce(slot, kChunkFrames, &pass);
        // This cannot go round for ever: either the data is now marked as ended or a new pass has
        // begun, and startNextPass refuses to follow a pass that gave no frames.
        if (frames == 0) {
            continue;  // the pass ended on a chunk boundary: the next call starts the next pass or ends
        }
        const ALuint buffer = slot.spare[static_cast<std::size_t>(--slot.spare_count)];
        // OpenAL copies the samples during this call, so the scratch buffer is free for the next
        // chunk or another slot.
        alBufferData(
            buffer, sound.format, m_scratch.data(),
            static_cast<ALsizei>(frames * static_cast<std::size_t>(sound.channels) * sizeof(std::int16_t)),
            sound.rate);
        alSourceQueueBuffers(slot.source, 1, &buffer);
        slot.queue[static_cast<std::size_t>(slot.queued++)] = Queued{buffer, static_cast<int>(frames), pass};
    }
}

// Puts up to `frames` frames into the scratch buffer and returns how many. *pass is set before the
// end of a pass is handled, so the frames carry the number of the pass they came from, even when
// the next one begins here.
std::size_t Mixer::produce(Slot& slot, std::size_t frames, std::int64_t* pass) {
    SoundState& sound = m_sounds.at(slot.sound);
    *pass = slot.pass;
    const auto channels = static_cast<std::size_t>(sound.channels);
    std::size_t got = 0;
    bool atEnd = false;
    if (sound.stream) {
        got = sound.decoder->read(m_scratch.data(), frames);
        // The decoder gives less than asked only at the end of the file. A stream that ends
        // exactly on a chunk is therefore found out one call later, by a read of 0 frames.
        atEnd = got < frames;
    } else {
        const std::size_t total = sound.samples.size() / channels;
        // The inner min keeps the unsigned subtraction from wrapping when the cursor is at or past
        // the end. With 10000 frames in all, the cursor at 8192 and 4096 asked for, it gives 1808.
        got = std::min(frames, total - std::min(total, slot.cursor));
        std::copy_n(sound.samples.begin() + static_cast<std::ptrdiff_t>(slot.cursor * channels),
                    got * channels, m_scratch.begin());
        slot.cursor += got;
        atEnd = slot.cursor >= total;
    }
    // Counted before endOfPass, because startNextPass uses this to tell an empty pass from one
    // that gave sound.
    slot.pass_frames += got;
    if (atEnd) {
        endOfPass(slot, sound);
    }
    return got;
}

// Starts another pass or marks the data as ended. A count of 2 goes to 1 and then to 0, which
// makes three passes in all; -1 is not counted down and so loops on.
void Mixer::endOfPass(Slot& slot, SoundState& sound) {
    if (sound.loops && slot.loop_count != 0 && startNextPass(slot, sound)) {
        if (slot.loop_count > 0) {
            --slot.loop_count;
        }
        return;
    }
    slot.data_ended = true;
}

// Moves production back to the first sample. False leaves the pass number and cursor unchanged; a
// stream that cannot rewind simply ends.
bool Mixer::startNextPass(Slot& slot, SoundState& sound) {
    // A pass that gave nothing would repeat forever without a sample.
    if (slot.pass_frames == 0 || (sound.stream && !sound.decoder->rewind())) {
        return false;
    }
    slot.cursor = 0;
    slot.pass_frames = 0;
    ++slot.pass;
    return true;
}

// Drops queued buffers of passes after lastPass while keeping the place being heard. Since it has
// to stop the source and rebuild the queue, it first notes the state and offset to carry on from.
void Mixer::cutAfter(Slot& slot, std::int64_t lastPass) {
    int keep = 0;
    // Passes are queued in rising order, so the buffers to keep are a run at the front.
    while (keep < slot.queued && slot.queue[static_cast<std::size_t>(keep)].pass <= lastPass) {
        ++keep;
    }
    if (keep == slot.queued) {
        return;
    }
    ALint state = AL_INITIAL;
    ALint offset = 0;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    alGetSourcei(slot.source, AL_SAMPLE_OFFSET, &offset);
    // Buffers cannot leave a queue while it plays; stopping marks all of them played.
    alSourceStop(slot.source);
    std::array<ALuint, kQueueLength> names{};
    alSourceUnqueueBuffers(slot.source, slot.queued, names.data());
    int first = 0;
    // The offset counts from the start of the whole queue, so buffers heard in full are skipped
    // and their frames taken off. With buffers of 1000 frames and an offset of 2300, two are
    // skipped and 300 remains.
    while (first < keep && offset >= slot.queue[static_cast<std::size_t>(first)].frames) {
        offset -= slot.queue[static_cast<std::size_t>(first)].frames;
        ++first;
    }
    std::array<Queued, kQueueLength> kept{};
    int count = 0;
    for (int i = 0; i < slot.queued; ++i) {
        const Queued& entry = slot.queue[static_cast<std::size_t>(i)];
        // Only buffers from the one being heard to the last one wanted go back on the queue; those
        // already heard and those cut become spare, which keeps every buffer accounted for.
        if (i >= first && i < keep) {
            kept[static_cast<std::size_t>(count++)] = entry;
            names[static_cast<std::size_t>(count - 1)] = entry.buffer;
        } else {
            slot.spare[static_cast<std::size_t>(slot.spare_count++)] = entry.buffer;
        }
    }
    slot.queue = kept;
    slot.queued = count;
    if (count > 0) {
        alSourceQueueBuffers(slot.source, count, names.data());
        // Set before playing, so the sound goes on from inside the buffer where it was stopped.
        alSourcei(slot.source, AL_SAMPLE_OFFSET, offset);
        if (state == AL_PLAYING) {
            alSourcePlay(slot.source);
        }
    }
}

// Ends a channel and frees its slot, keeping the source and buffers for the next one. Handles to
// the channel go dead here; anything needed from the slot has to be read before.
void Mixer::stopSlot(std::size_t index) {
    Slot& slot = m_slots[index];
    makeCurrent();
    // Stopping marks every queued buffer as played, and only then does OpenAL let them all be
    // unqueued.
    alSourceStop(slot.source);
    ALint queued = 0;
    alGetSourcei(slot.source, AL_BUFFERS_QUEUED, &queued);
    std::array<ALuint, kQueueLength> names{};
    alSourceUnqueueBuffers(slot.source, std::min<ALint>(queued, kQueueLength), names.data());
    alSourcei(slot.source, AL_BUFFER, 0);
    // Built from the old generation, before it moves on below, because that is the id the sound
    // holds.
    const std::uint64_t id = channelId(static_cast<std::uint32_t>(index), slot.generation);
    // Clears the sound's note of its streaming channel only if it still names this one. The sound
    // may be missing from the table, hence find and not at.
    if (const auto sound = m_sounds.find(slot.sound);
        sound != m_sounds.end() && sound->second.streaming_channel == id) {
        sound->second.streaming_channel = 0;
    }
    slot.in_use = false;
    slot.queued = 0;
    // The spare list is left empty here; playSound refills it from the slot's full set of buffers.
    slot.spare_count = 0;
    slot.sound = 0;
    // The old handle must never name the slot's next channel; 0 is kept for "no channel".
    slot.generation = slot.generation == std::numeric_limits<std::uint32_t>::max() ? 1 : slot.generation + 1;
}

}  // namespace os::audio
