#pragma once
// Reads ".atlas" files into TextureAtlasData. An atlas file is one JSON object:
//
//     {
//       "metadata": {
//         "size": {"x": 512, "y": 256},       atlas texture size in pixels, JSON integers
//         "scheme": "assets",                 scheme of every sub-texture URI
//         "base_path": "sprites/",            prefix of every sub-texture path ("/" added if missing)
//         "coordinate_system": "top_left"     origins count from the top edge; anything else: bottom
//       },
//       "textures": {
//         "name": {"name": "name", "size": {...}, "origin": {...}, "rotated": false}, ...
//       }
//     }
//
// Each entry's geometry is looked up under the key equal to its "name" (JSONDataPacker) and filed as
// scheme "://" base_path name. A metadata member of the wrong type keeps its default (size (0, 0),
// empty texts). The file is refused (an empty load result: the manager tries the next loader) when
// it is missing, empty or not JSON, when the root, "metadata" or "textures" is not an object, an
// entry is not an object or its "name" is neither a text, a boolean nor null; when it has entries
// but no positive size; and when "scheme" names a database other than the atlas's own, since an
// atlas may only name sub-textures of the database it ships in (an empty "scheme" means its own).
//
// Also registers the loaders of ".atlas" and ".animation" files.

#include <string>

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/TextureAtlasData.h"

namespace engine {

class AtlasDataLoader final : public BasicResourceLoader {
    KR_CLASS(AtlasDataLoader, BasicResourceLoader)

    [[nodiscard]] static AtlasDataLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

    // The entries of an atlas file requested as `requested`; false when the file is refused.
    [[nodiscard]] static bool parse(const std::string& bytes, const URI& requested,
                                    TextureAtlasData::SubTextures& out);

private:
    AtlasDataLoader() = default;
};

}  // namespace engine
