#pragma once
// One texture object on the GPU: its GL name, the picture's size and the size of the storage holding
// it (enlarged to powers of two where the device needs it, with the storage transform that maps UVs
// 0..1 onto the picture), the options it was uploaded with, and what rebuilds it after the GL context
// is lost (the file it came from, or the generator that makes its picture).
//
// Nothing draws with it directly: materials and actors hold OpenGLTextureInstance objects over it.

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/core/URI.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"
#include "engine/resources/TextureOptions.h"

namespace engine {

class OpenGLTexture : public Resource {
    KR_CLASS(OpenGLTexture, Resource)

    using Generator = std::function<void(class_base&)>;

    // Generates one GL texture name at once.
    explicit OpenGLTexture(ResourceLoader* loader);
    // Deletion of the GL name waits for the resource manager's task queue, so that the last reference
    // may go anywhere on the main thread.
    ~OpenGLTexture() override;

    // The URI the texture was requested by, set by the loader before the manager files it.
    void setCanonicalURI(URI uri) { setURI(std::move(uri)); }

    // Deletes the GL texture now (the context is about to go) and forgets the applied modes.
    void releaseGLObject();
    // Deletes any GL name held and generates a new one.
    void regenerateGLObject();

    // Bytes of storage times the format's bytes per pixel (a third more with mipmaps), plus the object.
    [[nodiscard]] std::int32_t getMemoryUsage() const override;

    [[nodiscard]] std::uint32_t getGLName() const { return m_gl_name; }
    [[nodiscard]] const Vector2<int>& getSize() const { return m_size; }
    void setSize(const Vector2<int>& size) { m_size = size; }
    [[nodiscard]] const Vector2<int>& getMemorySize() const { return m_memory_size; }
    void setMemorySize(const Vector2<int>& size) { m_memory_size = size; }
    [[nodiscard]] const TextureOptions& getOptions() const { return m_options; }
    void setOptions(const TextureOptions& options) { m_options = options; }
    [[nodiscard]] const std::optional<Matrix4>& getStorageTransform() const { return m_storage_transform; }
    void setStorageTransform(std::optional<Matrix4> transform) { m_storage_transform = transform; }
    [[nodiscard]] const std::optional<URI>& getSourceURI() const { return m_source_uri; }
    void setSourceURI(std::optional<URI> uri) { m_source_uri = std::move(uri); }
    [[nodiscard]] const std::optional<URI>& getRequestedURI() const { return m_requested_uri; }
    void setRequestedURI(std::optional<URI> uri) { m_requested_uri = std::move(uri); }
    [[nodiscard]] const Generator& getGenerator() const { return m_generator; }
    void setGenerator(Generator generator) { m_generator = std::move(generator); }

    // The wrap and filter values last applied to the GL object by a binding: the modes are texture
    // object state, so bindings skip the command when it would change nothing.
    [[nodiscard]] const std::optional<std::uint32_t>& getAppliedFilter() const { return m_applied_filter; }
    void setAppliedFilter(std::optional<std::uint32_t> filter) { m_applied_filter = filter; }
    [[nodiscard]] const std::optional<std::uint32_t>& getAppliedWrap() const { return m_applied_wrap; }
    void setAppliedWrap(std::optional<std::uint32_t> wrap) { m_applied_wrap = wrap; }

    // Takes over another texture's GL object and storage record, leaving it without GL object: the
    // rebuilt copy of a texture hands its state to the original that everyone holds.
    void takeGLStateFrom(OpenGLTexture& other);

    // The bytes per pixel of a texture format in memory accounting (0 for the automatic format and
    // anything out of the table).
    [[nodiscard]] static std::int32_t bytesPerPixel(std::int32_t format);

private:
    std::uint32_t m_gl_name = 0;
    Vector2<int> m_size;
    Vector2<int> m_memory_size;
    TextureOptions m_options;
    std::optional<Matrix4> m_storage_transform;
    std::optional<URI> m_source_uri;
    std::optional<URI> m_requested_uri;
    Generator m_generator;
    std::optional<std::uint32_t> m_applied_filter;
    std::optional<std::uint32_t> m_applied_wrap;
};

// The URI "builtin://opengltexture/empty", under which the texture loader makes bare textures (a GL
// name without storage) for render targets.
[[nodiscard]] const URI& emptyTextureURI();

}  // namespace engine
