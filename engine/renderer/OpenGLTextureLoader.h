#pragma once
// Turns texture files into GPU textures: PNG and JPEG pictures (a JPEG may take its alpha from a second
// picture named by "<name>_alpha.texture"), PVR files (uncompressed, or PVRTC: uploaded compressed where
// the device has it, else decoded in software), texture descriptors (".texture": JSON whose "diffuse"
// member names the picture's URI) and the built-in textures "white" and "opengltexture/empty".
//
// A texture is registered under the requested URI and every request hands out its own
// OpenGLTextureInstance over it. Pictures whose sizes are not powers of two are stored at their own
// size where the device allows, else in enlarged storage with a storage transform. After a suspend
// that loses the GL context, resume reloads each texture from its file or generator.
//
// Atlases: when atlas data exists at the requested URI with ".atlas" appended, each sub-texture gets an
// AtlasedTextureMarker registered under its own URI. The atlas data is found through an atlas lookup
// (setAtlasLookup; by default the resource manager's ".atlas" files); without one, no texture has
// sub-textures.
// Animations likewise: each instance of a texture (or of a sub-texture) asks the animation lookup
// (setAnimationLookup; by default the manager's ".animation" files) for a player of the animation
// at its URI with ".animation" appended.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/Matrix4.h"
#include "engine/math/Vector2.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/resources/ResourceLoader.h"
#include "engine/resources/TextureOptions.h"

namespace engine {

class Image;
class OpenGLTextureInstance;
class TextureAnimation;

class OpenGLTextureLoader : public ResourceLoader {
    KR_CLASS(OpenGLTextureLoader, ResourceLoader)

    // One sub-texture of an atlas: its URI and the transform mapping UVs 0..1 onto its rectangle.
    struct SubTexture {
        URI uri;
        Matrix4 transform;
    };
    // What an atlas lookup gives: the resource holding the atlas data (kept alive by the markers) and
    // its sub-textures in the order of their URIs; a null resource when there is no atlas.
    struct Atlas {
        std::shared_ptr<Resource> data;
        std::vector<SubTexture> subTextures;
    };
    using AtlasLookup = std::function<Atlas(Resources& resources, const URI& atlasURI)>;
    // A new player of the animation at the URI, or null when there is none.
    using AnimationLookup =
        std::function<std::unique_ptr<TextureAnimation>(Resources& resources, const URI& animationURI)>;

    [[nodiscard]] static OpenGLTextureLoader& instance();
    ~OpenGLTextureLoader() override;

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    // `data` points to an OpenGLTexture::Generator that fills the engine::Image it is given.
    [[nodiscard]] LoadResult create(Resources& resources, const ResourceFetchFunction& fetch,
                                    const std::string& type, void* data, const LoadOptions& options,
                                    const casting::class_info& wanted) override;
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

    // A texture and an instance over it from a picture in memory; null when the picture does not fit
    // the options. The texture is registered nowhere.
    [[nodiscard]] std::shared_ptr<OpenGLTextureInstance> createFromImage(const Image& image,
                                                                         const TextureOptions& options);

    // GL storage without pixels, at the size or enlarged to powers of two (then with a storage
    // transform) where the device lacks non-power-of-two textures or `forcePowerOfTwo` is set.
    static void allocateStorage(OpenGLTexture& texture, std::uint32_t internalFormat, std::uint32_t format,
                                const Vector2<int>& size, bool forcePowerOfTwo, std::uint32_t type);

    // The options of a request: a whole unnamed TextureOptions value, or "mipmaps", "format" and
    // "force_power_of_two" entries.
    [[nodiscard]] static TextureOptions parseOptions(const LoadOptions& options);

    void setAtlasLookup(AtlasLookup lookup) { m_atlas_lookup = std::move(lookup); }
    void setAnimationLookup(AnimationLookup lookup) { m_animation_lookup = std::move(lookup); }
    // The lookups it starts with: the resource manager's ".atlas" files as TextureAtlasData and
    // ".animation" files as TextureAnimation players.
    void useResourceLookups();

private:
    OpenGLTextureLoader() { useResourceLookups(); }

    [[nodiscard]] std::shared_ptr<OpenGLTexture> loadFile(const URI& file, const URI& requested,
                                                          const LoadOptions& options);
    [[nodiscard]] std::shared_ptr<OpenGLTexture> loadPVR(const URI& file, const LoadOptions& options);
    [[nodiscard]] std::shared_ptr<OpenGLTexture> loadJPG(const URI& file, const URI& requested,
                                                         const LoadOptions& options);
    [[nodiscard]] std::shared_ptr<OpenGLTexture> uploadImage(const Image& image,
                                                             const TextureOptions& options,
                                                             const std::optional<URI>& source);
    [[nodiscard]] bool uploadImageInto(OpenGLTexture& texture, const Image& image, TextureOptions options);
    void uploadPixels(OpenGLTexture& texture, const void* pixels, const Vector2<int>& size,
                      std::uint32_t bitsPerPixel, std::uint32_t format, std::uint32_t type);
    [[nodiscard]] std::shared_ptr<OpenGLTexture> makeWhite();
    void registerAtlas(Resources& resources, const std::shared_ptr<OpenGLTexture>& texture,
                       const URI& requested);

    void attachAnimation(Resources& resources, OpenGLTextureInstance& instance, const URI& uri) const;

    AtlasLookup m_atlas_lookup;
    AnimationLookup m_animation_lookup;
};

// The URI "builtin://white": a 2 x 2 texture of opaque white.
[[nodiscard]] const URI& whiteTextureURI();

}  // namespace engine
