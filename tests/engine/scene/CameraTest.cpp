/*
 * Checks cameras against values obtained without them: projection matrices against numpy results,
 * screen and world conversions against hand-worked points and round trips, and the drawing side
 * through the render targets, the collected renderables and the commands of whole frames. The
 * tests of the Cameras fixture spawn their cameras below the engine's root game, since that is
 * where a new camera finds the view it takes its sizes from. The display scale lives in a
 * process-wide object, so a test that sets it relies on the fixture to remove it afterwards.
 */
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CameraRenderable.h"
#include "engine/scene/Game.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/PerspectiveCamera.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/Python.h"
#include "tests/support/RenderStream.h"

namespace {

using engine::Matrix4;
using engine::OrthographicCamera;
using engine::PerspectiveCamera;

// Reads until the end of the line or the first token that is no number. An empty line gives an
// empty vector, which the size check in expectMatrixNear then turns into a failure.
std::vector<double> readNumbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> numbers;
    double x = 0;
    while (in >> x) {
        numbers.push_back(x);
    }
    return numbers;
}

// Element i is row i / 4, column i % 4, the order in which the script flattens its arrays. The
// tolerance is 1e-6 for values up to 1 in size and grows with the value beyond that, so an
// expected 500 may be off by 0.0005. The size assertion leaves only this helper, and the caller
// goes on with its next matrix.
void expectMatrixNear(const Matrix4& actual, const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(expected.size(), 16U) << what;
    for (int i = 0; i < 16; ++i) {
        const double e = expected[static_cast<std::size_t>(i)];
        EXPECT_NEAR(actual.m[i], e, 1e-6 * std::max(1.0, std::fabs(e))) << what << " element " << i;
    }
}

class Cameras : public kr::test::SceneFixture {
protected:
    void TearDown() override {
        // The scale is stored in a singleton that outlives the fixture; left in place, it would
        // change the default sizes of cameras spawned by later tests.
        engine::iPhoneDeviceInfo::instance().erase("display.scale");
        SceneFixture::TearDown();
    }

    // The sizes and planes are set after spawn has returned, so whatever the camera does while it
    // is being created still sees the class's own defaults for them.
    template <class T>
    T* addCamera(engine::ActorBase* owner, const Vector2<float>& worldSize, const Vector2<float>& planes) {
        T* camera = spawn<T>(owner);
        camera->setWorldSize(worldSize);
        camera->setClippingPlanes(planes);
        return camera;
    }
};

// The orthographic projection is glOrtho's with the depth range given as (-near, -far), since the
// camera maps eye z = near to -1; the perspective projection is glFrustum's for the symmetric
// frustum of the field of view.
TEST_F(Cameras, ProjectionsEqualTheClassicForms) {
    // planes.x is the near and planes.y the far distance; the script receives them as n and f.
    struct Case {
        Vector2<float> world;
        Vector2<float> planes;
        float zoom;
        float fov;
    };
    // A negative near plane describes no real frustum, but the formulas stay defined as long as
    // near and far differ, so the perspective camera is compared in those rows as well.
    const std::vector<Case> cases = {
        {{320, 480}, {-1000, 1000}, 1.0F, 45.0F},
        {{4, 2}, {1, 100}, 1.0F, 90.0F},
        {{1024, 768}, {0.5F, 2000}, 2.5F, 60.0F},
        {{10, 30}, {-5, 7}, 0.5F, 30.0F},
    };
    // show prints a matrix as one line of 16 numbers, row after row. repr gives enough digits to
    // read the same double back, so the text adds no error of its own.
    std::string script = R"(
import numpy as np
def glOrtho(l, r, b, t, n, f):
    return np.array([[2/(r-l), 0, 0, -(r+l)/(r-l)], [0, 2/(t-b), 0, -(t+b)/(t-b)],
                     [0, 0, -2/(f-n), -(f+n)/(f-n)], [0, 0, 0, 1]])
def glFrustum(l, r, b, t, n, f):
    return np.array([[2*n/(r-l), 0, (r+l)/(r-l), 0], [0, 2*n/(t-b), (t+b)/(t-b), 0],
                     [0, 0, -(f+n)/(f-n), -2*f*n/(f-n)], [0, 0, -1, 0]])
def show(m):
    print(' '.join(repr(float(x)) for x in m.reshape(16)))
)";
    std::vector<OrthographicCamera*> orthographic;
    std::vector<PerspectiveCamera*> perspective;
    for (const Case& c : cases) {
        std::ostringstream line;
        // Nine significant digits are enough to carry any float through text unchanged, so Python
        // computes from the same inputs as the camera.
        line.precision(9);
        // Each case prints two lines, orthographic first, and the reading loop below depends on
        // that order. With near 1 and far 100, glOrtho gets -1 and -100: its z scale is 2/99 and
        // its offset -101/99, so z = 1 gives -1 and z = 100 gives 1.
        line << "w, h, n, f, zoom, fov = " << c.world.x << ", " << c.world.y << ", " << c.planes.x << ", "
             << c.planes.y << ", " << c.zoom << ", " << c.fov << "\n"
             << "show(glOrtho(-w/2, w/2, -h/2, h/2, -n, -f))\n"
             << "top = zoom * n * np.tan(np.radians(fov) / 2)\n"
             << "right = top * w / h\n"
             << "show(glFrustum(-right, right, -top, top, n, f))\n";
        script += line.str();
        orthographic.push_back(addCamera<OrthographicCamera>(root(), c.world, c.planes));
        orthographic.back()->setZoomFactor(c.zoom);  // not part of the orthographic projection
        perspective.push_back(addCamera<PerspectiveCamera>(root(), c.world, c.planes));
        // Here the factor multiplies the frustum's half-height, so a larger one widens the view.
        // For the third case the top is 2.5 * 0.5 * tan(30 degrees), about 0.722, and the right
        // edge is that times 1024/768, about 0.962.
        perspective.back()->setZoomFactor(c.zoom);
        perspective.back()->setFov(c.fov);
    }
    // All cases go through a single Python run, so the interpreter starts once and its output is
    // consumed in step with the two camera lists.
    std::istringstream lines(kr::test::runPython(script));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string line;
        std::getline(lines, line);
        expectMatrixNear(orthographic[i]->getProjectionMatrix(), readNumbers(line),
                         "orthographic " + std::to_string(i));
        std::getline(lines, line);
        expectMatrixNear(perspective[i]->getProjectionMatrix(), readNumbers(line),
                         "perspective " + std::to_string(i));
    }
    // fov 90, near 1, zoom 1, world (4, 2): top 1, right 2.
    EXPECT_FLOAT_EQ(perspective[1]->getProjectionMatrix()(0, 0), 0.5F);
    EXPECT_FLOAT_EQ(perspective[1]->getProjectionMatrix()(1, 1), 1.0F);
}

// Screen locations run from -0.5 to 0.5 with 0 at the centre. At 0.5 the result is the camera's
// location plus half the world size, (100 + 160, 50 + 240), while screenToViewPoint leaves the
// location out and gives (160, 240). The z of the results is the near plane's -10.
TEST_F(Cameras, OrthographicScreenLocationsMapThroughTheViewRectangle) {
    auto* camera = addCamera<OrthographicCamera>(root(), {320, 480}, {-10, 10});
    camera->setScreenSize({640, 960});
    camera->setViewportSize({640, 960});
    camera->setLocation({100, 50, 0});
    EXPECT_EQ(camera->screenToWorld({0, 0}), Vector3<float>(100, 50, -10));
    EXPECT_EQ(camera->screenToWorld({0.5F, 0.5F}), Vector3<float>(260, 290, -10));
    EXPECT_EQ(camera->screenToViewPoint({0.5F, 0.5F}), Vector3<float>(160, 240, -10));
    std::vector<Vector3<float>> corners;
    camera->screenToWorld({{-0.5F, -0.5F}, {0.5F, 0.5F}}, corners);
    EXPECT_EQ(corners, (std::vector<Vector3<float>>{{-60, -190, -10}, {260, 290, -10}}));
    const engine::Ray ray = camera->screenToWorldRay({0, 0});
    EXPECT_EQ(ray.origin, Vector3<float>(100, 50, -10));
    EXPECT_EQ(ray.direction, Vector3<float>(0, 0, -1));
    // A factor of 2 halves the visible rectangle: 100 + 160 / 2 = 180 and 50 + 240 / 2 = 170.
    camera->setZoomFactor(2.0F);
    EXPECT_EQ(camera->screenToWorld({0.5F, 0.5F}), Vector3<float>(180, 170, -10));
    camera->setZoomFactor(1.0F);

    // The opposite direction: the camera's own location must land on the screen's centre. The
    // comparison has a tolerance because the result is computed in floats.
    camera->setScene(root());
    const Vector2<float> own = camera->worldToScreen({100, 50, 0});
    EXPECT_NEAR(own.x, 0.0F, 1e-6F);
    EXPECT_NEAR(own.y, 0.0F, 1e-6F);
}

// Screen -> world -> screen gives the location back, through the shortcut, the general
// conversion of a rotated orthographic camera and the perspective camera, with a viewport that
// is offset and smaller than the screen. (The shortcut places the view rectangle by the camera's
// location in its game alone, so it agrees with the matrices for cameras whose owners only move.)
TEST_F(Cameras, ScreenAndWorldConversionsRoundTrip) {
    // The holder is moved but not turned, so the flat camera stands at (-30 + 20, 12 - 40) = (-10,
    // -28) in the game and the shortcut still applies to it.
    engine::ActorBase* holder = spawn<engine::ActorBase>(root());
    holder->setLocation({-30, 12, 0});
    auto* flat = addCamera<OrthographicCamera>(holder, {320, 480}, {-100, 100});
    flat->setLocation({20, -40, 0});
    flat->setZoomFactor(1.25F);
    auto* turned = addCamera<OrthographicCamera>(root(), {300, 200}, {-100, 100});
    turned->setLocation({5, 6, 20});
    turned->setRotation({0, 0, 30});
    auto* deep = addCamera<PerspectiveCamera>(root(), {4, 3}, {1, 500});
    deep->setLocation({3, -2, 40});
    deep->setRotation({10, -20, 5});
    deep->setFov(60);
    const std::vector<engine::Camera*> cameras = {flat, turned, deep};
    const std::vector<Vector2<float>> locations = {{0, 0}, {0.5F, 0.5F}, {-0.5F, 0.25F}, {0.1F, -0.37F}};
    for (std::size_t k = 0; k < cameras.size(); ++k) {
        engine::Camera* camera = cameras[k];
        camera->setScene(root());
        camera->setScreenSize({1000, 800});
        // In screen locations the viewport spans x from 100/1000 - 0.5 = -0.4 to 700/1000 - 0.5 =
        // 0.2, and y from -0.4375 to 0.1875. Locations such as (0.5, 0.5) therefore lie outside
        // it, and the conversions have to extend past its edges without clamping.
        camera->setViewportOffset({100, 50});
        camera->setViewportSize({600, 500});
        for (const auto& p : locations) {
            const Vector3<float> world = camera->screenToWorld(p);
            const Vector2<float> back = camera->worldToScreen(world);
            EXPECT_NEAR(back.x, p.x, 1e-4F) << "camera " << k;
            EXPECT_NEAR(back.y, p.y, 1e-4F) << "camera " << k;
            // Every point of the ray through a location shows at that location.
            const engine::Ray ray = camera->screenToWorldRay(p);
            EXPECT_NEAR(ray.direction.length(), 1.0F, 1e-5F);
            const Vector2<float> along = camera->worldToScreen(ray.getPoint(25.0F));
            EXPECT_NEAR(along.x, p.x, 1e-3F) << "camera " << k;
            EXPECT_NEAR(along.y, p.y, 1e-3F) << "camera " << k;
        }
    }
    // A perspective ray starts on the near plane at the converted point.
    const engine::Ray ray = deep->screenToWorldRay({0.2F, 0.1F});
    const Vector3<float> point = deep->screenToWorld({0.2F, 0.1F});
    EXPECT_NEAR((ray.origin - point).length(), 0.0F, 1e-4F);
    // The viewport ray of the viewport's centre is the screen ray of the viewport's centre.
    const engine::Ray centre = deep->viewportToWorldRay({0, 0});
    // The viewport's centre is pixel (400, 300) of a 1000 by 800 screen, which is the screen
    // location (-0.1, -0.125).
    const engine::Ray screenCentre =
        deep->screenToWorldRay({(100 + 300) / 1000.0F - 0.5F, (50 + 250) / 800.0F - 0.5F});
    EXPECT_NEAR((centre.direction - screenCentre.direction).length(), 0.0F, 1e-5F);
}

TEST_F(Cameras, CreatedDefaultsTheSizesFromTheViewAndTheDisplayScale) {
    struct Case {
        std::optional<float> scale;
        Vector2<float> expected;
    };
    // The expected sizes are the 320 by 480 view times the whole part of the scale: 1.5 counts as
    // 1 and 3.9 as 3, giving 960 by 1440. Without an entry the scale counts as 1.
    const std::vector<Case> cases = {
        {2.0F, {640, 960}}, {1.5F, {320, 480}}, {std::nullopt, {320, 480}}, {3.9F, {960, 1440}}};
    for (const auto& c : cases) {
        if (c.scale) {
            engine::iPhoneDeviceInfo::instance().set("display.scale", *c.scale);
        } else {
            engine::iPhoneDeviceInfo::instance().erase("display.scale");
        }
        auto* camera = spawn<OrthographicCamera>(root());
        EXPECT_EQ(camera->getScreenSize(), c.expected);
        EXPECT_EQ(camera->getViewportSize(), c.expected);
    }

    // A size set during initialize is already there when the defaults are applied, so it is kept,
    // and the viewport takes its default from that screen size instead of from the view.
    struct Presized : OrthographicCamera {
        void initialize() override {
            OrthographicCamera::initialize();
            setScreenSize({100, 200});
        }
    };
    auto* presized = spawn<Presized>(root());
    EXPECT_EQ(presized->getScreenSize(), Vector2<float>(100, 200));
    EXPECT_EQ(presized->getViewportSize(), Vector2<float>(100, 200));
}

// A camera that is not under the root game has no engine to take the view from.
TEST(CamerasOutsideTheEngine, KeepTheirSizesUnsetAndStillJoinTheirGame) {
    const auto game = std::make_unique<engine::Game>();
    dbg::PrintCapture capture;
    auto* camera = engine::ActorBase::spawn(game.get(), std::make_unique<OrthographicCamera>());
    EXPECT_EQ(camera->getScreenSize(), Vector2<float>(0, 0));
    EXPECT_TRUE(capture.contains(
        "Camera::created - WARNING - the camera is not under the root game; its screen size stays unset"));
    EXPECT_EQ(game->getCameras(), (std::vector<engine::Camera*>{camera}));
    // The game is held by the unique_ptr and not by a parent, so the test itself has to run the
    // purge that a frame would otherwise do.
    game->destroy();
    game->purgeDestroyed();
    EXPECT_TRUE(game->getCameras().empty());
}

TEST_F(Cameras, RenderTargetsAreConfiguredForTheClearSettings) {
    auto* camera = addCamera<OrthographicCamera>(root(), {320, 480}, {-1, 1});
    EXPECT_FALSE(camera->getRenderToTextureOn());
    EXPECT_EQ(camera->getRenderToTextureInstance(), nullptr);
    camera->setRenderToTextureOn(true);
    const auto target = camera->getRenderToTextureTarget();
    ASSERT_NE(target, nullptr);
    // Switching on what is already on must keep the existing target; anyone holding it would
    // otherwise be left with a picture that is no longer drawn.
    camera->setRenderToTextureOn(true);
    EXPECT_EQ(camera->getRenderToTextureTarget(), target);
    EXPECT_EQ(target->size(), Vector2<int>(320, 480));
    EXPECT_EQ(camera->getRenderToTextureInstance(), target->getTextureInstance());

    struct Case {
        bool color_on;
        float alpha;
        bool depth;
        bool stencil;
        std::set<int> kinds;
    };
    // By this table, kind 0 is missing only when the colour clear is on with an alpha below 1;
    // kind 1 follows the depth clear and kind 2 the stencil clear. With the colour clear off the
    // alpha has no say, so alpha 0 still keeps kind 0.
    const std::vector<Case> cases = {
        {false, 1.0F, false, false, {0}},     {true, 1.0F, false, false, {0}},
        {true, 0.5F, false, false, {}},       {true, 0.5F, true, false, {1}},
        {false, 0.0F, true, true, {0, 1, 2}}, {true, 1.0F, false, true, {0, 2}},
    };
    for (const auto& c : cases) {
        camera->setClearColorOn(c.color_on);
        camera->setClearColor({0, 0, 0, c.alpha});
        camera->setClearDepthOn(c.depth);
        camera->setClearStencilOn(c.stencil);
        EXPECT_EQ(target->kinds(), c.kinds);
    }
    // Setters that leave the target's needs as they were must not configure it again; the count
    // shows this where the unchanged size and kinds could not.
    const unsigned configured = target->configureCount();
    camera->setViewportSize(camera->getViewportSize());
    camera->setClearColor({1, 0, 0, 1});  // the alpha did not change
    EXPECT_EQ(target->configureCount(), configured);
    camera->setViewportSize({64, 32});
    EXPECT_EQ(target->size(), Vector2<int>(64, 32));

    // Each camera draws into a target of its own.
    auto* second = addCamera<OrthographicCamera>(root(), {320, 480}, {-1, 1});
    second->setRenderToTextureOn(true);
    EXPECT_NE(second->getRenderToTextureTarget(), target);
    camera->setRenderToTextureOn(false);
    EXPECT_EQ(camera->getRenderToTextureTarget(), nullptr);
}

TEST_F(Cameras, ACameraWhoseSceneIsDestroyedStopsDrawing) {
    auto* camera = addCamera<OrthographicCamera>(root(), {320, 480}, {-1, 1});
    engine::ActorBase* scene = spawn<engine::ActorBase>(root());
    camera->setScene(scene);
    // Runs one frame and returns its number of screen passes. The commands have to be read before
    // presented, which empties the batch.
    const auto passes = [this] {
        clock.advance(0.016);
        engine.frame();
        // Each screen pass starts by binding the screen's framebuffer.
        const auto opcodes = kr::test::opcodesOf(kr::test::commandsOf(*engine.getRenderBatch()));
        const auto count = static_cast<std::size_t>(
            std::count(opcodes.begin(), opcodes.end(), engine::renderer::Op_BindDefaultFramebuffer));
        engine.presented();
        return count;
    };
    EXPECT_EQ(passes(), 1U);
    // Destroyed after the camera's tick: still collected this frame, deleted by the purge.
    engine.addFrameCallback(
        engine::Engine::PostTick, this, [scene](engine::Engine&, float) { scene->destroy(); }, 0);
    EXPECT_EQ(passes(), 1U);
    // The callback holds a plain pointer to the scene, which the purge has deleted by now; running
    // it in the next frame would touch freed memory.
    engine.removeCallbacks(this);
    EXPECT_EQ(camera->getScene(), nullptr);
    EXPECT_EQ(passes(), 0U);
}

TEST_F(Cameras, CamerasFollowTheirGameAndLeaveItOnce) {
    auto* first = spawn<engine::Game>(root());
    auto* second = spawn<engine::Game>(root());
    engine::ActorBase* holder = spawn<engine::ActorBase>(first);
    auto* camera = addCamera<OrthographicCamera>(holder, {1, 1}, {-1, 1});
    EXPECT_EQ(first->getCameras(), (std::vector<engine::Camera*>{camera}));
    camera->setOwner(second);
    EXPECT_TRUE(first->getCameras().empty());
    EXPECT_EQ(second->getCameras(), (std::vector<engine::Camera*>{camera}));
    // Back below the first game, so that destroying the holder later reaches the camera a second
    // time.
    camera->setOwner(holder);
    ASSERT_NE(camera->getRenderable(), nullptr);

    // The camera and then its owner in the same frame.
    camera->destroy();
    // The renderable goes with destroy itself and does not wait for the purge, so a destroyed
    // camera has nothing left to be collected.
    EXPECT_EQ(camera->getRenderable(), nullptr);
    holder->destroy();
    EXPECT_TRUE(first->getCameras().empty());
    step(0.016);
}

TEST_F(Cameras, TheRenderableCarriesTheCurrentSettings) {
    auto* camera = addCamera<OrthographicCamera>(root(), {1, 1}, {-1, 1});
    camera->setRenderPriority(42);
    camera->setClearColorOn(true);
    camera->setRenderToTextureOn(true);
    engine::CameraRenderable* renderable = camera->getRenderable();
    ASSERT_NE(renderable, nullptr);
    EXPECT_EQ(renderable->m_priority, 42);
    EXPECT_TRUE(renderable->clearsScreen());
    EXPECT_EQ(renderable->m_render_target, camera->getRenderToTextureTarget());
    EXPECT_EQ(renderable->m_owner, camera);

    // Hidden or without a scene: not collected.
    std::vector<engine::renderer::Renderable*> list;
    // The camera is visible here but has no scene yet, which alone keeps it out of the list.
    root()->collectRenderables(list);
    EXPECT_TRUE(list.empty());
    camera->setScene(root());
    root()->collectRenderables(list);
    EXPECT_EQ(list.size(), 1U);
    camera->setHidden(true);
    // The list still holds the entry from the collection before and would never test as empty
    // without this.
    list.clear();
    root()->collectRenderables(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
