/*
 * Loads textures through the resource manager on a headless GL context and compares what GL
 * stores, or the GL calls made, with reference pictures and computed values. The suite writes its
 * pictures, descriptors and PVR files once into a temporary folder mounted as the scheme
 * texturetest, and the tests request them by URI. Scoped device settings choose the hardware
 * support a load sees, so they have to be set before the request. Loaded textures are shared
 * between requests, which is why loops unload between cases and the fixture unloads after each
 * test.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/OpenGLTextureLoader.h"
#include "engine/renderer/PVRTexture.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/Image.h"
#include "engine/resources/NullResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAnimation.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

using engine::OpenGLTexture;
using engine::OpenGLTextureInstance;
using engine::URI;
using kr::test::GLCallLog;
using kr::test::ScopedDeviceSetting;
namespace casting = engine::casting;

// The texture's storage as GL holds it, read through a framebuffer it is attached to (RGBA textures).
os::display::Pixels readTexture(std::uint32_t name, int width, int height) {
    // The current binding is saved and put back before the temporary framebuffer is deleted, so
    // reading a texture leaves the caller's framebuffer state as it was.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    os::display::Pixels pixels;
    // If the attachment can't be read, the result stays as it was constructed. Tests that index
    // single texels therefore assert the width first.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        pixels = os::display::readFramebuffer(0, 0, width, height);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

class TextureLoader : public kr::test::HeadlessGLTest {
protected:
    // Runs once before the first test of the suite. A random picture is thus the same for every
    // test that uses it, and the ReferencePicture kept for it is what the stored texels are
    // compared with.
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        s_dir->write("dir/foo.texture", R"({"diffuse": "texturetest://dir/foo.jpg"})");
        // The array is rows first, so this is 100 wide and 60 high. Its values run from 1 to 255:
        // with no zero in the picture, a zero byte in the texture can come just from the padding.
        s_wide =
            kr::test::writePicture(s_dir->file("wide.png"), "rng.integers(1, 256, (60, 100, 4))", "PNG32:");
        // The defines force one 8-bit grey channel, which the format test relies on to get a
        // single-channel texture.
        s_grey = kr::test::writePicture(s_dir->file("grey.png"), "rng.integers(0, 256, (4, 4))",
                                        "-define png:color-type=0 -define png:bit-depth=8");
        s_rgb = kr::test::writePicture(s_dir->file("rgb.png"), "rng.integers(0, 256, (16, 8, 3))", "PNG24:");
        // A single flat colour at the highest quality keeps the JPEG loss within the tolerance of
        // 3 that the descriptor test allows.
        s_photo = kr::test::writePicture(s_dir->file("dir/foo.jpg"), "np.full((8, 16, 3), [200, 100, 50])",
                                         "-quality 100");
        // A ramp along x with equal rows: column 5 holds 80 in each row. It serves as the alpha
        // channel of the JPEG above.
        s_mask = kr::test::writePicture(s_dir->file("dir/mask.png"), "np.tile(np.arange(16) * 16, (8, 1))",
                                        "-define png:color-type=0 -define png:bit-depth=8");
        s_dir->write("dir/foo.texture", R"({"diffuse": "texturetest://dir/foo.jpg"})");
        s_dir->write("dir/foo_alpha.texture", R"({"diffuse": "texturetest://dir/mask.png"})");
        s_dir->write("broken.texture", "{not json");
        // PVR files by Python's struct: PVRTC 4-bit 8 x 8 with 3 mipmap levels (a pattern of blocks), a
        // cube map, and RGBA 8888.
        s_pvrtc = kr::test::fromHex(kr::test::runPython(R"(
import struct
body = bytes((i * 37 + 11) & 255 for i in range(128))
print((struct.pack('<13I', 52, 8, 8, 3, 0x119, 128, 4, 0, 0, 0, 0, 0x21525650, 1) + body).hex())
)"));
        // The header is 13 integers of 4 bytes, 52 in all, and the body is 128 bytes: 32 for each
        // of the 4 levels, the full size and its 3 mipmaps.
        s_dir->write("tiles.pvr", s_pvrtc);
        s_dir->write("cube.pvr",
                     kr::test::fromHex(kr::test::runPython(
                         "import struct\nprint((struct.pack('<13I', 52, 8, 8, 0, 0x1019, 32, 4, 0, 0, 0, "
                         "0, 0, 1) + bytes(32)).hex())")));
        // Four texels of 4 bytes, numbered 0 to 15, so a swapped channel or row would show in the
        // bytes read back.
        s_dir->write("plain.pvr",
                     kr::test::fromHex(kr::test::runPython(
                         "import struct\nprint((struct.pack('<13I', 52, 2, 2, 0, 0x12, 16, 32, 0, 0, 0, "
                         "0, 0, 1) + bytes(range(16))).hex())")));
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("texturetest", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // The base class is torn down last, so the resources are given up while the fixture they were
    // loaded under still stands.
    void TearDown() override {
        engine::Resources::instance().unload("texturetest", ".*");
        engine::Resources::instance().unloadUnreferencedResources();
        engine::Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }

    // The options are taken by value and handed on by address, so that address is good just for
    // the length of the call. The result is null when the load fails.
    static std::shared_ptr<OpenGLTextureInstance> get(const std::string& uri,
                                                      engine::LoadOptions options = {}) {
        return engine::Resources::instance().get<OpenGLTextureInstance>(URI(uri), &options);
    }

    // A plain pointer, because the folder has to live exactly from the suite's setup to its
    // teardown, not until static objects are destroyed.
    static kr::test::TempDir* s_dir;
    static std::string s_pvrtc;
    static kr::test::ReferencePicture s_wide, s_grey, s_rgb, s_photo, s_mask;
};

kr::test::TempDir* TextureLoader::s_dir = nullptr;
std::string TextureLoader::s_pvrtc;
kr::test::ReferencePicture TextureLoader::s_wide, TextureLoader::s_grey, TextureLoader::s_rgb,
    TextureLoader::s_photo, TextureLoader::s_mask;

TEST_F(TextureLoader, ANonPowerOfTwoPictureIsEnlargedWithZeroStripsWhereTheDeviceNeedsIt) {
    // Both kinds of support have to be off here: with either one, the 100 x 60 picture can be
    // stored at its own size.
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", false);
    const ScopedDeviceSetting limited("opengl.textures.limited_non_power_of_two_supported", false);
    const auto instance = get("texturetest://wide.png");
    ASSERT_NE(instance, nullptr);
    const OpenGLTexture& texture = *instance->getGLTexture();
    EXPECT_EQ(texture.getSize(), (Vector2<int>{100, 60}));
    EXPECT_EQ(texture.getMemorySize(), (Vector2<int>{128, 64}));
    ASSERT_TRUE(texture.getStorageTransform());
    // The picture covers 100 / 128 = 0.78125 of the width and 60 / 64 = 0.9375 of the height. Both
    // are exact in a float.
    EXPECT_EQ(*texture.getStorageTransform(), engine::Matrix4::scaling(0.78125F, 0.9375F, 1.0F));
    EXPECT_EQ(instance->getEffectiveTransform(), texture.getStorageTransform());
    // Not 1, the repeating mode, since repeating would run through the zero strips.
    EXPECT_EQ(instance->getWrap(), 0U);
    EXPECT_EQ(texture.getOptions().format, 0);

    const os::display::Pixels stored = readTexture(texture.getGLName(), 128, 64);
    ASSERT_EQ(stored.width, 128);
    const std::string picture = kr::test::referenceBytes(s_wide, "rgba");
    // Mismatches are counted and checked once, so a wrong upload gives one failure instead of up
    // to 128 * 64 * 4 = 32768.
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            const std::uint8_t* p = stored.at(x, y);
            // The picture starts at texel (0, 0), so the strips lie at x >= 100 and y >= 60. The
            // reference is packed at its own width: the alpha of texel (2, 1) is byte (100 + 2) *
            // 4 + 3 = 411.
            const bool inside = x < 100 && y < 60;
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t want =
                    inside
                        ? static_cast<std::uint8_t>(picture[static_cast<std::size_t>((y * 100 + x) * 4 + c)])
                        : 0;
                wrong += p[c] != want ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextureLoader, StorageFollowsTheDevicesSupportAndTheOptions) {
    struct Case {
        const char* name;
        bool full;
        bool limited;
        engine::LoadOptions options;
        Vector2<int> memory;
        bool mipmaps;
        bool warning;
    };
    // Forcing powers of two enlarges the picture even with full support, and then mipmaps are
    // granted on limited hardware too. Without forcing, limited support keeps 100 x 60, drops the
    // mipmaps and warns. The last case hands over a complete TextureOptions in place of single
    // named options.
    const std::vector<Case> cases = {
        {"full support", true, false, {}, {100, 60}, false, false},
        {"forced", true, false, {{"force_power_of_two", true}}, {128, 64}, false, false},
        {"forced with mipmaps",
         false,
         true,
         {{"force_power_of_two", true}, {"mipmaps", true}},
         {128, 64},
         true,
         false},
        {"limited with mipmaps", false, true, {{"mipmaps", true}}, {100, 60}, false, true},
        {"a whole record",
         false,
         false,
         {{"", engine::TextureOptions{5, true, false}}},
         {128, 64},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", c.full);
        const ScopedDeviceSetting limited("opengl.textures.limited_non_power_of_two_supported", c.limited);
        // Created anew for each case, so a warning from an earlier case can't count for this one.
        dbg::PrintCapture capture;
        const auto instance = get("texturetest://wide.png", c.options);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getMemorySize(), c.memory);
        EXPECT_EQ(instance->getOptions().mipmaps, c.mipmaps);
        // The filter follows the mipmaps the texture got, not those requested: the limited case
        // asks for them and still ends with 1.
        EXPECT_EQ(instance->getFilter(), c.mipmaps ? 3U : 1U);
        EXPECT_EQ(
            capture.contains("OpenGLTextureLoader - WARNING - Requesting mipmaps for a non-power-of-two "
                             "texture (texturetest://wide.png) on hardware that doesn't support it"),
            c.warning);
        // All cases use the same URI, so the texture has to go before the next settings and
        // options can take effect.
        engine::Resources::instance().unload("texturetest", ".*");
    }
}

TEST_F(TextureLoader, FormatsAreChosenFromThePictureOrChecked) {
    GLCallLog log;
    struct Case {
        const char* uri;
        engine::LoadOptions options;
        std::int32_t format;  // -1: fails
        unsigned glFormat;
    };
    // A grey picture becomes format 3 by default but may be asked for as 4, while an RGB picture
    // becomes 1. The last two fail for different reasons: 0 is a format this picture doesn't
    // match, and 9 is not a format at all.
    const std::vector<Case> cases = {
        {"texturetest://grey.png", {}, 3, GL_ALPHA},
        {"texturetest://grey.png", {{"format", 4}}, 4, GL_LUMINANCE},
        {"texturetest://rgb.png", {}, 1, GL_RGB},
        {"texturetest://rgb.png", {{"format", 0}}, -1, 0},
        {"texturetest://rgb.png", {{"format", 9}}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        log.clear();
        dbg::PrintCapture capture;
        const auto instance = get(c.uri, c.options);
        if (c.format < 0) {
            EXPECT_EQ(instance, nullptr);
            EXPECT_TRUE(capture.contains("texture: image format does not match texture format!") ||
                        capture.contains("texture: unknown texture format 9!"));
        } else {
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->getOptions().format, c.format);
            bool uploaded = false;
            for (const auto& call : log.calls()) {
                // Arguments 2 and 6 of glTexImage2D are the internal format and the format of the
                // data, which OpenGL ES 2 requires to be equal.
                uploaded = uploaded || (call.name == "glTexImage2D" && call.args[2] == c.glFormat &&
                                        call.args[6] == c.glFormat);
            }
            EXPECT_TRUE(uploaded);
        }
        engine::Resources::instance().unload("texturetest", ".*");
    }
}

TEST_F(TextureLoader, EveryRequestGetsItsOwnInstanceOfOneTexture) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    const auto first = get("texturetest://rgb.png");
    const auto second = get("texturetest://rgb.png");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The instances differ but share one GL texture, so what is set on one of them, such as the
    // transform below, has to stay out of the other.
    EXPECT_EQ(first->getGLTexture(), second->getGLTexture());
    EXPECT_EQ(first->getWrap(), 1U);  // 8 x 16 stored at its own size: powers of two, so it repeats
    EXPECT_EQ(first->getEffectiveTransform(), std::nullopt);
    first->setTransform(engine::Matrix4::translation(0.5F, 0, 0));
    EXPECT_TRUE(first->hasTransform());
    EXPECT_EQ(second->getTransform(), engine::Matrix4());
    // Cloned while the transform is set: the copy takes it along, and clearing the first instance
    // comes later.
    const auto copy = casting::fast_cast<OpenGLTextureInstance>(first->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTransform(), engine::Matrix4::translation(0.5F, 0, 0));
    first->clearTransform();
    EXPECT_FALSE(first->hasTransform());
    // The texels take 8 * 16 * 3 = 384 bytes, one byte for each of three channels, and the
    // object's own size is added.
    EXPECT_EQ(first->getGLTexture()->getMemoryUsage(),
              8 * 16 * 3 + static_cast<std::int32_t>(sizeof(OpenGLTexture)));
}

TEST_F(TextureLoader, ADescriptorNamesAJpegWhoseAlphaComesFromItsAlphaDescriptor) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    dbg::PrintCapture capture;
    // One request runs through four files: foo.texture names foo.jpg, the loader then finds
    // foo_alpha.texture beside it, and that names mask.png. The alpha turns the three-channel JPEG
    // into format 0.
    const auto instance = get("texturetest://dir/foo.texture");
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(
        capture.contains("OpenGLTextureLoader::loadJPG - Loaded alpha channel texture at "
                         "'texturetest://dir/foo_alpha.texture'"));
    EXPECT_EQ(instance->getOptions().format, 0);
    const os::display::Pixels stored = readTexture(instance->getGLName(), 16, 8);
    ASSERT_EQ(stored.width, 16);
    for (int x = 0; x < 16; ++x) {
        const std::uint8_t* p = stored.at(x, 3);
        EXPECT_NEAR(p[0], 200, 3);
        EXPECT_NEAR(p[2], 50, 3);
        // Alpha comes from a lossless PNG, so it has to match exactly, unlike the colours. Texture
        // row 3 may be compared with mask row 4 because the rows of the mask are equal.
        EXPECT_EQ(p[3], s_mask.at(x, 4)[0]);
    }
    // A descriptor that can't be parsed and a file that doesn't exist both end in a null instance.
    EXPECT_EQ(get("texturetest://broken.texture"), nullptr);
    EXPECT_EQ(get("texturetest://missing.png"), nullptr);
}

TEST_F(TextureLoader, AfterTheContextIsLostTexturesAreReloadedAndInstancesRefreshed) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    const ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    const auto instance = get("texturetest://wide.png");
    ASSERT_NE(instance, nullptr);
    // This texture has no file in the folder, so it covers restoring one that isn't read back from
    // there.
    const auto white = get("builtin://white");
    ASSERT_NE(white, nullptr);
    // With the setting above, suspending already drops the GL names, hence the 0 checked next.
    // Resuming has to wait until the new context is current, because it uploads the textures
    // again.
    engine::Resources::instance().suspend();
    EXPECT_EQ(instance->getGLTexture()->getGLName(), 0U);
    context.reset();
    context = kr::test::makeCurrentGLContext(kWidth, kHeight);
    ASSERT_NE(context, nullptr);
    engine::Resources::instance().resume();
    ASSERT_NE(instance->getGLName(), 0U);
    // The instance was obtained before the loss and must now report the name its texture has in
    // the new context.
    EXPECT_EQ(instance->getGLName(), instance->getGLTexture()->getGLName());
    EXPECT_EQ(instance->getSize(), (Vector2<int>{100, 60}));
    const os::display::Pixels stored = readTexture(instance->getGLName(), 100, 60);
    ASSERT_EQ(stored.width, 100);
    // With full support the storage is 100 x 60 without padding, so the bytes can be compared as a
    // whole.
    EXPECT_EQ(std::string(stored.rgba.begin(), stored.rgba.end()), kr::test::referenceBytes(s_wide, "rgba"));
    const os::display::Pixels whitePixels = readTexture(white->getGLName(), 2, 2);
    EXPECT_EQ(whitePixels.rgba, std::vector<std::uint8_t>(16, 0xFF));
}

TEST_F(TextureLoader, PicturesInMemoryAndGeneratorsMakeUnregisteredTextures) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    engine::Image image;
    // A 32-bit picture fits format 0, while format 1, which the RGB file gets above, is refused
    // with null.
    ASSERT_TRUE(image.create({4, 2}, 32));
    const auto instance = engine::OpenGLTextureLoader::instance().createFromImage(image, {0, false, false});
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getSize(), (Vector2<int>{4, 2}));
    EXPECT_EQ(engine::OpenGLTextureLoader::instance().createFromImage(image, {1, false, false}), nullptr);

    // The generator receives its target as the base class and fills it as an Image. Its 8 bits per
    // pixel lead to format 3, as for the grey file.
    engine::OpenGLTexture::Generator generator = [](engine::class_base& target) {
        (void)static_cast<engine::Image&>(target).create({3, 3}, 8);
    };
    const auto made =
        engine::Resources::instance().create("png", &generator, nullptr, nullptr, engine::LoadFlags::kBoth,
                                             OpenGLTextureInstance::staticClassInfo());
    const auto generated = casting::fast_cast<OpenGLTextureInstance>(made);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->getOptions().format, 3);
    EXPECT_TRUE(generated->getGLTexture()->getGenerator());
}

TEST_F(TextureLoader, AtlasSubTexturesAndAnimationsComeFromTheirLookups) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    engine::OpenGLTextureLoader& loader = engine::OpenGLTextureLoader::instance();
    std::vector<std::string> asked;
    // Answers with an atlas for one URI and an empty one for the rest, noting each request so that
    // the order and number of lookups can be checked.
    loader.setAtlasLookup([&asked](engine::Resources&, const URI& uri) {
        asked.push_back(uri.getURI());
        engine::OpenGLTextureLoader::Atlas atlas;
        if (uri == URI("texturetest://rgb.atlas")) {
            atlas.data = std::make_shared<engine::Resource>();
            atlas.subTextures = {
                {URI("texturetest://rgb/a"), engine::Matrix4::scaling(0.5F, 0.25F, 1.0F)},
                {URI("texturetest://rgb/b"), engine::Matrix4::translation(0.5F, 0.0F, 0.0F)}};
        }
        return atlas;
    });
    // Gives an animation to sub-texture b alone; a null answer leaves the texture without one.
    loader.setAnimationLookup(
        [](engine::Resources&, const URI& uri) -> std::unique_ptr<engine::TextureAnimation> {
            if (uri == URI("texturetest://rgb/b.animation")) {
                auto data = std::make_shared<engine::AnimatedTextureData>(nullptr);
                data->frames = {{"a", {}, {}, {}}, {"b", {}, {}, {}}};
                data->animations = {{"run", true, {{0, "a", 0.5F}, {1, "b", 0.5F}}}};
                return std::make_unique<engine::TextureAnimation>(nullptr, data);
            }
            return nullptr;
        });
    dbg::PrintCapture capture;
    const auto sheet = get("texturetest://rgb");
    const auto plain = get("texturetest://grey.png");
    const auto a = get("texturetest://rgb/a");
    const auto b = get("texturetest://rgb/b");
    // Has to come before the assertion, which may return early: the loader is a singleton, and the
    // lookup set above refers to a local vector that ends with this test.
    loader.useResourceLookups();
    ASSERT_TRUE(sheet && plain && a && b);
    // The suffix is added to the URI as requested, with or without an extension. The sub-textures
    // cause no lookup of their own.
    EXPECT_EQ(asked, (std::vector<std::string>{"texturetest://rgb.atlas", "texturetest://grey.png.atlas"}));
    EXPECT_TRUE(capture.contains("OpenGLTextureLoader: Loaded atlas sub-texture 'texturetest://rgb/a'"));
    EXPECT_EQ(a->getGLTexture(), sheet->getGLTexture());
    EXPECT_NE(a->getMarker(), nullptr);
    // The 8 x 16 sheet is stored at its own size, so the marker's matrix stands alone here; a user
    // transform then becomes its right factor.
    EXPECT_EQ(a->getEffectiveTransform(), engine::Matrix4::scaling(0.5F, 0.25F, 1.0F));
    a->setTransform(engine::Matrix4::translation(0.0F, 1.0F, 0.0F));
    EXPECT_EQ(a->getEffectiveTransform(),
              engine::Matrix4::scaling(0.5F, 0.25F, 1.0F) * engine::Matrix4::translation(0.0F, 1.0F, 0.0F));
    EXPECT_EQ(sheet->getMarker(), nullptr);
    EXPECT_EQ(a->getTextureAnimation(), nullptr);
    ASSERT_NE(b->getTextureAnimation(), nullptr);
    EXPECT_EQ(b->getTextureAnimation()->getData().animations[0].key_frames.size(), 2U);
    EXPECT_TRUE(b->hasTransform());
    // The empty answer for the grey picture stays loaded as a NullResource under the atlas URI.
    EXPECT_NE(engine::Resources::instance().findLoaded(URI("texturetest://grey.png.atlas"),
                                                       engine::NullResource::staticClassInfo()),
              nullptr);
}

// The resource manager's own atlas and animation files: a sub-texture of the sheet, animated, maps
// UVs through the sub-texture's window and then the key frame's, as computed from the geometry.
TEST_F(TextureLoader, AtlasAndAnimationFilesReachTheTexturesOfTheirSheet) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    (void)kr::test::writePicture(s_dir->file("sheet.png"), "rng.integers(0, 256, (4, 4))",
                                 "-define png:color-type=0 -define png:bit-depth=8");
    // The file measures its origin from the top, so the 2 x 2 corner at y = 0 starts at 4 - 0 - 2
    // = 2 from the bottom, as the script below computes.
    s_dir->write("sheet.png.atlas", R"({"metadata": {"size": {"x": 4, "y": 4}, "scheme": "texturetest",
        "base_path": "sheet", "coordinate_system": "top_left"},
        "textures": {"corner": {"name": "corner", "size": {"x": 2, "y": 2}, "origin": {"x": 2, "y": 0}}}})");
    s_dir->write("sheet/corner.animation", R"({"frames": [
        {"name": "right", "offset": {"x": 0.5, "y": 0}, "size": {"x": 0.5, "y": 1}},
        {"name": "left", "offset": {"x": 0, "y": 0}, "size": {"x": 0.5, "y": 1}}],
        "animations": [{"name": "flip", "key_frames": [{"frame": "right", "duration": 0.25},
                                                       {"frame": "left", "duration": 0.25}]}]})");
    const auto sheet = get("texturetest://sheet.png");
    const auto corner = get("texturetest://sheet/corner");
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->getGLTexture(), sheet->getGLTexture());
    ASSERT_NE(corner->getTextureAnimation(), nullptr);
    EXPECT_EQ(sheet->getTextureAnimation(), nullptr);

    // Prints the points in the order the loops below read them. For the right frame, uv 0 gives
    // ((2 + 0.5 * 2) / 4, 2 / 4) = (0.75, 0.5) and uv 1 gives (1, 1); for the left frame they are
    // (0.5, 0.5) and (0.75, 1).
    std::istringstream expected(kr::test::runPython(R"(
W, H, x, y, w, h = 4, 4, 2, 4 - 0 - 2, 2, 2
for ox in (0.5, 0.0):
    for u, v in ((0, 0), (1, 1)):
        u, v = ox + 0.5 * u, v
        print((x + u * w) / W, (y + v * h) / H)
)"));
    for (int step = 0; step < 2; ++step) {
        // Read again in each step, because the current key frame is part of the effective
        // transform and update() moves it on.
        const auto transform = corner->getEffectiveTransform();
        ASSERT_TRUE(transform.has_value());
        for (const float uv : {0.0F, 1.0F}) {
            float eu = 0;
            float ev = 0;
            expected >> eu >> ev;
            const auto p = engine::Matrix4::transformPoint(transform->m, {uv, uv, 0.0F});
            EXPECT_NEAR(p.x, eu, 1e-6) << step;
            EXPECT_NEAR(p.y, ev, 1e-6) << step;
        }
        corner->getTextureAnimation()->update(0.3F);  // past the first key frame
    }
    (void)std::remove(s_dir->file("sheet.png.atlas").c_str());
}

TEST_F(TextureLoader, PvrtcIsUploadedCompressedWhereSupportedElseDecoded) {
    const ScopedDeviceSetting full("opengl.textures.non_power_of_two_supported", true);
    {
        const ScopedDeviceSetting pvrtc("opengl.pvrtc_supported", true);
        GLCallLog log(GLCallLog::Mode::Swallow);  // a context that takes PVRTC
        const auto instance = get("texturetest://tiles.pvr");
        ASSERT_NE(instance, nullptr);
        std::vector<std::vector<double>> uploads;
        for (const auto& call : log.calls()) {
            if (call.name == "glCompressedTexImage2D") {
                // Keeps the level, internal format, width, height and byte count, leaving out the
                // target, the border and the data pointer.
                uploads.push_back({call.args[1], call.args[2], call.args[3], call.args[4], call.args[6]});
            }
        }
        // At 4 bits a texel the 8 x 8 level takes 32 bytes. The smaller levels take 32 as well,
        // since PVRTC data has a minimum size.
        EXPECT_EQ(
            uploads,
            (std::vector<std::vector<double>>{
                {0, 0x8C00, 8, 8, 32}, {1, 0x8C00, 4, 4, 32}, {2, 0x8C00, 2, 2, 32}, {3, 0x8C00, 1, 1, 32}}));
        EXPECT_TRUE(instance->getOptions().mipmaps);
        engine::Resources::instance().unload("texturetest", ".*");
    }
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(s_pvrtc.data());
    // Skips the 52-byte header and decodes the 32 bytes of the largest level, giving 8 * 8 * 4 =
    // 256 bytes of RGBA.
    const std::vector<std::uint8_t> decoded = engine::PVRTexture::decodePVRTC(bytes + 52, 32, 8, 8, false);
    ASSERT_EQ(decoded.size(), 256U);
    // Either way the texture has to hold the decoded texels. When the setting claims support, the
    // upload is tried first, and the context's refusal gives the warning before the fallback.
    for (const bool claimed : {false, true}) {
        SCOPED_TRACE(claimed ? "claimed but refused" : "unsupported");
        const ScopedDeviceSetting pvrtc("opengl.pvrtc_supported", claimed);
        dbg::PrintCapture capture;
        const auto instance = get("texturetest://tiles.pvr");
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(capture.contains("OpenGLTextureLoader - WARNING - the context refused the PVRTC data of "
                                   "'texturetest://tiles.pvr'; decoding it"),
                  claimed);
        const os::display::Pixels stored = readTexture(instance->getGLName(), 8, 8);
        EXPECT_EQ(stored.rgba, decoded);
        engine::Resources::instance().unload("texturetest", ".*");
    }
    dbg::PrintCapture capture;
    // A cube map is turned down with a message and a null instance.
    EXPECT_EQ(get("texturetest://cube.pvr"), nullptr);
    EXPECT_TRUE(capture.contains("OpenGLTextureLoader: PVR cube maps are not supported"));
    const auto plain = get("texturetest://plain.pvr");
    ASSERT_NE(plain, nullptr);
    const os::display::Pixels stored = readTexture(plain->getGLName(), 2, 2);
    EXPECT_EQ(kr::test::toHex(stored.rgba.data(), stored.rgba.size()), "000102030405060708090a0b0c0d0e0f");
}

}  // namespace
