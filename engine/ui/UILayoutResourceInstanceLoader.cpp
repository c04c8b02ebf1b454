/*
 * Answers a request for a layout instance in two steps: it gets the UILayoutResource of the same
 * file from the resource manager, then wraps it in a new UILayoutResourceInstance. instantiate
 * hands back the resource it is given, so the wrapping happens in load alone.
 */
#include "engine/ui/UILayoutResourceInstanceLoader.h"

#include "engine/resources/Resources.h"
#include "engine/ui/UILayoutResource.h"
#include "engine/ui/UILayoutResourceInstance.h"

KR_CLASS_IMPL(engine::UILayoutResourceInstanceLoader, engine::BasicResourceLoader,
              "engine::UILayoutResourceInstanceLoader")

namespace engine {

UILayoutResourceInstanceLoader& UILayoutResourceInstanceLoader::instance() {
    static UILayoutResourceInstanceLoader loader;
    return loader;
}

UILayoutResourceInstanceLoader::~UILayoutResourceInstanceLoader() = default;

LoadResult UILayoutResourceInstanceLoader::load(Resources& resources, const ResourceFetchFunction& /*fetch*/,
                                                const URI& /*requested*/, const URI& file,
                                                const LoadOptions& /*options*/,
                                                const casting::class_info& /*wanted*/) {
    const std::shared_ptr<UILayoutResource> layout = resources.get<UILayoutResource>(file);
    if (!layout) {
        return {};
    }
    auto instance = std::make_shared<UILayoutResourceInstance>(this, layout);
    // The layout is recorded as a dependency as well as being passed to the constructor, so the
    // resource system can see the link between the two.
    instance->addDependency(layout);
    // The empty second field leaves the instance unnamed, where UILayoutResourceLoader passes the
    // requested URI.
    return {instance, std::nullopt, nullptr, true, false};
}

InstanceResult UILayoutResourceInstanceLoader::instantiate(Resources& /*resources*/,
                                                           const ResourceFetchFunction& /*fetch*/,
                                                           const std::shared_ptr<Resource>& resource) {
    return {resource, false, false, nullptr};
}

}  // namespace engine
