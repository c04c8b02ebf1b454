#pragma once
// The audio system: one output (a sound device, or the loopback that renders into memory), a tree of
// channel groups under a master group, sounds made from files, and channels that play them.
//
// OpenAL Soft mixes: every channel is a mixer source fed from a short queue of buffers that update()
// tops up, decoding streams as they go (FFmpeg), so update must run at least every few tens of
// milliseconds while anything plays. The playback device mixes on a thread of its own; the loopback
// mixes only inside renderSamples, which makes its output a pure function of the calls made.
//
// Settings (setOutput, setDSPBufferSize) come before init. Main thread only. Objects handed out are
// handles (Handle.h): releasing the system makes all of them invalid.

#include <cstddef>
#include <memory>
#include <string>

#include "os/audio/Channel.h"
#include "os/audio/ChannelGroup.h"
#include "os/audio/Result.h"
#include "os/audio/Sound.h"
#include "os/audio/SoundGroup.h"

namespace os::audio {

class Mixer;

enum class OutputType {
    // The default sound device (ALSOFT_DRIVERS=null gives OpenAL Soft's null device, which plays in
    // real time into nothing).
    Automatic,
    // No device: renderSamples mixes on demand into the caller's memory, stereo 32-bit float.
    Loopback,
};

enum class SoundMode {
    LoopOff,     // one pass, whatever a channel's loop count says
    LoopNormal,  // a channel's loop count decides how often it repeats; new channels loop without end
};

// Extra facts about a file to be opened.
struct CreateSoundInfo {
    enum class Format { Unknown, Mpeg };
    Format suggested_format = Format::Unknown;
};

// How the program shares the audio output with other programs.
struct SessionSettings {
    // The kind of audio the program makes; 1 is ambient sound, which gives way to other programs.
    int category = 0;
    bool speaker_override = false;
    bool mix_with_others = false;
};

class System {
public:
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    // Releases the system.
    ~System();

    Result setOutput(OutputType output);
    [[nodiscard]] OutputType getOutput() const;
    // Mixing buffer of `length` frames in `count` buffers; without a call the device keeps its own.
    // The loopback renders whatever it is asked for at once, so there it only records the values.
    Result setDSPBufferSize(unsigned length, int count);
    Result getDSPBufferSize(unsigned* length, int* count) const;
    // Loopback output rate, before init; 44100 unless set.
    Result setLoopbackRate(int rate);

    // Opens the output with room for `maxChannels` channels playing at once and makes the master
    // group.
    Result init(int maxChannels, const SessionSettings& session = {});
    // Tops up every playing channel's queue and ends the channels whose sounds have played out.
    Result update();
    // Stops everything, releases every object and closes the output. Later calls answer
    // NotInitialized; handles answer InvalidHandle.
    Result release();

    Result getMasterChannelGroup(ChannelGroup* group) const;
    Result createChannelGroup(const std::string& name, ChannelGroup* group);
    Result createSoundGroup(const std::string& name, SoundGroup* group);
    // Opens the file and decodes it whole.
    Result createSound(const std::string& path, SoundMode mode, const CreateSoundInfo* info, Sound* sound);
    // Opens the file; it is decoded while it plays.
    Result createStream(const std::string& path, SoundMode mode, const CreateSoundInfo* info, Sound* sound);
    // A new channel of the sound in the master group, at volume 1, started paused when asked.
    Result playSound(const Sound& sound, bool paused, Channel* channel);

    // Loopback only: mixes the next `frames` stereo frames into `out` (2 * frames floats).
    Result renderSamples(float* out, std::size_t frames);
    // The output's rate and channel count.
    Result getOutputFormat(int* rate, int* channels) const;

    // Whether another program plays audio. NotInitialized while the output is not set up. A desktop
    // has no session that reports other programs' playback, so this answers what the program's host
    // last reported through setOtherAudioPlaying (nothing: false).
    Result getOtherAudioPlaying(bool* playing) const;
    void setOtherAudioPlaying(bool playing);
    // A desktop output always mixes with other programs; the setting is kept for those who ask.
    Result setMixWithOthers(bool mix);
    Result getSessionSettings(SessionSettings* session) const;
    // Stops the output device and starts it again (the loopback has nothing to restart).
    // NotInitialized while the output is not set up.
    Result restartOutput();

private:
    std::shared_ptr<Mixer> m_mixer;
};

}  // namespace os::audio
