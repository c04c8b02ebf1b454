/*
 * Hands the shared FmodResourceLoader and the URI to the Resource base and stores the path without
 * checking it.
 */
#include "engine/audio/FmodResource.h"

#include "engine/audio/FmodResourceLoader.h"

KR_CLASS_IMPL(engine::FmodResource, engine::Resource, "engine::FmodResource")

namespace engine {

FmodResource::FmodResource(URI uri, std::string path)
    : Resource(&FmodResourceLoader::instance(), std::move(uri)), m_path(std::move(path)) {}

FmodResource::~FmodResource() = default;

}  // namespace engine
