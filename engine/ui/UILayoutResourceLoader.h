#pragma once
// Loads ".json" UI layout files into engine::UILayoutResource, once per URI.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class UILayoutResourceLoader final : public BasicResourceLoader {
    KR_CLASS(UILayoutResourceLoader, BasicResourceLoader)

    [[nodiscard]] static UILayoutResourceLoader& instance();
    ~UILayoutResourceLoader() override;

    // The parsed layout named by the requested URI; nothing when the file is refused.
    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;

private:
    UILayoutResourceLoader() = default;
};

}  // namespace engine
