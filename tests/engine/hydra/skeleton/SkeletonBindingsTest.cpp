// Skeletons as scripts see them: the hostile-value table over every skeleton class, and the
// bindings' own decisions (overloads, the options table's conversions, results, the messages the
// script behaviour hands on).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/skeleton/SkeletonBindings.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/lua/ValueTypeBindings.h"
#include "engine/lua/bindings/EngineBindings.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialGroup.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "krlb/Stack.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using namespace engine::hydra;

// Scripts get the world, its skeleton system as "skeletons", giveSkeleton(object) (a skeleton
// component of the chain "Root", "Arm", "Hand" with the animations "a", "b", "events" and "zero")
// and makeSkeleton(), which returns a new object's skeleton component and the object.
constexpr const char* kPrelude = R"lua(
skeletons = world:getComponentSystem(SkeletonComponentSystem.class_info())
function makeSkeleton()
  local o = world:createGameObject()
  return giveSkeleton(o), o
end
function makeComponent(class)
  local o = world:createGameObject()
  return o:addComponent(class.class_info()), o
end
)lua";

// Gives each test a Lua state in which the engine, value type, world and skeleton bindings are
// registered, along with the prelude's helpers and a mounted folder holding one scene file. Tests
// drive the skeletons through script text and compare the strings it returns, stepping the world
// from C++ in between.
class SkeletonBindingsTest : public SkeletonTest {
protected:
    // The base class goes first, since everything after it uses L and world. The prelude runs only
    // once the bindings and the "world" global exist, because its first line asks the world for
    // the skeleton system.
    void SetUp() override {
        SkeletonTest::SetUp();
        s_resource = skeletonOf(animatedModelFile());
        ASSERT_NE(s_resource, nullptr);
        engine::lua::registerEngineBindings(L);
        engine::lua::registerValueTypeBindings(L);
        engine::hydra::registerBindings(L);
        engine::lua::registerSkeletonBindings(L);
        krlb::push(L, world.get());
        lua_setglobal(L, "world");
        lua_register(L, "giveSkeleton", &giveSkeleton);
        // run() gives back the error message, so an empty string means the script succeeded.
        ASSERT_EQ(run(kPrelude), "");
        dir.write("scene.gr2", encodeModelFile(sceneFile()));
        db = FolderArchonDb::mountFolder("bound", dir.path());
        ASSERT_NE(db, nullptr);
    }
    // The static resource has to be dropped by hand, since it does not go away with the fixture.
    // That comes before the last call, which can only unload what nothing holds any more.
    void TearDown() override {
        SkeletonTest::TearDown();
        s_resource.reset();
        // The next test mounts another directory under the same name, so nothing loaded from this
        // one may stay behind.
        engine::Resources::instance().unload("bound", ".*");
        engine::Resources::instance().unloadUnreferencedResources();
    }

    // Declared before db and so destroyed after it: the fixture lets go of the mounted folder
    // before the directory object goes.
    TempDir dir;
    std::shared_ptr<FolderArchonDb> db;

    // A handle can outlive its object, in which case get() gives null and the script sees an
    // error. Otherwise one value, the new component, is returned to Lua.
    static int giveSkeleton(lua_State* L) {
        GameObject* const object = krlb::check<const GameObjectHandle&>(L, 1).get();
        if (object == nullptr) {
            return luaL_error(L, "no object");
        }
        krlb::push(L, object->addComponent<SkeletonComponent>(s_resource.get()));
        return 1;
    }

    // The cases run in order in one Lua state, so globals and effects of one carry over to the
    // next, and reordering a table can change its results. A failed case does not stop the later
    // ones.
    void expectResults(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            EXPECT_EQ(eval(code), expected) << code;
        }
    }

    // Static because giveSkeleton is a plain Lua C function and has no fixture to reach through.
    static inline std::shared_ptr<engine::SkeletonResource> s_resource;
};

TEST_F(SkeletonBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    // Receives both values that a class's constructor function returns, the component and its
    // object, and destroys the component by way of the object. That is why those functions below
    // return the pair.
    const std::string objectKill = "function(c, o) o:destroy() end";
    // Messages as the behaviour hands them over: kept past their delivery, they read as destroyed.
    ASSERT_EQ(run(R"lua(
kept = {}
local c, o = makeSkeleton()
keptObject = o
local b = o:addComponent(SkeletonLuaBehavior.class_info(), {})
b.lua = {onAnimationStarted = function(self, m) kept.started = m end,
         onAnimationWillStop = function(self, m) kept.willstop = m end,
         onAnimationStopped = function(self, m) kept.stopped = m end,
         onAnimationEvent = function(self, m) kept.event = m end}
c:play("events")
)lua"),
              "");
    // Enough for "events" to start, fire its events and stop, so that all four handlers have run.
    steps(40);
    // Without this check, a handler that never ran would leave nil in the table and the message
    // classes would be tried on no object at all.
    ASSERT_EQ(eval("return tostring(kept.started ~= nil and kept.willstop ~= nil and kept.stopped ~= nil "
                   "and kept.event ~= nil)"),
              "true");
    // Each entry is a class name, a Lua function that makes an instance, and a Lua function that
    // destroys it, left empty where the test does not destroy one.
    std::vector<HostileClass> classes = {
        {"SkeletonResource", "function() return SkeletonResource.load('bound://scene.gr2') end", ""},
        {"GrannySceneResource", "function() return GrannySceneResource.load('bound://scene.gr2') end", ""},
        {"SkeletonComponentSystem", "function() return skeletons end", ""},
        {"SkeletonComponent", "function() return makeSkeleton() end", objectKill},
        {"SkeletonAttachmentComponent", "function() return makeComponent(SkeletonAttachmentComponent) end",
         objectKill},
        {"SkeletonRagdollComponent", "function() return makeComponent(SkeletonRagdollComponent) end",
         objectKill},
        {"SkeletonRenderComponent",
         "function() local c, o = makeSkeleton() "
         "return o:addComponent(SkeletonRenderComponent.class_info()), o end",
         objectKill},
        {"SkeletonLuaBehavior",
         "function() local o = world:createGameObject() "
         "return o:addComponent(SkeletonLuaBehavior.class_info(), {}), o end",
         objectKill},
    };
    // The short names are the keys of "kept"; the chain of conditions turns them into class names,
    // for example "willstop" into SkeletonComponent_onAnimationWillStop.
    for (const char* message : {"started", "willstop", "stopped", "event"}) {
        const std::string name =
            std::string("SkeletonComponent_onAnimation") + (std::string(message) == "started"    ? "Started"
                                                            : std::string(message) == "willstop" ? "WillStop"
                                                            : std::string(message) == "stopped"  ? "Stopped"
                                                                                                 : "Event");
        // Hands out the same kept message on every call, unlike the component entries, which make
        // a new object each time.
        classes.push_back({name, std::string("function() return kept.") + message + " end", ""});
    }
    const HostileReport report = runHostileTable(L, classes);
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // Lower bounds against a table that quietly shrinks: if a class or its members were no longer
    // found, there would be no failures to report, but the counts would drop.
    EXPECT_GT(report.members, 80) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 1000);
    const std::vector<std::string> inherited = {"getWorld",    "destroy",           "getGameObject",
                                                "isDestroyed", "requestProcessing", "id",
                                                "exact_cast",  "fast_cast"};
    // Only equality, the _is functions and the inherited members listed above may appear here. Any
    // other name fails and is printed, so a new skeleton member cannot slip in unnoticed.
    for (const std::string& member : report.unsigned_members) {
        // Keeps what follows the first separator, as "destroy" from "SkeletonComponent:destroy".
        // Without a separator, npos + 1 wraps to 0 and the whole string is the name.
        const std::string name = member.substr(member.find_first_of(":.") + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0 ||
                    std::find(inherited.begin(), inherited.end(), name) != inherited.end())
            << member;
    }
    // The world must still step after all those calls, in case one of them left something behind
    // that only an update would trip over.
    steps(2);
}

TEST_F(SkeletonBindingsTest, PlayReadsItsOptionsTableByType) {
    ASSERT_EQ(run("c = makeSkeleton()"), "");
    // Order matters: handles count up from 1 on the shared c, and each play changes what the
    // channels hold. The constants join as -1, 1, 2, 4 and -1, giving "-1124-1". A channel_mask of
    // 1e300 is held to the largest int, which has bit 0x40000000 set, so asking for that channel
    // finds "b". The next play of "a" uses the default channel 1 again, and the pause after it
    // leaves "a" current there.
    expectResults({
        // A name alone and a name with an empty table: the same defaults (one loop of channel 1).
        {"return c:play('a')", "1"},
        {"return c:play('a', {})", "2"},
        {"return c:getCurrentAnimationName(1)", "a"},
        {"return c:play('absent')", "-1"},
        {"return SkeletonComponent.InvalidAnimationHandle .. SkeletonComponent.TransformTrackMask .. "
         "SkeletonComponent.UVTrackMask .. SkeletonComponent.TextTrackMask .. "
         "SkeletonComponent.MatchAllTrackMask",
         "-1124-1"},
        // Channel 2 leaves channel 1 playing.
        {"c:play('b', {loop_count = 0, channel_mask = 2}) return c:getCurrentAnimationName(1) .. "
         "c:getCurrentAnimationName(2)",
         "ab"},
        // Overloads: a number is no name, and a number needs a table before it.
        {"return tostring(pcall(c.play, c, 5))", "false"},
        {"return tostring(pcall(c.play, c, 'a', {}, 1))", "false"},
        {"return tostring(pcall(c.crossfade, c, 'b', 0.2))", "false"},
        {"return tostring(c:crossfade('b', {}, 0.2) > 0)", "true"},
        {"return tostring(c:crossfadeFromFrozenPose('a') > 0)", "true"},
        // Numbers past an int's range are held to it, NaN is 0.
        {"return tostring(c:play('b', {loop_count = 0/0, channel_mask = 1e300, track_mask = -1e300}) > 0)",
         "true"},
        {"return c:getCurrentAnimationName(0x40000000)", "b"},
        {"return tostring(c:play('a') > 0)", "true"},
        // pause() acts on handle 0, which no animation has.
        {"c:pause() return c:getCurrentAnimationName(1)", "a"},
    });
    // A number is no flag (forwards), a string no speed (0): the root stays at 0 after a second.
    ASSERT_EQ(run("d = makeSkeleton() d:play('a', {reversed = 1, dt_factor = 'fast'})"), "");
    // Has only the bad flag, to tell it apart from d, where the speed of 0 would hide a reversed
    // run. Played forwards at normal speed, the root reaches 1.
    ASSERT_EQ(run("e = makeSkeleton() e:play('a', {reversed = 1})"), "");
    // A valid speed next to a flag of the wrong type: the string must not spoil the rest of the
    // table. One second at 1.5 brings the root to 1.5.
    ASSERT_EQ(run("f = makeSkeleton() f:play('a', {dt_factor = 1.5, loop_clamped = 'yes'})"), "");
    // 30 steps are one second, shared by all three skeletons.
    steps(30);
    expectResults({
        {"return string.format('%.3f', d:getBoneLocation('Root').x)", "0.000"},
        {"return string.format('%.3f', e:getBoneLocation('Root').x)", "1.000"},
        {"return string.format('%.3f', f:getBoneLocation('Root').x)", "1.500"},
        {"return string.format('%.3f', e:getBoneLocation('Hand').y)", "2.000"},
    });
}

TEST_F(SkeletonBindingsTest, MessagesAttachmentsAndCasts) {
    // The handlers are in place before play, so that the start is logged too. The offset and
    // tracking mode are set before the binding and have to survive it. Assigning 1 to
    // tracks_position_only reads back as true, whereas a 1 for a flag in play's options table is
    // ignored.
    ASSERT_EQ(run(R"lua(
log = {}
c, o = makeSkeleton()
local b = o:addComponent(SkeletonLuaBehavior.class_info(), {})
b.lua = {onAnimationStarted = function(self, m) log[#log + 1] = 'started:' .. m.name .. ':' .. m.handle end,
         onAnimationEvent = function(self, m) log[#log + 1] = 'event:' .. m.event .. ':' .. m.handle end,
         onAnimationStopped = function(self, m) log[#log + 1] = 'stopped:' .. m.name end}
handle = c:play('events')
a = makeComponent(SkeletonAttachmentComponent)
a.offset = v3f(0, 0, 1)
a.tracks_position_only = 1
bound = a:bindToSkeletonAndBone(c, 'Hand')
)lua"),
              "");
    // Half a second: the hand is at x 0.5 and height 2, and the offset adds 1 in z.
    steps(15);
    expectResults({
        {"return tostring(bound) .. tostring(a.tracks_position_only)", "truetrue"},
        {"return tostring(a.offset.z)", "1"},
        {"local p = a:getGameObject().transform.position return string.format('%.2f %.2f %.2f', p.x, p.y, "
         "p.z)",
         "0.50 2.00 1.00"},
    });
    // 31 steps in all, by which time the animation has ended and its stop has been reported.
    steps(16);
    // The whole log is compared as one string, so a repeated, missing or misplaced message fails.
    // The two bad bindings differ: an unknown bone returns false, while an attachment passed in
    // place of a skeleton component raises. A cast up to Component and back gives an equal value,
    // and a cast to an unrelated class gives nil.
    expectResults({
        {"return table.concat(log, ' ')", "started:events:1 event:left:1 event:right:1 stopped:events"},
        // The animation over, the hand is back at its rest place.
        {"local p = a:getGameObject().transform.position return string.format('%.2f %.2f %.2f', p.x, p.y, "
         "p.z)",
         "0.00 2.00 1.00"},
        {"return tostring(a:bindToSkeletonAndBone(c, 'Elbow'))", "false"},
        {"return tostring(pcall(a.bindToSkeletonAndBone, a, a, 'Hand'))", "false"},
        {"return tostring(SkeletonComponent.fast_cast(Component.fast_cast(c)) == c)", "true"},
        {"return tostring(SkeletonComponent.fast_cast(a))", "nil"},
    });
}

TEST_F(SkeletonBindingsTest, ScenesLoadAndSpawnIntoTables) {
    // One file is loaded as two resource types, and the scene is spawned twice into the same
    // world, the second time under a parent and at a position.
    ASSERT_EQ(run(R"lua(
scene = GrannySceneResource.load('bound://scene.gr2')
skeleton = SkeletonResource.load('bound://scene.gr2')
spawned = scene:spawnAll(world)
parent = world:createGameObject()
under = scene:spawnAll(world, parent, v3f(1, 2, 3))
)lua"),
              "");
    // Static models come back as an array and dynamic ones keyed by name, here the single "m". An
    // absent file gives nil, not an error. The coordinates 1, 2 and 3 join to "123", so the
    // spawned object's own position is the one passed in. A parent without a position matches no
    // overload and raises, as does a skeleton passed as the world.
    expectResults({
        {"return tostring(scene ~= nil and skeleton ~= nil)", "true"},
        {"return tostring(SkeletonResource.exact_cast(skeleton) ~= nil) .. "
         "tostring(GrannySceneResource.exact_cast(skeleton))",
         "truenil"},
        {"return tostring(GrannySceneResource.load('bound://absent.gr2'))", "nil"},
        {"return tostring(#spawned.static >= 1 and #spawned.static == #scene:spawnStaticModels(world))",
         "true"},
        {"local n = 0 for k, v in pairs(spawned.dynamic) do n = n + 1 end return n .. "
         "tostring(spawned.dynamic.m ~= nil)",
         "1true"},
        {"return tostring(spawned.dynamic.m:getComponent(SkeletonComponent.class_info()):play('a') > 0)",
         "true"},
        {"return tostring(next(scene:spawnDynamicModels(world)))", "m"},
        {"local p = under.dynamic.m.transform.position return p.x .. p.y .. p.z", "123"},
        {"return tostring(pcall(scene.spawnAll, scene, world, parent))", "false"},
        {"return tostring(pcall(scene.spawnStaticModels, scene, skeleton))", "false"},
    });
}

TEST_F(SkeletonBindingsTest, RenderComponentTexturesMaterialsAndLayout) {
    // r comes from the scene and has a mesh, "body", and materials. bare sits on a skeleton made
    // by hand; select(2, ...) picks the object from makeSkeleton's two results.
    ASSERT_EQ(run(R"lua(
scene = GrannySceneResource.load('bound://scene.gr2')
r = scene:spawnDynamicModels(world).m:getComponent(SkeletonRenderComponent.class_info())
bare = select(2, makeSkeleton()):addComponent(SkeletonRenderComponent.class_info())
)lua"),
              "");
    steps(1);
    // Later cases use the texture that an earlier one sets. Assigning a URI to the texture
    // property loads it, but setTexture takes only a texture, so the same string raises there.
    // With one argument setTexture means unit 0 and returns the texture. Units -1 and 1e9 are
    // ignored without an error and then read as nil. resetMaterials and refreshSkeletonInstance
    // return the component, so calls can be chained.
    expectResults({
        {"return tostring(r ~= nil) .. tostring(r.texture) .. tostring(r:getTexture(3))", "truenilnil"},
        {"return tostring(r.material_binding == r.all_material_bindings) .. "
         "tostring(r.opaque_bindings == r.transparent_bindings)",
         "truefalse"},
        {"return tostring(r:getMaterialBindingForMesh('body') ~= nil) .. "
         "tostring(r:getMaterialBindingForMesh('absent'))",
         "truenil"},
        // The built-in white texture, set on unit 0 and on unit 1; units past the group's range are
        // refused and read as empty.
        {"r.texture = 'builtin://white' return tostring(r.texture ~= nil) .. tostring(r:getTexture(0) == "
         "r.texture)",
         "truetrue"},
        {"local t = r.texture r:setTexture(1, t) r:setTexture(-1, t) r:setTexture(1e9, t) return "
         "tostring(r:getTexture(1) ~= nil) .. tostring(r:getTexture(-1)) .. tostring(r:getTexture(1e9))",
         "truenilnil"},
        {"return tostring(r:setTexture(r.texture) == r.texture)", "true"},
        {"return tostring(pcall(r.setTexture, r, 'builtin://white'))", "false"},
        {"return tostring(pcall(r.setMaterial, r, 5))", "false"},
        {"return tostring(pcall(r.setMaterial, r, 'a', 'b'))", "false"},
        // An absent material leaves the meshes as they are.
        {"r:setMaterial('bound://absent.mat') r:setOpaqueMaterial('bound://absent.mat') "
         "r:setTransparentMaterial('bound://absent.mat') return "
         "tostring(r:getMaterialBindingForMesh('body'):getMaterial() ~= nil)",
         "true"},
        {"return tostring(r:resetMaterials() == r) .. tostring(r:refreshSkeletonInstance() == r)",
         "truetrue"},
    });
    lua_getglobal(L, "r");
    // The reference stays usable after the pop below, because it is to the component itself, which
    // lives on in the world, and not to the stack slot.
    auto& render = krlb::check<SkeletonRenderComponent&>(L, -1);
    lua_getglobal(L, "bare");
    auto& bare = krlb::check<SkeletonRenderComponent&>(L, -1);
    lua_pop(L, 2);
    ASSERT_NE(render.getSkeletonSubSystem(), nullptr);
    // A copy, kept for comparison once the default has been changed and put back.
    const engine::VertexDescription initial = render.getSkeletonSubSystem()->getDefaultVertexDescription();

    // The material by URI: the body's binding now uses the filed transparent built-in.
    ASSERT_EQ(run("r:setMaterial('builtin://material/default_transparent')"), "");
    ASSERT_NE(render.getMaterialBindingForMesh("body"), nullptr);
    EXPECT_EQ(render.getMaterialBindingForMesh("body")->getMaterial(), transparentMaterial);
    ASSERT_EQ(run("r:resetMaterials()"), "");
    EXPECT_EQ(render.getMaterialBindingForMesh("body")->getMaterial(), opaqueMaterial);

    // The system's default reaches every component without a layout of its own; a component's own
    // layout outlives a later default.
    ASSERT_EQ(run("saved = skeletons.default_skeleton_vertex_description "
                  "skeletons.default_skeleton_vertex_description = VertexDescription.VertexColor"),
              "");
    EXPECT_EQ(render.getSkeletonSubSystem()->getDefaultVertexDescription(),
              engine::VertexDescription::predefinedVertexColor());
    // The component has no layout of its own yet, so it reports the system's default.
    EXPECT_EQ(render.getVertexDescription(), engine::VertexDescription::predefinedVertexColor());
    // A layout read before the component takes another stays whole.
    ASSERT_EQ(run("r.vertex_description = VertexDescription.Vertex "
                  "local before = r.vertex_description "
                  "r.vertex_description = VertexDescription.VertexTexCoords "
                  "skeletons.default_skeleton_vertex_description = before"),
              "");
    EXPECT_EQ(render.getVertexDescription(), engine::VertexDescription::predefinedVertexTexCoords());
    EXPECT_EQ(bare.getVertexDescription(), engine::VertexDescription::predefinedVertex());
    ASSERT_EQ(run("skeletons.default_skeleton_vertex_description = saved"), "");
    // Equal to the copy taken at the start, so the default came back through Lua unchanged and
    // reached bare again.
    EXPECT_EQ(bare.getVertexDescription(), initial);
    // Wrapped in a function because pcall needs something to call and an assignment is a
    // statement. A number is no layout and raises.
    EXPECT_EQ(
        eval("return tostring(pcall(function() skeletons.default_skeleton_vertex_description = 5 end))"),
        "false");
    // Updates the world once more with the changed layout and the reset materials in use.
    steps(2);
}

}  // namespace
}  // namespace kr::test
