#pragma once
// The base of nearly every loader: the subclass writes load, and the rest does what most resources
// need. create makes nothing, instantiate hands out the resource itself, suspend and resume do
// nothing.

#include "engine/resources/ResourceLoader.h"

namespace engine {

class BasicResourceLoader : public ResourceLoader {
    KR_CLASS(BasicResourceLoader, ResourceLoader)

    ~BasicResourceLoader() override;

    [[nodiscard]] LoadResult create(Resources& resources, const ResourceFetchFunction& fetch,
                                    const std::string& type, void* data, const LoadOptions& options,
                                    const casting::class_info& wanted) override;
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

    // The result of a load that failed for good: a null resource filed under the requested URI and
    // the wanted class, so that the manager answers later requests with null without calling any
    // loader again, until the URI is unloaded.
    [[nodiscard]] static LoadResult failed(const URI& requested, const casting::class_info& wanted);

protected:
    BasicResourceLoader() = default;
};

}  // namespace engine
