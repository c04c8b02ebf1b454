/*
 * Gives the abstract audio resource its class registration under Resource and defines its
 * destructor.
 */
#include "engine/audio/AudioResource.h"

KR_CLASS_IMPL(engine::AudioResource, engine::Resource, "engine::AudioResource")

namespace engine {

AudioResource::~AudioResource() = default;

}  // namespace engine
