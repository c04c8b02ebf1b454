/*
 * Drives cameras from Lua chunks and checks what the chunks return. The property cases make a
 * fresh local camera in each chunk, so no case sees another's settings, and compare the result
 * with fixed text. The conversion case keeps one camera in a global, fetches the same native
 * object from the Lua stack and uses its own answers as the expected text.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/PerspectiveCamera.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"

namespace kr::test {
namespace {

using CameraBindingsTest = BindingsTest;

TEST_F(CameraBindingsTest, CamerasAreMadeOfTheirKindAndTheirPropertiesReachTheCamera) {
    EXPECT_NE(run("return Camera()"), "") << "Camera has no constructor";
    expectResults({
        {"return OrthographicCamera.exact_cast(OrthographicCamera()) ~= nil", "true"},
        {"return PerspectiveCamera.exact_cast(PerspectiveCamera()) ~= nil", "true"},
        {"return Camera.fast_cast(PerspectiveCamera()) ~= nil and ActorBase.fast_cast(OrthographicCamera()) "
         "~= nil",
         "true"},
        {"local c = OrthographicCamera() c.render_priority = 2.9 local a = c.render_priority "
         "c.render_priority = -1.5 return a .. ' ' .. c.render_priority",
         "2 -1"},
        // A size read is a view into the camera: it follows later changes.
        {"local c = OrthographicCamera() c.viewport_size = v2f(10, 20) local s = c.viewport_size "
         "c.viewport_size = v2f(30, 40) return s.x .. ' ' .. s.y",
         "30 40"},
        {"local c = PerspectiveCamera() c.fov = 75 c.zoom_factor = 2 return c.fov .. ' ' .. c.zoom_factor",
         "75 2"},
        {"local c = OrthographicCamera() c.zoom_factor = 3 return c.zoom_factor", "3"},
        {"local c = OrthographicCamera() return tostring(c.scene) .. ' ' .. "
         "tostring(c.render_to_texture_target) "
         ".. ' ' .. tostring(c.render_to_texture_on) .. ' ' .. tostring(c:getRenderToTextureInstance())",
         "nil nil false nil"},
        {"local c = OrthographicCamera() c.scene = scene return rawequal(c.scene, scene)", "true"},
        {"local c = OrthographicCamera() c.clear_color = colorf(0.25, 0.5, 0.75, 1) c.clear_depth_on = false "
         "return c.clear_color.g .. ' ' .. tostring(c.clear_depth_on)",
         "0.5 false"},
    });
}

// The conversions are the camera's own: the script's answers are the engine's for the same camera.
TEST_F(CameraBindingsTest, ConversionsAnswerAsTheCameraDoes) {
    // The camera has to stay in a global, because the native reference taken below is used after
    // its stack slot is popped; a local of this chunk could be collected by then.
    ASSERT_EQ(run("camera = OrthographicCamera() camera.world_size = v2f(200, 100) "
                  "camera.screen_size = v2f(400, 200) camera.viewport_size = v2f(400, 200) "
                  "camera.clipping_planes = v2f(-10, 10) camera.location = v3f(5, 7, 0)"),
              "");
    lua_getglobal(L, "camera");
    auto& camera = krlb::check<engine::OrthographicCamera&>(L, -1);
    lua_pop(L, 1);
    // Taken from the native object with the same points the chunks pass: (100, 50) on the screen
    // and (20, -10, 0) in the world.
    const Vector3<float> world = camera.screenToWorld({100, 50});
    const Vector2<float> screen = camera.worldToScreen({20, -10, 0});
    expectResults({
        {"local p = camera:screenToWorld(v2f(100, 50)) return string.format('%.4f %.4f %.4f', p.x, p.y, p.z)",
         [&] {
             // Both sides print four decimals, so the comparison does not depend on how Lua and
             // C++ write a number by default.
             char text[96];
             std::snprintf(text, sizeof(text), "%.4f %.4f %.4f", world.x, world.y, world.z);
             return std::string(text);
         }()},
        {"local p = camera:worldToScreen(v3f(20, -10, 0)) return string.format('%.4f %.4f', p.x, p.y)",
         [&] {
             char text[64];
             std::snprintf(text, sizeof(text), "%.4f %.4f", screen.x, screen.y);
             return std::string(text);
         }()},
    });
}

}  // namespace
}  // namespace kr::test
