#pragma once
// A texture as actors and materials use it: an optional playing animation and a UV transform that
// the next draw applies to the texture coordinates. The renderer's texture instances implement the
// GPU side (the texture they show, its storage size and options, wrap and filter modes); this base
// answers for a texture without GPU storage.

#include <cstdint>
#include <memory>

#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureOptions.h"

namespace engine {

class TextureResource : public Resource {
    KR_CLASS(TextureResource, Resource)

    TextureResource() = default;
    explicit TextureResource(const Vector2<int>& size) : m_size(size) {}
    explicit TextureResource(ResourceLoader* loader) : Resource(loader) {}
    ~TextureResource() override;

    // The texture's animation state, or null when it does not animate.
    [[nodiscard]] virtual TextureAnimation* getTextureAnimation() { return m_animation.get(); }
    [[nodiscard]] const TextureAnimation* getAnimation() const { return m_animation.get(); }
    void setTextureAnimation(std::unique_ptr<TextureAnimation> animation) {
        m_animation = std::move(animation);
    }

    // A new, independent texture of the same picture, or null when it cannot be copied.
    [[nodiscard]] virtual std::shared_ptr<TextureResource> clone() { return nullptr; }
    // The resource that holds the picture (the GPU texture), or null.
    [[nodiscard]] virtual Resource* getTexture() const { return nullptr; }
    // The size of the storage holding the picture: larger than getSize when it was enlarged.
    [[nodiscard]] virtual Vector2<int> getMemorySize() const { return m_size; }
    [[nodiscard]] virtual TextureOptions getOptions() const { return {}; }
    // 0 clamp to edge, 1 repeat.
    virtual void setWrap(std::uint32_t wrap) { m_wrap = wrap; }
    [[nodiscard]] virtual std::uint32_t getWrap() const { return m_wrap; }
    // 0 nearest, 1 linear, 2 to 5 the mipmap filters (nearest or linear within a level, then between
    // levels).
    virtual void setFilter(std::uint32_t filter) { m_filter = filter; }
    [[nodiscard]] virtual std::uint32_t getFilter() const { return m_filter; }

    // Replaces the UV transform and marks it changed.
    virtual void setUVTransform(const Matrix4& transform);
    // The users' UV transform: the identity until one is set.
    [[nodiscard]] virtual Matrix4 getTransform() const { return m_uv_transform; }
    virtual void setTransform(const Matrix4& transform) { setUVTransform(transform); }
    virtual void clearTransform() { setUVTransform(Matrix4()); }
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
    std::uint32_t m_wrap = 0;
    std::uint32_t m_filter = 1;
};

}  // namespace engine
