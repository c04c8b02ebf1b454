#pragma once
// What materials, actors and scripts hold of a GPU texture: a per-use view with its own wrap and
// filter modes and UV transform, optionally showing one sub-texture of an atlas. Many instances
// share one OpenGLTexture, which they keep alive as a dependency.
//
// The instance caches the texture's GL name, resource id and whether any UV transform applies, so
// that binding an untransformed texture needs no virtual call and no matrix work; refresh() takes
// them again after the texture was rebuilt.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/math/Matrix4.h"
#include "engine/resources/TextureResource.h"

namespace engine {

namespace renderer {
class RenderBatch;
}  // namespace renderer

class AtlasedTextureMarker;
class OpenGLTexture;

class OpenGLTextureInstance : public TextureResource {
    KR_CLASS(OpenGLTextureInstance, TextureResource)

    // Wrap repeats on a texture stored at power-of-two size without storage transform, else clamps;
    // the filter is linear, within the nearest mipmap level when the texture has mipmaps. Adds the
    // texture to the dependencies; the caller runs refresh().
    OpenGLTextureInstance(ResourceLoader* loader, const std::shared_ptr<OpenGLTexture>& texture);
    ~OpenGLTextureInstance() override;

    void refresh();
    // The UV transform a binding applies: storage x sub-texture x key frame x user, or absent when none
    // applies.
    [[nodiscard]] std::optional<Matrix4> getEffectiveTransform() const;

    // The wrap (op 21) and filter (op 22) commands for the texture bound last, each only when the GL
    // texture was last given another value (or none): the modes are texture-object state, shared by
    // every instance of the texture.
    void appendParameterCommands(renderer::RenderBatch& batch) const;

    void setMarker(const std::shared_ptr<AtlasedTextureMarker>& marker);
    [[nodiscard]] AtlasedTextureMarker* getMarker() const { return m_marker; }
    [[nodiscard]] OpenGLTexture* getGLTexture() const { return m_texture; }
    [[nodiscard]] std::uint32_t getTextureKey() const { return m_texture_key; }
    [[nodiscard]] std::uint32_t getGLName() const { return m_gl_name; }
    [[nodiscard]] bool hasTransform() const { return m_has_transform; }

    [[nodiscard]] std::int32_t getMemoryUsage() const override;
    // A new instance over the same texture and marker with the same modes and user transform, and a
    // fresh copy of the animation started from its first key frame; watched by the manager.
    [[nodiscard]] std::shared_ptr<TextureResource> clone() override;
    [[nodiscard]] Resource* getTexture() const override;
    [[nodiscard]] Vector2<int> getMemorySize() const override;
    [[nodiscard]] TextureOptions getOptions() const override;
    void setUVTransform(const Matrix4& transform) override;
    [[nodiscard]] Matrix4 getTransform() const override;
    void clearTransform() override;

private:
    std::uint32_t m_texture_key = 0;
    OpenGLTexture* m_texture = nullptr;
    AtlasedTextureMarker* m_marker = nullptr;
    std::optional<Matrix4> m_user_transform;
    bool m_has_transform = false;
    std::uint32_t m_gl_name = 0;
};

}  // namespace engine
