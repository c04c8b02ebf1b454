/*
 * Answers requests for scenes of gr2 and gr2c files by wrapping the file resource of the same URI.
 * A static subscription adds the one loader instance when the resource manager installs its
 * loaders. Loading turns away other wanted types, then tries the fetch function, and builds a new
 * scene only when that finds nothing.
 */
#include "engine/hydra/skeleton/GrannySceneResourceLoader.h"

#include "engine/hydra/skeleton/GrannySceneResource.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::GrannySceneResourceLoader, engine::BasicResourceLoader,
              "engine::GrannySceneResourceLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;

void installLoaders(void* /*userData*/, Resources* resources) {
    GrannySceneResourceLoader* const loader = &GrannySceneResourceLoader::instance();
    resources->addLoader("gr2", GrannySceneResource::staticClassInfo(), loader, kPriority);
    resources->addLoader("gr2c", GrannySceneResource::staticClassInfo(), loader, kPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

GrannySceneResourceLoader& GrannySceneResourceLoader::instance() {
    static GrannySceneResourceLoader loader;
    return loader;
}

LoadResult GrannySceneResourceLoader::load(Resources& resources, const ResourceFetchFunction& fetch,
                                           const URI& requested, const URI& /*file*/,
                                           const LoadOptions& /*options*/,
                                           const casting::class_info& wanted) {
    // The wanted class must be the scene class or derive from it; a request for plain Resource
    // gets an empty result.
    if (!wanted.isA(GrannySceneResource::staticClassInfo())) {
        return {};
    }
    if (fetch) {
        if (std::shared_ptr<Resource> found = fetch(requested, wanted)) {
            return {std::move(found), std::nullopt, nullptr, false, true};
        }
    }
    // The nested request names the file type, which the test above refuses, so it cannot come
    // round to this loader again.
    std::shared_ptr<GrannyFileResource> file = resources.get<GrannyFileResource>(requested);
    if (!file) {
        return {};
    }
    auto scene = std::make_shared<GrannySceneResource>(this, file);
    scene->addDependency(file);
    return {std::move(scene), requested, nullptr, false, false};
}

}  // namespace engine
