/*
 * Runs an engine inside a headless GL context and checks the frames it draws against pictures that
 * numpy computes from the same scene numbers. SetUp builds context, device settings and engine in
 * that order, and TearDown lets them go again, engine first. In between, a test fills a world
 * through the helpers, advances the clock with frame(), and then has wrongPixels() read the
 * framebuffer and run a Python script behind the shared prelude. The helpers report a null
 * component as a test failure but still return it, so callers check the result before going on.
 */
#include "tests/engine/hydra/CameraPixelsFixture.h"

#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/RootGame.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Python.h"
#include "tests/support/ReferenceCells.h"

namespace kr::test {

// Ends in a newline because wrongPixels() appends a test's script straight after it. With the
// default orthographic world of 64 x 32 and an unmoved camera, world x = -6 gives clip -0.1875 and
// pixel 26. convex() measures signed distances in pixels to each side and accepts all positive or
// all negative, so either winding works. Centres within 0.02 pixel of a side's line, even beyond
// its ends, are marked near, since rounding could put them on either side; emit() prints those as
// -1 and the rest as bytes, (0.2, 0.4, 0.6) as 51,102,153.
const char* const kNumpyPrelude = R"(
import numpy as np
W, H = 64, 32
ys, xs = np.mgrid[0:H, 0:W] + 0.5
def rot(turn):
    x, y, z = turn
    rx = np.array([[1, 0, 0], [0, np.cos(x), -np.sin(x)], [0, np.sin(x), np.cos(x)]])
    ry = np.array([[np.cos(y), 0, np.sin(y)], [0, 1, 0], [-np.sin(y), 0, np.cos(y)]])
    rz = np.array([[np.cos(z), -np.sin(z), 0], [np.sin(z), np.cos(z), 0], [0, 0, 1]])
    return rx @ ry @ rz
def camera(persp, at, turn, near, far, fov=45.0, aspect=W / H, world=(W, H)):
    n, f = near, far
    if persp:
        t = 1 / np.tan(np.radians(fov) / 2)
        P = np.array([[t / aspect, 0, 0, 0], [0, t, 0, 0],
                      [0, 0, (f + n) / (n - f), 2 * f * n / (n - f)], [0, 0, -1, 0]])
    else:
        P = np.array([[2 / world[0], 0, 0, 0], [0, 2 / world[1], 0, 0],
                      [0, 0, 2 / (f - n), -(n + f) / (f - n)], [0, 0, 0, 1]])
    M = np.eye(4)
    M[:3, :3] = rot(turn)
    M[:3, 3] = at
    return P, np.linalg.inv(M)
def corners(at, size, turn=(0, 0, 0)):
    w, h = size
    return [rot(turn) @ np.array(c) + np.array(at, float)
            for c in ((-w / 2, -h / 2, 0), (w / 2, -h / 2, 0), (w / 2, h / 2, 0), (-w / 2, h / 2, 0))]
def pixels(P, V, points, w=W, h=H):
    out = []
    for p in points:
        c = P @ V @ np.array([p[0], p[1], p[2], 1.0])
        out.append(np.array([(c[0] / c[3] + 1) / 2 * w, (c[1] / c[3] + 1) / 2 * h]))
    return out
def convex(pts, px=None, py=None):
    px = xs if px is None else px
    py = ys if py is None else py
    sides = []
    near = np.zeros(px.shape, bool)
    for k in range(len(pts)):
        a, b = pts[k], pts[(k + 1) % len(pts)]
        d = b - a
        s = (d[0] * (py - a[1]) - d[1] * (px - a[0])) / np.hypot(*d)
        sides.append(s)
        near |= np.abs(s) < 0.02
    sides = np.array(sides)
    inside = np.all(sides > 0, axis=0) | np.all(sides < 0, axis=0)
    return inside, near
def q(c):
    return np.round(np.clip(c, 0, 1) * 255) / 255
def emit(image, near):
    out = np.rint(np.clip(image, 0, 1) * 255).astype(int)
    print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 3))))
)";

void CameraPixelsTest::SetUp() {
    const Vector2<int> size = viewSize();
    context = makeCurrentGLContext(size.x, size.y);
    ASSERT_NE(context, nullptr);
    // These settings must be in place before the engine is initialized below.
    m_version = std::make_unique<ScopedDeviceSetting>("opengl.version.major", 2);
    m_framebuffers = std::make_unique<ScopedDeviceSetting>("opengl.framebuffer_object_supported", true);
    ASSERT_TRUE(FolderArchonDb::mountFolder("engine", std::string(sourceDir()) + "/demo/engine"));
    // Built-ins made before the shader renderer's loaders were there give way to the renderer's.
    engine::Resources::instance().unload("builtin", ".*");
    // The screen a camera defaults to is the view, whatever display this machine has.
    m_scale = std::make_unique<ScopedDeviceSetting>("display.scale", 1.0F);
    // Follows every change of display.scale, here and in TearDown, so that no scale from before
    // the change stays in use.
    engine::hydra::CameraComponent::forgetDisplayScale();
    host = std::make_unique<engine::Engine>();
    host->setViewSize(size);
    host->initialize();
    host->created();
}

// Also runs when an assertion ended SetUp early, so the host may still be null here.
void CameraPixelsTest::TearDown() {
    if (host) {
        host->destroy();
        host.reset();
    }
    // The engine is already gone at this point, so its worlds no longer hold the resources being
    // unloaded. The unload and flush come before the base class's TearDown, which is left to the
    // very end.
    engine::Resources& resources = engine::Resources::instance();
    resources.unload("builtin", ".*");
    resources.unload("engine", "shader/.*");
    resources.unload("instance", "es20program/.*");
    resources.unloadUnreferencedResources();
    resources.flush();
    m_framebuffers.reset();
    m_scale.reset();
    m_version.reset();
    engine::hydra::CameraComponent::forgetDisplayScale();
    HeadlessGLTest::TearDown();
}

engine::hydra::World* CameraPixelsTest::addWorld() {
    return engine::ActorBase::spawn(host->getRoot(), std::make_unique<engine::hydra::World>());
}

// Time moves before the frame is run, so the frame already sees the new time. Worlds added or
// changed since the last call show up in the framebuffer only after this.
void CameraPixelsTest::frame(double seconds) {
    clock.advance(seconds);
    host->frame();
}

// Position and turn go on the transform while the size goes on the component as a scale. That
// matches corners() in the prelude, which spans half the size to each side of the position: a
// width of 10 at x = 8 reaches from 3 to 13 when unturned.
engine::hydra::SpriteRenderComponent* CameraPixelsTest::sprite(
    engine::hydra::World& world, const Vector3<float>& at, const Vector2<float>& size,
    const Color<float>& colour, const Vector3<float>& turn, std::uint32_t layers) {
    engine::hydra::GameObject* const object = world.createGameObject().get();
    object->setLayers(layers);
    object->ensureTransform()->setLocalPosition(at);
    object->ensureTransform()->setEulerOrientation(turn);
    auto* const sprite = object->addComponent<engine::hydra::SpriteRenderComponent>();
    EXPECT_NE(sprite, nullptr);
    if (sprite != nullptr) {
        sprite->setScale({size.x, size.y, 1});
        sprite->setColor(colour);
    }
    return sprite;
}

// Needs at least one whole corner of six floats, because the bounds start from the first one.
// Floats left over after the last whole corner are ignored.
engine::hydra::MeshRenderComponent* CameraPixelsTest::triangles(engine::hydra::World& world,
                                                                const Vector3<float>& at,
                                                                const std::vector<float>& corners,
                                                                std::uint32_t layers) {
    engine::hydra::GameObject* const object = world.createGameObject().get();
    object->setLayers(layers);
    object->ensureTransform()->setLocalPosition(at);
    auto mesh = engine::Resources::instance().get<engine::ManualStaticMeshResource>(
        engine::URI("builtin", "manual_static_mesh"));
    EXPECT_NE(mesh, nullptr);
    if (!mesh) {
        return nullptr;
    }
    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
    // Starting from a real corner, not from zero, keeps the origin out of the box when no corner
    // lies there.
    Vector3<float> low(corners[0], corners[1], corners[2]);
    Vector3<float> high = low;
    for (std::size_t i = 0; i + 6 <= corners.size(); i += 6) {
        // The appended 1.0 is the alpha that the four-float colour of the vertex description
        // needs, making seven floats a vertex.
        vertices.insert(vertices.end(), {corners[i], corners[i + 1], corners[i + 2], corners[i + 3],
                                         corners[i + 4], corners[i + 5], 1.0F});
        // The size is read before the push, so the indices run 0, 1, 2 and no vertex is shared.
        // Being 16-bit, they can number at most 65536 corners.
        indices.push_back(static_cast<std::uint16_t>(indices.size()));
        low = {std::min(low.x, corners[i]), std::min(low.y, corners[i + 1]), std::min(low.z, corners[i + 2])};
        high = {std::max(high.x, corners[i]), std::max(high.y, corners[i + 1]),
                std::max(high.z, corners[i + 2])};
    }
    // Buffer sizes are in bytes, the index count is in elements: one triangle is 18 input floats,
    // 21 vertex floats or 84 bytes, and 3 indices or 6 bytes.
    mesh->setData(engine::MeshResource::TriangleList,
                  engine::VertexDescription::fromString("vertex<f32,3>|color<f32,4>"), vertices.data(),
                  static_cast<std::uint32_t>(vertices.size() * sizeof(float)), indices.data(),
                  static_cast<std::uint32_t>(indices.size() * sizeof(std::uint16_t)),
                  static_cast<std::uint32_t>(indices.size()), 2);
    // The box is in the mesh's own coordinates; the object's position is not added to it.
    mesh->setBounds(engine::BoundingBox(low, high));
    auto* const component = object->addComponent<engine::hydra::MeshRenderComponent>();
    EXPECT_NE(component, nullptr);
    if (component != nullptr) {
        component->setMesh(mesh);
    }
    return component;
}

// Takes the same size convention as sprite(), but through a mesh component, whose texture a test
// can replace afterwards.
engine::hydra::MeshRenderComponent* CameraPixelsTest::opaqueQuad(engine::hydra::World& world,
                                                                 const Vector3<float>& at,
                                                                 const Vector2<float>& size,
                                                                 const Color<float>& colour,
                                                                 std::uint32_t layers) {
    engine::hydra::GameObject* const object = world.createGameObject().get();
    object->setLayers(layers);
    object->ensureTransform()->setLocalPosition(at);
    auto* const component = object->addComponent<engine::hydra::MeshRenderComponent>();
    EXPECT_NE(component, nullptr);
    if (component != nullptr) {
        component->setMesh(engine::URI("builtin", "sprite"));
        component->setScale({size.x, size.y, 1});
        component->setColor(colour);
    }
    return component;
}

// A result of zero means little if numpy left most pixels out, so callers check compared as well.
// The area read is fixed at kWidth x kHeight from the origin, even when a subclass overrides
// viewSize().
int CameraPixelsTest::wrongPixels(const std::string& script, int& compared, int tolerance) {
    const os::display::Pixels frame = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    std::istringstream reference(runPython(std::string(kNumpyPrelude) + script));
    return countMismatches(reference, frame, kWidth, kHeight, tolerance, compared);
}

}  // namespace kr::test
