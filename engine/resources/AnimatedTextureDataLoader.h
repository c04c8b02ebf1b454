#pragma once
// Reads ".animation" files into AnimatedTextureData and hands out a new TextureAnimation player over
// it for every request. An animation file is one JSON object:
//
//     {
//       "frames": [ {"name": "run1", "offset": {"x": 0, "y": 0}, "size": {"x": 0.25, "y": 1}}, ... ],
//       "animations": [
//         {"name": "run", "loops": true, "key_frames": [ {"frame": "run1", "duration": 0.1}, ... ]}
//       ]
//     }
//
// offsets and sizes in texture coordinates, durations in seconds. A member of the wrong type keeps
// its default (empty texts, zeros, "loops" true); a number may be an integer, a real or a boolean;
// array elements that are not objects are skipped, and null counts as an object of defaults.
//
// The data must have at least one frame and one animation, unique non-empty frame and animation
// names, at least one key frame per animation, key frames that name existing frames and last a
// positive, finite time. A file that is missing, empty, not a JSON object or fails a check gives a
// null resource for TextureAnimation, so that later requests answer null at once. Data that passes
// is filed under TextureAnimation too: later requests make their players from it without reading the
// file again.

#include <string>

#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class AnimatedTextureDataLoader final : public BasicResourceLoader {
    KR_CLASS(AnimatedTextureDataLoader, BasicResourceLoader)

    [[nodiscard]] static AnimatedTextureDataLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    // A new player over animated texture data; nothing for any other resource.
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;

    // Reads and checks an animation file into `out`; false, with the diagnostic printed, when the
    // file is refused.
    [[nodiscard]] static bool parse(const std::string& bytes, AnimatedTextureData& out);

private:
    AnimatedTextureDataLoader() = default;
};

}  // namespace engine
