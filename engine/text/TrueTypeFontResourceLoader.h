#pragma once
// Loads ".ttf" files as TrueTypeFontResource, reading them whole through the file-access facade. Its
// installation also registers the builtin "empty_texttexture" of the text textures.

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class TrueTypeFontResourceLoader final : public BasicResourceLoader {
    KR_CLASS(TrueTypeFontResourceLoader, BasicResourceLoader)

    [[nodiscard]] static TrueTypeFontResourceLoader& instance();

    // A missing file gives an empty result and one log line; a file that cannot be read in full
    // gives a font with no bytes, which fails where a style opens it.
    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    TrueTypeFontResourceLoader() = default;
};

}  // namespace engine
