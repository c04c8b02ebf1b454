#pragma once
// The frames and animations of a flip-book texture, read from the ".animation" file beside the
// texture: frames are windows of the texture, animations sequences of key frames that each show a
// frame for a while. TextureAnimation plays them; many players share one data object.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"

namespace engine {

class AnimatedTextureData : public Resource {
    KR_CLASS(AnimatedTextureData, Resource)

    struct Frame {
        std::string name;
        Vector2<float> offset;  // in texture coordinates
        Vector2<float> size;    // in texture coordinates
        // Scale by size, then translate by offset: computed once, from offset and size.
        Matrix4 transform;
    };
    struct KeyFrame {
        std::int32_t frame_index = 0;  // into frames
        std::string frame;
        float duration = 0.0F;  // seconds
    };
    struct Animation {
        std::string name;
        bool loops = true;
        std::vector<KeyFrame> key_frames;
    };

    explicit AnimatedTextureData(ResourceLoader* loader, URI uri = URI())
        : Resource(loader, std::move(uri)) {}
    ~AnimatedTextureData() override;

    // The transform of a frame at `offset` of size `size`.
    [[nodiscard]] static Matrix4 frameTransform(const Vector2<float>& offset, const Vector2<float>& size);
    // The first animation of that name, or -1.
    [[nodiscard]] std::int32_t findAnimation(const std::string& name) const;

    std::vector<Frame> frames;
    std::vector<Animation> animations;
};

}  // namespace engine
