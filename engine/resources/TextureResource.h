#pragma once
// A texture as actors and materials use it: an optional playing animation and a UV transform that
// the next draw applies to the texture coordinates.

#include <memory>

#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"
#include "engine/resources/TextureAnimation.h"

namespace engine {

class TextureResource : public Resource {
    KR_CLASS(TextureResource, Resource)

    TextureResource() = default;
    explicit TextureResource(const Vector2<int>& size) : m_size(size) {}
    ~TextureResource() override;

    // The texture's animation state, or null when it does not animate.
    [[nodiscard]] virtual TextureAnimation* getTextureAnimation() { return m_animation.get(); }
    void setTextureAnimation(std::unique_ptr<TextureAnimation> animation) {
        m_animation = std::move(animation);
    }

    // Replaces the UV transform and marks it changed.
    virtual void setUVTransform(const Matrix4& transform);
    [[nodiscard]] const Matrix4& getUVTransform() const { return m_uv_transform; }
    [[nodiscard]] bool isUVTransformChanged() const { return m_uv_transform_changed; }
    // Called by the renderer once it has applied the transform.
    void clearUVTransformChanged() { m_uv_transform_changed = false; }

    [[nodiscard]] const Vector2<int>& getSize() const { return m_size; }
    void setSize(const Vector2<int>& size) { m_size = size; }

private:
    Vector2<int> m_size;
    std::unique_ptr<TextureAnimation> m_animation;
    Matrix4 m_uv_transform;
    bool m_uv_transform_changed = false;
};

}  // namespace engine
