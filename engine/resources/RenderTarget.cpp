/*
 * Holds the state that render targets share, while the drawing itself is left to derived classes:
 * bind refuses here and appends nothing. configure stores the request and passes the size on to
 * the texture, and the texture is also kept in the dependency list, so the two must change
 * together.
 */
#include "engine/resources/RenderTarget.h"

#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::RenderTarget, engine::Resource, "engine::RenderTarget")

namespace engine {

RenderTarget::RenderTarget() : RenderTarget(nullptr, URI()) {}

// The texture is a dependency, so that it is suspended after the target and resumed before it.
RenderTarget::RenderTarget(ResourceLoader* loader, URI uri)
    : Resource(loader, std::move(uri)), m_texture(std::make_shared<TextureResource>()) {
    addDependency(m_texture);
}
RenderTarget::~RenderTarget() = default;

void RenderTarget::configure(const Vector2<int>& size, const std::set<int>& kinds) {
    // Counted before the size is tested, so a refused size such as 0 by 64 raises the count too.
    ++m_configure_count;
    if (size.x < 1 || size.y < 1) {
        m_size = {};
        m_kinds.clear();
    } else {
        m_size = size;
        m_kinds = kinds;
    }
    m_texture->setSize(m_size);
}

bool RenderTarget::bind(renderer::RenderBatch& /*batch*/) {
    return false;
}

std::optional<Vector2<int>> RenderTarget::getTargetSize() const {
    if (m_size.x < 1 || m_size.y < 1) {
        return std::nullopt;
    }
    return m_size;
}

void RenderTarget::setTextureInstance(std::shared_ptr<TextureResource> texture) {
    removeDependency(m_texture);
    m_texture = std::move(texture);
    addDependency(m_texture);
}

}  // namespace engine
