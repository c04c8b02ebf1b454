/*
 * Builds the matrix that maps a whole texture onto one frame's window, and finds animations by
 * name.
 */
#include "engine/resources/AnimatedTextureData.h"

KR_CLASS_IMPL(engine::AnimatedTextureData, engine::Resource, "engine::AnimatedTextureData")

namespace engine {

AnimatedTextureData::~AnimatedTextureData() = default;

// Size (0.25, 0.5) and offset (0.5, 0) take the coordinate (1, 1) to (0.75, 0.5), the window's far
// corner.
Matrix4 AnimatedTextureData::frameTransform(const Vector2<float>& offset, const Vector2<float>& size) {
    Matrix4 m;
    m(0, 0) = size.x;
    m(0, 3) = offset.x;
    m(1, 1) = size.y;
    m(1, 3) = offset.y;
    m(2, 3) = 1.0F;
    return m;
}

std::int32_t AnimatedTextureData::findAnimation(const std::string& name) const {
    for (std::size_t i = 0; i < animations.size(); ++i) {
        if (animations[i].name == name) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

}  // namespace engine
