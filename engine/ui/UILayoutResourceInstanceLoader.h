#pragma once
// Makes a new engine::UILayoutResourceInstance for every request of a ".json" layout, over the one
// layout resource the manager holds for the file (so a file is parsed once while it is held).

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class UILayoutResourceInstanceLoader final : public BasicResourceLoader {
    KR_CLASS(UILayoutResourceInstanceLoader, BasicResourceLoader)

    [[nodiscard]] static UILayoutResourceInstanceLoader& instance();
    ~UILayoutResourceInstanceLoader() override;

    // An unnamed instance depending on the layout; nothing when there is no layout.
    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;

private:
    UILayoutResourceInstanceLoader() = default;
};

}  // namespace engine
