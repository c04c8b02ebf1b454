// A world of mesh, sprite and sky plane components drawn headless through the render system: each
// frame's pass (the camera's orthographic projection, culling on, the built-in ES 2.0 materials, the
// ES 2.0 renderer) reads back as numpy draws the same scene from its description alone: a sky plane
// over the whole view in its texture's two colours, vertex-coloured opaque triangles, and translucent
// sprites composited back to front, their colours inherited down the object tree as the render
// components say. Between the frames, sprites are hidden and shown, a colour inheritance is cut, a
// colour changes and an object leaves the camera's layers; the second frame shows all of it.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/SkyplaneRenderComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/math/Matrix4.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/VertexDescription.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/ReferenceCells.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using engine::Matrix4;
using engine::URI;
using engine::hydra::GameObject;
using engine::renderer::RenderQueueEntry;

constexpr float kLeft = -32;
constexpr float kBottom = -16;
constexpr float kNear = -10;
constexpr float kFar = 10;
// The layer the camera draws.
constexpr std::uint32_t kCameraLayers = 1;

// World units are pixels: 64 x 32 around the origin, looking down -z.
Matrix4 projection() {
    Matrix4 m;
    m(0, 0) = 2.0F / 64.0F;
    m(1, 1) = 2.0F / 32.0F;
    m(2, 2) = -2.0F / (kFar - kNear);
    m(2, 3) = -(kFar + kNear) / (kFar - kNear);
    return m;
}

// An orthographic pass sorts by the depth along the view direction.
float viewDepth(const Matrix4& modelView, const Vector3<float>& p) {
    return -(((modelView(2, 0) * p.x + modelView(2, 1) * p.y) + modelView(2, 2) * p.z) + modelView(2, 3));
}

struct Sprite {
    int parent;               // index into the sprites, -1 for a root object
    Vector3<float> position;  // local to the parent's object
    Vector2<float> size;
    Color<float> colour;
    bool inherits = true;
    bool hidden = false;
};

struct Scene {
    Color<float> sky;
    Vector3<float> hillsAt;
    float hillsTurn;
    Color<float> hillsColour;
    std::uint32_t hillsLayers;
    std::vector<Sprite> sprites;
};

// Object-space triangles of the hills, x y z r g b each corner, counter-clockwise seen from +z; the
// second lies nearer.
const std::vector<float> kHills = {
    -20, -10, 0,    0.2F, 0.8F, 0.3F, 10, -10, 0,    0.2F, 0.8F, 0.3F, -5, 12, 0,    0.2F, 0.8F, 0.3F,
    0,   -12, 0.5F, 0.9F, 0.6F, 0.1F, 24, -6,  0.5F, 0.9F, 0.6F, 0.1F, 12, 10, 0.5F, 0.9F, 0.6F, 0.1F,
};
// The sky's texture: one row, two texels.
constexpr int kSkyLeft[3] = {200, 100, 50};
constexpr int kSkyRight[3] = {40, 160, 220};

class RenderComponentPixelsTest : public HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        if (!context) {
            return;
        }
        ASSERT_TRUE(FolderArchonDb::mountFolder("engine", std::string(sourceDir()) + "/demo/engine"));
        // Built-ins made before the shader renderer's loaders were there (the stand-in transparent
        // material of every actor) give way to the renderer's.
        engine::Resources::instance().unload("builtin", ".*");
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(engine::Resources::instance());
        const std::string pixels = "[[[" + std::to_string(kSkyLeft[0]) + "," + std::to_string(kSkyLeft[1]) +
                                   "," + std::to_string(kSkyLeft[2]) + "],[" + std::to_string(kSkyRight[0]) +
                                   "," + std::to_string(kSkyRight[1]) + "," + std::to_string(kSkyRight[2]) +
                                   "]]]";
        ASSERT_EQ(writePicture(m_dir.file("sky.png"), pixels, "PNG24:").width, 2);
        ASSERT_TRUE(FolderArchonDb::mountFolder("pixelsky", m_dir.path()));
        renderer = std::make_unique<engine::renderer::OpenGLES20Renderer>();
        world = std::make_unique<engine::hydra::World>();
        world->initialize();
        world->created();
        render = world->getComponentSystem<engine::hydra::RenderComponentSystem>();
        render->setCullingMode(engine::hydra::RenderComponentSystem::FrustumCulling);
    }
    void TearDown() override {
        world.reset();
        renderer.reset();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", ".*");
        resources.unload("pixelsky", ".*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        HeadlessGLTest::TearDown();
    }

    void build(const Scene& scene) {
        GameObject* const skyObject = world->createGameObject().get();
        skyObject->setLayers(kCameraLayers);
        sky = skyObject->addComponent<engine::hydra::SkyplaneRenderComponent>();
        // The format chosen from the picture, mipmaps (which nearest filtering never reads).
        sky->setTexture(URI("pixelsky://sky.png"), engine::TextureOptions{5, true, false});
        ASSERT_NE(sky->getTexture(), nullptr);
        sky->getTexture()->setFilter(0);

        hillsObject = world->createGameObject().get();
        auto mesh = engine::Resources::instance().get<engine::ManualStaticMeshResource>(
            URI("builtin", "manual_static_mesh"));
        ASSERT_NE(mesh, nullptr);
        std::vector<float> vertices;
        for (std::size_t i = 0; i < kHills.size(); i += 6) {
            vertices.insert(vertices.end(), {kHills[i], kHills[i + 1], kHills[i + 2], kHills[i + 3],
                                             kHills[i + 4], kHills[i + 5], 1.0F});
        }
        const std::uint16_t indices[] = {0, 1, 2, 3, 4, 5};
        mesh->setData(engine::MeshResource::TriangleList,
                      engine::VertexDescription::fromString("vertex<f32,3>|color<f32,4>"), vertices.data(),
                      static_cast<std::uint32_t>(vertices.size() * sizeof(float)), indices, sizeof indices, 6,
                      2);
        mesh->setBounds(engine::BoundingBox({-20, -12, 0}, {24, 12, 0.5F}));
        hills = hillsObject->addComponent<engine::hydra::MeshRenderComponent>();
        hills->setMesh(mesh);

        for (const Sprite& s : scene.sprites) {
            GameObject* const object =
                s.parent < 0
                    ? world->createGameObject().get()
                    : sprites[static_cast<std::size_t>(s.parent)]->getGameObjectPointer()->spawn().get();
            object->setLayers(kCameraLayers);
            object->ensureTransform()->setLocalPosition(s.position);
            auto* const sprite = object->addComponent<engine::hydra::SpriteRenderComponent>();
            ASSERT_NE(sprite, nullptr);
            sprite->setScale({s.size.x, s.size.y, 1});
            sprites.push_back(sprite);
        }
        apply(scene);
    }

    // What may change between frames.
    void apply(const Scene& scene) {
        sky->setColor(scene.sky);
        hillsObject->ensureTransform()->setLocalPosition(scene.hillsAt);
        hillsObject->ensureTransform()->setEulerOrientation({0, 0, scene.hillsTurn});
        hillsObject->setLayers(scene.hillsLayers);
        hills->setColor(scene.hillsColour);
        for (std::size_t i = 0; i < scene.sprites.size(); ++i) {
            const Sprite& s = scene.sprites[i];
            sprites[i]->setColor(s.colour);
            sprites[i]->setInheritsColor(s.inherits);
            sprites[i]->setHidden(s.hidden);
        }
    }

    // One frame of the world with a fixed step, then the camera's pass: the screen, cleared, and the
    // entries on the camera's layers.
    void drawFrame() {
        world->tick(world->getDt());
        engine::renderer::RenderPassState pass;
        const Matrix4 p = projection();
        std::copy(p.m, p.m + 16, pass.transforms.projection);
        const Matrix4 view;
        std::copy(view.m, view.m + 16, pass.transforms.view);
        pass.transforms.viewport_width = kWidth;
        pass.transforms.viewport_height = kHeight;
        pass.transforms.update();
        pass.depth_function = &viewDepth;

        engine::renderer::RenderBatch batch;
        (void)batch.push(engine::renderer::BindDefaultFramebufferCommand{});
        engine::renderer::ViewportCommand viewport;
        viewport.width = kWidth;
        viewport.height = kHeight;
        (void)batch.push(viewport);
        engine::renderer::ClearCommand clear;
        clear.clear_color = 1;
        clear.alpha = 1;
        clear.clear_depth = 1;
        clear.depth = 1;
        (void)batch.push(clear);
        std::vector<RenderQueueEntry*> entries;
        render->render(entries, pass, static_cast<float>(world->getAlpha()));
        std::erase_if(entries,
                      [](const RenderQueueEntry* e) { return (e->object_layers & kCameraLayers) == 0; });
        drawn = entries.size();
        engine::renderer::RenderList list;
        list.submit(batch, pass, entries);
        renderer->execute(batch);
    }

    // Pixels whose colour is more than 2 of 255 from numpy's drawing of the scene; pixel centres
    // within a hundredth of a pixel of an edge are left out, `compared` counts the rest.
    int wrongPixels(const Scene& scene, int& compared) {
        const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
        std::ostringstream script;
        script.precision(9);
        script << "import numpy as np\nW, H = " << kWidth << ", " << kHeight << "\n"
               << "L, B = " << kLeft << ", " << kBottom << "\n"
               << "sky = np.array([" << scene.sky.r << "," << scene.sky.g << "," << scene.sky.b << "])\n"
               << "texels = np.array([[" << kSkyLeft[0] << "," << kSkyLeft[1] << "," << kSkyLeft[2] << "],["
               << kSkyRight[0] << "," << kSkyRight[1] << "," << kSkyRight[2] << "]]) / 255.0\n"
               << "hills_at = np.array([" << scene.hillsAt.x << "," << scene.hillsAt.y << ","
               << scene.hillsAt.z << "])\nturn = " << scene.hillsTurn << "\nhills_colour = np.array(["
               << scene.hillsColour.r << "," << scene.hillsColour.g << "," << scene.hillsColour.b
               << "])\nhills_drawn = " << (((scene.hillsLayers & kCameraLayers) != 0) ? "True" : "False")
               << "\nhills = np.array([";
        for (const float v : kHills) {
            script << v << ",";
        }
        script << "]).reshape(-1, 3, 6)\nsprites = [\n";
        for (const Sprite& s : scene.sprites) {
            script << "  (" << s.parent << ", " << s.position.x << ", " << s.position.y << ", "
                   << s.position.z << ", " << s.size.x << ", " << s.size.y << ", np.array([" << s.colour.r
                   << ", " << s.colour.g << ", " << s.colour.b << ", " << s.colour.a << "]), "
                   << (s.inherits ? "True" : "False") << ", " << (s.hidden ? "True" : "False") << "),\n";
        }
        script << R"(]
ys, xs = np.mgrid[0:H, 0:W] + 0.5
near = np.zeros((H, W), bool)
image = np.zeros((H, W, 3))
# The sky over everything, one texel a half of the view.
image[:, :] = np.where((xs < W / 2)[:, :, None], texels[0], texels[1]) * sky
def edge(p, q):
    # pixels within 0.01 of the line through p and q
    d = q - p
    return np.abs((xs - p[0]) * d[1] - (ys - p[1]) * d[0]) / np.hypot(*d) < 0.01
if hills_drawn:
    c, s = np.cos(turn), np.sin(turn)
    for tri in hills:
        corners = [np.array([c * v[0] - s * v[1], s * v[0] + c * v[1]]) + hills_at[:2] - [L, B] for v in tri]
        inside = np.ones((H, W), bool)
        for k in range(3):
            p, q = corners[k], corners[(k + 1) % 3]
            inside &= (q[0] - p[0]) * (ys - p[1]) - (q[1] - p[1]) * (xs - p[0]) > 0
            near |= edge(p, q)
        image[inside] = tri[0][3:6] * hills_colour
# Sprites: positions add up the object tree; a colour multiplies by the ancestors' own colours up to
# and including the first that does not inherit, clamped at every step.
placed = []
for parent, x, y, z, w, h, colour, inherits, hidden in sprites:
    at = np.array([x, y, z]) + (placed[parent][0] if parent >= 0 else 0)
    placed.append((at, w, h, parent, colour, inherits, hidden))
def drawn_colour(i):
    at, w, h, parent, colour, inherits, hidden = placed[i]
    result = colour.copy()
    while inherits and parent >= 0:
        above = placed[parent]
        result = np.clip(result * above[4], 0, 1)
        inherits, parent = above[5], above[3]
    return result
for i in sorted(range(len(placed)), key=lambda i: placed[i][0][2]):
    at, w, h, parent, colour, inherits, hidden = placed[i]
    if hidden:
        continue
    c = drawn_colour(i)
    x0, x1 = at[0] - w / 2 - L, at[0] + w / 2 - L
    y0, y1 = at[1] - h / 2 - B, at[1] + h / 2 - B
    inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
    near |= ((np.minimum(np.abs(xs - x0), np.abs(xs - x1)) < 0.01) & (ys > y0 - 1) & (ys < y1 + 1)) | \
            ((np.minimum(np.abs(ys - y0), np.abs(ys - y1)) < 0.01) & (xs > x0 - 1) & (xs < x1 + 1))
    image[inside] = c[:3] * c[3] + image[inside] * (1 - c[3])
out = np.rint(image * 255).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 3))))
)";
        std::istringstream reference(runPython(script.str()));
        return countMismatches(reference, pixels, kWidth, kHeight, 2, compared);
    }

    TempDir m_dir;
    std::unique_ptr<engine::hydra::World> world;
    engine::hydra::RenderComponentSystem* render = nullptr;
    // Made once the context is current: it reads what GL offers.
    std::unique_ptr<engine::renderer::OpenGLES20Renderer> renderer;
    engine::hydra::SkyplaneRenderComponent* sky = nullptr;
    GameObject* hillsObject = nullptr;
    engine::hydra::MeshRenderComponent* hills = nullptr;
    std::vector<engine::hydra::SpriteRenderComponent*> sprites;
    std::size_t drawn = 0;
};

TEST_F(RenderComponentPixelsTest, MeshesSpritesAndTheSkyReadBackAsNumpyDrawsThem) {
    if (!context) {
        return;
    }
    Scene scene;
    scene.sky = {0.8F, 0.9F, 1.0F, 1.0F};
    scene.hillsAt = {-6, -4, -5};
    scene.hillsTurn = 0.3F;
    scene.hillsColour = {1, 1, 0.8F, 1};
    scene.hillsLayers = kCameraLayers;
    scene.sprites = {
        {-1, {-14, 4, -3}, {18, 14}, {1, 0.4F, 0.4F, 0.7F}},
        {0, {10, -2, 0.5F}, {12, 10}, {0.5F, 1, 1, 0.8F}},  // (0.5, 0.4, 0.4, 0.56)
        {1, {8, -6, 0.5F}, {10, 8}, {1, 1, 0.5F, 0.9F}},    // times both ancestors
        {-1, {16, 6, -1}, {14, 12}, {0.3F, 0.5F, 1, 0.6F}},
        {-1, {0, 0, -0.5F}, {20, 20}, {1, 1, 1, 1}, true, true},  // hidden
        {-1, {200, 0, -1}, {10, 10}, {1, 1, 1, 1}},               // far outside the view: culled
    };
    dbg::PrintCapture capture;
    ASSERT_NO_FATAL_FAILURE(build(scene));
    drawFrame();
    EXPECT_EQ(capture.messages(), std::vector<std::string>())
        << "the materials and the renderer had no complaint";
    int compared = 0;
    EXPECT_EQ(wrongPixels(scene, compared), 0);
    EXPECT_GT(compared, kWidth * kHeight * 3 / 4);
    // The sky, the hills and four sprites: the hidden one has no entry, the far one is culled.
    EXPECT_EQ(drawn, 6U);

    // The hidden sprite shows and another hides; the middle sprite stops inheriting, so its child
    // takes its colour but not the grandparent's, which changes too; the hills leave the camera's
    // layers.
    scene.sprites[4].hidden = false;
    scene.sprites[3].hidden = true;
    scene.sprites[1].inherits = false;
    scene.sprites[0].colour = {0.2F, 0.9F, 0.3F, 0.7F};
    scene.hillsLayers = 2;
    scene.sky = {1, 0.5F, 0.5F, 1};
    apply(scene);
    drawFrame();
    EXPECT_EQ(wrongPixels(scene, compared), 0);
    EXPECT_GT(compared, kWidth * kHeight * 3 / 4);
    EXPECT_EQ(drawn, 5U);
}

}  // namespace
}  // namespace kr::test
