#pragma once
// A resource that lives in time: sound pools and playlists, which the audio system steps once a frame.
// They are made by code (engine::Audio::createSoundPool, createPlaylist), never loaded from a file.

#include "engine/resources/Resource.h"

namespace engine {

class AudioResource : public Resource {
    KR_CLASS(AudioResource, Resource)

    using Resource::Resource;
    ~AudioResource() override;

    virtual void update(float frameTime) = 0;
};

}  // namespace engine
