/*
 * Exercises a text control on a real headless GL context. One test compares rendered pixels with
 * an image composed in Python, and the others read the control's mesh, material constants, scale
 * and printed errors. The fixture builds an engine whose root window is seen by an orthographic
 * camera, and spawns controls beneath that window; their styles come from a font database made
 * once per process. Several tests empty the text mesh by hand and then read its byte count, so a
 * refilled mesh is the sign that layout ran. Device info and resources are process-wide, so the
 * fixture clears its entries in tear-down.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "engine/text/TextStyles.h"
#include "engine/ui/Text.h"
#include "os/display/GLContext.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Text;
using Options = engine::Text::Options;

// The context, the engine's view and the camera's world all take this size, so one world unit
// covers one pixel and the world's origin falls at (48, 24) in the framebuffer.
constexpr int kWidth = 96;
constexpr int kHeight = 48;
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kStyleSize = 28.0F;
constexpr float kStyleOutline = 4.0F;
// These are the glyphs the Python side packs into its atlas. They must match the characters listed
// in the style, because the engine's texture coordinates are used to sample that atlas.
constexpr const char* kCharacters = "HIL";

// The fonts the text controls' styles read, in a database of this test's own.
class Fonts {
public:
    // A function-local static runs the constructor once, on the first call, and keeps the mounts
    // for later tests in the process. A failure added by the constructor is therefore reported in
    // the first test that gets here.
    static Fonts& get() {
        static Fonts fonts;
        return fonts;
    }

private:
    Fonts() {
        std::filesystem::copy_file(kDejaVuSans, m_folder.file("DejaVuSans.ttf"));
        m_database = kr::test::FolderArchonDb::mountFolder("fonts", m_folder.path());
        if (!m_database) {
            ADD_FAILURE() << "the fonts database does not mount";
            return;
        }
        m_engine = kr::test::FolderArchonDb::mountFolder("engine",
                                                         std::string(kr::test::sourceDir()) + "/demo/engine");
        if (!m_engine) {
            ADD_FAILURE() << "the engine's shaders do not mount";
        }
        m_database->setWrapCharacters({' '});
        // Both styles share font, size and characters and differ in the outline: outlined gets
        // 4.0, while filled gets an empty optional. The style object is made anew in each pass, so
        // moving it into the database carries nothing over.
        for (const auto& [name, outline] : {std::pair{"outlined", std::optional<float>(kStyleOutline)},
                                            std::pair{"filled", std::optional<float>()}}) {
            kr::test::FolderArchonDb::Style style;
            style.font = "fonts://DejaVuSans.ttf";
            style.size = kStyleSize;
            style.characters = {'H', 'I', 'L'};
            style.outline_width = outline;
            style.prepack_glyphs = true;
            m_database->addLocalizedStyle(name, std::move(style));
        }
    }

    kr::test::TempDir m_folder;
    std::shared_ptr<kr::test::FolderArchonDb> m_database;
    std::shared_ptr<kr::test::FolderArchonDb> m_engine;
};

// An engine drawing on a headless context, with a root window seen through a camera of one world
// unit a pixel, centred on the origin.
class TextControls : public ::testing::Test {
protected:
    void SetUp() override {
        context = kr::test::makeCurrentGLContext(kWidth, kHeight);
        ASSERT_NE(context, nullptr);
        const auto info = os::display::currentGLInfo();
        ASSERT_TRUE(info.has_value());
        engine::iPhoneDeviceInfo::instance().set("opengl.version.major", info->version.major);
        // The screen a camera defaults to is the view, whatever display this machine has.
        engine::iPhoneDeviceInfo::instance().set("display.scale", 1.0F);
        (void)Fonts::get();
        // Built-ins made before the shader renderer's loaders were there give way to the renderer's.
        engine::Resources::instance().unload("builtin", ".*");
        engine.setViewSize({kWidth, kHeight});
        engine.initialize();
        engine.created();
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(engine::Resources::instance());
        // Spawning takes over the unique_ptr and returns a plain pointer, so the fixture only
        // borrows the window and the camera; after the engine is destroyed these pointers must not
        // be used.
        root = engine::ActorBase::spawn(static_cast<engine::ActorBase*>(engine.getRoot()),
                                        std::make_unique<engine::RootWindow>(), engine::ActorDescription());
        camera = engine::ActorBase::spawn(static_cast<engine::ActorBase*>(engine.getRoot()),
                                          std::make_unique<engine::OrthographicCamera>(),
                                          engine::ActorDescription());
        // The frame after its spawning initialises the camera, so it is set up after that.
        clock.advance(0.016);
        engine.frame();
        engine.presented();
        camera->setWorldSize({kWidth, kHeight});
        camera->setViewportSize({kWidth, kHeight});
        camera->setClippingPlanes({-10, 10});
        camera->setScene(root);
        // The reference image starts from this same colour, written again in the Python script, so
        // the two have to change together.
        camera->setClearColor({0.2F, 0.4F, 0.6F, 1.0F});
        camera->setClearColorOn(true);
        camera->setClearDepthOn(true);
        // The link is needed in both directions: the camera draws the window's tree, and a control
        // finds its pixels per unit through the window's camera.
        root->setCamera(camera);
    }

    void TearDown() override {
        // The engine goes first, so its actors let go of their materials and meshes before the
        // resources are unloaded. The context still exists here, which GL objects need in order to
        // be deleted.
        engine.destroy();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", ".*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        engine::iPhoneDeviceInfo::instance().erase("opengl.version.major");
        engine::iPhoneDeviceInfo::instance().erase("display.scale");
    }

    Text* spawnText() {
        return engine::ActorBase::spawn(static_cast<engine::ActorBase*>(root), std::make_unique<Text>(),
                                        engine::ActorDescription());
    }

    // The camera's draw of the root window's tree, through the renderer the engine installed.
    os::display::Pixels draw() {
        // A frame is run before the batch is made so that controls spawned since the last one are
        // initialised. The generator then turns what the camera sees into a batch, the renderer
        // executes it, and the pixels are read back from the same context.
        clock.advance(0.016);
        engine.frame();
        engine.presented();
        engine::renderer::ActorRenderBatchGenerator generator;
        engine::renderer::RenderBatch batch;
        generator.generate(batch, *camera);
        engine::renderer::OpenGLES20Renderer renderer;
        renderer.execute(batch);
        return os::display::readFramebuffer(0, 0, kWidth, kHeight);
    }

    // Declared first and so destroyed last, after the engine.
    std::unique_ptr<os::display::HeadlessGLContext> context;
    timer::ManualClock clock{5.0};
    engine::Engine engine;
    engine::RootWindow* root = nullptr;
    engine::OrthographicCamera* camera = nullptr;
};

// The control drawn with an outline and a drop shadow is the composite, in numpy, of FreeType's
// bitmaps of the style's atlas laid where the control's quads put them: the shadow, then the
// outline, then the glyphs, each blended over what is below, compared away from glyph edges.
TEST_F(TextControls, DrawsTheShadowOutlineAndGlyphsAsTheirCompositeOfFreeTypesBitmaps) {
    Text* text = spawnText();
    ASSERT_NE(text, nullptr);
    text->setLocation({-2.0F, 1.0F, 0.0F});
    text->setStyle("outlined");
    Text::Fx fx;
    fx.drop_shadow = true;
    fx.shadow_offset = {5.0F, -4.0F};
    // A fully shadowed pixel keeps a quarter of the background: (0.2, 0.4, 0.6) becomes (0.05,
    // 0.1, 0.15). In the y-up world the offset above moves the shadow right and down.
    fx.shadow_color = {0.0F, 0.0F, 0.0F, 0.75F};
    text->setFx(fx);
    Options options;
    options.height = kStyleSize;
    options.font_color = Color<float>{1.0F, 0.9F, 0.2F, 1.0F};
    options.outline_color = Color<float>{0.8F, 0.1F, 0.1F, 1.0F};
    text->setOptions(options);
    text->setText(engine::localization::lstring::fromUtf8("HIL"));
    ASSERT_NE(text->getMesh(), nullptr);
    EXPECT_EQ(text->getMaterial()->getURI(), engine::URI("builtin", "material/default_text_shadowed"));
    // The reference is read again after drawing, so the text must not be laid out anew in between.
    // One quad per character is enough for all three layers, since the script samples shadow,
    // outline and glyph through the same quads.
    const auto& quads = text->getTextTexture()->getQuads();
    ASSERT_EQ(quads.size(), 3U);
    const Vector2<float> size = text->getSize();

    const os::display::Pixels frame = draw();
    ASSERT_EQ(frame.width, kWidth);
    kr::test::TempDir dir;
    std::string bytes;
    // The rows are written in the order the framebuffer gives them, and the script lets y grow
    // upwards without a flip, so row 0 is the bottom one. Alpha is dropped: 96 x 48 x 3 gives the
    // 13824 bytes that the script's reshape needs.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = frame.at(x, y);
            bytes.append({static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])});
        }
    }
    (void)dir.write("frame.raw", bytes);

    std::ostringstream script;
    // Nine significant digits are enough to restore a float exactly. The stream's default of six
    // would shift the positions and texture coordinates.
    script.precision(9);
    script << "import sys\nsys.path.insert(0, '" << kr::test::sourceDir()
           << "/tests/engine/text')\nimport text_reference as ref\nimport numpy as np\n"
           << "W, H = " << kWidth << ", " << kHeight << "\nFONT = '" << kDejaVuSans << "'\n"
           << "loc = (-2.0, 1.0)\nsize = (" << size.x << ", " << size.y << ")\nquads = [\n";
    // Quad edges are fractions of the text's size, and texture coordinates go along unchanged.
    // With a width of 40, for example, a left edge of -0.25 lands at -2 - 10 + 48 = pixel 36.
    for (const engine::TextQuad& q : quads) {
        script << "  (" << q.left << ", " << q.bottom << ", " << q.right << ", " << q.top << ", " << q.u0
               << ", " << q.v0 << ", " << q.u1 << ", " << q.v1 << "),\n";
    }
    // The script samples the reference atlases with a linear filter and blends the layers as image
    // * (1 - a) + colour * a. Pixels partly covered by a layer, or whose centre lies within 0.02
    // of a quad border, are marked as edge and left out, so rounding in the filter cannot decide
    // the result. It prints five numbers: pixels compared, largest channel difference, and the
    // pixels showing pure glyph, outline and shadow.
    script << "]\ncodes = [ord(c) for c in '" << kCharacters << "']\n"
           << "(aw, ah), placed, fill, widened = ref.style_atlas(FONT, " << kStyleSize << ", True, codes, "
           << kStyleOutline << ", 2)\n"
           << R"(
def sample(atlas, u, v):
    # GL's linear filter with clamped edges, texel centres at (i + 0.5) / size.
    x = u * aw - 0.5
    y = v * ah - 0.5
    x0 = np.floor(x).astype(int)
    y0 = np.floor(y).astype(int)
    fx, fy = x - x0, y - y0
    def at(yy, xx):
        return atlas[np.clip(yy, 0, ah - 1), np.clip(xx, 0, aw - 1)].astype(float)
    return ((at(y0, x0) * (1 - fx) + at(y0, x0 + 1) * fx) * (1 - fy) +
            (at(y0 + 1, x0) * (1 - fx) + at(y0 + 1, x0 + 1) * fx) * fy)

def layer(atlas, dx=0.0, dy=0.0):
    cov = np.zeros((H, W))
    near = np.zeros((H, W), bool)
    ys, xs = np.mgrid[0:H, 0:W] + 0.5
    xs, ys = xs - dx, ys - dy
    for l, b, r, t, u0, v0, u1, v1 in quads:
        x0, x1 = loc[0] + l * size[0] + W / 2, loc[0] + r * size[0] + W / 2
        y0, y1 = loc[1] + b * size[1] + H / 2, loc[1] + t * size[1] + H / 2
        inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
        u = u0 + (xs - x0) / (x1 - x0) * (u1 - u0)
        v = v0 + (ys - y0) / (y1 - y0) * (v1 - v0)
        cov = np.where(inside, np.maximum(cov, sample(atlas, u, v)), cov)
        near |= (np.minimum(np.abs(xs - x0), np.abs(xs - x1)) < 0.02) & (ys > y0 - 1) & (ys < y1 + 1)
        near |= (np.minimum(np.abs(ys - y0), np.abs(ys - y1)) < 0.02) & (xs > x0 - 1) & (xs < x1 + 1)
    return cov / 255.0, near

shadow, n0 = layer(fill, 5.0, -4.0)
outline, n1 = layer(widened)
glyph, n2 = layer(fill)
image = np.zeros((H, W, 3))
image[:, :] = [0.2, 0.4, 0.6]
for cov, colour, alpha in ((shadow, [0, 0, 0], 0.75), (outline, [0.8, 0.1, 0.1], 1.0), (glyph, [1.0, 0.9, 0.2], 1.0)):
    a = (cov * alpha)[:, :, None]
    image = image * (1 - a) + np.array(colour) * a
edge = n0 | n1 | n2
for cov in (shadow, outline, glyph):
    edge |= (cov > 0) & (cov < 1)
got = np.fromfile(')"
           << dir.path() << R"(/frame.raw', dtype=np.uint8).reshape(H, W, 3).astype(float)
d = np.abs(got - np.round(image * 255)).max(axis=2)
far = ~edge
print(int(far.sum()), int(d[far].max()), int(((glyph == 1) & far).sum()), int(((outline == 1) & (glyph == 0) & far).sum()), int(((shadow == 1) & (outline == 0) & far).sum()))
)";
    const std::string report = kr::test::runPython(script.str());
    std::istringstream in(report);
    int compared = 0;
    int largest = 0;
    int glyphPixels = 0;
    int outlinePixels = 0;
    int shadowPixels = 0;
    in >> compared >> largest >> glyphPixels >> outlinePixels >> shadowPixels;
    ASSERT_FALSE(in.fail()) << report;
    EXPECT_LE(largest, 2) << report;
    // Every layer shows somewhere on its own, so a missing pass cannot pass unseen.
    EXPECT_GT(glyphPixels, 20) << report;
    EXPECT_GT(outlinePixels, 20) << report;
    // The shadow is the plain glyph shape moved by (5, -4), and what lies under the widened
    // outline is not counted, so a lower number is asked for than for the other layers.
    EXPECT_GT(shadowPixels, 5) << report;
    EXPECT_GT(compared, kWidth * kHeight / 2) << report;
}

}  // namespace

namespace {

// The binding's value of a named constant of the control's material, or null.
const engine::ShaderConstantValue* constant(const Text& text, const std::string& name) {
    // Names belong to the material and values to the binding, matched by index. Both are read from
    // the control anew at each call, so after a material switch the lookup uses the current pair.
    const auto* binding = engine::OpenGLShaderMaterialBinding::fast_cast(text.getMaterialBinding().get());
    const auto* material = engine::OpenGLShaderMaterial::fast_cast(text.getMaterial().get());
    if (binding == nullptr || material == nullptr) {
        return nullptr;
    }
    const auto& constants = material->getNamedConstants();
    for (std::size_t i = 0; i < constants.size() && i < binding->getValues().size(); ++i) {
        if (constants[i].name == name) {
            return &binding->getValues()[i];
        }
    }
    return nullptr;
}

// An absent constant and one of another type both give an empty optional, which compares unequal
// to any plain value, so an EXPECT_EQ against it fails rather than dereferencing null.
template <class T>
std::optional<T> valueOf(const Text& text, const std::string& name) {
    const engine::ShaderConstantValue* value = constant(text, name);
    if (value == nullptr || std::get_if<T>(value) == nullptr) {
        return std::nullopt;
    }
    return *std::get_if<T>(value);
}

// Zero stands both for a control without a mesh and for a mesh that was emptied, which is what
// lets the tests clear it and watch for a refill.
std::size_t vertexBytes(const Text& text) {
    return text.getTextMesh() ? text.getTextMesh()->getVertexData().size() : 0;
}

// A text is laid out once both a text and layout-changing options are there; options equal to the
// ones held lay out nothing, and a colour alone updates the material without a new layout.
TEST_F(TextControls, LaysOutOnlyWithTextAndOptionsAndRecolorsWithoutLayout) {
    Text* text = spawnText();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->getReceiveInput());
    EXPECT_EQ(text->getMaterial()->getURI(), engine::URI("builtin", "material/default_text"));
    text->setStyle("filled");
    EXPECT_EQ(text->getStyle(), "filled");
    text->setText(engine::localization::lstring::fromUtf8("HI"));
    EXPECT_EQ(text->getMesh(), nullptr);
    text->setOptions(Options());
    EXPECT_EQ(text->getMesh(), nullptr) << "options equal to the defaults change no layout";

    Options options;
    options.align = engine::TextTextureResource::Center;
    text->setOptions(options);
    ASSERT_EQ(text->getMesh(), text->getTextMesh());
    // Two quads of six vertices of five floats.
    EXPECT_EQ(vertexBytes(*text), 2U * 6U * 5U * sizeof(float));
    EXPECT_EQ(text->getTextMesh()->getVertexCount(), 12U);
    EXPECT_EQ(text->getSize(), text->getTextTexture()->getSize());
    EXPECT_EQ(valueOf<Color<float>>(*text, "glyph_color"), (Color<float>{1, 1, 1, 1}));
    EXPECT_EQ(valueOf<std::int32_t>(*text, "atlased_rendering"), 1);

    // The vertices are the quads in the order of two triangles each.
    const auto& quads = text->getTextTexture()->getQuads();
    const auto* floats = reinterpret_cast<const float*>(text->getTextMesh()->getVertexData().data());
    const engine::TextQuad& q = quads[1];
    // Both triangles run counter-clockwise with y up: left-bottom, right-bottom, left-top, then
    // left-top, right-bottom, right-top. The comparison is exact, so the mesh has to carry the
    // quad's floats without further arithmetic.
    const float want[6][5] = {{q.left, q.bottom, 0, q.u0, q.v0},  {q.right, q.bottom, 0, q.u1, q.v0},
                              {q.left, q.top, 0, q.u0, q.v1},     {q.left, q.top, 0, q.u0, q.v1},
                              {q.right, q.bottom, 0, q.u1, q.v0}, {q.right, q.top, 0, q.u1, q.v1}};
    for (int v = 0; v < 6; ++v) {
        for (int f = 0; f < 5; ++f) {
            // The second quad starts at float 30, after six vertices of five floats. For v = 2 and
            // f = 1 the index is 41, the top edge in that quad's third vertex.
            EXPECT_EQ(floats[30 + v * 5 + f], want[v][f]) << v << "," << f;
        }
    }

    // A colour alone: the material follows, the layout stays (the mesh is not filled again).
    text->getTextMesh()->clear();
    options.font_color = Color<float>{0.5F, 0.25F, 1.0F, 1.0F};
    text->setOptions(options);
    EXPECT_EQ(vertexBytes(*text), 0U);
    EXPECT_EQ(valueOf<Color<float>>(*text, "glyph_color"), (Color<float>{0.5F, 0.25F, 1.0F, 1.0F}));
    // A stored-only option changes nothing either; a layout option lays the text out again.
    options.text_size_on_texture_percent = 2.0F;
    text->setOptions(options);
    EXPECT_EQ(vertexBytes(*text), 0U);
    options.align = engine::TextTextureResource::Right;
    text->setOptions(options);
    EXPECT_EQ(vertexBytes(*text), 2U * 6U * 5U * sizeof(float));

    // An empty text leaves the control without a mesh.
    text->setText(engine::localization::lstring());
    EXPECT_EQ(text->getMesh(), nullptr);
}

// A text given again unchanged keeps its laid-out mesh (it is not filled again); a different text,
// a new style or a layout option lays it out again.
TEST_F(TextControls, AnUnchangedTextKeepsItsMeshAndAnyChangeLaysItOutAgain) {
    Text* text = spawnText();
    ASSERT_NE(text, nullptr);
    text->setStyle("filled");
    text->setOptions(Options{.align = engine::TextTextureResource::Center});
    text->setText(engine::localization::lstring::fromUtf8("HI"));
    ASSERT_EQ(vertexBytes(*text), 2U * 6U * 5U * sizeof(float));

    text->getTextMesh()->clear();
    text->setText(engine::localization::lstring::fromUtf8("HI"));
    // The mesh is empty and yet stays so: the decision rests on the text being equal, not on what
    // the mesh holds.
    EXPECT_EQ(vertexBytes(*text), 0U) << "the same text laid out again";
    text->setText(engine::localization::lstring::fromUtf8("HIL"));
    EXPECT_EQ(vertexBytes(*text), 3U * 6U * 5U * sizeof(float));

    text->getTextMesh()->clear();
    text->setText(engine::localization::lstring::fromUtf8("HIL"));
    EXPECT_EQ(vertexBytes(*text), 0U);
    text->setStyle("outlined");
    // The bytes are read after the style and the repeated text together, so this shows that a new
    // style lifts the equal-text shortcut, not which of the two calls fills the mesh.
    text->setText(engine::localization::lstring::fromUtf8("HIL"));
    EXPECT_EQ(vertexBytes(*text), 3U * 6U * 5U * sizeof(float)) << "a new style";

    text->getTextMesh()->clear();
    text->setOptions(Options{.align = engine::TextTextureResource::Right});
    EXPECT_EQ(vertexBytes(*text), 3U * 6U * 5U * sizeof(float)) << "a layout option";
}

// The drop shadow switches to the shadowed material with its colour and offset, and back.
TEST_F(TextControls, TheDropShadowSwitchesTheMaterialBothWays) {
    Text* text = spawnText();
    text->setStyle("outlined");
    Options options;
    options.height = kStyleSize;
    text->setOptions(options);
    text->setText(engine::localization::lstring::fromUtf8("L"));
    ASSERT_NE(text->getMesh(), nullptr);
    EXPECT_EQ(valueOf<Color<float>>(*text, "outline_color"), (Color<float>{0, 0, 0, 1}));
    EXPECT_NE(text->getMaterialBinding()->getTexture(1), nullptr);

    Text::Fx fx;
    fx.drop_shadow = true;
    fx.shadow_color = {0.1F, 0.2F, 0.3F, 0.4F};
    fx.shadow_offset = {2.0F, -3.0F};
    text->setFx(fx);
    EXPECT_EQ(text->getMaterial()->getURI(), engine::URI("builtin", "material/default_text_shadowed"));
    EXPECT_EQ(valueOf<Color<float>>(*text, "shadow_color"), fx.shadow_color);
    EXPECT_EQ(valueOf<Vector2<float>>(*text, "shadow_offset"), fx.shadow_offset);

    fx.drop_shadow = false;
    text->setFx(fx);
    EXPECT_EQ(text->getMaterial()->getURI(), engine::URI("builtin", "material/default_text"));
    // The lookup goes by the current material's names, and the plain material has no shadow
    // colour. The effect settings themselves still hold the colour and offset, as the next line
    // shows.
    EXPECT_EQ(constant(*text, "shadow_color"), nullptr);
    EXPECT_EQ(text->getFx(), fx);
}

// The device scale: pixels per world unit of the UI camera; outside a root window it stays 1 with
// the root-window error, and a later text tries again.
TEST_F(TextControls, TheDeviceScaleComesFromTheCameraAndStaysOneOutsideARootWindow) {
    // A viewport of 96 x 48 pixels over a world of 48 x 12 gives 2 pixels per unit across and 4
    // upwards. The device scale is the vertical 4, and the horizontal factor is 2 / 4 = 0.5.
    camera->setWorldSize({kWidth / 2.0F, kHeight / 4.0F});
    Text* text = spawnText();
    EXPECT_TRUE(text->calculateTextureDeviceScale());
    EXPECT_FLOAT_EQ(text->getDeviceScale(), 4.0F);
    EXPECT_FLOAT_EQ(text->getHorizontalFactor(), 0.5F);

    auto* outside = engine::ActorBase::spawn(static_cast<engine::ActorBase*>(engine.getRoot()),
                                             std::make_unique<Text>(), engine::ActorDescription());
    ASSERT_NE(outside, nullptr);
    // Setting the text is what asks for the device scale here, so the capture must already be in
    // place.
    dbg::PrintCapture capture;
    outside->setText(engine::localization::lstring::fromUtf8("H"));
    EXPECT_TRUE(capture.contains(
        "Error! Text::calculateTextureDeviceScale - Could not get root window of Text control"));
    EXPECT_FLOAT_EQ(outside->getDeviceScale(), 1.0F);
    EXPECT_FLOAT_EQ(outside->getHorizontalFactor(), 1.0F);

    // At or above the current localization scale nothing is laid out again.
    text->setStyle("filled");
    Options options;
    options.height = kStyleSize;
    text->setOptions(options);
    text->setText(engine::localization::lstring::fromUtf8("HI"));
    ASSERT_NE(text->getMesh(), nullptr);
    text->getTextMesh()->clear();
    // Passing the scale already in use is the boundary case: the emptied mesh stays empty.
    text->matchLocalizedScale(text->getLocalizedScale());
    EXPECT_EQ(vertexBytes(*text), 0U);
}

}  // namespace
