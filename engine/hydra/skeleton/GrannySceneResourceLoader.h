#pragma once
// Makes scene resources of model files ("gr2" and "gr2c"): the scene of a URI stands on the file
// resource of the same URI, which the manager loads (or finds) first; without one there is no scene.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class GrannySceneResourceLoader final : public BasicResourceLoader {
    KR_CLASS(GrannySceneResourceLoader, BasicResourceLoader)

    [[nodiscard]] static GrannySceneResourceLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    GrannySceneResourceLoader() = default;
};

}  // namespace engine
