/*
 * Reads a ".json" layout through UILayoutResourceJsonParser and names the result after the
 * requested URI. The same code registers this loader and the instance loader with a resource
 * manager when onInstallLoaders fires.
 */
#include "engine/ui/UILayoutResourceLoader.h"

#include "engine/core/evt/Event.h"
#include "engine/resources/Resources.h"
#include "engine/ui/UILayoutResource.h"
#include "engine/ui/UILayoutResourceInstance.h"
#include "engine/ui/UILayoutResourceInstanceLoader.h"
#include "engine/ui/UILayoutResourceJsonParser.h"

KR_CLASS_IMPL(engine::UILayoutResourceLoader, engine::BasicResourceLoader, "engine::UILayoutResourceLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;

void installLoaders(void* /*userData*/, Resources* resources) {
    // Both loaders are registered for the same extension and priority and differ in the class
    // info, so the type asked for tells a shared layout from an instance.
    resources->addLoader("json", UILayoutResource::staticClassInfo(), &UILayoutResourceLoader::instance(),
                         kPriority);
    resources->addLoader("json", UILayoutResourceInstance::staticClassInfo(),
                         &UILayoutResourceInstanceLoader::instance(), kPriority);
}

// Constructing this object makes the subscription; installLoaders has no direct caller here.
const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

UILayoutResourceLoader& UILayoutResourceLoader::instance() {
    static UILayoutResourceLoader loader;
    return loader;
}

UILayoutResourceLoader::~UILayoutResourceLoader() = default;

LoadResult UILayoutResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                        const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                        const casting::class_info& /*wanted*/) {
    // `file` is what gets opened, while `requested` becomes the layout's name below. The two are
    // separate arguments and need not be equal.
    const std::shared_ptr<UILayoutResource> layout = UILayoutResourceJsonParser::parse(this, file);
    if (!layout) {
        return {};
    }
    layout->setURI(requested);
    return {layout, requested, nullptr, false, false};
}

InstanceResult UILayoutResourceLoader::instantiate(Resources& /*resources*/,
                                                   const ResourceFetchFunction& /*fetch*/,
                                                   const std::shared_ptr<Resource>& resource) {
    return {resource, false, false, nullptr};
}

}  // namespace engine
