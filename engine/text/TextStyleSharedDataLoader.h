#pragma once
// Makes the shared data of a text style. Registered under no name: callers pass it to
// Resources::get for "builtin://text_style_sd/" followed by the style name, and it answers a style
// the manager already holds from there.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class TextStyleSharedDataLoader final : public BasicResourceLoader {
    KR_CLASS(TextStyleSharedDataLoader, BasicResourceLoader)

    [[nodiscard]] static TextStyleSharedDataLoader& instance();

    // The URI of a style's shared data.
    [[nodiscard]] static URI uriFor(const std::string& styleName);

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    TextStyleSharedDataLoader() = default;
};

}  // namespace engine
