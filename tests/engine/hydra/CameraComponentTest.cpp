// Camera components against numpy: the projections and views of a table of cameras, the conversions
// between screen and world for both kinds of camera (round trips, and numpy's unprojection and
// projection of the same points), the sizes and their defaults, and cameras whose settings give no
// picture.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/CameraComponentSystem.h"
#include "engine/hydra/DefaultCameraRenderStrategy.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MultipassCameraRenderStrategy.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/PerspectiveCameraComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/RenderBatch.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace kr::test {
namespace {

using engine::hydra::CameraComponent;
using engine::hydra::GameObject;
using engine::hydra::OrthographicCameraComponent;
using engine::hydra::PerspectiveCameraComponent;

// A camera of either kind as a table gives it: its object's place and turn (radians), scale, the
// sizes and the projection's settings.
struct CameraCase {
    // Chooses the component make() adds, and with it the settings that are read: fieldOfView and
    // aspect go only to a perspective camera, worldSize only to an orthographic one. The unused
    // ones may keep any value.
    bool perspective;
    Vector3<float> at;
    Vector3<float> turn;
    Vector3<float> scale{1, 1, 1};
    // x is near and y is far. For a perspective camera they are distances in front of the eye; for
    // an orthographic one they are view-space z values, so near may be the larger, as in (500,
    // -500).
    Vector2<float> planes;
    float fieldOfView = 45;       // perspective
    float aspect = 0;             // perspective: 0 leaves it unset
    Vector2<float> worldSize;     // orthographic
    Vector2<float> screen{0, 0};  // (0, 0): the default
    Vector2<float> viewportOffset{0, 0};
    Vector2<float> viewport{0, 0};  // (0, 0): the screen
};

// The initialisers are positional, so a field inserted in the middle of CameraCase shifts the
// values of these rows. The third camera covers only the right half of an 800 x 600 screen and
// leaves its aspect unset, so its aspect is 800 / 600 = 1.333 from the screen, not 400 / 600 from
// the viewport.
const std::vector<CameraCase> kCameras = {
    {true, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {10, 1000}},
    {true, {3, -2, 40}, {0.2F, -0.5F, 0.1F}, {1, 1, 1}, {1, 500}, 60, 1.5F, {}, {640, 480}},
    {true,
     {-7, 12, 5},
     {-0.3F, 2.1F, 0.4F},
     {2, 2, 2},
     {0.5F, 80},
     30,
     0,
     {},
     {800, 600},
     {400, 0},
     {400, 600}},
    {false, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {500, -500}, 45, 0, {320, 480}},
    {false, {10, 20, 30}, {0, 0, 0.7F}, {1, 1, 1}, {-10, 10}, 45, 0, {64, 32}, {128, 64}},
    {false,
     {-4, 1, -9},
     {0.4F, 0.3F, -1.2F},
     {1, 1, 1},
     {100, -100},
     45,
     0,
     {20, 30},
     {400, 300},
     {50, 20},
     {200, 240}},
};

// Screen locations of the round trips: the centre, corners, and points off the viewport.
const std::vector<Vector2<float>> kScreenPoints = {
    {0, 0}, {0.5F, 0.5F}, {-0.5F, -0.5F}, {0.25F, -0.1F}, {-0.4F, 0.3F}, {0.1F, 0.45F}, {0.7F, -0.8F},
};

class CameraComponentTest : public SceneFixture {
protected:
    // The base fixture is set up first because root() and spawn() come from it. The ASSERT stops a
    // test early when the world has no camera system, since the cameras made later depend on it.
    void SetUp() override {
        SceneFixture::SetUp();
        world = spawn<engine::hydra::World>(root());
        ASSERT_NE(world->getComponentSystem<engine::hydra::CameraComponentSystem>(), nullptr)
            << "a created world makes its camera system";
    }

    // Builds a fresh object for each call, as an object takes only one camera. Zero in aspect,
    // screen or viewport means the setter is not called, which keeps the component's own default
    // in play. The caller gets a plain pointer and does not own the camera.
    CameraComponent* make(const CameraCase& c) {
        GameObject* const object = world->createGameObject().get();
        object->ensureTransform()->setLocalPosition(c.at);
        object->ensureTransform()->setEulerOrientation(c.turn);
        object->ensureTransform()->setScale(c.scale);
        CameraComponent* camera = nullptr;
        if (c.perspective) {
            auto* const p = object->addComponent<PerspectiveCameraComponent>();
            p->setFieldOfView(c.fieldOfView);
            // Calling the setter with 0 would not be the same as leaving the ratio unset: an unset
            // ratio is what makes the camera follow its screen's proportions.
            if (c.aspect != 0) {
                p->setAspectRatio(c.aspect);
            }
            camera = p;
        } else {
            auto* const o = object->addComponent<OrthographicCameraComponent>();
            o->setWorldSize(c.worldSize);
            camera = o;
        }
        camera->setClippingPlanes(c.planes);
        // Only (0, 0) counts as unset. A size with one zero side, such as (0, 100), differs from
        // it and is passed on, which the cases without a picture rely on.
        if (c.screen != Vector2<float>()) {
            camera->setScreenSize(c.screen);
        }
        // Set unconditionally, since an offset of (0, 0) is an ordinary value and needs no marker
        // for unset.
        camera->setViewportOffset(c.viewportOffset);
        if (c.viewport != Vector2<float>()) {
            camera->setViewportSize(c.viewport);
        }
        return camera;
    }

    // Python literals of the case, as numpy's side reads them.
    static std::string describe(const CameraCase& c, const CameraComponent& camera) {
        std::ostringstream out;
        // Nine significant digits are enough to give back the same float, so numpy starts from the
        // values the camera holds. 0.2F, for instance, is written as 0.200000003.
        out.precision(9);
        // Sizes are read from the camera rather than from the case, so a default left in place
        // reaches numpy as the size really used. The defaults themselves are checked in a separate
        // test.
        const Vector2<float> screen = camera.getScreenSize();
        const Vector2<float> viewport = camera.getViewportSize();
        // Worked out here instead of asking the camera, so that a wrong fallback in the camera
        // shows up as a mismatch in element 0 of its projection.
        const float aspect = c.aspect != 0 ? c.aspect : screen.x / screen.y;
        out << "dict(persp=" << (c.perspective ? "True" : "False") << ", at=(" << c.at.x << "," << c.at.y
            << "," << c.at.z << "), turn=(" << c.turn.x << "," << c.turn.y << "," << c.turn.z << "), scale=("
            << c.scale.x << "," << c.scale.y << "," << c.scale.z << "), near=" << c.planes.x
            << ", far=" << c.planes.y << ", fov=" << c.fieldOfView << ", aspect=" << aspect << ", world=("
            << c.worldSize.x << "," << c.worldSize.y << "), screen=(" << screen.x << "," << screen.y
            << "), offset=(" << c.viewportOffset.x << "," << c.viewportOffset.y << "), viewport=("
            << viewport.x << "," << viewport.y << "))";
        return out.str();
    }

    engine::hydra::World* world = nullptr;
};

// numpy builds each camera's matrices from the textbook formulas: the perspective matrix from the
// cotangent of half the field of view, the orthographic one mapping z = near to -1 and z = far to +1,
// the view as the inverse of the object's world matrix (Rx Ry Rz times the scale, then the place).
constexpr const char* kNumpyCameras = R"(
import numpy as np
def rot(turn):
    x, y, z = turn
    rx = np.array([[1, 0, 0], [0, np.cos(x), -np.sin(x)], [0, np.sin(x), np.cos(x)]])
    ry = np.array([[np.cos(y), 0, np.sin(y)], [0, 1, 0], [-np.sin(y), 0, np.cos(y)]])
    rz = np.array([[np.cos(z), -np.sin(z), 0], [np.sin(z), np.cos(z), 0], [0, 0, 1]])
    return rx @ ry @ rz
def matrices(c):
    n, f = c['near'], c['far']
    if c['persp']:
        t = 1 / np.tan(np.radians(c['fov']) / 2)
        P = np.array([[t / c['aspect'], 0, 0, 0], [0, t, 0, 0],
                      [0, 0, (f + n) / (n - f), 2 * f * n / (n - f)], [0, 0, -1, 0]])
    else:
        w, h = c['world']
        P = np.array([[2 / w, 0, 0, 0], [0, 2 / h, 0, 0], [0, 0, 2 / (f - n), -(n + f) / (f - n)],
                      [0, 0, 0, 1]])
    W = np.eye(4)
    W[:3, :3] = rot(c['turn']) @ np.diag(c['scale'])
    W[:3, 3] = c['at']
    return P, np.linalg.inv(W)
def unproject(c, s, depth):
    P, V = matrices(c)
    S, O, Z = np.array(c['screen']), np.array(c['offset']), np.array(c['viewport'])
    v = (S * (np.array(s) + 0.5) - O) / Z
    q = np.linalg.inv(P @ V) @ np.array([2 * v[0] - 1, 2 * v[1] - 1, depth, 1])
    return q[:3] / q[3]
def project(c, p):
    P, V = matrices(c)
    S, O, Z = np.array(c['screen']), np.array(c['offset']), np.array(c['viewport'])
    q = P @ V @ np.array([p[0], p[1], p[2], 1])
    n = q[:2] / q[3]
    return (0.5 * n + 0.5) * Z / S + O / S - 0.5
def out(values):
    print(' '.join('%.9g' % v for v in np.ravel(values)))
)";

// One script serves all the cameras, so Python runs once. The numbers come back as a flat stream
// of 32 per camera, projection first and view second, and the loops below must read them in just
// that order.
TEST_F(CameraComponentTest, ProjectionsAndViewsMatchNumpy) {
    std::ostringstream script;
    script << kNumpyCameras << "cases = [\n";
    std::vector<CameraComponent*> cameras;
    for (const CameraCase& c : kCameras) {
        cameras.push_back(make(c));
        // Written in the same pass that fills cameras, which keeps case i of the script and
        // cameras[i] the same camera.
        script << "  " << describe(c, *cameras.back()) << ",\n";
    }
    // Column-major: the transposes, read row by row.
    script << "]\nfor c in cases:\n    P, V = matrices(c)\n    out(P.T)\n    out(V.T)\n";
    std::istringstream expected(runPython(script.str()));
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        SCOPED_TRACE("camera " + std::to_string(i));
        for (const CameraComponent::Matrix& m :
             {cameras[i]->getProjectionMatrix(), cameras[i]->getViewMatrix()}) {
            for (int k = 0; k < 16; ++k) {
                double want = 0;
                // A script that fails or prints too little ends the test here, instead of letting
                // zeros be compared with the remaining elements.
                ASSERT_TRUE(expected >> want);
                // The tolerance is absolute up to 1 and relative above it. For near 10 and far
                // 1000, element 14 is 2 * 1000 * 10 / (10 - 1000) = -20.2, which allows an error
                // of about 4e-4.
                EXPECT_NEAR(m[static_cast<std::size_t>(k)], want, 2e-5 * std::max(1.0, std::abs(want)))
                    << "element " << k;
            }
        }
        EXPECT_EQ(cameras[i]->getUnusableReason(), nullptr);
    }
}

// Checks each conversion against numpy on its own and then chains two of them. Every camera and
// point pair yields eleven numbers, read back in the order in which the script's two loops print
// them.
TEST_F(CameraComponentTest, ScreenToWorldAndBackRoundTripsAndMatchesNumpy) {
    std::ostringstream script;
    script << kNumpyCameras << "cases = [\n";
    std::vector<CameraComponent*> cameras;
    for (const CameraCase& c : kCameras) {
        cameras.push_back(make(c));
        script << "  " << describe(c, *cameras.back()) << ",\n";
    }
    script << "]\npoints = [";
    for (const Vector2<float>& s : kScreenPoints) {
        // This stream keeps its default six digits, so 0.7F goes out as 0.7. The difference from
        // the float is around 1e-8, far below the tolerances used here.
        script << "(" << s.x << "," << s.y << "),";
    }
    // For each point: the point on the near plane, the unit direction towards depth 0, and where a
    // point 60% of the way from the near to the far plane shows.
    script << R"(]
for c in cases:
    for s in points:
        a, b = unproject(c, s, -1), unproject(c, s, 0)
        d = (b - a) / np.linalg.norm(b - a)
        deep = unproject(c, s, 0.2)
        out(np.concatenate([a, d, deep, project(c, deep)]))
)";
    std::istringstream expected(runPython(script.str()));
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CameraComponent& camera = *cameras[i];
        for (const Vector2<float>& s : kScreenPoints) {
            SCOPED_TRACE("camera " + std::to_string(i) + " at " + std::to_string(s.x) + ", " +
                         std::to_string(s.y));
            // Layout: 0 to 2 the near point, 3 to 5 the unit direction, 6 to 8 the deep point, 9
            // and 10 where the deep point shows on the screen.
            double want[11] = {};
            for (double& w : want) {
                ASSERT_TRUE(expected >> w);
            }
            const Vector3<float> nearPoint = camera.screenToWorld(s);
            const engine::Ray ray = camera.screenToWorldRay(s);
            // Depth 0.2 is 60% of the normalised range from -1 to 1, not of the distance. With
            // near 10 and far 1000 the point lies 20000 / (1010 - 0.2 * 990) = 24.6 in front of
            // the eye.
            const Vector3<float> deep(static_cast<float>(want[6]), static_cast<float>(want[7]),
                                      static_cast<float>(want[8]));
            // Starts from numpy's deep point, so an error in screenToWorld cannot hide or cause
            // one in worldToScreen.
            const Vector2<float> shown = camera.worldToScreen(deep);
            // World positions are compared relative to their size, because float error grows with
            // it: a near plane at z = 500 allows 0.05. Directions and screen locations stay around
            // 1, so their tolerance is fixed.
            const double scale = std::max({1.0, std::abs(want[0]), std::abs(want[1]), std::abs(want[2])});
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(nearPoint[k], want[k], 1e-4 * scale) << "near point " << k;
                EXPECT_NEAR(ray.origin[k], want[k], 1e-4 * scale) << "ray origin " << k;
                EXPECT_NEAR(ray.direction[k], want[3 + k], 1e-4) << "ray direction " << k;
            }
            EXPECT_NEAR(shown.x, want[9], 1e-4);
            EXPECT_NEAR(shown.y, want[10], 1e-4);
            // The way back uses the camera's own near point, so this holds only if the two
            // conversions undo each other.
            const Vector2<float> back = camera.worldToScreen(nearPoint);
            EXPECT_NEAR(back.x, s.x, 1e-4) << "round trip";
            EXPECT_NEAR(back.y, s.y, 1e-4) << "round trip";
        }
    }
}

// The scale is cut to a whole number before it multiplies the 320 x 480 view: 1.5 counts as 1, and
// 3.9 counts as 3, giving 960 x 1440.
TEST_F(CameraComponentTest, TheDefaultScreenIsTheViewTimesTheWholeDisplayScale) {
    struct Case {
        float scale;
        Vector2<float> screen;
    };
    for (const Case& c :
         {Case{1.5F, {320, 480}}, Case{2.0F, {640, 960}}, Case{1.0F, {320, 480}}, Case{3.9F, {960, 1440}}}) {
        const ScopedDeviceSetting scale("display.scale", c.scale);
        // The scale is cached at its first reading, so it has to be forgotten after the setting
        // changes and before the camera's size is asked for. Otherwise the previous row's scale
        // would answer.
        CameraComponent::forgetDisplayScale();
        auto* const camera = make({false, {}, {}, {1, 1, 1}, {500, -500}, 45, 0, {2, 2}});
        EXPECT_EQ(camera->getScreenSize(), c.screen) << c.scale;
        EXPECT_EQ(camera->getViewportSize(), c.screen) << "the viewport follows the screen";
        camera->setScreenSize({100, 50});
        EXPECT_EQ(camera->getScreenSize(), Vector2<float>(100, 50));
        camera->setViewportSize({10, 5});
        EXPECT_EQ(camera->getViewportSize(), Vector2<float>(10, 5));
    }
    // Drops the 3 cached by the last row, so that the next reading picks up the setting of 2.
    CameraComponent::forgetDisplayScale();
    {
        // Read once: a later change of the setting is not seen until the scale is forgotten.
        const ScopedDeviceSetting scale("display.scale", 2.0F);
        EXPECT_EQ(CameraComponent::getDisplayScale(), 2.0F);
    }
    // The scoped setting has ended by now, so the 2 can only come from the cached value.
    EXPECT_EQ(CameraComponent::getDisplayScale(), 2.0F);
    CameraComponent::forgetDisplayScale();
    EXPECT_EQ(CameraComponent::getDisplayScale(), 1.0F) << "no setting: 1";
}

TEST_F(CameraComponentTest, ThePerspectiveAspectFallsBackToTheScreensProportions) {
    auto* const camera = static_cast<PerspectiveCameraComponent*>(
        make({true, {}, {}, {1, 1, 1}, {10, 1000}, 45, 0, {}, {800, 400}}));
    // The viewport's proportions are 100 / 300 = 0.33 and the screen's 800 / 400 = 2, so the two
    // possible sources cannot be confused.
    camera->setViewportSize({100, 300});
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 2.0F) << "the screen's, not the viewport's";
    camera->setAspectRatio(0.5F);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 0.5F);
    // Taken before the reset, because the projection follows the ratio in force when it is asked
    // for.
    const float narrow = camera->getProjectionMatrix()[0];
    camera->resetAspectRatio();
    EXPECT_FALSE(camera->hasAspectRatio());
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 2.0F);
    // Element 0 is the cotangent of half the field of view divided by the aspect ratio. At 45
    // degrees that is 2.414 / 0.5 = 4.828 against 2.414 / 2 = 1.207, a factor of 4.
    EXPECT_FLOAT_EQ(narrow, 4.0F * camera->getProjectionMatrix()[0]);
}

TEST_F(CameraComponentTest, CentresViewportsAndDepthsLandWhereTheyShould) {
    // The centre of the screen lies on the view axis: on the near plane, and back at (0, 0).
    auto* const perspective =
        make({true, {1, 2, 3}, {0, 0.5F, 0}, {1, 1, 1}, {10, 1000}, 45, 0, {}, {640, 480}});
    const Vector3<float> centre = perspective->screenToWorld({0, 0});
    // Forward is -z turned by 0.5 about y.
    const Vector3<float> forward(-std::sin(0.5F), 0, -std::cos(0.5F));
    for (int k = 0; k < 3; ++k) {
        // With sin 0.5 = 0.479 and cos 0.5 = 0.878, ten units forward from (1, 2, 3) is about
        // (-3.79, 2, -5.78).
        EXPECT_NEAR(centre[k], (Vector3<float>(1, 2, 3) + forward * 10.0F)[k], 1e-3) << k;
    }
    // The distances run from the near plane itself to well inside the far plane at 1000. Along the
    // view axis the distance must not move the point on the screen.
    for (const float distance : {10.0F, 55.5F, 900.0F}) {
        const Vector2<float> shown = perspective->worldToScreen(Vector3<float>(1, 2, 3) + forward * distance);
        EXPECT_NEAR(shown.x, 0, 1e-5);
        EXPECT_NEAR(shown.y, 0, 1e-5);
    }

    // A viewport over the right half: (0.25, 0) is its centre.
    auto* const half =
        make({false, {}, {}, {1, 1, 1}, {500, -500}, 45, 0, {40, 40}, {400, 300}, {200, 0}, {200, 300}});
    // Screen locations count from the centre, viewport ones from the viewport's corner: x is (400
    // * (0.25 + 0.5) - 200) / 200 = 0.5, and y is 300 * (0 + 0.5) / 300 = 0.5.
    const Vector2<float> inside = half->screenToViewport({0.25F, 0});
    EXPECT_FLOAT_EQ(inside.x, 0.5F);
    EXPECT_FLOAT_EQ(inside.y, 0.5F);
    const Vector3<float> middle = half->screenToWorld({0.25F, 0});
    EXPECT_NEAR(middle.x, 0, 1e-4);
    EXPECT_NEAR(middle.y, 0, 1e-4);

    // The default orthographic clipping: view z = 500 at depth -1, -500 at +1.
    const CameraComponent::Matrix p = half->getProjectionMatrix();
    // Elements 10 and 14 scale and shift z: 2 / (far - near) = 2 / -1000 = -0.002, and -(near +
    // far) / (far - near) = 0 because the planes lie evenly about the camera.
    EXPECT_FLOAT_EQ(p[10], -0.002F);
    EXPECT_FLOAT_EQ(p[14], 0.0F);
    EXPECT_FLOAT_EQ(500 * p[10] + p[14], -1.0F);
    EXPECT_FLOAT_EQ(-500 * p[10] + p[14], 1.0F);
    EXPECT_FLOAT_EQ(middle.z, 500.0F) << "the near plane is z = 500 in front of the camera's place";
}

TEST_F(CameraComponentTest, AttachingInstallsAFreshDefaultStrategyOwnedByTheWorld) {
    GameObject* const object = world->createGameObject().get();
    auto* const camera = object->addComponent<OrthographicCameraComponent>();
    ASSERT_NE(camera, nullptr);
    // fast_cast gives null for a strategy of another class, so the check after it also proves
    // which kind was installed.
    auto* const strategy = engine::hydra::DefaultCameraRenderStrategy::fast_cast(camera->getRenderStrategy());
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(strategy->getCamera(), camera);
    EXPECT_EQ(strategy->m_owner, world);
    EXPECT_EQ(object->addComponent<PerspectiveCameraComponent>(), nullptr) << "one camera an object";

    // A strategy set before the attach gives way to the default one; one set after stays.
    auto multipass = std::make_unique<engine::hydra::MultipassCameraRenderStrategy>();
    // The plain pointer is taken before the move, since ownership then passes to the camera and
    // the unique_ptr is left empty.
    auto* const kept = multipass.get();
    camera->setRenderStrategy(std::move(multipass));
    EXPECT_EQ(camera->getRenderStrategy(), kept);
    EXPECT_EQ(kept->getCamera(), camera);
    // Runs the attach step again on a camera that is already attached. From here on kept is only
    // compared and not dereferenced, because the camera has replaced the strategy it owned.
    camera->attached(nullptr);
    EXPECT_NE(camera->getRenderStrategy(), kept);
    EXPECT_NE(engine::hydra::DefaultCameraRenderStrategy::fast_cast(camera->getRenderStrategy()), nullptr);
    const auto& listed = world->getComponentSystem<engine::hydra::CameraComponentSystem>()->getCameras();
    // The second attach must not add a second entry, or the camera's strategy would be handed to
    // the render list twice.
    EXPECT_EQ(listed.size(), 1U) << "listed once";
}

// Settings that give no picture leave finite matrices (the identity), zero conversions and no
// drawing, and the camera says why once; a usable spell in between makes it say so again.
TEST_F(CameraComponentTest, CamerasWithoutAPictureStayFiniteDrawNothingAndSayWhyOnce) {
    struct Case {
        const char* label;
        CameraCase camera;
        // A fragment that the camera's full reason has to contain, so the rest of the wording can
        // change freely.
        const char* reason;
    };
    // Each row spoils one thing and keeps the rest usable, so the reason found can be tied to it.
    // Equal planes or a zero width would divide by zero in the projection. The screen without
    // height has a viewport of its own, so the viewport is not what gets blamed. A scale of 0
    // along y leaves the object's matrix without an inverse, and so without a view.
    const Case cases[] = {
        {"world size never set", {false, {}, {}, {1, 1, 1}, {500, -500}}, "world size and clipping planes"},
        {"zero width",
         {false, {}, {}, {1, 1, 1}, {500, -500}, 45, 0, {0, 10}},
         "world size and clipping planes"},
        {"far equals near",
         {false, {}, {}, {1, 1, 1}, {5, 5}, 45, 0, {10, 10}},
         "world size and clipping planes"},
        {"perspective far equals near", {true, {}, {}, {1, 1, 1}, {10, 10}}, "field of view"},
        {"perspective near 0", {true, {}, {}, {1, 1, 1}, {0, 100}}, "field of view"},
        {"field of view 0", {true, {}, {}, {1, 1, 1}, {1, 100}, 0}, "field of view"},
        {"aspect ratio of a screen without height",
         {true, {}, {}, {1, 1, 1}, {1, 100}, 45, 0, {}, {100, 0}, {0, 0}, {100, 100}},
         "screen size is empty"},
        {"zero viewport",
         {false, {}, {}, {1, 1, 1}, {500, -500}, 45, 0, {10, 10}, {100, 100}, {0, 0}, {0, 50}},
         "viewport"},
        {"half a pixel of viewport",
         {false, {}, {}, {1, 1, 1}, {500, -500}, 45, 0, {10, 10}, {100, 100}, {0, 0}, {0.5F, 50}},
         "viewport"},
        {"zero screen",
         {false, {}, {}, {1, 1, 1}, {500, -500}, 45, 0, {10, 10}, {0, 100}},
         "screen size is empty"},
        {"a flattened object", {true, {}, {}, {1, 0, 1}, {10, 100}}, "has no inverse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CameraComponent* const camera = make(c.camera);
        const char* const reason = camera->getUnusableReason();
        ASSERT_NE(reason, nullptr);
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;

        // Capturing starts before the first use of the camera's matrices, so the single message
        // counted below covers the getters, the conversions and the drawing together.
        dbg::PrintCapture capture;
        for (const CameraComponent::Matrix& m :
             {camera->getProjectionMatrix(), camera->getViewMatrix(), camera->getViewProjectionMatrix()}) {
            for (const float e : m) {
                EXPECT_TRUE(std::isfinite(e));
            }
        }
        EXPECT_EQ(camera->screenToWorld({0.2F, 0.1F}), Vector3<float>());
        EXPECT_EQ(camera->screenToWorldRay({0.2F, 0.1F}), engine::Ray());
        EXPECT_EQ(camera->worldToScreen({1, 2, -30}), Vector2<float>());
        EXPECT_FALSE(camera->getRenderStrategy()->clearsScreen());
        engine::renderer::RenderBatch batch;
        camera->getRenderStrategy()->render(engine, batch);
        EXPECT_TRUE(batch.empty()) << "nothing is recorded";
        const std::vector<std::string> said = capture.messages();
        // The message names screenToWorld although the matrix getters ran earlier: the getters
        // stay silent, the first conversion reports, and the later conversions and the render add
        // nothing.
        ASSERT_EQ(said.size(), 1U) << "said once for every use";
        EXPECT_NE(said[0].find("CameraComponent::screenToWorld - WARNING - camera"), std::string::npos)
            << said[0];
        EXPECT_NE(said[0].find(reason), std::string::npos) << said[0];
        // Done last, as the camera goes with its object. Without it, the unusable cameras of
        // earlier rows would pile up in the world.
        camera->getGameObjectPointer()->destroy();
    }

    auto* const camera =
        static_cast<OrthographicCameraComponent*>(make({false, {}, {}, {1, 1, 1}, {500, -500}}));
    dbg::PrintCapture capture;
    (void)camera->worldToScreen({});
    camera->setWorldSize({10, 10});
    // Asking while the camera is usable belongs to the sequence: it is the usable spell that lets
    // the next failure be reported again.
    EXPECT_TRUE(camera->checkUsable("render"));
    camera->setWorldSize({10, 0});
    (void)camera->worldToScreen({});
    (void)camera->worldToScreen({});
    // The first conversion warns, the usable check does not, the first conversion after the height
    // becomes 0 warns again, and the repeat is silent: 1 + 0 + 1 + 0 = 2.
    EXPECT_EQ(capture.messages().size(), 2U) << "once for each spell";
}

// A point in the plane of a perspective camera's eye shows nowhere: (0, 0), not infinity.
TEST_F(CameraComponentTest, APointInTheEyePlaneShowsAtTheCentre) {
    auto* const camera = make({true, {}, {}, {1, 1, 1}, {10, 1000}, 45, 0, {}, {100, 100}});
    // The perspective matrix makes w equal to minus the view-space z, so at z = 0 the division by
    // w has no result and the conversion has to handle it separately.
    EXPECT_EQ(camera->worldToScreen({5, 3, 0}), Vector2<float>());
    // The camera looks along -z, so z = 20 is behind it and w is -20. The division works but the
    // result is mirrored; only its being finite is asked for.
    const Vector2<float> behind = camera->worldToScreen({5, 3, 20});
    EXPECT_TRUE(std::isfinite(behind.x) && std::isfinite(behind.y));
}

}  // namespace
}  // namespace kr::test
