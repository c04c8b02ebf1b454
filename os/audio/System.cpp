/*
 * Passes every call of the public audio interface on to one Mixer, which owns the device, the
 * groups, the sounds and the channels. Results come back unchanged, and no checks are made here.
 * The mixer exists from construction to destruction, so settings can be stored before init and
 * calls after release still reach an object that can answer them.
 */
#include "os/audio/System.h"

#include "os/audio/Mixer.h"

namespace os::audio {

// Shared ownership is required because Mixer derives from enable_shared_from_this. Building it
// opens no device; its device and context start out null.
System::System() : m_mixer(std::make_shared<Mixer>()) {}

// Closes explicitly, since another shared owner could keep the mixer alive past this object. After
// an earlier release() this closes a second time, so Mixer::close must accept repeated calls.
System::~System() {
    (void)release();
}

Result System::setOutput(OutputType output) {
    return m_mixer->setOutput(output);
}

OutputType System::getOutput() const {
    return m_mixer->getOutput();
}

Result System::setDSPBufferSize(unsigned length, int count) {
    return m_mixer->setDSPBufferSize(length, count);
}

Result System::getDSPBufferSize(unsigned* length, int* count) const {
    return m_mixer->getDSPBufferSize(length, count);
}

Result System::setLoopbackRate(int rate) {
    return m_mixer->setLoopbackRate(rate);
}

Result System::init(int maxChannels, const SessionSettings& session) {
    return m_mixer->init(maxChannels, session);
}

Result System::update() {
    return m_mixer->update();
}

// Keeps m_mixer set, so the other methods need no null check afterwards.
Result System::release() {
    return m_mixer->close();
}

Result System::getMasterChannelGroup(ChannelGroup* group) const {
    return m_mixer->getMasterChannelGroup(group);
}

// The name is dropped, so empty or duplicate names make no difference.
Result System::createChannelGroup(const std::string& /*name*/, ChannelGroup* group) {
    return m_mixer->createChannelGroup(group);
}

Result System::createSoundGroup(const std::string& /*name*/, SoundGroup* group) {
    return m_mixer->createSoundGroup(group);
}

Result System::createSound(const std::string& path, SoundMode mode, const CreateSoundInfo* info,
                           Sound* sound) {
    // The false asks for a sound decoded whole; createStream shares this path and passes true.
    return m_mixer->createSound(path, mode, info, false, sound);
}

Result System::createStream(const std::string& path, SoundMode mode, const CreateSoundInfo* info,
                            Sound* sound) {
    return m_mixer->createSound(path, mode, info, true, sound);
}

Result System::playSound(const Sound& sound, bool paused, Channel* channel) {
    return m_mixer->playSound(sound, paused, channel);
}

Result System::renderSamples(float* out, std::size_t frames) {
    return m_mixer->renderSamples(out, frames);
}

Result System::getOutputFormat(int* rate, int* channels) const {
    return m_mixer->getOutputFormat(rate, channels);
}

Result System::getOtherAudioPlaying(bool* playing) const {
    return m_mixer->getOtherAudioPlaying(playing);
}

void System::setOtherAudioPlaying(bool playing) {
    m_mixer->setOtherAudioPlaying(playing);
}

Result System::setMixWithOthers(bool mix) {
    return m_mixer->setMixWithOthers(mix);
}

Result System::getSessionSettings(SessionSettings* session) const {
    return m_mixer->getSessionSettings(session);
}

Result System::restartOutput() {
    return m_mixer->restartOutput();
}

}  // namespace os::audio
