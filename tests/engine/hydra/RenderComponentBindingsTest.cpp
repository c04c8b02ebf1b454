// The render family as scripts see it: the hostile-value table over its classes, ray picks with
// their masks and their hits kept past their objects, and the binding's own decisions (views,
// defaults, bit fields, URIs, overloads).

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/RenderComponentSystem.h"
#include "tests/engine/hydra/ScriptedCameraWorldFixture.h"
#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {
namespace {

// sprite(x, y, w, h[, layer]) -> the sprite component and its object, at (x, y) on layer 1 unless
// told otherwise; render is the world's render component system.
constexpr const char* kPrelude = R"lua(
render = world:getComponentSystem(RenderComponentSystem.class_info())
function sprite(x, y, w, h, layer)
  local o = world:createGameObject()
  o.transform.position = v3f(x, y, 0)
  o.layer = layer or 1
  local s = o:addComponent(SpriteRenderComponent.class_info())
  s.size = v2f(w, h)
  return s, o
end
)lua";

class RenderComponentBindingsTest : public ScriptedCameraWorldTest {
protected:
    void SetUp() override {
        ScriptedCameraWorldTest::SetUp();
        if (L != nullptr) {
            ASSERT_EQ(run(kPrelude), "");
        }
    }
};

TEST_F(RenderComponentBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    if (!context) {
        GTEST_SKIP();
    }
    // One hit, made while its sprite's bounds are known; hits are values, so every row shares it.
    ASSERT_EQ(run("local s, o = sprite(0, 0, 2, 2) pickedObject = o frame() "
                  "someHit = render:rayPick(v3f(0, 0, 10), v3f(0, 0, -10))[1] assert(someHit)"),
              "");
    const std::string objectKill = "function(c, o) o:destroy() end";
    const std::string onObject = "function() local o = world:createGameObject() return o:addComponent(";
    const std::vector<HostileClass> classes = {
        {"SetMaterialMessage",
         "function() return SetMaterialMessage('builtin://material/default_opaque') end", ""},
        {"SetMaterialByTypeMessage",
         "function() return SetMaterialByTypeMessage('builtin://material/default_opaque', "
         "'builtin://material/default_transparent') end",
         ""},
        {"RenderComponentSystemRayPickResult", "function() return someHit end", ""},
        {"RenderComponentSystem", "function() return render end", ""},
        {"Renderable", "function() return DefaultCameraRenderStrategy() end", ""},
        {"RenderComponent", "function() local s, o = sprite(1, 1, 1, 1) return s, o end", objectKill},
        {"MeshRenderComponent", onObject + "MeshRenderComponent.class_info()), o end", objectKill},
        {"SpriteRenderComponent", "function() local s, o = sprite(1, 1, 1, 1) return s, o end", objectKill},
        {"SkyplaneRenderComponent", onObject + "SkyplaneRenderComponent.class_info()), o end", objectKill},
    };
    const HostileReport report = runHostileTable(L, classes);
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 150) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 3000);
    // Only what the entity core gives every component, system and message is written by hand.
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

TEST_F(RenderComponentBindingsTest, BindsEveryClassOnceInItsOrder) {
    if (!context) {
        GTEST_SKIP();
    }
    for (const char* name :
         {"SetMaterialMessage", "SetMaterialByTypeMessage", "RenderComponentSystemRayPickResult",
          "RenderComponentSystem", "Renderable", "RenderComponent", "MeshRenderComponent",
          "SpriteRenderComponent", "SkyplaneRenderComponent"}) {
        expectResults({{std::string("return type(") + name + ")", "table"}});
    }
    EXPECT_EQ(s_bindingErrors, std::vector<std::string>{});
    expectResults({
        {"local s = sprite(0, 0, 1, 1) return tostring(RenderComponent.exact_cast(s)) .. ' ' .. "
         "tostring(MeshRenderComponent.fast_cast(s) == s) .. ' ' .. "
         "tostring(SpriteRenderComponent.exact_cast(s) == s)",
         "nil true true"},
        {"return tostring(render == RenderComponentSystem.fast_cast(render)) .. "
         "tostring(RenderComponentSystemRayPickResult.exact_cast)",
         "truenil"},
        {"return Renderable.fast_cast(DefaultCameraRenderStrategy()) ~= nil", "true"},
    });
}

// Three sprites on a line along x; the ray runs down the line. Their boxes are x [-1, 1], [3, 5] and
// [8, 10]; the second is turned a quarter about z, so its local ray runs along its -y.
TEST_F(RenderComponentBindingsTest, RayPicksFollowTheirMasksAndTheirHitsOutliveNothing) {
    if (!context) {
        GTEST_SKIP();
    }
    ASSERT_EQ(run(R"lua(
local a, ao = sprite(0, 2.5, 2, 2, 1)
local b, bo = sprite(4, 2, 2, 2, 2)
bo.transform.euler_orientation = v3f(0, 0, math.pi / 2)
local c, co = sprite(9, 2.5, 2, 2, 0)
ao.label, bo.label, co.label = "a", "b", "c"
frame()
function labels(hits)
  local t = {}
  for i, h in ipairs(hits) do t[i] = h:getGameObject().label end
  return table.concat(t, ",")
end
hits = render:rayPick(v3f(-10, 2.5, 0), v3f(20, 2.5, 0))
kept = render:rayPick(v3f(-10, 2.5, 0), v3f(20, 2.5, 0), 2)[1]
victim = bo
)lua"),
              "");
    expectResults({
        // Without a mask the all-bits mask leaves out the object without layer bits; 0 tests all.
        {"return labels(hits)", "a,b"},
        {"return labels(render:rayPick(v3f(-10, 2.5, 0), v3f(20, 2.5, 0), 0))", "a,b,c"},
        {"return labels(render:rayPick(v3f(-10, 2.5, 0), v3f(20, 2.5, 0), 3.9))", "a,b"},
        {"return labels(render:rayPick(v3f(20, 2.5, 0), v3f(-10, 2.5, 0), 0))", "c,b,a"},
        // An empty pick is a table.
        {"local r = render:rayPick(v3f(0, 50, 0), v3f(1, 50, 0)) return type(r) .. #r", "table0"},
        // World hit at (3, 2.5, 0) heading +x: in b's frame (-1, 0.5) turned back a quarter.
        {"local r = kept:getLocalRay() return string.format('%.3f %.3f %.3f / %.3f %.3f %.3f', "
         "r.origin.x, r.origin.y, r.origin.z, math.abs(r.direction.x), r.direction.y, "
         "math.abs(r.direction.z))",
         "0.500 1.000 0.000 / 0.000 -1.000 0.000"},
        {"local r = hits[1]:getLocalRay() return string.format('%.3f %.3f %.3f', r.origin.x, r.origin.y, "
         "r.direction.x)",
         "-1.000 0.000 1.000"},
        {"return tostring(rawequal(hits[1], hits[1])) .. tostring(hits[1]:getGameObject() == "
         "hits[1]:getGameObject())",
         "truetrue"},
    });
    for (const char* call :
         {"render:rayPick(v3f(0, 0, 0))", "render:rayPick(v3f(0, 0, 0), v3f(1, 0, 0), 1, 2)",
          "render:rayPick(v3f(0, 0, 0), v3f(1, 0, 0), {})", "render:rayPick(1, 2, 3)"}) {
        EXPECT_NE(run(call).find("no matching overloaded function"), std::string::npos) << call;
    }
    ASSERT_EQ(run("victim:destroy()"), "");
    expectResults({
        {"return tostring(kept:getGameObject().valid)", "false"},
        {"local r = kept:getLocalRay() return r.origin.x .. r.direction.y", "00"},
    });
    frame(0.05);
    expectResults({{"return tostring(kept:getGameObject().valid) .. labels(hits):sub(1, 1)", "falsea"}});
}

TEST_F(RenderComponentBindingsTest, ComponentPropertiesViewsBitsAndUris) {
    if (!context) {
        GTEST_SKIP();
    }
    ASSERT_EQ(run(R"lua(
s, so = sprite(0, 0, 3, 4)
m = world:createGameObject():addComponent(MeshRenderComponent.class_info())
sky = world:createGameObject():addComponent(SkyplaneRenderComponent.class_info())
)lua"),
              "");
    expectResults({
        // The scale: a view of the field, or of (1, 1, 1) without one; neither can be written through.
        {"local v = m.scale return v.x .. v.y .. v.z .. tostring(m:hasScale())", "111false"},
        {"return tostring(pcall(function() m.scale.x = 5 end))", "false"},
        {"local v = s.scale s.scale = v3f(6, 7, 8) return v.x .. v.y .. v.z", "678"},
        {"s:clearScale() return tostring(s:hasScale()) .. s.size.x .. s.size.y .. s.scale.x", "false111"},
        {"s.size = v2f(3, 4) return s.scale.x .. s.scale.y .. s.scale.z .. tostring(s:hasScale())",
         "341true"},
        // The colour is a view that follows writes; the global colour multiplies up inherited ones.
        {"local c = s.color s.color = colorf(0.5, 0.25, 1, 1) return c.r .. c.g", "0.50.25"},
        {"local child = world:createGameObject() child:setOwner(so) "
         "local k = child:addComponent(SpriteRenderComponent.class_info()) k.color = colorf(0.5, 1, 1, 0.5) "
         "k.inherits_color = true local g = k:getGlobalColor() return g.r .. ' ' .. g.g .. ' ' .. g.a .. ' ' "
         ".. "
         "tostring(k.inherits_color)",
         "0.25 0.25 0.5 true"},
        // Bit fields: the billboard mode keeps four bits; hidden follows setHidden.
        {"s.billboard_mode = 18 return s.billboard_mode", "2"},
        {"s.billboard_mode = -1 return s.billboard_mode", "15"},
        {"return RenderComponent.BillboardMode_None .. RenderComponent.BillboardMode_ViewplaneAligned .. "
         "RenderComponent.BillboardMode_ViewpointAligned",
         "012"},
        {"s.hidden = 1 local h = s.hidden s.hidden = nil return tostring(h) .. tostring(s.hidden)",
         "truefalse"},
        // Resources: a sprite starts with the built-in quad, material and white texture; URIs load.
        {"return tostring(s.mesh ~= nil) .. tostring(s.material ~= nil) .. tostring(s.texture ~= nil) .. "
         "tostring(s.material_binding ~= nil)",
         "truetruetruetrue"},
        {"return tostring(m.mesh) .. tostring(m:getTexture()) .. tostring(m:getTexture(1)) .. "
         "tostring(m:getTexture(7))",
         "nilnilnilnil"},
        {"m.mesh = 'builtin://sprite' m.texture = 'builtin://white' return tostring(m.mesh ~= nil) .. "
         "tostring(m:getTexture(0) ~= nil) .. tostring(m.texture == m:getTexture())",
         "truetruetrue"},
        {"m:setTexture(1, s.texture) m:setTexture(5, s.texture) return tostring(m:getTexture(1) ~= nil) .. "
         "tostring(m:getTexture(5))",
         "truenil"},
        {"m:setMesh(s.mesh) m:setMaterial(s.material) m.material = 'nowhere://x' return tostring(m.material)",
         "nil"},
        {"m.mesh = 'nowhere://mesh' return tostring(m.mesh)", "nil"},
        {"sky.texture = 'builtin://white' local t = sky.texture sky:setTexture(s.texture) return tostring(t "
         "~= nil)",
         "true"},
        {"sky.texture = 'nowhere://sky.png' return tostring(sky.texture)", "nil"},
    });
    for (const char* call : {"m:setTexture()", "m:setTexture(1)", "m:setTexture(1, s.texture, 2)",
                             "m:setTexture('0', s.texture, 1)", "m:setTexture(nil)"}) {
        EXPECT_NE(run(call).find("no matching overloaded function"), std::string::npos) << call;
    }
    EXPECT_NE(run("m.texture = {}"), "");
    EXPECT_NE(run("s.size = 3"), "");
    // Views read as destroyed with their component, which reads so from its object's destruction.
    ASSERT_EQ(run("colourView, scaleView = s.color, s.scale so:destroy()"), "");
    expectResults(
        {{"return tostring(s:_isDestroyed()) .. tostring(pcall(function() return colourView.r end)) .. "
          "tostring(pcall(function() return scaleView.x end)) .. tostring(pcall(s.getGlobalColor, s))",
          "truefalsefalsefalse"}});
    frame(0.05);
    expectResults({{"return tostring(pcall(function() return colourView.r end))", "false"}});
}

TEST_F(RenderComponentBindingsTest, SystemSwitchesAndMaterialMessages) {
    if (!context) {
        GTEST_SKIP();
    }
    expectResults({
        {"render.render_aabbs = true render.render_aabb_tree = 1 return tostring(render.render_aabbs) .. "
         "tostring(render.render_aabb_tree)",
         "truetrue"},
        {"render.culling_mode = RenderComponentSystem.CullingMode_Frustum return render.culling_mode", "1"},
        {"render.culling_mode = 0.9 return render.culling_mode .. RenderComponentSystem.CullingMode_None",
         "00"},
        {"return rawequal(render:addDebugVars(render), render)", "true"},
        {"local m = SetMaterialMessage('builtin://material/default_opaque') return tostring(m.material ~= "
         "nil)",
         "true"},
        {"local m = SetMaterialMessage('nowhere://material') return tostring(m.material)", "nil"},
        {"local m = SetMaterialMessage(SetMaterialMessage('builtin://material/default_opaque').material) "
         "return tostring(m.material ~= nil)",
         "true"},
        {"local m = SetMaterialByTypeMessage('builtin://material/default_opaque', 'nowhere://t') "
         "return tostring(m.opaque_material ~= nil) .. tostring(m.transparent_material)",
         "truenil"},
    });
    for (const char* call : {"SetMaterialMessage()", "SetMaterialMessage(5)", "SetMaterialMessage('a', 'b')",
                             "SetMaterialMessage(nil)", "SetMaterialByTypeMessage('a')",
                             "SetMaterialByTypeMessage('a', 2)", "SetMaterialByTypeMessage('a', 'b', 'c')"}) {
        EXPECT_NE(run(call).find("no matching overloaded function"), std::string::npos) << call;
    }
    EXPECT_NE(
        run("SetMaterialMessage('builtin://material/default_opaque').material = nil").find("non-writable"),
        std::string::npos);
    // A drawn frame with both debug switches on and frustum culling keeps working.
    ASSERT_EQ(run("sprite(0, 0, 4, 4) local o = world:createGameObject() "
                  "o:addComponent(OrthographicCameraComponent.class_info()).world_size = v2f(64, 32)"),
              "");
    frame(0.05);
    frame(0.05);
    EXPECT_GT(world->getComponentSystem<engine::hydra::RenderComponentSystem>()->getDebugBoxCount(), 0U);
}

}  // namespace
}  // namespace kr::test
