// Widgets drawn headless through the OpenGL ES 2.0 renderer and read back: a button and progress bars
// at 0, 0.5 and 1 are plain coloured quads, and the frame must be numpy's drawing of those quads. A
// scroll view's content is drawn into a texture by the view's own camera first, so its quads are
// numpy's too, moved by the view's offset and cut at the view's edges. Stretch windows at three sizes
// must be numpy's nine-slice of their texture, and a layout file's widgets numpy's quads where the
// layout puts them.

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "engine/ui/Button.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StretchWindow.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayoutResource.h"
#include "engine/ui/UILayoutResourceInstance.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/ReferenceCells.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPixelsWide = 160;
constexpr int kPixelsHigh = 96;

// A headless ES 2.0 context of the picture's size with the engine package's shaders and the built-in
// materials; what the test loaded goes before the context does.
class DrawingContext : public ::testing::Test {
protected:
    void SetUp() override {
        context = kr::test::makeCurrentGLContext(kPixelsWide, kPixelsHigh);
        ASSERT_NE(context, nullptr);
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", "material/default_.*");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "engine", std::string(kr::test::sourceDir()) + "/demo/engine"));
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(engine::Resources::instance());
    }
    void TearDown() override {
        engine::Resources& resources = engine::Resources::instance();
        resources.unloadAll();
        resources.flush();
        context.reset();
    }

    std::unique_ptr<os::display::HeadlessGLContext> context;
};

// The widgets under a plain actor of the root game, drawn by a camera of the picture's own.
class WidgetDrawing : public kr::test::BasicSceneFixture<DrawingContext> {
protected:
    void SetUp() override {
        kr::test::BasicSceneFixture<DrawingContext>::SetUp();
        screen = spawn<engine::ActorBase>(root());
    }

    // A camera whose world is the picture's pixels, cleared to `clear` every frame.
    engine::OrthographicCamera* spawnPictureCamera(const Color<float>& clear) {
        auto* const camera = engine::ActorBase::spawn(root(), std::make_unique<engine::OrthographicCamera>());
        camera->setWorldSize({static_cast<float>(kPixelsWide), static_cast<float>(kPixelsHigh)});
        camera->setViewportSize({static_cast<float>(kPixelsWide), static_cast<float>(kPixelsHigh)});
        camera->setClippingPlanes({-10, 10});
        camera->setClearColorOn(true);
        camera->setClearDepthOn(true);
        camera->setClearColor(clear);
        return camera;
    }

    template <class W>
    W* place(const char* label, const Vector2<float>& size, const Vector3<float>& location) {
        engine::ActorDescription description;
        description.label = label;
        W* const made = spawn<W>(screen, description);
        made->setSize(size);
        made->setLocation(location);
        return made;
    }

    engine::ActorBase* screen = nullptr;
};

// The camera's scene drawn once by a fresh ES 2.0 renderer, and the frame read back.
os::display::Pixels drawAndReadBack(engine::Camera& camera) {
    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::OpenGLES20Renderer renderer;
    engine::renderer::RenderBatch batch;
    generator.generate(batch, camera);
    renderer.execute(batch);
    return os::display::readFramebuffer(0, 0, kPixelsWide, kPixelsHigh);
}

// The rectangle a quad is cut to: left, right, bottom, top.
struct Clip {
    float x0 = -1e6F;
    float x1 = 1e6F;
    float y0 = -1e6F;
    float y1 = 1e6F;
};

// A quad as numpy draws it: centre, size, its depth (the nearer covers), its own colour (opaque),
// its owner's, which tints it, and the rectangle it is cut to.
struct Quad {
    float x, y, z, w, h;
    Color<float> color;
    Color<float> owner{1, 1, 1, 1};
    Clip clip{};
};

// numpy's picture of the quads: one world unit a pixel, centred, rows from the bottom as the
// framebuffer is read; pixels within a hundredth of an edge are left out.
std::string referenceCells(const std::vector<Quad>& quads, const Color<float>& clear) {
    std::ostringstream script;
    script.precision(9);
    script << "import numpy as np\nW, H = " << kPixelsWide << ", " << kPixelsHigh << "\nclear = [" << clear.r
           << ", " << clear.g << ", " << clear.b << "]\nquads = [\n";
    for (const Quad& q : quads) {
        script << "  (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ", " << q.h << ", "
               << q.color.r << ", " << q.color.g << ", " << q.color.b << ", " << q.owner.r << ", "
               << q.owner.g << ", " << q.owner.b << ", " << q.clip.x0 << ", " << q.clip.x1 << ", "
               << q.clip.y0 << ", " << q.clip.y1 << "),\n";
    }
    script << R"(]
image = np.zeros((H, W, 3))
image[:, :] = clear
near = np.zeros((H, W), bool)
ys, xs = np.mgrid[0:H, 0:W] + 0.5
for x, y, z, w, h, r, g, b, tr, tg, tb, cx0, cx1, cy0, cy1 in sorted(quads, key=lambda q: q[2]):
    x0, x1 = max(x - w / 2, cx0) + W / 2, min(x + w / 2, cx1) + W / 2
    y0, y1 = max(y - h / 2, cy0) + H / 2, min(y + h / 2, cy1) + H / 2
    if x1 <= x0 or y1 <= y0:
        continue
    inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
    near |= (np.minimum(np.abs(xs - x0), np.abs(xs - x1)) < 0.01) | (np.minimum(np.abs(ys - y0), np.abs(ys - y1)) < 0.01)
    image[inside] = np.array([r, g, b]) * np.array([tr, tg, tb])
out = np.rint(image * 255).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 3))))
)";
    return kr::test::runPython(script.str());
}

TEST_F(WidgetDrawing, AButtonProgressBarsAndAScrollViewDrawAsNumpysQuads) {
    const Color<float> clear{0.1F, 0.1F, 0.15F, 1.0F};
    const Color<float> button_color{0.9F, 0.4F, 0.2F, 1.0F};
    const Color<float> bar_color{0.2F, 0.25F, 0.6F, 1.0F};
    const Color<float> fill_color{0.3F, 0.85F, 0.35F, 1.0F};

    auto* const picture = spawnPictureCamera(clear);

    auto* const button = place<engine::Button>("button", {50, 20}, {-50, 24, 0});
    button->setColor(button_color);
    struct Bar {
        float progress;
        float y;
    };
    const std::vector<Bar> bars = {{0.0F, 26}, {0.5F, 4}, {1.0F, -18}};
    std::vector<Quad> quads = {{-50, 24, 0, 50, 20, button_color}};
    constexpr float kBarX = 30;
    constexpr float kBarWidth = 90;
    constexpr float kBarHeight = 12;
    for (const Bar& b : bars) {
        auto* const bar = place<engine::ProgressBar>("bar", {kBarWidth, kBarHeight}, {kBarX, b.y, 0});
        bar->setColor(bar_color);
        ASSERT_NE(bar->getProgressWindow(), nullptr);
        bar->getProgressWindow()->setColor(fill_color);
        bar->setProgress(b.progress);
        quads.push_back({kBarX, b.y, 0, kBarWidth, kBarHeight, bar_color});
        // The fill grows from the bar's left edge, one unit in front, tinted by the bar; at 0 it is not
        // drawn at all.
        const float fill_width = kBarWidth * b.progress;
        quads.push_back(
            {kBarX - kBarWidth / 2 + fill_width / 2, b.y, 1, fill_width, kBarHeight, fill_color, bar_color});
    }

    // The view's camera draws into a framebuffer of its own.
    const kr::test::ScopedDeviceSetting framebuffers("opengl.framebuffer_object_supported", true);
    // Colours a 16-bit texture holds exactly: an opaque background needs no alpha, so the view's
    // target is RGB 565.
    const Color<float> background{1.0F, 1.0F, 0.0F, 1.0F};
    const Color<float> top_color{1.0F, 0.0F, 0.0F, 1.0F};
    const Color<float> cut_color{0.0F, 0.0F, 1.0F, 1.0F};
    const Color<float> hidden_color{0.0F, 1.0F, 0.0F, 1.0F};
    constexpr float kViewX = -50;
    constexpr float kViewY = -20;
    constexpr float kViewWidth = 50;
    constexpr float kViewHeight = 40;
    constexpr float kContentHeight = 100;
    auto* const view = place<engine::ScrollView>("view", {kViewWidth, kViewHeight}, {kViewX, kViewY, 0});
    ASSERT_NE(view->getCamera(), nullptr);
    ASSERT_NE(view->getContentView(), nullptr);
    ASSERT_TRUE(view->getCamera()->getRenderToTextureOn());
    view->setColor({1, 1, 1, 1});
    view->setBackgroundColor(background);
    view->getCamera()->setClippingPlanes({-10, 10});
    view->setContentSize({kViewWidth, kContentHeight});
    struct Item {
        float x, y, w, h;
        Color<float> color;
    };
    // In the content's own space (its centre): one wholly in sight, one cut by the view's bottom edge
    // and one above the part in sight.
    const std::vector<Item> items = {
        {-5, 10, 30, 12, top_color}, {10, -22, 20, 10, cut_color}, {0, 40, 20, 10, hidden_color}};
    for (const Item& item : items) {
        engine::ActorDescription description;
        description.label = "item";
        auto* const made = spawn<engine::Button>(view->getContentView(), description);
        made->setSize({item.w, item.h});
        made->setLocation({item.x, item.y, 1});
        made->setColor(item.color);
    }
    // Half way down: the content's top edge is (ch - h) / 2 above the view's, which puts the
    // content's centre on the view's.
    view->setVerticalScrollPercent(0.5F, false);
    const float offset_y = 0.5F * (kContentHeight - kViewHeight);
    EXPECT_FLOAT_EQ(view->getOffset().y, offset_y);
    const float content_x = kViewX - kViewWidth / 2 + kViewWidth / 2;
    const float content_y = kViewY + kViewHeight / 2 + offset_y - kContentHeight / 2;
    const Clip in_view{kViewX - kViewWidth / 2, kViewX + kViewWidth / 2, kViewY - kViewHeight / 2,
                       kViewY + kViewHeight / 2};
    quads.push_back({kViewX, kViewY, 0, kViewWidth, kViewHeight, background});
    for (const Item& item : items) {
        quads.push_back(
            {content_x + item.x, content_y + item.y, 1, item.w, item.h, item.color, {1, 1, 1, 1}, in_view});
    }

    // The fixture's frames draw every camera with a scene through its recording renderer, which
    // leaves the real renderer's sprites black; the view's camera sits those frames out.
    view->getCamera()->setScene(nullptr);
    for (int i = 0; i < 2; ++i) {
        step(1.0 / 64);
    }
    view->getCamera()->setScene(view->getContentView());

    picture->setScene(screen);
    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::OpenGLES20Renderer renderer;
    // The content first, so the view's texture holds it when the screen is drawn.
    engine::renderer::RenderBatch content_batch;
    generator.generate(content_batch, *view->getCamera());
    renderer.execute(content_batch);
    engine::renderer::RenderBatch batch;
    generator.generate(batch, *picture);
    renderer.execute(batch);
    const os::display::Pixels drawn = os::display::readFramebuffer(0, 0, kPixelsWide, kPixelsHigh);
    ASSERT_EQ(drawn.width, kPixelsWide);

    std::istringstream reference(referenceCells(quads, clear));
    int compared = 0;
    EXPECT_EQ(kr::test::countMismatches(reference, drawn, kPixelsWide, kPixelsHigh, 2, compared), 0);
    EXPECT_GT(compared, kPixelsWide * kPixelsHigh * 9 / 10);
}

// Three stretch windows of one 12 x 12 texture (slices of 4 texels, a texel a nominal unit), one of
// them with tiled edges; numpy cuts each pixel's texel out of the texture piece by piece: corners one
// texel a pixel, the middle column and row stretched over the span or repeated whole in tiles along
// the edges, the centre stretched.
TEST_F(WidgetDrawing, StretchWindowsAtThreeSizesDrawAsNumpysNineSlice) {
    const Color<float> clear{0.1F, 0.1F, 0.15F, 1.0F};
    kr::test::TempDir dir;
    const kr::test::ReferencePicture picture = kr::test::writePicture(
        dir.file("frame.png"), "np.dstack([rng.integers(0, 256, (12, 12, 3)), np.full((12, 12), 255)])",
        "PNG32:");
    ASSERT_EQ(picture.width, 12);
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("stretch", dir.path()));
    const auto texture =
        engine::Resources::instance().get<engine::TextureResource>(engine::URI("stretch://frame.png"));
    ASSERT_NE(texture, nullptr);
    texture->setFilter(0);

    auto* const camera = spawnPictureCamera(clear);

    struct Placed {
        Vector2<float> size;
        Vector3<float> location;
        bool tiled;
    };
    // Centred on whole units with even sizes, so that every edge lies between pixels.
    const std::vector<Placed> windows = {
        {{50, 30}, {-50, 20, 0}, false}, {{20, 70}, {0, 0, 0}, false}, {{62, 38}, {40, -20, 0}, true}};
    std::ostringstream placed;
    for (const Placed& p : windows) {
        auto* const window = place<engine::StretchWindow>("stretch", p.size, p.location);
        window->setTexture(texture);
        window->setColor({1, 1, 1, 1});
        engine::StretchWindow::Options options;
        options.nominal_texture_size = {12, 12};
        options.left_width = options.mid_width = options.right_width = 4;
        options.bottom_height = options.mid_height = options.top_height = 4;
        options.auto_tile_edges = p.tiled;
        window->setOptions(options);
        placed << "  (" << p.size.x << ", " << p.size.y << ", " << p.location.x << ", " << p.location.y
               << ", " << (p.tiled ? "True" : "False") << "),\n";
    }
    step(1.0 / 64);

    camera->setScene(screen);
    const os::display::Pixels drawn = drawAndReadBack(*camera);
    ASSERT_EQ(drawn.width, kPixelsWide);

    const std::string texels = kr::test::referenceBytes(picture, "rgb");
    std::ostringstream script;
    script << "import numpy as np\nW, H = " << kPixelsWide << ", " << kPixelsHigh << "\nclear = [" << clear.r
           << ", " << clear.g << ", " << clear.b << "]\ntex = np.frombuffer(bytes.fromhex('"
           << kr::test::toHex(texels.data(), texels.size())
           << "'), np.uint8).reshape(12, 12, 3)\nwindows = [\n"
           << placed.str() << R"(]
L = M = R = 4
image = np.zeros((H, W, 3))
image[:, :] = np.array(clear) * 255
skip = np.zeros((H, W), bool)
ys, xs = np.mgrid[0:H, 0:W] + 0.5

def texel_coordinate(p, span, tiled):
    # From the window's low edge, in window units, to nominal texture units along one axis.
    inner = span - L - R
    u = np.where(p < L, p, np.where(p >= span - R, L + M + (p - (span - R)), 0.0))
    if tiled:
        n = max(int(inner / M), 1)
        piece = inner / n
        mid = L + np.mod(p - L, piece) / piece * M
    else:
        mid = L + (p - L) / inner * M
    return np.where((p >= L) & (p < span - R), mid, u)

for w, h, cx, cy, tiled in windows:
    px = xs - (cx - w / 2 + W / 2)
    py = ys - (cy - h / 2 + H / 2)
    inside = (px > 0) & (px < w) & (py > 0) & (py < h)
    # The centre stretches both ways even when the edges around it are tiled.
    centre = (px >= L) & (px < w - R) & (py >= L) & (py < h - R)
    u = np.where(centre, texel_coordinate(px, w, False), texel_coordinate(px, w, tiled))
    v = np.where(centre, texel_coordinate(py, h, False), texel_coordinate(py, h, tiled))
    # Samples within a fiftieth of a texel's edge may round either way.
    near = (np.abs(u - np.rint(u)) < 0.02) | (np.abs(v - np.rint(v)) < 0.02)
    tx = np.clip(np.floor(u).astype(int), 0, 11)
    ty = np.clip(np.floor(v).astype(int), 0, 11)
    image[inside] = tex[ty[inside], tx[inside]]
    skip |= inside & near
out = np.rint(image).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(skip.ravel(), out.reshape(-1, 3))))
)";
    std::istringstream reference(kr::test::runPython(script.str()));
    int compared = 0;
    EXPECT_EQ(kr::test::countMismatches(reference, drawn, kPixelsWide, kPixelsHigh, 2, compared), 0);
    EXPECT_GT(compared, kPixelsWide * kPixelsHigh * 8 / 10);
    engine::Resources::instance().unload("stretch", ".*");
}

// A layout of two layers drawn: a sky sized by its background type and a stretch frame behind; a
// panel with a button anchored into its top-right corner and a text; a window holding a nested
// layout of two buttons. Every quad has its colour forced and its textures are of one colour, so
// numpy's picture is the quads' colours times their textures'; the text's rectangle is left out of
// the comparison and must show the glyphs' white.
TEST_F(WidgetDrawing, ALayoutOfTwoLayersWithANestedLayoutSpawnsAndDrawsWhereItsAnchorsPutIt) {
    const Color<float> clear{0.1F, 0.1F, 0.15F, 1.0F};
    kr::test::TempDir dir;
    std::filesystem::create_directories(dir.file("drawn/ui"));
    std::filesystem::create_directories(dir.file("drawn/layouts"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.file("DejaVuSans.ttf"));
    const Color<float> button_texel{200 / 255.0F, 40 / 255.0F, 90 / 255.0F, 1};
    const Color<float> frame_texel{250 / 255.0F, 200 / 255.0F, 40 / 255.0F, 1};
    (void)kr::test::writePicture(dir.file("drawn/ui/button.png"), "np.full((2, 4, 3), [200, 40, 90])",
                                 "PNG24:");
    (void)kr::test::writePicture(dir.file("drawn/ui/frame.png"), "np.full((12, 12, 3), [250, 200, 40])",
                                 "PNG24:");
    const std::string solid =
        R"("Scale": {"x": 1, "y": 1, "z": 1}, "Force Color": true, "Anchor Local": 9, "Anchor Owner": 9)";
    (void)dir.write("drawn/layouts/pair.json", R"({"layers": {}, "controls": [
        {"Name": "ok", "Type": 3, "Size": {"x": 20, "y": 10}, "Position": {"x": -15, "y": 0, "z": 1},
         "Color": {"r": 1, "g": 0, "b": 0, "a": 1}, )" +
                                                   solid + R"(},
        {"Name": "cancel", "Type": 3, "Size": {"x": 20, "y": 10}, "Position": {"x": 15, "y": 0, "z": 1},
         "Color": {"r": 1, "g": 1, "b": 0, "a": 1}, )" +
                                                   solid + R"(}]})");
    (void)dir.write("drawn/layouts/screen.json", R"({
      "layers": {"hud": {"Name": "hud", "Visible In Game": true}, "back": {"Name": "back"}},
      "controls": [
        {"Name": "sky", "Type": 1, "Layer": "back", "Background Type": 4, "Position": {"x": 5, "y": 7, "z": -1},
         "Color": {"r": 0.2, "g": 0.3, "b": 0.8, "a": 1}, )" +
                                                     solid + R"(},
        {"Name": "frame", "Type": 13, "Layer": "back", "Texture Path": "drawn/ui/frame.png", "Size": {"x": 40, "y": 24},
         "Position": {"x": -50, "y": -30, "z": 0}, "Color": {"r": 1, "g": 1, "b": 1, "a": 1}, )" +
                                                     solid + R"(,
         "Stretch Window Nominal Texture Size": {"x": 12, "y": 12}, "Stretch Window Left Width": 4,
         "Stretch Window Mid Width": 4, "Stretch Window Right Width": 4, "Stretch Window Top Height": 4,
         "Stretch Window Mid Height": 4, "Stretch Window Bottom Height": 4, "Stretch Window Fill Center": true},
        {"Name": "panel", "Type": 1, "Layer": "hud", "Size": {"x": 80, "y": 40}, "Position": {"x": 20, "y": -20, "z": 0},
         "Color": {"r": 0.5, "g": 0.5, "b": 0.5, "a": 1}, )" +
                                                     solid + R"(},
        {"Name": "ok", "Type": 3, "Layer": "hud", "Owner": "panel", "Texture Path": "drawn/ui/button.jpg",
         "Size": {"x": 16, "y": 8}, "Color": {"r": 1, "g": 1, "b": 1, "a": 1}, "Scale": {"x": 1, "y": 1, "z": 1},
         "Force Color": true, "Anchor Local": 6, "Anchor Owner": 6, "Anchor Offset": {"x": -2, "y": -2, "z": 1},
         "Receives Input": true},
        {"Name": "title", "Type": 5, "Layer": "hud", "Owner": "panel", "Style": "layout_title", "Use Custom": true,
         "Custom": "HI", "Text Height": 16, "Line Spacing": 1, "Font Color": {"r": 1, "g": 1, "b": 1, "a": 1},
         "Color": {"r": 1, "g": 1, "b": 1, "a": 1}, "Scale": {"x": 1, "y": 1, "z": 1}, "Force Color": true,
         "Anchor Local": 2, "Anchor Owner": 2, "Anchor Offset": {"x": 4, "y": 4, "z": 1}},
        {"Name": "pair", "Type": 8, "Layer": "hud", "Layout Control Archon Path": "drawn/layouts/pair.json",
         "Size": {"x": 60, "y": 20}, "Position": {"x": -40, "y": 30, "z": 0},
         "Color": {"r": 0.1, "g": 0.6, "b": 0.3, "a": 1}, )" +
                                                     solid + R"(}
      ],
      "animations": [{"Name": "enter", "Animation_Control_Frames": [{"Animation_Control_Name": "panel",
        "Animation_Start_Frame": 0, "Animation_End_Frame": 10, "Animation_Frames": [
          {"Animation_Frame_Number": 0, "Control_Position": {"x": 20, "y": -60, "z": 0}},
          {"Animation_Frame_Number": 10, "Control_Position": {"x": 20, "y": -20, "z": 0}}]}]}]
    })");
    const auto database = kr::test::FolderArchonDb::mountFolder("layoutdraw", dir.path());
    ASSERT_TRUE(database);
    kr::test::FolderArchonDb::Style style;
    style.font = "layoutdraw://DejaVuSans.ttf";
    style.size = 16;
    style.characters = {'H', 'I'};
    style.prepack_glyphs = true;
    database->addLocalizedStyle("layout_title", std::move(style));

    auto* const camera = spawnPictureCamera(clear);
    // The parent the layout sizes its background by; not drawn itself.
    auto* const parent = place<engine::Window>("parent", {kPixelsWide, kPixelsHigh}, {0, 0, 0});
    parent->setHidden(true);

    const auto instance = engine::Resources::instance().get<engine::UILayoutResourceInstance>(
        engine::URI("?", "drawn/layouts/screen.json"));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getLayout(), nullptr);
    EXPECT_EQ(instance->getLayout()->getLayers().size(), 2U);
    EXPECT_EQ(instance->getLayout()->getAnimations().size(), 1U);
    engine::UILayoutResourceInstance::WidgetMap names;
    engine::UILayoutResourceInstance::WidgetMap auxiliary;
    ASSERT_TRUE(instance->spawnLayer(parent, "back", &names, &auxiliary));
    std::vector<std::string> spawned;
    for (const auto& entry : names) {
        spawned.push_back(entry.first);
    }
    EXPECT_EQ(spawned, (std::vector<std::string>{"frame", "sky"}));
    ASSERT_TRUE(instance->spawnLayer(parent, "hud", &names, &auxiliary));
    spawned.clear();
    for (const auto& entry : names) {
        spawned.push_back(entry.first);
    }
    EXPECT_EQ(spawned, (std::vector<std::string>{"frame", "ok", "pair", "pair_cancel", "pair_ok", "panel",
                                                 "sky", "title"}));
    EXPECT_TRUE(auxiliary.empty());

    // The classes, owners, anchors and textures the layout asks for.
    auto* const sky = engine::Window::exact_cast(names["sky"]);
    auto* const frame = engine::StretchWindow::exact_cast(names["frame"]);
    auto* const panel = engine::Window::exact_cast(names["panel"]);
    auto* const ok = engine::Button::exact_cast(names["ok"]);
    auto* const title = engine::Text::exact_cast(names["title"]);
    auto* const pair = engine::Window::exact_cast(names["pair"]);
    ASSERT_TRUE(sky && frame && panel && ok && title && pair);
    EXPECT_EQ(sky->getSize(), Vector2<float>(160, 48)) << "the parent's width and top half";
    EXPECT_EQ(sky->getLocation(), Vector3<float>(0, 24, -1));
    EXPECT_EQ(ok->getOwner(), panel);
    EXPECT_EQ(title->getOwner(), panel);
    EXPECT_EQ(names["pair_ok"]->getOwner(), pair);
    EXPECT_EQ(ok->getAnchor(), (engine::WindowAnchor{engine::Anchor_TR, engine::Anchor_TR, {-2, -2, 1}}));
    EXPECT_EQ(ok->getLocation(), Vector3<float>(40 - 2 - 8, 20 - 2 - 4, 1))
        << "its top-right corner in the panel's";
    EXPECT_TRUE(ok->getReceiveInput());
    EXPECT_FALSE(pair->getReceiveInput()) << "a nested layout's window takes no touches";
    EXPECT_EQ(ok->getMaterialBinding()->getTexture(0)->getSize(), Vector2<int>(4, 2))
        << "button.jpg finds button.png: the extension is dropped";
    EXPECT_EQ(frame->getMaterialBinding()->getTexture(0)->getSize(), Vector2<int>(12, 12));
    EXPECT_EQ(frame->getOptions().window_size, Vector2<float>(40, 24));
    EXPECT_TRUE(frame->getOptions().suppress_warnings);
    EXPECT_EQ(title->getStyle(), "layout_title");
    EXPECT_EQ(title->getText().toUtf8String(), "HI");
    EXPECT_EQ(title->getOptions().height, 16);

    step(1.0 / 64);
    step(1.0 / 64);
    camera->setScene(parent);
    const os::display::Pixels drawn = drawAndReadBack(*camera);
    ASSERT_EQ(drawn.width, kPixelsWide);

    // The text's rectangle: its bottom-left corner anchored 4 units into the panel's.
    const Vector2<float> text_size = title->getSize();
    ASSERT_GT(text_size.x, 4);
    ASSERT_GT(text_size.y, 4);
    const float text_x0 = 20 - 40 + 4;
    const float text_y0 = -20 - 20 + 4;
    const Color<float> grey{0.5F, 0.5F, 0.5F, 1};
    const std::vector<Quad> quads = {
        {0, 24, -1, 160, 48, {0.2F, 0.3F, 0.8F, 1}},
        {-50, -30, 0, 40, 24, frame_texel},
        {20, -20, 0, 80, 40, grey},
        {50, -6, 1, 16, 8, button_texel},
        {-40, 30, 0, 60, 20, {0.1F, 0.6F, 0.3F, 1}},
        {-55, 30, 1, 20, 10, {1, 0, 0, 1}},
        {-25, 30, 1, 20, 10, {1, 1, 0, 1}},
        // Left out of the comparison: numpy draws it in a colour the frame cannot show.
        {text_x0 + text_size.x / 2,
         text_y0 + text_size.y / 2,
         2,
         text_size.x + 2,
         text_size.y + 2,
         {1, 0, 1, 1}},
    };
    std::istringstream reference(referenceCells(quads, clear));
    int compared = 0;
    int wrong = 0;
    int glyph_pixels = 0;
    for (int y = 0; y < kPixelsHigh; ++y) {
        for (int x = 0; x < kPixelsWide; ++x) {
            std::string cell;
            reference >> cell;
            ASSERT_FALSE(cell.empty());
            const std::uint8_t* const p = drawn.at(x, y);
            if (cell == "255,0,255") {
                glyph_pixels += (p[0] > 230 && p[1] > 230 && p[2] > 230) ? 1 : 0;
                continue;
            }
            if (cell == "-1") {
                continue;
            }
            int want[3] = {};
            char comma = 0;
            std::istringstream values(cell);
            values >> want[0] >> comma >> want[1] >> comma >> want[2];
            ++compared;
            const bool same = std::abs(p[0] - want[0]) <= 2 && std::abs(p[1] - want[1]) <= 2 &&
                              std::abs(p[2] - want[2]) <= 2;
            if (!same && wrong < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << ","
                              << int(p[2]) << " against " << cell;
            }
            wrong += same ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, kPixelsWide * kPixelsHigh * 8 / 10);
    EXPECT_GT(glyph_pixels, 10) << "the text shows its white glyphs";
    engine::Resources::instance().unload("layoutdraw", ".*");
    engine::Resources::instance().unload("?", ".*");
}

// A text control alone in a layout, its bottom-left corner anchored 10 units into the parent's. It
// shows white glyphs inside its own rectangle only when the file gives what a layout leaves at zero
// when left out: the control's colour and scale and, for a prepacked style, the glyphs' colour. A file
// that leaves the text's share of the texture scale out still shows its text.
TEST_F(WidgetDrawing, ATextControlOfALayoutShowsItsGlyphsWhereItsAnchorsPutIt) {
    struct Case {
        const char* what;
        bool prepacked;
        const char* keys;
        bool shows;
    };
    const std::vector<std::pair<std::string, std::string>> given = {
        {"Font Color", R"({"r": 1, "g": 1, "b": 1, "a": 1})"},
        {"Color", R"({"r": 1, "g": 1, "b": 1, "a": 1})"},
        {"Scale", R"({"x": 1, "y": 1, "z": 1})"},
        {"Text Size Texture", "1"},
    };
    const std::vector<Case> cases = {
        {"everything given, glyphs drawn per text", false, "", true},
        {"everything given, prepacked style", true, "", true},
        // Glyphs drawn per text take the control's colour alone; atlased glyphs the font colour too.
        {"no font colour, glyphs drawn per text", false, "Font Color", true},
        {"no font colour, prepacked style: glyphs of colour zero", true, "Font Color", false},
        {"no colour: a control of colour zero", false, "Color", false},
        {"no scale: a control of scale zero", false, "Scale", false},
        {"no texture share: the whole device scale", false, "Text Size Texture", true},
        {"no texture share, prepacked style", true, "Text Size Texture", true},
    };
    const Color<float> clear{0.1F, 0.1F, 0.15F, 1.0F};
    auto* const camera = spawnPictureCamera(clear);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kr::test::TempDir dir;
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.file("DejaVuSans.ttf"));
        // The given keys but the one the case leaves out.
        std::string keys;
        for (const auto& [key, value] : given) {
            if (key != c.keys) {
                keys += ", \"" + key + "\": " + value;
            }
        }
        // A style and a database of their own: styles are shared by name.
        const std::string scheme = "textdraw" + std::to_string(n++);
        const std::string json =
            R"({"layers": {}, "controls": [{"Name": "label", "Type": 5, "Style": ")" + scheme +
            R"(", "Use Custom": true, "Custom": "HI", "Text Height": 16, "Line Spacing": 1, "Anchor Local": 2,
            "Anchor Owner": 2, "Anchor Offset": {"x": 10, "y": 10, "z": 1})" +
            keys + "}]}";
        (void)dir.write("label.json", json);
        const auto database = kr::test::FolderArchonDb::mountFolder(scheme, dir.path());
        ASSERT_TRUE(database);
        kr::test::FolderArchonDb::Style style;
        style.font = scheme + "://DejaVuSans.ttf";
        style.size = 16;
        style.characters = {'H', 'I'};
        style.prepack_glyphs = c.prepacked;
        database->addLocalizedStyle(scheme, std::move(style));
        auto* const parent = place<engine::Window>("parent", {kPixelsWide, kPixelsHigh}, {0, 0, 0});
        parent->setHidden(true);
        const auto instance = engine::Resources::instance().get<engine::UILayoutResourceInstance>(
            engine::URI(scheme, "label.json"));
        ASSERT_NE(instance, nullptr) << json;
        engine::UILayoutResourceInstance::WidgetMap names;
        engine::UILayoutResourceInstance::WidgetMap auxiliary;
        ASSERT_TRUE(instance->spawnAll(parent, &names, &auxiliary));
        auto* const label = engine::Text::exact_cast(names["label"]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText().toUtf8String(), "HI");
        step(1.0 / 64);
        camera->setScene(parent);
        engine::renderer::ActorRenderBatchGenerator generator;
        engine::renderer::OpenGLES20Renderer renderer;
        engine::renderer::RenderBatch batch;
        generator.generate(batch, *camera);
        renderer.execute(batch);
        const os::display::Pixels drawn = os::display::readFramebuffer(0, 0, kPixelsWide, kPixelsHigh);
        ASSERT_EQ(drawn.width, kPixelsWide);
        // Pixel (x, y) covers world [x - 80, x - 79] x [y - 48, y - 47].
        const Vector2<float> size = label->getSize();
        const float x0 = -80 + 10;
        const float y0 = -48 + 10;
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < kPixelsHigh; ++y) {
            for (int x = 0; x < kPixelsWide; ++x) {
                const std::uint8_t* const p = drawn.at(x, y);
                if (p[0] <= 230 || p[1] <= 230 || p[2] <= 230) {
                    continue;
                }
                const float wx = static_cast<float>(x) - 80 + 0.5F;
                const float wy = static_cast<float>(y) - 48 + 0.5F;
                const bool in = wx > x0 - 1 && wx < x0 + size.x + 1 && wy > y0 - 1 && wy < y0 + size.y + 1;
                (in ? inside : outside) += 1;
            }
        }
        EXPECT_EQ(outside, 0) << "white pixels away from the text's rectangle";
        if (c.shows) {
            EXPECT_GT(size.x, 4);
            EXPECT_GT(size.y, 4);
            EXPECT_GT(inside, 10) << json;
        } else {
            EXPECT_EQ(inside, 0) << json;
        }
        parent->destroy();
        step(1.0 / 64);
        engine::Resources::instance().unload(scheme.c_str(), ".*");
    }
}

}  // namespace
