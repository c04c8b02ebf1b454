#pragma once
// An off-screen target that render-to-texture cameras draw into, and the texture that shows what
// was drawn.

#include <memory>
#include <optional>
#include <set>

#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"

namespace engine::renderer {
class RenderBatch;
}

namespace engine {

class TextureResource;

class RenderTarget : public Resource {
    KR_CLASS(RenderTarget, Resource)

    RenderTarget();
    RenderTarget(ResourceLoader* loader, URI uri);
    ~RenderTarget() override;

    // Rebuilds the buffers. Kinds: 0 a 16-bit RGB colour texture (else 32-bit RGBA), 1 a depth
    // buffer, 2 a stencil buffer. A size with a component below 1 leaves the target without buffers.
    virtual void configure(const Vector2<int>& size, const std::set<int>& kinds);

    [[nodiscard]] const Vector2<int>& size() const { return m_size; }
    [[nodiscard]] const std::set<int>& kinds() const { return m_kinds; }
    [[nodiscard]] unsigned configureCount() const { return m_configure_count; }

    // The texture the target renders into; scripts show it on sprites.
    [[nodiscard]] const std::shared_ptr<TextureResource>& getTextureInstance() const { return m_texture; }

    // Appends the command that makes this target the draw framebuffer. False, with nothing appended,
    // when there is nothing to draw into (never configured, a size below 1, an incomplete framebuffer,
    // or no GPU framebuffer at all): the pass must then be left out rather than drawn on the screen.
    [[nodiscard]] virtual bool bind(renderer::RenderBatch& batch);
    // The size of the last configure that made buffers, absent before the first.
    [[nodiscard]] virtual std::optional<Vector2<int>> getTargetSize() const;

    // Set by the render pass when the target was drawn into this frame.
    bool m_rendered_this_frame = false;

protected:
    // Replaces the texture instance (and the dependency on it) with the one a renderer makes.
    void setTextureInstance(std::shared_ptr<TextureResource> texture);

private:
    Vector2<int> m_size;
    std::set<int> m_kinds;
    unsigned m_configure_count = 0;
    std::shared_ptr<TextureResource> m_texture;
};

}  // namespace engine
