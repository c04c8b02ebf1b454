/*
 * Gives loaders neutral answers for the operations around load, so that a subclass overrides just
 * those where its resources differ. No function here touches loader state.
 */
#include "engine/resources/BasicResourceLoader.h"

#include "engine/resources/NullResource.h"

KR_CLASS_IMPL(engine::BasicResourceLoader, engine::ResourceLoader, "engine::BasicResourceLoader")

namespace engine {

BasicResourceLoader::~BasicResourceLoader() = default;

LoadResult BasicResourceLoader::create(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                       const std::string& /*type*/, void* /*data*/,
                                       const LoadOptions& /*options*/,
                                       const casting::class_info& /*wanted*/) {
    return {};
}

// Every requester shares the one object passed in, and a null pointer comes back as null. A loader
// whose users each need their own state must override this.
InstanceResult BasicResourceLoader::instantiate(Resources& /*resources*/,
                                                const ResourceFetchFunction& /*fetch*/,
                                                const std::shared_ptr<Resource>& resource) {
    return {resource, false, false, nullptr};
}

void BasicResourceLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const std::shared_ptr<Resource>& /*resource*/) {}

void BasicResourceLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                 const std::shared_ptr<Resource>& /*resource*/) {}

LoadResult BasicResourceLoader::failed(const URI& requested, const casting::class_info& wanted) {
    // The result keeps the address of `wanted`, so the class_info must outlive it; do not pass a
    // temporary.
    return {std::make_shared<NullResource>(requested), requested, &wanted, false, false};
}

}  // namespace engine
