#pragma once

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

// The loader of every NullResource. Its load makes a null resource for the requested URI, to be
// filed under that URI and kept as an instance.
class NullLoader final : public BasicResourceLoader {
    KR_CLASS(NullLoader, BasicResourceLoader)

    // Made on first use.
    [[nodiscard]] static NullLoader& instance();

    ~NullLoader() override;

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    NullLoader() = default;
};

}  // namespace engine
