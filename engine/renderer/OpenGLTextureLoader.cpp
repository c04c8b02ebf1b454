#include "engine/renderer/OpenGLTextureLoader.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <jansson.h>

#include "engine/core/dbg/Print.h"
#include "engine/core/evt/Event.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/renderer/AtlasedTextureMarker.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/PVRTexture.h"
#include "engine/resources/Image.h"
#include "engine/resources/NullResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureAtlasData.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLTextureLoader, engine::ResourceLoader, "engine::OpenGLTextureLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;
constexpr std::int32_t kAutomaticFormat = 5;
constexpr GLenum kGenerateMipmapES1 = 0x8191;

struct FormatRow {
    GLenum gl;
    std::uint32_t bits;
};
constexpr FormatRow kFormats[] = {
    {GL_RGBA, 32}, {GL_RGB, 24}, {GL_LUMINANCE_ALPHA, 16}, {GL_ALPHA, 8}, {GL_LUMINANCE, 8},
};

// Device facts are read at each use: a host that makes its context anew, and the tests, may change them.
bool device(const char* key) {
    return iPhoneDeviceInfo::instance().is(key);
}
int glMajorVersion() {
    return iPhoneDeviceInfo::instance().getInt("opengl.version.major").value_or(2);
}
bool nukesContext() {
    return device("platform.suspend.nukes_opengl_context");
}

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) {
        p *= 2;
    }
    return p;
}

URI withSuffix(const URI& uri, const char* suffix) {
    return {uri.scheme(), uri.path() + suffix};
}

std::string lowerExtension(const URI& uri) {
    std::string extension = uri.getExtension();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool readWhole(const URI& uri, std::vector<std::uint8_t>& bytes) {
    const std::shared_ptr<File> file = FileSystem::instance().open(uri);
    if (!file) {
        return false;
    }
    file->readAll(bytes);
    return !bytes.empty();
}

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The picture a descriptor names: its JSON root's "diffuse" string, a URI; nothing when the file does
// not open or parse, has no such string or names an empty path.
std::optional<URI> resolveDescriptor(const URI& descriptor) {
    std::vector<std::uint8_t> bytes;
    if (!readWhole(descriptor, bytes)) {
        return std::nullopt;
    }
    json_error_t error;
    json_t* const root = json_loadb(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0, &error);
    if (root == nullptr) {
        dbg::print("OpenGLTextureLoader - WARNING - texture descriptor '%s' does not parse: %s",
                   descriptor.getURI().c_str(), error.text);
        return std::nullopt;
    }
    std::optional<URI> result;
    const char* const diffuse = json_string_value(json_object_get(root, "diffuse"));
    if (diffuse != nullptr) {
        const URI uri(diffuse);
        if (!uri.path().empty()) {
            result = uri;
        }
    }
    json_decref(root);
    return result;
}

std::shared_ptr<OpenGLTexture> textureOf(const std::shared_ptr<Resource>& resource) {
    return casting::fast_cast<OpenGLTexture>(resource);
}

void installLoaders(void* /*userData*/, Resources* resources) {
    OpenGLTextureLoader* const loader = &OpenGLTextureLoader::instance();
    const casting::class_info& type = OpenGLTextureInstance::staticClassInfo();
    // Artists' tools write extensions in either case.
    for (const char* extension :
         {"texture", "png", "jpg", "image", "pvr", "jpeg", "TEXTURE", "PNG", "JPG", "IMAGE", "PVR", "JPEG"}) {
        resources->addLoader(extension, type, loader, kPriority);
    }
    resources->addBuiltinLoader(whiteTextureURI().path(), type, loader, kPriority);
    resources->addBuiltinLoader(emptyTextureURI().path(), type, loader, kPriority);
}

const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

const URI& whiteTextureURI() {
    static const URI uri("builtin", "white");
    return uri;
}

OpenGLTextureLoader& OpenGLTextureLoader::instance() {
    static OpenGLTextureLoader loader;
    return loader;
}

OpenGLTextureLoader::~OpenGLTextureLoader() = default;

void OpenGLTextureLoader::useResourceLookups() {
    m_atlas_lookup = [](Resources& resources, const URI& atlasURI) {
        Atlas atlas;
        if (const auto data = resources.get<TextureAtlasData>(atlasURI)) {
            for (const auto& [uri, transform] : data->getSubTextures()) {
                atlas.subTextures.push_back({uri, transform});
            }
            atlas.data = data;
        }
        return atlas;
    };
    // The manager's player is watched as an instance of its own; the texture keeps a copy it owns.
    m_animation_lookup = [](Resources& resources,
                            const URI& animationURI) -> std::unique_ptr<TextureAnimation> {
        const auto player = resources.get<TextureAnimation>(animationURI);
        return player ? player->copy() : nullptr;
    };
}

TextureOptions OpenGLTextureLoader::parseOptions(const LoadOptions& options) {
    TextureOptions parsed{kAutomaticFormat, false, false};
    for (const auto& [name, value] : options) {
        if (name.empty() && std::holds_alternative<TextureOptions>(value)) {
            return std::get<TextureOptions>(value);
        }
        if (name == "mipmaps") {
            parsed.mipmaps = detail::variantToBool(value);
        } else if (name == "format") {
            parsed.format = detail::variantToInt(value);
        } else if (name == "force_power_of_two") {
            parsed.force_power_of_two = detail::variantToBool(value);
        }
    }
    return parsed;
}

// ---------------------------------------------------------------------------------------------
// Loading

LoadResult OpenGLTextureLoader::load(Resources& resources, const ResourceFetchFunction& /*fetch*/,
                                     const URI& requested, const URI& file, const LoadOptions& options,
                                     const casting::class_info& /*wanted*/) {
    std::shared_ptr<OpenGLTexture> texture;
    if (requested == whiteTextureURI()) {
        texture = makeWhite();
    } else if (requested == emptyTextureURI()) {
        return {std::make_shared<OpenGLTexture>(this), std::nullopt, nullptr, true, false};
    } else if (lowerExtension(file) != "texture") {
        texture = loadFile(file, file, options);
    } else if (const std::optional<URI> picture = resolveDescriptor(file)) {
        texture = loadFile(*picture, file, options);
    }
    if (!texture) {
        return {};
    }
    texture->setCanonicalURI(requested);
    texture->setRequestedURI(texture->getRequestedURI().value_or(file));
    if (!texture->getSourceURI()) {
        texture->setSourceURI(file);
    }
    registerAtlas(resources, texture, requested);
    // Filed under the instance class, the most derived one the loader serves: requests for it and for
    // engine::TextureResource both find the texture again.
    return {texture, requested, &OpenGLTextureInstance::staticClassInfo(), true, false};
}

std::shared_ptr<OpenGLTexture> OpenGLTextureLoader::loadFile(const URI& file, const URI& requested,
                                                             const LoadOptions& options) {
    const std::string extension = lowerExtension(file);
    if (extension == "pvr") {
        return loadPVR(file, options);
    }
    if (extension == "jpg" || extension == "jpeg") {
        return loadJPG(file, requested, options);
    }
    const Image image(file);
    if (image.empty()) {
        return nullptr;
    }
    return uploadImage(image, parseOptions(options), file);
}

std::shared_ptr<OpenGLTexture> OpenGLTextureLoader::loadJPG(const URI& file, const URI& requested,
                                                            const LoadOptions& options) {
    std::vector<std::uint8_t> jpeg;
    if (!readWhole(file, jpeg)) {
        return nullptr;
    }
    std::string base = requested.path();
    if (endsWith(base, ".texture")) {
        base.resize(base.size() - std::string(".texture").size());
    }
    const URI alphaDescriptor(requested.scheme(), base + "_alpha.texture");
    Image alpha;
    if (const std::optional<URI> alphaPicture = resolveDescriptor(alphaDescriptor)) {
        std::vector<std::uint8_t> bytes;
        bool decoded = false;
        if (readWhole(*alphaPicture, bytes)) {
            const std::string kind = lowerExtension(*alphaPicture);
            if (kind == "png") {
                decoded = alpha.load_png(bytes.data(), bytes.size(), true);
                // 32-bit mode gives B, G, R, A; a grey picture (no colour bit in the header's colour
                // type, byte 25) gives 255, g, g, g, and its grey is the alpha.
                if (decoded) {
                    const bool grey = bytes.size() > 25 && (bytes[25] & 2U) == 0;
                    for (std::size_t i = 0; grey && i < alpha.getByteCount(); i += 4) {
                        alpha.getData()[i + 3] = alpha.getData()[i + 1];
                    }
                }
            } else if (kind == "jpg" || kind == "jpeg") {
                // R, G, B, 255: the first channel (the grey of a grey JPEG) becomes the alpha.
                decoded = alpha.load_jpeg(bytes.data(), bytes.size(), true);
                for (std::size_t i = 0; decoded && i < alpha.getByteCount(); i += 4) {
                    alpha.getData()[i + 3] = alpha.getData()[i];
                }
            }
        }
        if (!decoded) {
            alpha.clear();
        } else {
            dbg::print("OpenGLTextureLoader::loadJPG - Loaded alpha channel texture at '%s://%s'",
                       requested.scheme().c_str(), alphaDescriptor.path().c_str());
        }
    }
    if (!alpha.empty()) {
        Image header;
        // The JPEG's size decides: an alpha picture of another size would be lost in the decode.
        const bool matches =
            header.load_jpeg(jpeg.data(), jpeg.size()) && header.getSize() == alpha.getSize();
        if (!matches) {
            dbg::print(
                "OpenGLTextureLoader::loadJPG - ERROR - alpha channel texture for '%s://%s' does not match "
                "dimensions, ignoring",
                file.scheme().c_str(), file.path().c_str());
            alpha.clear();
        }
    }
    if (!alpha.empty()) {
        if (!alpha.load_jpeg(jpeg.data(), jpeg.size(), false, true)) {
            return nullptr;
        }
        return uploadImage(alpha, parseOptions(options), file);
    }
    Image image;
    if (!image.load_jpeg(jpeg.data(), jpeg.size())) {
        return nullptr;
    }
    return uploadImage(image, parseOptions(options), file);
}

std::shared_ptr<OpenGLTexture> OpenGLTextureLoader::makeWhite() {
    auto texture = std::make_shared<OpenGLTexture>(this);
    texture->setOptions({0, false, false});
    texture->setSize({2, 2});
    texture->setMemorySize({2, 2});
    static constexpr std::uint8_t kWhite[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    renderer::gl().bindTexture(GL_TEXTURE_2D, texture->getGLName());
    renderer::gl().pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    renderer::gl().texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kWhite);
    texture->setSourceURI(whiteTextureURI());
    return texture;
}

// ---------------------------------------------------------------------------------------------
// Uploading

std::shared_ptr<OpenGLTexture> OpenGLTextureLoader::uploadImage(const Image& image,
                                                                const TextureOptions& options,
                                                                const std::optional<URI>& source) {
    auto texture = std::make_shared<OpenGLTexture>(this);
    texture->setSourceURI(source);
    if (!uploadImageInto(*texture, image, options)) {
        return nullptr;
    }
    return texture;
}

bool OpenGLTextureLoader::uploadImageInto(OpenGLTexture& texture, const Image& image,
                                          TextureOptions options) {
    if (image.empty()) {
        return false;
    }
    const FormatRow* row = nullptr;
    if (options.format == kAutomaticFormat) {
        // Grey pictures become alpha textures: the first matching row of the table.
        const auto found =
            std::find_if(std::begin(kFormats), std::end(kFormats),
                         [&image](const FormatRow& r) { return r.bits == image.getBitsPerPixel(); });
        if (found == std::end(kFormats)) {
            dbg::print("texture: unable to autolocate texture format!");
            return false;
        }
        row = found;
        options.format = static_cast<std::int32_t>(found - std::begin(kFormats));
    } else {
        if (options.format < 0 || options.format >= kAutomaticFormat) {
            dbg::print("texture: unknown texture format %d!", options.format);
            return false;
        }
        row = &kFormats[options.format];
        if (row->bits != image.getBitsPerPixel()) {
            dbg::print("texture: image format does not match texture format!");
            return false;
        }
    }
    texture.setOptions(options);
    texture.setSize(image.getSize());
    renderer::gl().bindTexture(GL_TEXTURE_2D, texture.getGLName());
    renderer::gl().pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    uploadPixels(texture, image.getData(), image.getSize(), image.getBitsPerPixel(), row->gl,
                 GL_UNSIGNED_BYTE);
    return true;
}

void OpenGLTextureLoader::uploadPixels(OpenGLTexture& texture, const void* pixels, const Vector2<int>& size,
                                       std::uint32_t bitsPerPixel, std::uint32_t format, std::uint32_t type) {
    renderer::GLFunctions& gl = renderer::gl();
    const int w = size.x;
    const int h = size.y;
    const int W = nextPowerOfTwo(w);
    const int H = nextPowerOfTwo(h);
    TextureOptions options = texture.getOptions();
    const bool powerOfTwo = w == W && h == H;
    const bool limited = device("opengl.textures.limited_non_power_of_two_supported");
    if (!powerOfTwo && limited && options.mipmaps && !options.force_power_of_two) {
        const std::string source = texture.getSourceURI() ? texture.getSourceURI()->getURI() : "unknown";
        dbg::print(
            "OpenGLTextureLoader - WARNING - Requesting mipmaps for a non-power-of-two texture (%s) on "
            "hardware "
            "that doesn't support it",
            source.c_str());
        options.mipmaps = false;
        texture.setOptions(options);
    }
    const bool es1 = glMajorVersion() == 1;
    if (es1) {
        gl.texParameteri(GL_TEXTURE_2D, kGenerateMipmapES1, options.mipmaps ? 1 : 0);
    }
    const auto glFormat = static_cast<GLint>(format);
    if (powerOfTwo ||
        ((device("opengl.textures.non_power_of_two_supported") || limited) && !options.force_power_of_two)) {
        gl.texImage2D(GL_TEXTURE_2D, 0, glFormat, w, h, 0, format, type, pixels);
        texture.setMemorySize({w, h});
        texture.setStorageTransform(std::nullopt);
    } else {
        gl.texImage2D(GL_TEXTURE_2D, 0, glFormat, W, H, 0, format, type, nullptr);
        gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, pixels);
        // One zero buffer serves both strips: the larger of the two.
        const std::size_t strip = std::max(static_cast<std::size_t>(h) * static_cast<std::size_t>(W - w),
                                           static_cast<std::size_t>(W) * static_cast<std::size_t>(H - h));
        const std::vector<std::uint8_t> zeros(strip * bitsPerPixel / 8 + 1, 0);
        if (H > h) {
            gl.texSubImage2D(GL_TEXTURE_2D, 0, 0, h, W, H - h, format, type, zeros.data());
        }
        if (W > w) {
            gl.texSubImage2D(GL_TEXTURE_2D, 0, w, 0, W - w, h, format, type, zeros.data());
        }
        texture.setMemorySize({W, H});
        texture.setStorageTransform(Matrix4::scaling(static_cast<float>(w) / static_cast<float>(W),
                                                     static_cast<float>(h) / static_cast<float>(H), 1.0F));
    }
    if (!es1 && options.mipmaps) {
        gl.generateMipmap(GL_TEXTURE_2D);
    }
}

void OpenGLTextureLoader::allocateStorage(OpenGLTexture& texture, std::uint32_t internalFormat,
                                          std::uint32_t format, const Vector2<int>& size,
                                          bool forcePowerOfTwo, std::uint32_t type) {
    renderer::GLFunctions& gl = renderer::gl();
    gl.bindTexture(GL_TEXTURE_2D, texture.getGLName());
    texture.setSize(size);
    if (!forcePowerOfTwo && device("opengl.textures.non_power_of_two_supported")) {
        gl.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), size.x, size.y, 0, format, type,
                      nullptr);
        texture.setMemorySize(size);
        texture.setStorageTransform(std::nullopt);
        return;
    }
    const int W = nextPowerOfTwo(size.x);
    const int H = nextPowerOfTwo(size.y);
    gl.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), W, H, 0, format, type, nullptr);
    texture.setMemorySize({W, H});
    texture.setStorageTransform(Matrix4::scaling(static_cast<float>(size.x) / static_cast<float>(W),
                                                 static_cast<float>(size.y) / static_cast<float>(H), 1.0F));
}

// ---------------------------------------------------------------------------------------------
// PVR files

std::shared_ptr<OpenGLTexture> OpenGLTextureLoader::loadPVR(const URI& file, const LoadOptions& options) {
    std::vector<std::uint8_t> bytes;
    if (!readWhole(file, bytes)) {
        return nullptr;
    }
    std::string error;
    const std::optional<PVRTexture> pvr = PVRTexture::parse(bytes.data(), bytes.size(), error);
    if (!pvr) {
        dbg::print("%s", error.c_str());
        return nullptr;
    }
    auto texture = std::make_shared<OpenGLTexture>(this);
    TextureOptions parsed = parseOptions(options);
    texture->setOptions(parsed);
    texture->setSourceURI(file);
    renderer::GLFunctions& gl = renderer::gl();
    gl.bindTexture(GL_TEXTURE_2D, texture->getGLName());
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const Vector2<int> size{static_cast<int>(pvr->width), static_cast<int>(pvr->height)};
    texture->setSize(size);
    if (!pvr->isCompressed()) {
        uploadPixels(*texture, pvr->levels[0].data, size, pvr->bitsPerPixelOfType(), pvr->glFormat(),
                     pvr->glType());
        return texture;
    }
    texture->setMemorySize(size);
    texture->setStorageTransform(std::nullopt);
    if (device("opengl.pvrtc_supported")) {
        parsed.mipmaps = pvr->mipmapCount > 0;
        texture->setOptions(parsed);
        while (gl.getError() != GL_NO_ERROR) {
        }
        bool uploaded = true;
        for (const PVRTexture::Level& level : pvr->levels) {
            gl.compressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level.level), pvr->glFormat(),
                                    level.width, level.height, 0, static_cast<GLsizei>(level.size),
                                    level.data);
            const GLenum status = gl.getError();
            if (status == GL_INVALID_ENUM || status == GL_INVALID_VALUE || status == GL_INVALID_OPERATION) {
                uploaded = false;
                break;
            }
        }
        if (uploaded) {
            return texture;
        }
        // A context that claims PVRTC but refuses it (Mesa has none) still gets the picture, decoded here.
        dbg::print("OpenGLTextureLoader - WARNING - the context refused the PVRTC data of '%s'; decoding it",
                   file.getURI().c_str());
        parsed.mipmaps = parseOptions(options).mipmaps;
        texture->setOptions(parsed);
    }
    const std::vector<std::uint8_t> rgba = PVRTexture::decodePVRTC(pvr->levels[0].data, pvr->levels[0].size,
                                                                   size.x, size.y, pvr->isTwoBitPVRTC());
    if (rgba.empty()) {
        return nullptr;
    }
    uploadPixels(*texture, rgba.data(), size, 32, GL_RGBA, GL_UNSIGNED_BYTE);
    return texture;
}

// ---------------------------------------------------------------------------------------------
// Atlases, instances, creation from data

void OpenGLTextureLoader::registerAtlas(Resources& resources, const std::shared_ptr<OpenGLTexture>& texture,
                                        const URI& requested) {
    const URI atlasURI = withSuffix(requested, ".atlas");
    Atlas atlas = m_atlas_lookup ? m_atlas_lookup(resources, atlasURI) : Atlas{};
    if (!atlas.data) {
        (void)resources.fileLoaded(atlasURI, std::make_shared<NullResource>(atlasURI), nullptr);
        return;
    }
    for (const SubTexture& sub : atlas.subTextures) {
        auto marker =
            std::make_shared<AtlasedTextureMarker>(this, sub.uri, texture, atlas.data, sub.transform);
        // Filed under the instance class: requests for a texture at the sub-texture's URI find it.
        if (resources.fileLoaded(sub.uri, marker, &OpenGLTextureInstance::staticClassInfo())) {
            dbg::print("OpenGLTextureLoader: Loaded atlas sub-texture '%s'", sub.uri.getURI().c_str());
        }
    }
}

void OpenGLTextureLoader::attachAnimation(Resources& resources, OpenGLTextureInstance& instance,
                                          const URI& uri) const {
    if (!m_animation_lookup) {
        return;
    }
    if (std::unique_ptr<TextureAnimation> animation =
            m_animation_lookup(resources, withSuffix(uri, ".animation"))) {
        instance.setTextureAnimation(std::move(animation));
    }
}

InstanceResult OpenGLTextureLoader::instantiate(Resources& resources, const ResourceFetchFunction& /*fetch*/,
                                                const std::shared_ptr<Resource>& resource) {
    std::shared_ptr<OpenGLTextureInstance> instance;
    if (std::shared_ptr<OpenGLTexture> texture = textureOf(resource)) {
        instance = std::make_shared<OpenGLTextureInstance>(this, texture);
        if (texture->getSourceURI()) {
            attachAnimation(resources, *instance, texture->getURI());
        }
    } else if (const auto other = casting::fast_cast<OpenGLTextureInstance>(resource)) {
        const std::shared_ptr<OpenGLTexture> shared =
            other->getGLTexture() != nullptr ? textureOf(other->getGLTexture()->shared_from_this()) : nullptr;
        instance = std::make_shared<OpenGLTextureInstance>(this, shared);
        if (other->getMarker() != nullptr) {
            instance->setMarker(
                casting::fast_cast<AtlasedTextureMarker>(other->getMarker()->shared_from_this()));
        }
        instance->TextureResource::setWrap(other->getWrap());
        instance->TextureResource::setFilter(other->getFilter());
        if (TextureAnimation* const animation = other->getTextureAnimation()) {
            instance->setTextureAnimation(animation->copy());
        }
    } else if (const auto marker = casting::fast_cast<AtlasedTextureMarker>(resource)) {
        instance = std::make_shared<OpenGLTextureInstance>(this, marker->getTexture());
        instance->setMarker(marker);
        attachAnimation(resources, *instance, marker->getURI());
    } else {
        return {};
    }
    instance->refresh();
    return {instance, true, false, resource};
}

LoadResult OpenGLTextureLoader::create(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                       const std::string& /*type*/, void* data, const LoadOptions& options,
                                       const casting::class_info& /*wanted*/) {
    const auto* const generator = static_cast<const OpenGLTexture::Generator*>(data);
    if (generator == nullptr || !*generator) {
        return {};
    }
    Image image;
    (*generator)(image);
    std::shared_ptr<OpenGLTexture> texture = uploadImage(image, parseOptions(options), std::nullopt);
    if (!texture) {
        return {};
    }
    texture->setGenerator(*generator);
    return {texture, std::nullopt, nullptr, true, false};
}

std::shared_ptr<OpenGLTextureInstance> OpenGLTextureLoader::createFromImage(const Image& image,
                                                                            const TextureOptions& options) {
    auto texture = std::make_shared<OpenGLTexture>(this);
    if (!uploadImageInto(*texture, image, options)) {
        return nullptr;
    }
    auto instance = std::make_shared<OpenGLTextureInstance>(this, texture);
    instance->refresh();
    return instance;
}

// ---------------------------------------------------------------------------------------------
// Suspension

void OpenGLTextureLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const std::shared_ptr<Resource>& resource) {
    if (!nukesContext()) {
        return;
    }
    if (OpenGLTexture* const texture = OpenGLTexture::fast_cast(resource.get())) {
        texture->releaseGLObject();
    }
}

void OpenGLTextureLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                 const std::shared_ptr<Resource>& resource) {
    if (!nukesContext()) {
        return;
    }
    if (auto* const instance = OpenGLTextureInstance::fast_cast(resource.get())) {
        instance->refresh();
        return;
    }
    OpenGLTexture* const texture = OpenGLTexture::fast_cast(resource.get());
    if (texture == nullptr) {
        return;
    }
    if (texture->getGenerator()) {
        texture->regenerateGLObject();
        Image image;
        texture->getGenerator()(image);
        if (!uploadImageInto(*texture, image, texture->getOptions())) {
            dbg::print("OpenGLTextureLoader: unable to regenerate texture");
        }
        return;
    }
    const std::optional<URI>& source = texture->getSourceURI();
    if (!source) {
        return;  // bare textures and pictures from memory: their owners rebuild them
    }
    std::shared_ptr<OpenGLTexture> rebuilt;
    if (source->scheme() != "builtin") {
        const LoadOptions stored{{std::string(), ResourceParameterValue(texture->getOptions())}};
        rebuilt = loadFile(*source, texture->getRequestedURI().value_or(URI()), stored);
        if (!rebuilt) {
            dbg::print("OpenGLTextureLoader: unable to resume texture '%s'", source->getURI().c_str());
            return;
        }
    } else if (*source == whiteTextureURI()) {
        rebuilt = makeWhite();
    } else {
        dbg::print("OpenGLTextureLoader: unable to resume builtin texture '%s'", source->getURI().c_str());
        return;
    }
    texture->takeGLStateFrom(*rebuilt);
}

}  // namespace engine
