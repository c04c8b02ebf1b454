#pragma once
// Where one sub-texture lies in a texture atlas: its corner in atlas pixels and the transform that
// maps the unit square of its texture coordinates onto it. The atlas data loader asks one strategy
// per atlas file for every entry.

#include <cstdint>
#include <optional>

#include "engine/core/URI.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"

namespace engine {

class TexturePackingStrategy {
public:
    struct Frame {
        std::int32_t x = 0;  // left edge, in atlas pixels
        std::int32_t y = 0;  // bottom edge, in atlas pixels counted from the atlas's bottom edge
        Matrix4 textureMatrix;
    };

    virtual ~TexturePackingStrategy();

    // Width and height of the atlas texture in pixels.
    virtual void setAtlasSize(const Vector2<int>& size) = 0;
    // The sub-texture of `uri`, or nothing when the atlas has none.
    [[nodiscard]] virtual std::optional<Frame> getFrame(const URI& uri) const = 0;

protected:
    TexturePackingStrategy() = default;
    TexturePackingStrategy(const TexturePackingStrategy&) = default;
    TexturePackingStrategy& operator=(const TexturePackingStrategy&) = default;
};

}  // namespace engine
