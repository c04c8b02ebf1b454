// The cameras as scripts see them: the hostile-value table over the camera, strategy and pass
// classes, who owns strategies and passes and what a script's value of one reads once its owner
// deleted it, the binding's own decisions (views, defaults, clamps, byte fields), and a world a
// script builds, picks in and looks around, drawn by the engine and compared with numpy's drawing.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/hydra/ScriptedCameraWorldFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

// camera(kind) -> a camera component of that class and its object; ortho cameras see 64 x 32.
constexpr const char* kPrelude = R"lua(
function camera(kind)
  local o = world:createGameObject()
  local c = o:addComponent((kind or OrthographicCameraComponent).class_info())
  if OrthographicCameraComponent.exact_cast(c) then c.world_size = v2f(64, 32) end
  return c, o
end
-- A pass of the given class on a multipass strategy of a new camera: the pass and the object.
function pass(make)
  local c, o = camera()
  local s = MultipassCameraRenderStrategy()
  local p = make(s)
  s:addPass(p)
  c:setRenderStrategy(s)
  return p, o
end
)lua";

class CameraComponentBindingsTest : public ScriptedCameraWorldTest {
protected:
    void SetUp() override {
        ScriptedCameraWorldTest::SetUp();
        if (L != nullptr) {
            ASSERT_EQ(run(kPrelude), "");
        }
    }
};

TEST_F(CameraComponentBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    if (!context) {
        GTEST_SKIP();
    }
    // Cameras go with their objects; strategies and passes with the cameras that own them, once the
    // frame has freed those.
    const std::string objectKill = "function(c, o) o:destroy() end";
    const std::string ownerKill = "function(s, o) o:destroy() frame() end";
    const std::vector<HostileClass> classes = {
        {"CameraRenderStrategy", "function() local c, o = camera() return c.render_strategy, o end",
         ownerKill},
        {"CameraComponentSystem",
         "function() return world:getComponentSystem(CameraComponentSystem.class_info()) end", ""},
        {"DefaultCameraRenderStrategy", "function() local c, o = camera() return c.render_strategy, o end",
         ownerKill},
        {"MultipassCameraRenderStrategyRenderPass",
         "function() return pass(function(s) return s:createDefaultPass() end) end", ownerKill},
        {"MultipassCameraRenderStrategy",
         "function() local c, o = camera() c:setRenderStrategy(MultipassCameraRenderStrategy()) "
         "return c.render_strategy, o end",
         ownerKill},
        {"OffscreenParticlesRenderPass",
         "function() return pass(function() return OffscreenParticlesRenderPass() end) end", ownerKill},
        {"CameraComponent", "function() return camera(PerspectiveCameraComponent) end", objectKill},
        {"PerspectiveCameraComponent", "function() return camera(PerspectiveCameraComponent) end",
         objectKill},
        {"OrthographicCameraComponent", "function() return camera() end", objectKill},
    };
    const HostileReport report = runHostileTable(L, classes);
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 120) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 3000);
    const std::vector<std::string> inherited = {"getWorld",    "destroy",           "getGameObject",
                                                "isDestroyed", "requestProcessing", "id",
                                                "exact_cast",  "fast_cast"};
    for (const std::string& member : report.unsigned_members) {
        const std::string name = member.substr(member.find_first_of(":.") + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0 ||
                    std::find(inherited.begin(), inherited.end(), name) != inherited.end())
            << member;
    }
    frame(0.05);
}

TEST_F(CameraComponentBindingsTest, StrategiesAndPassesHaveOneOwnerAndReadAsDestroyedAfterIt) {
    if (!context) {
        GTEST_SKIP();
    }
    ASSERT_EQ(run(R"lua(
cam, camObject = camera(PerspectiveCameraComponent)
first = cam.render_strategy
multi = MultipassCameraRenderStrategy()
particles = OffscreenParticlesRenderPass()
loose = multi:createDefaultPass()
given = multi:createDefaultPass()
multi:addPass(given)
multi:addPass(particles)
)lua"),
              "");
    expectResults({
        {"return tostring(DefaultCameraRenderStrategy.exact_cast(first) == first) .. "
         "tostring(rawequal(first, cam.render_strategy)) .. tostring(CameraRenderStrategy.exact_cast(first))",
         "truetruenil"},
        {"return tostring(MultipassCameraRenderStrategyRenderPass.exact_cast)", "nil"},
        // A pass belongs to one strategy; a camera's strategy is no script's to give.
        {"return tostring(pcall(multi.addPass, multi, given)) .. tostring(pcall(cam.setRenderStrategy, cam, "
         "first))",
         "falsefalse"},
        {"cam:setRenderStrategy(multi) return tostring(first:_isDestroyed()) .. "
         "tostring(MultipassCameraRenderStrategy.exact_cast(cam.render_strategy) == multi) .. "
         "tostring(rawequal(cam.render_strategy, multi))",
         "truetruetrue"},
        {"return tostring(pcall(cam.setRenderStrategy, cam, multi)) .. tostring(pcall(function() return "
         "first.priority end))",
         "falsefalse"},
        {"multi.priority = 7 return multi.priority .. tostring(given:_isDestroyed()) .. "
         "tostring(loose:_isDestroyed())",
         "7falsefalse"},
        // exact_cast and fast_cast between the camera classes.
        {"return tostring(CameraComponent.exact_cast(cam)) .. tostring(CameraComponent.fast_cast(cam) == "
         "cam) .. "
         "tostring(OrthographicCameraComponent.fast_cast(cam))",
         "niltruenil"},
    });
    // The camera goes; its strategy and the strategy's passes with it once the frame frees it.
    ASSERT_EQ(run("planes = cam.clipping_planes camObject:destroy()"), "");
    expectResults({{"return tostring(pcall(function() return planes.x end))", "false"}});
    expectResults({{"return tostring(cam:_isDestroyed()) .. tostring(multi:_isDestroyed())", "truefalse"}});
    frame(0.05);
    expectResults({
        {"return tostring(multi:_isDestroyed()) .. tostring(given:_isDestroyed()) .. "
         "tostring(particles:_isDestroyed()) .. tostring(loose:_isDestroyed())",
         "truetruetruefalse"},
        {"return tostring(pcall(function() particles.render_queue = 1 end)) .. "
         "tostring(pcall(function() return multi.priority end)) .. tostring(pcall(cam.worldToScreen, cam, "
         "v3f(0, 0, 0)))",
         "falsefalsefalse"},
    });
    // The loose pass is the script's: collected with its value (LeakSanitizer would find it otherwise).
    ASSERT_EQ(run("loose = nil collectgarbage() collectgarbage()"), "");
}

TEST_F(CameraComponentBindingsTest, ViewsDefaultsClampsAndConversions) {
    if (!context) {
        GTEST_SKIP();
    }
    ASSERT_EQ(run(R"lua(
persp, po = camera(PerspectiveCameraComponent)
ortho, oo = camera()
oo.transform.position = v3f(10, -4, 0)
persp.screen_size = v2f(300, 200)
strategy = persp.render_strategy
)lua"),
              "");
    expectResults({
        // Views follow later writes; values are copies.
        {"local planes = persp.clipping_planes persp.clipping_planes = v2f(2, 50) return planes.x .. ' ' .. "
         "planes.y",
         "2 50"},
        {"local o = ortho.viewport_offset ortho.viewport_offset = v2f(3, 4) local x = o.x "
         "ortho.viewport_offset = v2f(0, 0) return x .. o.x",
         "30"},
        {"local w = ortho.world_size ortho.world_size = v2f(32, 16) local x = w.x ortho.world_size = v2f(64, "
         "32) "
         "return x .. ' ' .. w.x",
         "32 64"},
        {"return tostring(pcall(function() persp.clipping_planes.x = 1 end))", "false"},
        {"local s = persp.viewport_size persp.viewport_size = v2f(100, 50) return s.x .. ' ' .. "
         "persp.viewport_size.x",
         "300 100"},
        {"return ortho.screen_size.x .. 'x' .. ortho.screen_size.y", "64x32"},
        // The aspect ratio falls back to the screen's proportions, before and after a reset.
        {"return string.format('%.4f', persp.aspect_ratio)", "1.5000"},
        {"persp.aspect_ratio = 2 local a = persp.aspect_ratio persp:resetAspectRatio() "
         "return a .. ' ' .. string.format('%.4f', persp.aspect_ratio)",
         "2 1.5000"},
        {"persp.field_of_view = 60 return persp.field_of_view", "60"},
        // Conversions: an orthographic camera of 64 x 32 at (10, -4) maps screen halves to 32 and 16.
        {"local p = ortho:screenToWorld(v2f(0.25, -0.5)) return string.format('%g %g %.3f', p.x, p.y, p.z)",
         "26 -20 500.000"},
        {"local r = ortho:screenToWorldRay(v2f(0, 0)) return string.format('%g %g', r.origin.x, "
         "r.direction.z)",
         "10 -1"},
        {"local s = ortho:worldToScreen(v3f(26, -20, 0)) return string.format('%g %g', s.x, s.y)",
         "0.25 -0.5"},
        // The default strategy's clear colour and switches.
        {"local c = strategy.clear_color return c.r .. c.g .. c.b .. c.a .. "
         "tostring(strategy:hasClearColor())",
         "0001true"},
        {"strategy:resetClearColor() local c = strategy.clear_color "
         "return c.r .. c.g .. c.b .. c.a .. tostring(strategy:hasClearColor())",
         "1111false"},
        {"strategy.clear_color = colorf(0.5, 0, 0, 1) return strategy.clear_color.r .. "
         "tostring(strategy:hasClearColor())",
         "0.5true"},
        {"strategy.clear_depth = false strategy.clear_stencil = nil "
         "return tostring(strategy.clear_depth) .. tostring(strategy.clear_stencil)",
         "falsefalse"},
        {"return tostring(strategy.render_to_texture) .. tostring(strategy.render_to_texture_target) .. "
         "tostring(strategy:getRenderToTextureInstance())",
         "falsenilnil"},
        {"strategy.render_to_texture = true return tostring(strategy.render_to_texture) .. "
         "tostring(strategy.render_to_texture_target ~= nil) .. "
         "tostring(strategy:getRenderToTextureInstance() ~= nil)",
         "truetruetrue"},
        {"strategy.render_to_texture_target = nil return tostring(strategy.render_to_texture)", "false"},
        // The off-screen particles pass: the scale is clamped, the queue is a byte.
        {"local p = OffscreenParticlesRenderPass() p.render_target_scale = 3 local a = p.render_target_scale "
         "p.render_target_scale = 0 return a .. ' ' .. string.format('%.2f', p.render_target_scale)",
         "1 0.05"},
        {"local p = OffscreenParticlesRenderPass() p.render_queue = 300 return p.render_queue", "44"},
        {"local p = OffscreenParticlesRenderPass() p.particles_layer = 6.7 p.opaque_layer = 1 "
         "p.upscale_filter = 1 "
         "return p.particles_layer .. p.opaque_layer .. p.render_queue",
         "61199"},
    });
    EXPECT_NE(run("strategy.render_to_texture_target = strategy"), "");
    EXPECT_NE(run("persp.viewport_size = 4"), "");
    EXPECT_NE(run("strategy.clear_color = v2f(1, 1)"), "");
}

// A script builds the scene: an orthographic camera and three sprites. It picks the sprite under a
// screen location with the camera's ray, tints what it picked, and moves the camera; the engine's
// frame must match numpy's drawing of the scene the script describes.
TEST_F(CameraComponentBindingsTest, AScriptedWorldPicksMovesItsCameraAndDrawsAsNumpyDoes) {
    if (!context) {
        GTEST_SKIP();
    }
    ASSERT_EQ(run(R"lua(
local eye
cam, eye = camera()
cam.render_strategy.clear_color = colorf(0.2, 0.2, 0.3, 1)
render = world:getComponentSystem(RenderComponentSystem.class_info())
local function sprite(label, x, y, w, h, colour)
  local o = world:createGameObject()
  o.label = label
  o.layer = 1
  o.transform.position = v3f(x, y, 0)
  local s = o:addComponent(SpriteRenderComponent.class_info())
  s.size = v2f(w, h)
  s.color = colour
  return s
end
sprite("left", -16, 4, 14, 10, colorf(0.9, 0.2, 0.1, 1))
sprite("right", 12, -5, 12, 12, colorf(0.1, 0.3, 0.9, 1))
sprite("top", 4, 10, 10, 6, colorf(0.8, 0.8, 0.2, 1))
eyeObject = eye
)lua"),
              "");
    frame(0.05);
    frame(0.05);
    // Screen location (0.2, -0.15) is world (12.8, -4.8): inside "right" alone.
    ASSERT_EQ(run(R"lua(
local ray = cam:screenToWorldRay(v2f(0.2, -0.15))
local hits = render:rayPick(ray.origin, ray.origin + ray.direction * 1000)
picked = hits[1]:getGameObject()
picked:getRenderComponent().color = colorf(0.2, 0.9, 0.3, 1)
eyeObject.transform.position = v3f(6, 3, 0)
)lua"),
              "");
    expectResults({{"return picked.label", "right"}});
    frame(0.05);
    frame(0.05);
    frame(0.05);
    int compared = 0;
    EXPECT_EQ(wrongPixels(R"(
P, V = camera(False, (6, 3, 0), (0, 0, 0), 500, -500)
image = np.zeros((H, W, 3))
image[:] = q(np.array((0.2, 0.2, 0.3)))
near = np.zeros((H, W), bool)
for at, size, colour in (((-16, 4, 0), (14, 10), (0.9, 0.2, 0.1)), ((12, -5, 0), (12, 12), (0.2, 0.9, 0.3)),
                         ((4, 10, 0), (10, 6), (0.8, 0.8, 0.2))):
    inside, edge = convex(pixels(P, V, corners(at, size)))
    image[inside] = q(np.array(colour))
    near |= edge
emit(image, near)
)",
                          compared),
              0);
    EXPECT_GT(compared, kWidth * kHeight * 9 / 10);
    EXPECT_EQ(s_scriptErrors, std::vector<std::string>{});
}

}  // namespace
}  // namespace kr::test
