#include "engine/renderer/OpenGLTexture.h"

#include <limits>

#include "engine/renderer/GLFunctions.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLTexture, engine::Resource, "engine::OpenGLTexture")

namespace engine {

namespace {

constexpr float kMipmapShare = 1.3333334F;

}  // namespace

const URI& emptyTextureURI() {
    static const URI uri("builtin", "opengltexture/empty");
    return uri;
}

OpenGLTexture::OpenGLTexture(ResourceLoader* loader) : Resource(loader) {
    renderer::gl().genTextures(1, &m_gl_name);
}

OpenGLTexture::~OpenGLTexture() {
    if (m_gl_name != 0) {
        Resources::instance().runOrQueue([name = m_gl_name] { renderer::gl().deleteTextures(1, &name); });
        m_gl_name = 0;
    }
}

void OpenGLTexture::releaseGLObject() {
    if (m_gl_name != 0) {
        renderer::gl().deleteTextures(1, &m_gl_name);
        m_gl_name = 0;
    }
    m_applied_filter.reset();
    m_applied_wrap.reset();
}

void OpenGLTexture::regenerateGLObject() {
    releaseGLObject();
    renderer::gl().genTextures(1, &m_gl_name);
}

void OpenGLTexture::takeGLStateFrom(OpenGLTexture& other) {
    releaseGLObject();
    m_gl_name = other.m_gl_name;
    other.m_gl_name = 0;
    m_size = other.m_size;
    m_memory_size = other.m_memory_size;
    m_options = other.m_options;
    m_storage_transform = other.m_storage_transform;
}

std::int32_t OpenGLTexture::bytesPerPixel(std::int32_t format) {
    static constexpr std::int32_t kBytes[] = {4, 3, 2, 1, 1};
    return format >= 0 && format < 5 ? kBytes[format] : 0;
}

std::int32_t OpenGLTexture::getMemoryUsage() const {
    std::int64_t bytes =
        static_cast<std::int64_t>(m_memory_size.x) * m_memory_size.y * bytesPerPixel(m_options.format);
    if (m_options.mipmaps) {
        bytes = static_cast<std::int64_t>(static_cast<float>(bytes) * kMipmapShare);
    }
    bytes += static_cast<std::int64_t>(sizeof(OpenGLTexture));
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace engine
