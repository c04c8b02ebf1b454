#pragma once
// The loader recorded in every sound pool and playlist. They are made by code, so it loads nothing and
// is registered for nothing; the manager calls its default operations for them.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class DefaultAudioResourceLoader final : public BasicResourceLoader {
    KR_CLASS(DefaultAudioResourceLoader, BasicResourceLoader)

    [[nodiscard]] static DefaultAudioResourceLoader& instance();

    ~DefaultAudioResourceLoader() override;

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    DefaultAudioResourceLoader() = default;
};

}  // namespace engine
