// The physics debug drawing's render sub-system: made when the physics system attaches, drawing
// nothing until render_world_debug is on, then two entries a pass; and, on llvmpipe, the drawing of
// a known scene read back and compared with numpy's drawing of the shapes' outlines and fills.

#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/box2d/Box2DRenderComponentSubSystem.h"
#include "engine/hydra/box2d/QueryFilter.h"
#include "engine/math/Matrix3.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"
#include "tests/engine/hydra/box2d/PhysicsFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using namespace engine::hydra;
using box2d::BodyDef;
using engine::Matrix4;
using engine::renderer::RenderQueueEntry;

using Box2DRenderComponentSubSystemTest = PhysicsTest;

TEST_F(Box2DRenderComponentSubSystemTest, TheSystemAddsItAndItDrawsOnlyWhileEnabled) {
    Box2DRenderComponentSubSystem* const drawer = physics->getRenderSubSystem();
    ASSERT_NE(drawer, nullptr);
    auto* const render = world->getComponentSystem<RenderComponentSystem>();
    EXPECT_EQ(render->getSubSystems().back().get(), drawer);
    EXPECT_EQ(drawer->getPhysicsSystem(), physics);
    std::vector<const engine::casting::class_info*> types;
    drawer->getHandledTypes(types);
    EXPECT_TRUE(types.empty()) << "it draws no component";

    (void)makeBox("box", {0.0F, 0.0F}, {1.0F, 1.0F}, BodyDef::kStatic);
    std::vector<RenderQueueEntry*> list;
    const engine::renderer::RenderPassState pass;
    drawer->render(list, pass, engine::Matrix3(), 1.0F);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(drawer->getRenderer(), nullptr) << "no renderer before the first enabling";

    physics->setRenderWorldDebug(true);
    EXPECT_TRUE(physics->getRenderWorldDebug());
    ASSERT_TRUE(drawer->isEnabled());
    engine::Box2DDebugRenderer* const renderer = drawer->getRenderer();
    ASSERT_NE(renderer, nullptr);
    drawer->render(list, pass, engine::Matrix3(), 1.0F);
    EXPECT_EQ(renderer->getLineBytes().size(), 8U * 16U);
    // Without a renderer the built-in materials may be missing: an entry without one stays out.
    std::vector<const RenderQueueEntry*> expected;
    for (const RenderQueueEntry* entry : {&drawer->getLineEntry(), &drawer->getTriangleEntry()}) {
        if (entry->material != nullptr) {
            expected.push_back(entry);
        }
    }
    EXPECT_EQ(std::vector<const RenderQueueEntry*>(list.begin(), list.end()), expected);

    // Recorded ray casts join the lines: to the hit point in yellow, or to the end in grey.
    physics->setRenderRaycasts(true);
    (void)physics->rayCastFindClosest({-3.0F, 0.0F}, {3.0F, 0.0F}, box2d::QueryFilter::all(), {});
    (void)physics->rayCastFindClosest({-3.0F, 2.0F}, {3.0F, 2.0F}, box2d::QueryFilter::all(), {});
    list.clear();
    drawer->render(list, pass, engine::Matrix3(), 1.0F);
    const std::vector<std::uint8_t>& bytes = renderer->getLineBytes();
    ASSERT_EQ(bytes.size(), 12U * 16U);
    const auto vertex = [&](std::size_t i) {
        float xyz[3];
        std::memcpy(xyz, bytes.data() + i * 16, sizeof xyz);
        const std::uint8_t* const rgba = bytes.data() + i * 16 + 12;
        return std::vector<float>{xyz[0],
                                  xyz[1],
                                  static_cast<float>(rgba[0]),
                                  static_cast<float>(rgba[1]),
                                  static_cast<float>(rgba[2]),
                                  static_cast<float>(rgba[3])};
    };
    EXPECT_EQ(vertex(8), (std::vector<float>{-3.0F, 0.0F, 255, 255, 0, 255}));
    std::vector<float> hit = vertex(9);
    EXPECT_NEAR(hit[0], -0.5F, 1e-5F) << "the box's near face";
    hit[0] = -0.5F;
    EXPECT_EQ(hit, (std::vector<float>{-0.5F, 0.0F, 255, 255, 0, 255}));
    EXPECT_EQ(vertex(10), (std::vector<float>{-3.0F, 2.0F, 127, 127, 127, 255}));
    EXPECT_EQ(vertex(11), (std::vector<float>{3.0F, 2.0F, 127, 127, 127, 255}));

    physics->setRenderWorldDebug(false);
    EXPECT_FALSE(drawer->isEnabled());
    physics->setRenderWorldDebug(true);
    EXPECT_EQ(drawer->getRenderer(), renderer) << "made once";
}

// ---------------------------------------------------------------------------------------------
// Pixels

// The numpy side: the scene's colliders as Box2D outlines them (a box's four corners, a circle's 16
// points), drawn the way the two entries should draw them. The lines frame holds 1-pixel lines on
// the backdrop: every pixel that differs from the backdrop must lie within 1.5 pixels of an outline,
// and every point along an outline (a pixel clear of its ends) must have a pixel of the outline's
// colour within a pixel. The full frame has the fills too, half transparent over the backdrop: every
// pixel 1.5 pixels clear of any outline must be the backdrop or the blended fill within the rendering
// tests' tolerance of 4. Prints "compared N mismatched M stray S uncovered U samples K".
constexpr const char* kCompare = R"py(
import json
import numpy as np
d = json.loads(SCENE)
full = np.frombuffer(bytes.fromhex(FULL), np.uint8).reshape(d['h'], d['w'], 4)[..., :3].astype(int)
lines = np.frombuffer(bytes.fromhex(LINES), np.uint8).reshape(d['h'], d['w'], 4)[..., :3].astype(int)
W, H, ww, wh = d['w'], d['h'], d['world_w'], d['world_h']
px = ww / W
cols, rows = np.meshgrid(np.arange(W), np.arange(H))  # GL rows, bottom first
X = (cols + 0.5) * px - ww / 2
Y = (rows + 0.5) * (wh / H) - wh / 2
back = np.array(d['backdrop'], float) * 255

def outline(s):
    if s['kind'] == 'circle':
        a = 2 * np.pi * np.arange(16) / 16
        return np.stack([s['x'] + s['r'] * np.cos(a), s['y'] + s['r'] * np.sin(a)], 1)
    c, t = np.cos(s['angle']), np.sin(s['angle'])
    local = np.array([[-1, -1], [1, -1], [1, 1], [-1, 1]]) * [s['hx'], s['hy']]
    return np.stack([s['x'] + c * local[:, 0] - t * local[:, 1], s['y'] + t * local[:, 0] + c * local[:, 1]], 1)

near = np.full((H, W), np.inf)
image = np.empty((H, W, 3))
image[:] = back
alpha = 127 / 255
segments = []
for s in d['shapes']:
    colour = np.floor(np.array(s['colour']) * 255)  # the vertex bytes truncate
    p = outline(s)
    q = np.roll(p, -1, 0)
    inside = np.ones((H, W), bool)
    for (x0, y0), (x1, y1) in zip(p, q):
        inside &= (x1 - x0) * (Y - y0) - (y1 - y0) * (X - x0) > 0
        dx, dy = x1 - x0, y1 - y0
        t = np.clip(((X - x0) * dx + (Y - y0) * dy) / (dx * dx + dy * dy), 0, 1)
        near = np.minimum(near, np.hypot(X - (x0 + t * dx), Y - (y0 + t * dy)) / px)
        segments.append(((x0, y0), (x1, y1), colour))
    image[inside] = np.round(colour * alpha + image[inside] * (1 - alpha))

clear = near > 1.5
diff = np.abs(full - image).max(axis=2)
mismatched = int((clear & (diff > 4)).sum())

lit = np.abs(lines - back).max(axis=2) > 8
stray = int((lit & (near > 1.5)).sum())
uncovered = samples = 0
for (x0, y0), (x1, y1), colour in segments:
    n = int(np.hypot(x1 - x0, y1 - y0) / px * 2)
    for k in range(2, n - 1):
        x, y = x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n
        c, r = int((x + ww / 2) / px), int((y + wh / 2) / (wh / H))
        patch = lines[max(r - 1, 0):r + 2, max(c - 1, 0):c + 2]
        samples += 1
        if not (np.abs(patch - colour).max(axis=2) <= 4).any():
            uncovered += 1
print('compared', int(clear.sum()), 'mismatched', mismatched, 'stray', stray, 'uncovered', uncovered,
      'samples', samples)
)py";

class Box2DDebugDrawingPixels : public PhysicsTest {
protected:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;
    static constexpr float kWorldWidth = 12.0F;
    static constexpr float kWorldHeight = 8.0F;

    void SetUp() override {
        context = makeCurrentGLContext(kWidth, kHeight);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(FolderArchonDb::mountFolder("engine", std::string(sourceDir()) + "/demo/engine"));
        // Built-ins an earlier test loaded without a renderer make way for the shader renderer's.
        engine::Resources::instance().unload("builtin", "material/default_.*");
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(engine::Resources::instance());
        PhysicsTest::SetUp();
    }
    void TearDown() override {
        PhysicsTest::TearDown();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", "material/default_.*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        context.reset();
    }

    // Clears to the backdrop and draws the entries, in order, through their materials.
    os::display::Pixels draw(const engine::renderer::RenderPassState& pass,
                             const std::vector<RenderQueueEntry*>& entries) {
        namespace r = engine::renderer;
        r::RenderBatch batch;
        (void)batch.push(r::BindDefaultFramebufferCommand{});
        r::ViewportCommand viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        (void)batch.push(viewport);
        r::ClearCommand clear;
        clear.clear_color = 1;
        clear.red = kBackdrop[0];
        clear.green = kBackdrop[1];
        clear.blue = kBackdrop[2];
        clear.alpha = 1.0F;
        clear.clear_depth = 1;
        clear.depth = 1.0F;
        (void)batch.push(clear);
        for (RenderQueueEntry* const entry : entries) {
            entry->material->render(batch, pass, {entry});
        }
        r::OpenGLES20Renderer renderer;
        renderer.execute(batch);
        return os::display::readFramebuffer(0, 0, kWidth, kHeight);
    }

    static constexpr float kBackdrop[3] = {0.1F, 0.2F, 0.3F};
    std::unique_ptr<os::display::HeadlessGLContext> context;
};

// Four colliders apart from each other, one of each colour Box2D gives: a turned static box, an
// awake dynamic circle, a sleeping dynamic box and a kinematic circle, seen through a view of 12 x 8
// units onto 96 x 64 pixels.
TEST_F(Box2DDebugDrawingPixels, AKnownSceneDrawsAsNumpyDrawsItsOutlinesAndFills) {
    physics->setGravity({0.0F, 0.0F});
    struct Item {
        bool circle;
        Vector2<float> at;
        float angle;
        Vector2<float> size;  // the box's, or the circle's radius in x
        std::int32_t type;
        bool asleep;
        const char* colour;  // Box2D's colour of such a body
    };
    const std::vector<Item> items = {
        {false, {-3.2F, 1.4F}, 0.3F, {2.4F, 1.5F}, BodyDef::kStatic, false, "[0.5, 0.9, 0.5]"},
        {true, {2.3F, 1.6F}, 0.0F, {1.4F, 0.0F}, BodyDef::kDynamic, false, "[0.9, 0.7, 0.7]"},
        {false, {1.7F, -2.1F}, -0.5F, {2.2F, 1.2F}, BodyDef::kDynamic, true, "[0.6, 0.6, 0.6]"},
        {true, {-3.4F, -2.2F}, 0.0F, {1.0F, 0.0F}, BodyDef::kKinematic, false, "[0.5, 0.5, 0.9]"},
    };
    std::string shapes;
    for (const Item& item : items) {
        BodyDef def = defOfType(item.type);
        def.initially_awake = !item.asleep;
        box2d::RigidBody body = makeBody(item.at, def, item.angle)->getBody();
        box2d::ColliderDef collider;
        collider.density = 1.0F;
        const box2d::Collider made = item.circle ? body.createCircleCollider(collider, item.size.x, {})
                                                 : body.createBoxCollider(collider, item.size, {}, 0.0F);
        ASSERT_TRUE(made.isValid());
        ASSERT_EQ(body.isAwake(), item.type != BodyDef::kStatic && !item.asleep);
        shapes += std::string(shapes.empty() ? "" : ", ") + "{\"kind\": \"" +
                  (item.circle ? "circle" : "box") + "\", \"x\": " + std::to_string(item.at.x) +
                  ", \"y\": " + std::to_string(item.at.y) + ", \"angle\": " + std::to_string(item.angle) +
                  ", \"r\": " + std::to_string(item.size.x) + ", \"hx\": " + std::to_string(item.size.x / 2) +
                  ", \"hy\": " + std::to_string(item.size.y / 2) + ", \"colour\": " + item.colour + "}";
    }

    physics->setRenderWorldDebug(true);
    Box2DRenderComponentSubSystem* const drawer = physics->getRenderSubSystem();
    ASSERT_NE(drawer, nullptr);
    engine::renderer::RenderPassState pass;
    Matrix4 view;
    view(0, 0) = 2.0F / kWorldWidth;
    view(1, 1) = 2.0F / kWorldHeight;
    std::memcpy(pass.transforms.view, view.m, sizeof pass.transforms.view);
    const Matrix4 identity;
    std::memcpy(pass.transforms.projection, identity.m, sizeof pass.transforms.projection);
    std::vector<RenderQueueEntry*> list;
    drawer->render(list, pass, engine::Matrix3(), 1.0F);
    ASSERT_EQ(list.size(), 2U);

    // The entries: lines first, both in the overlay without depth test, in world coordinates.
    const RenderQueueEntry& lines = *list[0];
    const RenderQueueEntry& fills = *list[1];
    EXPECT_EQ(&lines, &drawer->getLineEntry());
    EXPECT_EQ(lines.mesh, drawer->getRenderer()->getLineMesh().get());
    EXPECT_EQ(fills.mesh, drawer->getRenderer()->getTriangleMesh().get());
    for (const RenderQueueEntry* entry : list) {
        EXPECT_EQ(entry->material->properties.z_test, 0U);
        EXPECT_EQ(entry->material->properties.render_queue, 240U);
        EXPECT_EQ(entry->layer, 240);
        EXPECT_EQ(entry->model_view, view);
        EXPECT_EQ(entry->sort_depth, 0.0F) << "the world origin seen through the view";
        EXPECT_EQ(entry->color, (Color<float>{1.0F, 1.0F, 1.0F, 1.0F}));
        EXPECT_EQ(entry->binding->getMaterial().get(), entry->material);
    }
    const auto builtinLines = engine::Resources::instance().get<engine::Material>(
        engine::URI("builtin", "material/default_lines_smooth"));
    ASSERT_NE(builtinLines, nullptr);
    EXPECT_NE(lines.material, builtinLines.get()) << "a copy";
    EXPECT_EQ(builtinLines->properties.z_test, 3U) << "the built-in keeps its own";

    const os::display::Pixels full = draw(pass, list);
    const os::display::Pixels outlines = draw(pass, {list[0]});
    ASSERT_EQ(full.width, kWidth);
    ASSERT_EQ(outlines.width, kWidth);

    const std::string description =
        "{\"w\": " + std::to_string(kWidth) + ", \"h\": " + std::to_string(kHeight) +
        ", \"world_w\": 12, \"world_h\": 8, \"backdrop\": [0.1, 0.2, 0.3], \"shapes\": [" + shapes + "]}";
    const std::string output =
        runPython("SCENE = '" + description + "'\nFULL = '" + toHex(full.rgba.data(), full.rgba.size()) +
                  "'\nLINES = '" + toHex(outlines.rgba.data(), outlines.rgba.size()) + "'\n" + kCompare);
    std::vector<double> numbers;
    std::istringstream words(output);
    for (std::string word; words >> word;) {
        if (std::isdigit(static_cast<unsigned char>(word[0])) != 0) {
            numbers.push_back(std::stod(word));
        }
    }
    const std::string& result = output;
    ASSERT_EQ(numbers.size(), 5U) << result;
    EXPECT_GT(numbers[0], 3000) << "most of the frame is clear of the outlines";
    EXPECT_EQ(numbers[1], 0) << result;
    EXPECT_EQ(numbers[2], 0) << result;
    EXPECT_EQ(numbers[3], 0) << result;
    EXPECT_GT(numbers[4], 200) << result;
}

}  // namespace
}  // namespace kr::test
