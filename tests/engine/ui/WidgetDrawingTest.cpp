// Widgets drawn headless through the OpenGL ES 2.0 renderer and read back: a button and progress bars
// at 0, 0.5 and 1 are plain coloured quads, and the frame must be numpy's drawing of those quads.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "engine/ui/Button.h"
#include "engine/ui/ProgressBar.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/ReferenceCells.h"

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

// A quad as numpy draws it: centre, size, its depth (the nearer covers), its own colour (opaque) and
// its owner's, which tints it.
struct Quad {
    float x, y, z, w, h;
    Color<float> color;
    Color<float> owner{1, 1, 1, 1};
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
               << q.owner.g << ", " << q.owner.b << "),\n";
    }
    script << R"(]
image = np.zeros((H, W, 3))
image[:, :] = clear
near = np.zeros((H, W), bool)
ys, xs = np.mgrid[0:H, 0:W] + 0.5
for x, y, z, w, h, r, g, b, tr, tg, tb in sorted(quads, key=lambda q: q[2]):
    x0, x1 = x - w / 2 + W / 2, x + w / 2 + W / 2
    y0, y1 = y - h / 2 + H / 2, y + h / 2 + H / 2
    if w <= 0 or h <= 0:
        continue
    inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
    near |= (np.minimum(np.abs(xs - x0), np.abs(xs - x1)) < 0.01) | (np.minimum(np.abs(ys - y0), np.abs(ys - y1)) < 0.01)
    image[inside] = np.array([r, g, b]) * np.array([tr, tg, tb])
out = np.rint(image * 255).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 3))))
)";
    return kr::test::runPython(script.str());
}

TEST_F(WidgetDrawing, AButtonAndProgressBarsDrawAsNumpysQuads) {
    const Color<float> clear{0.1F, 0.1F, 0.15F, 1.0F};
    const Color<float> button_color{0.9F, 0.4F, 0.2F, 1.0F};
    const Color<float> bar_color{0.2F, 0.25F, 0.6F, 1.0F};
    const Color<float> fill_color{0.3F, 0.85F, 0.35F, 1.0F};

    auto* const picture = engine::ActorBase::spawn(root(), std::make_unique<engine::OrthographicCamera>());
    picture->setWorldSize({static_cast<float>(kPixelsWide), static_cast<float>(kPixelsHigh)});
    picture->setViewportSize({static_cast<float>(kPixelsWide), static_cast<float>(kPixelsHigh)});
    picture->setClippingPlanes({-10, 10});
    picture->setClearColorOn(true);
    picture->setClearDepthOn(true);
    picture->setClearColor(clear);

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
    for (int i = 0; i < 2; ++i) {
        step(1.0 / 64);
    }

    picture->setScene(screen);
    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::RenderBatch batch;
    generator.generate(batch, *picture);
    engine::renderer::OpenGLES20Renderer renderer;
    renderer.execute(batch);
    const os::display::Pixels drawn = os::display::readFramebuffer(0, 0, kPixelsWide, kPixelsHigh);
    ASSERT_EQ(drawn.width, kPixelsWide);

    std::istringstream reference(referenceCells(quads, clear));
    int compared = 0;
    EXPECT_EQ(kr::test::countMismatches(reference, drawn, kPixelsWide, kPixelsHigh, 2, compared), 0);
    EXPECT_GT(compared, kPixelsWide * kPixelsHigh * 9 / 10);
}

}  // namespace
