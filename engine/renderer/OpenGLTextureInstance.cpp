#include "engine/renderer/OpenGLTextureInstance.h"

#include "engine/renderer/AtlasedTextureMarker.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLTextureInstance, engine::TextureResource, "engine::OpenGLTextureInstance")

namespace engine {

namespace {

constexpr std::uint32_t kWrapClamp = 0;
constexpr std::uint32_t kWrapRepeat = 1;
constexpr std::uint32_t kFilterLinear = 1;
constexpr std::uint32_t kFilterLinearMipmapNearest = 3;

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

OpenGLTextureInstance::OpenGLTextureInstance(ResourceLoader* loader,
                                             const std::shared_ptr<OpenGLTexture>& texture)
    : TextureResource(loader), m_texture(texture.get()) {
    addDependency(texture);
    const bool repeatable = texture && !texture->getStorageTransform() &&
                            isPowerOfTwo(texture->getMemorySize().x) &&
                            isPowerOfTwo(texture->getMemorySize().y);
    TextureResource::setWrap(repeatable ? kWrapRepeat : kWrapClamp);
    TextureResource::setFilter(texture && texture->getOptions().mipmaps ? kFilterLinearMipmapNearest
                                                                        : kFilterLinear);
}

OpenGLTextureInstance::~OpenGLTextureInstance() = default;

void OpenGLTextureInstance::refresh() {
    m_texture_key = m_texture != nullptr ? static_cast<std::uint32_t>(m_texture->getId()) : 0;
    m_gl_name = m_texture != nullptr ? m_texture->getGLName() : 0;
    setSize(m_texture != nullptr ? m_texture->getSize() : Vector2<int>{});
    m_has_transform = (m_texture != nullptr && m_texture->getStorageTransform().has_value()) ||
                      m_marker != nullptr || getTextureAnimation() != nullptr || m_user_transform.has_value();
}

void OpenGLTextureInstance::setMarker(const std::shared_ptr<AtlasedTextureMarker>& marker) {
    if (marker && !hasDependency(marker)) {
        addDependency(marker);
    }
    m_marker = marker.get();
}

std::optional<Matrix4> OpenGLTextureInstance::getEffectiveTransform() const {
    const std::optional<Matrix4> storage =
        m_texture != nullptr ? m_texture->getStorageTransform() : std::optional<Matrix4>();
    const TextureAnimation* const animation = getAnimation();
    if (m_marker != nullptr || animation != nullptr) {
        Matrix4 result = storage.value_or(Matrix4());
        if (m_marker != nullptr) {
            result = result * m_marker->getSubTextureTransform();
        }
        if (animation != nullptr) {
            result = result * animation->getTransform();
        }
        if (m_user_transform) {
            result = result * *m_user_transform;
        }
        return result;
    }
    if (!m_user_transform) {
        return storage;
    }
    return storage ? *storage * *m_user_transform : *m_user_transform;
}

std::int32_t OpenGLTextureInstance::getMemoryUsage() const {
    return static_cast<std::int32_t>(sizeof(OpenGLTextureInstance));
}

std::shared_ptr<TextureResource> OpenGLTextureInstance::clone() {
    std::shared_ptr<OpenGLTexture> texture =
        m_texture != nullptr ? casting::fast_cast<OpenGLTexture>(m_texture->shared_from_this()) : nullptr;
    auto copy = std::make_shared<OpenGLTextureInstance>(getLoader(), texture);
    if (TextureAnimation* const animation = getTextureAnimation()) {
        auto player = animation->copy();
        player->restart();
        copy->setTextureAnimation(std::move(player));
    }
    if (m_marker != nullptr) {
        copy->setMarker(casting::fast_cast<AtlasedTextureMarker>(m_marker->shared_from_this()));
    }
    copy->TextureResource::setWrap(getWrap());
    copy->TextureResource::setFilter(getFilter());
    if (m_user_transform) {
        copy->setUVTransform(*m_user_transform);
    }
    copy->refresh();
    Resources::instance().addInstance(copy);
    return copy;
}

Resource* OpenGLTextureInstance::getTexture() const {
    return m_texture;
}

Vector2<int> OpenGLTextureInstance::getMemorySize() const {
    return m_texture != nullptr ? m_texture->getMemorySize() : Vector2<int>{};
}

TextureOptions OpenGLTextureInstance::getOptions() const {
    return m_texture != nullptr ? m_texture->getOptions() : TextureOptions{};
}

void OpenGLTextureInstance::setUVTransform(const Matrix4& transform) {
    TextureResource::setUVTransform(transform);
    m_user_transform = transform;
    m_has_transform = true;
}

Matrix4 OpenGLTextureInstance::getTransform() const {
    return m_user_transform.value_or(Matrix4());
}

void OpenGLTextureInstance::clearTransform() {
    TextureResource::setUVTransform(Matrix4());
    m_user_transform.reset();
    m_has_transform = (m_texture != nullptr && m_texture->getStorageTransform().has_value()) ||
                      m_marker != nullptr || getTextureAnimation() != nullptr;
}

void OpenGLTextureInstance::appendParameterCommands(renderer::RenderBatch& batch) const {
    if (m_texture == nullptr) {
        return;
    }
    const std::uint32_t wrap = getWrap();
    if (m_texture->getAppliedWrap() != wrap) {
        renderer::TextureWrapCommand command;
        command.mode = wrap;
        (void)batch.push(command);
        m_texture->setAppliedWrap(wrap);
    }
    const std::uint32_t filter = getFilter();
    if (m_texture->getAppliedFilter() != filter) {
        renderer::TextureFilterCommand command;
        command.filter = filter;
        (void)batch.push(command);
        m_texture->setAppliedFilter(filter);
    }
}

}  // namespace engine
