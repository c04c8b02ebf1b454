/*
 * Provides one shared loader object that satisfies the Resource constructor's need for a loader,
 * while its load answers every request with an empty result.
 */
#include "engine/audio/DefaultAudioResourceLoader.h"

KR_CLASS_IMPL(engine::DefaultAudioResourceLoader, engine::BasicResourceLoader,
              "engine::DefaultAudioResourceLoader")

namespace engine {

// The local static is built on first use, so it is ready whenever the first resource is
// constructed.
DefaultAudioResourceLoader& DefaultAudioResourceLoader::instance() {
    static DefaultAudioResourceLoader loader;
    return loader;
}

DefaultAudioResourceLoader::~DefaultAudioResourceLoader() = default;

LoadResult DefaultAudioResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                            const URI& /*requested*/, const URI& /*file*/,
                                            const LoadOptions& /*options*/,
                                            const casting::class_info& /*wanted*/) {
    return {};
}

}  // namespace engine
