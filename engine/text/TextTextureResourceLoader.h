#pragma once
// Makes text textures: a new, empty one for every request of "builtin://empty_texttexture", and for
// "builtin://text_styles/" followed by a style name the style's own text texture, which holds the
// style's shared data and, when the style is prepacked, its atlas textures.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class TextTextureResourceLoader final : public BasicResourceLoader {
    KR_CLASS(TextTextureResourceLoader, BasicResourceLoader)

    [[nodiscard]] static TextTextureResourceLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    TextTextureResourceLoader() = default;
};

}  // namespace engine
