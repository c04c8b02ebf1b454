#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/LifeCell.h"
#include "engine/effects/EffectActor.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/lua/bindings/ActorBindings.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/SpriteActor.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/support/EffectDocuments.h"

namespace kr::test {
namespace {

using ActorBindingsTest = BindingsTest;

// The life of the actor of the script value `global`, for telling when the actor itself is gone.
struct HeldLife {
    engine::LifeCell* cell = nullptr;
    HeldLife(lua_State* L, const char* global) {
        lua_getglobal(L, global);
        cell = &krlb::check<engine::ActorBase&>(L, -1).lifeCell();
        cell->retain();
        lua_pop(L, 1);
    }
    HeldLife(const HeldLife&) = delete;
    HeldLife& operator=(const HeldLife&) = delete;
    ~HeldLife() { cell->release(); }
    [[nodiscard]] bool alive() const { return cell->alive(); }
};

TEST_F(ActorBindingsTest, PropertiesReadAndWriteTheActor) {
    expectResults({
        {"return ActorBase().id > 0 and ActorBase().id ~= ActorBase().id", "true"},
        {"local a = ActorBase() a.label = 12 return a.label", "12"},
        {"local a = ActorBase() return tostring(a.rotation) .. ' ' .. tostring(a.scale)",
         "v3f(0, 0, 0) v3f(1, 1, 1)"},
        {"local a = ActorBase() a.rotation = v3f(90, 0, 0) return string.format('%.4f', a.rotation.x)",
         "90.0000"},
        {"local a = ActorBase() a.scale = v3f(2, 3, 4) return a.scale.y", "3"},
        {"local a = ActorBase() a.location = v3f(1, 2, 3) return a.location:_isConst() and a.location.z == 3",
         "true"},
        {"local a = ActorBase() a.color = colorf(0.5, 0.25, 1, 1) return a.color.g", "0.25"},
        {"local a = ActorBase() a.delta_time_factor = 'x' return a.delta_time_factor", "0"},
        {"local a = ActorBase() a.delta_time_factor = '0.5' return a.delta_time_factor", "0.5"},
        {"local a = ActorBase() a.force_color = 1 a.static = {} return tostring(a.force_color) .. "
         "tostring(a.static)",
         "truetrue"},
        {"local a = ActorBase() a.renderable_only_if_camera_target_node = nil "
         "return a.renderable_only_if_camera_target_node",
         "false"},
        {"local a = ActorBase() local t = {} a.lua = t return rawequal(a.lua, t)", "true"},
        {"return ActorBase().lua", "nil"},
        {"return ActorBase().texture", "nil"},
        {"local a = ActorBase() a.mesh = 'nowhere://mesh.obj' return a.mesh", "nil"},
        {"local a = ActorBase() a.material = 'nowhere://none' return a.material", "nil"},
        {"return SpriteActor().size.x", "0"},
        {"local s = SpriteActor() s.size = v2f(3, 4) return s.size.y", "4"},
    });
    // Resources that do not load leave the slot empty; the dispatchers take their forms exactly.
    expectResults({
        {"local a = ActorBase() a:setTexture(1, 'nowhere://t.png') a:setTexture(0, 'nowhere://t.png', "
         "{format = 9}) "
         "a.texture = 'nowhere://t.png' return tostring(a:getTexture(1)) .. tostring(a:getTexture(7)) .. "
         "tostring(a:getTexture())",
         "nilnilnil"},
        {"local a = ActorBase() a:clearMesh() return a.mesh", "nil"},
    });
    expectErrors({
        {"ActorBase():setTexture(0, 5)",
         "test:1: no matching overloaded function for 'ActorBase::setTexture(ActorBase, number, number)'"},
        {"ActorBase():setTexture('x')",
         "test:1: no matching overloaded function for 'ActorBase::setTexture(ActorBase, string)'"},
        {"ActorBase():setMesh(5)",
         "test:1: no matching overloaded function for 'ActorBase::setMesh(ActorBase, number)'"},
        {"ActorBase():setMesh()",
         "test:1: no matching overloaded function for 'ActorBase::setMesh(ActorBase)'"},
        {"ActorBase():setMesh(nil)",
         "test:1: no matching overloaded function for 'ActorBase::setMesh(ActorBase, nil)'"},
        {"local a = ActorBase() a.location.x = 1",
         "test:1: bad argument 1.000000 to 'v3f.x' (v3f expected, got const v3f)"},
        {"ActorBase().id = 3", "test:1: attempted to modify non-writable property 'ActorBase.id'"},
        {"ActorBase().label = {}",
         "test:1: bad argument 2.000000 to 'ActorBase.label' (string expected, got table)"},
        {"ActorBase().location = colorf(1, 1, 1, 1)",
         "test:1: bad argument 2.000000 to 'ActorBase.location' (v3f expected, got colorf)"},
    });
}

// Spawning applies the description over what the script set before: the label, location, colour,
// flags and delta-time factor always, the rest only when given.
TEST_F(ActorBindingsTest, SpawningAppliesTheDescriptionFromItsDefaults) {
    expectResults({
        {"local a = ActorBase() a.label = 'set' a.location = v3f(4, 5, 6) a.color = colorf(0, 0, 0, 1) "
         "a.scale = v3f(2, 2, 2) a.delta_time_factor = 3 local s = scene:spawn(a) "
         "return tostring(rawequal(s, a)) .. tostring(rawequal(a:getOwner(), scene)) .. ' [' .. a.label .. "
         "'] ' .. "
         "tostring(a.location) .. ' ' .. tostring(a.color) .. ' ' .. tostring(a.scale) .. ' ' .. "
         "a.delta_time_factor",
         "truetrue [] v3f(0, 0, 0) colorf(1, 1, 1, 1) v3f(2, 2, 2) 1"},
        {"local a = scene:spawn(ActorBase(), {scale = 3, color = 5, delta_time_factor = '0.5', label = 7, "
         "location = v2f(1, 1)}) "
         "return tostring(a.scale) .. ' ' .. tostring(a.color) .. ' ' .. a.delta_time_factor .. ' [' .. "
         "a.label .. "
         "'] ' .. tostring(a.location)",
         "v3f(0, 0, 0) colorf(0, 0, 0, 0) 0.5 [] v3f(0, 0, 0)"},
        {"local a = scene:spawn(ActorBase(), {label = 'x', location = v3f(1, 2, 3), rotation = v3f(0, 0, "
         "45), "
         "hidden = true, hidden_recursive = 'yes', force_color = true}) "
         "return a.label .. tostring(a.location) .. string.format('%.3f', a.rotation.z) .. "
         "tostring(a.hidden) .. "
         "tostring(a.hidden_recursive) .. tostring(a.force_color)",
         "xv3f(1, 2, 3)45.000truefalsetrue"},
        {"local a = ActorBase() a.label = 'kept' scene:spawn(a, 5) return a.label", ""},
        {"local a = ActorBase() a.label = 'kept' scene:spawn(a, nil, {label = 'ignored'}) return '[' .. "
         "a.label .. ']'",
         "[]"},
        {"local a = scene:spawn(ActorBase(), setmetatable({}, {__index = function(_, k) "
         "if k == 'label' then return 'from a metamethod' end end})) return a.label",
         "from a metamethod"},
    });
    EXPECT_EQ(run("scene:spawn(v3f())"),
              "test:1: bad argument 2.000000 to 'ActorBase::spawn' (ActorBase expected, got v3f)");
    EXPECT_EQ(run("scene.spawn(v3f(), ActorBase())"),
              "test:1: bad argument 1.000000 to 'ActorBase::spawn' (ActorBase expected, got v3f)");
}

TEST_F(ActorBindingsTest, ADescriptionsTableIsReadFieldByField) {
    ASSERT_EQ(run("d = {label = 'l', texture = 't://a', mesh = 5, material = 'm://b', scale = v3f(1, 2, 3), "
                  "color = colorf(0.5, 0.5, 0.5, 1), delta_time_factor = 2, hidden = 1}"),
              "");
    lua_getglobal(L, "d");
    const engine::ActorDescription d = engine::lua::readActorDescription(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(d.label, "l");
    EXPECT_EQ(d.texture, "t://a");
    EXPECT_EQ(d.mesh, "");
    EXPECT_EQ(d.material, "m://b");
    ASSERT_TRUE(d.scale.has_value());
    EXPECT_EQ(*d.scale, Vector3<float>(1, 2, 3));
    EXPECT_FALSE(d.rotation.has_value());
    EXPECT_EQ(d.color, Color<float>(0.5F, 0.5F, 0.5F, 1));
    EXPECT_EQ(d.delta_time_factor, 2.0F);
    EXPECT_FALSE(d.hidden);
    EXPECT_EQ(d.location, Vector3<float>());

    struct Case {
        const char* table;
        engine::TextureOptions expected;
    };
    const Case cases[] = {
        {"{}", {5, false, false}},
        {"{format = 9}", {5, false, false}},
        {"{format = -3}", {0, false, false}},
        {"{format = '2', mipmaps = true, force_power_of_two = 1}", {2, true, false}},
        {"{format = 'x', mipmaps = 'yes', force_power_of_two = true}", {0, false, true}},
        {"{format = 3.9}", {3, false, false}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string("o = ") + c.table), "");
        lua_getglobal(L, "o");
        EXPECT_EQ(engine::lua::readTextureOptions(L, -1), c.expected) << c.table;
        lua_pop(L, 1);
    }
}

// An actor made by a script is the script's until an owner takes it: spawn and setOwner both hand
// it over, so the collector never deletes an actor that an owner lists; setOwner(nil) hands it back.
TEST_F(ActorBindingsTest, OwnershipPassesToTheOwnerAndBack) {
    ASSERT_EQ(run("a = ActorBase() b = ActorBase() b:setOwner(scene) c = ActorBase() scene:spawn(c)"), "");
    const HeldLife a(L, "a");
    const HeldLife b(L, "b");
    const HeldLife c(L, "c");
    expectResults({
        {"return a:_isOwned()", "true"},
        {"return b:_isOwned() or c:_isOwned()", "false"},
        {"return rawequal(b:getOwner(), scene) and scene:getNumOwned()", "2"},
    });
    ASSERT_EQ(run("a, b, c = nil, nil, nil"), "");
    collect();
    EXPECT_FALSE(a.alive());
    EXPECT_TRUE(b.alive());
    EXPECT_TRUE(c.alive());
    EXPECT_EQ(scene->getNumOwned(), 2U);

    ASSERT_EQ(run("d = scene:getOwned(0) d:setOwner(nil)"), "");
    EXPECT_EQ(eval("return tostring(d:_isOwned()) .. tostring(d:getOwner())"), "truenil");
    ASSERT_EQ(run("d = nil"), "");
    step(0.016);
    collect();
    EXPECT_FALSE(b.alive());
    EXPECT_EQ(scene->getNumOwned(), 1U);

    // An actor that native code holds outside the tree is not the script's to hand over.
    const auto native = std::make_unique<engine::SpriteActor>();
    krlb::push(L, native.get());
    lua_setglobal(L, "native");
    expectErrors({
        {"scene:spawn(native)",
         "test:1: bad argument 2.000000 to 'ActorBase::spawn' (ActorBase owned by the script expected, got "
         "SpriteActor)"},
        {"native:setOwner(scene)",
         "test:1: bad argument 1.000000 to 'ActorBase::setOwner' (ActorBase owned by the script expected, "
         "got "
         "SpriteActor)"},
        {"engine:getRoot():setOwner(scene)",
         "test:1: ActorBase::setOwner - an actor cannot be placed under itself or its own children"},
        {"local x = ActorBase() x:spawn(x)",
         "test:1: ActorBase::spawn - an actor cannot be placed under itself or its own children"},
        {"local x = scene:spawn(ActorBase()) x:spawn(scene)",
         "test:1: ActorBase::spawn - an actor cannot be placed under itself or its own children"},
    });
    // A refused placement leaves the script's actor with the script.
    EXPECT_EQ(eval("local x = ActorBase() local y = x:spawn(ActorBase()) pcall(x.setOwner, x, y) "
                   "return tostring(x:_isOwned()) .. tostring(x:getOwner())"),
              "truenil");
}

// An actor that an owner holds already is spawned again where it is: initialize and created run
// again, and it moves to the end of its new owner's actors.
TEST_F(ActorBindingsTest, SpawningAHeldActorAgainMovesIt) {
    ASSERT_EQ(run(R"(
        calls = {}
        local t = {}
        function t.initialize(self, actor) calls[#calls + 1] = 'initialize' end
        function t.created(self, actor) calls[#calls + 1] = 'created' end
        first = scene:spawn(ActorBase())
        second = scene:spawn(ActorBase())
        moved = first:spawn(ActorBase())
        moved.lua = t
        second:spawn(moved, {label = 'again'})
    )"),
              "");
    expectResults({
        {"return table.concat(calls, ' ')", "initialize created"},
        {"return rawequal(moved:getOwner(), second) and first:getOwned(0) == nil and moved.label", "again"},
        {"return rawequal(second:getOwned(second:getNumOwned() - 1), moved)", "true"},
    });
}

TEST_F(ActorBindingsTest, TheTreeIsWalkedThroughItsMembers) {
    ASSERT_EQ(run(R"(
        top = scene:spawn(ActorBase(), {location = v3f(10, 0, 0), hidden_recursive = true})
        mid = top:spawn(SpriteActor(), {location = v3f(0, 5, 0)})
        leaf = mid:spawn(ActorBase(), {location = v3f(1, 1, 0)})
        other = scene:spawn(ActorBase())
        game = scene:spawn(BasicGame())
        inGame = game:spawn(ActorBase(), {location = v3f(2, 0, 0)})
        loose = ActorBase()
    )"),
              "");
    expectResults({
        {"return leaf:getDepth() .. ' ' .. top:getNumOwned() .. ' ' .. #top:getAllOwned() .. ' ' .. "
         "#loose:getAllOwned()",
         "4 1 1 0"},
        {"return rawequal(top:getOwned(0), mid) and top:getOwned(-1) == nil and top:getOwned(1) == nil",
         "true"},
        {"local a = scene:spawn(ActorBase()) a:spawn(ActorBase()) local second = a:spawn(ActorBase()) "
         "return rawequal(a:getOwned(1.9), second) and rawequal(a:getAllOwned()[2], second)",
         "true"},
        {"return tostring(leaf.hidden) .. tostring(leaf.hidden_recursive) .. tostring(other.hidden)",
         "truefalsefalse"},
        {"return rawequal(ActorBase.getLowestCommonAncestor(leaf, leaf), leaf)", "true"},
        {"return rawequal(ActorBase.getLowestCommonAncestor(top, leaf), top)", "true"},
        {"return rawequal(ActorBase.getLowestCommonAncestor(leaf, other), scene)", "true"},
        {"return ActorBase.getLowestCommonAncestor(leaf, loose)", "nil"},
        {"return tostring(leaf:getWorldLocation()) .. tostring(leaf:getRelativeLocation(top))",
         "v3f(11, 6, 0)v3f(1, 6, 0)"},
        {"return tostring(inGame:getWorldLocation()) .. tostring(loose:getWorldLocation())",
         "v3f(2, 0, 0)v3f(0, 0, 0)"},
        {"return rawequal(leaf:getEngine(), engine) and rawequal(leaf:getRootGame(), engine:getRoot())",
         "true"},
        {"return loose:getEngine() == nil and loose:getRootGame() == nil and loose:getGame() == nil", "true"},
        {"return rawequal(inGame:getGame(), game) and rawequal(leaf:getGame(), engine:getRoot())", "true"},
        {"return ActorBase.fast_cast(game:getScene()) ~= nil and game:getWindow() ~= nil", "true"},
        {"return BasicGame():getScene() == nil and WindowGame():getWindow() == nil", "true"},
        {"return rawequal(SpriteActor.fast_cast(mid), mid) and SpriteActor.exact_cast(leaf) == nil", "true"},
    });
    ASSERT_EQ(run("top:destroyOwned()"), "");
    expectResults(
        {{"return tostring(mid:isDestroyed()) .. tostring(leaf:isDestroyed()) .. tostring(top:isDestroyed())",
          "truetruefalse"}});
    step(0.016);
    expectErrors({{"leaf:isDestroyed()",
                   "test:1: bad argument 1.000000 to 'ActorBase::isDestroyed' (ActorBase "
                   "expected, got destroyed ActorBase)"}});
    EXPECT_EQ(eval("return leaf:_isDestroyed()"), "true");
}

// A table assigned to `lua` receives the actor's lifecycle calls: initialize and created around the
// description when spawned, tick every frame with the frame time scaled by the delta-time factors
// of the actor and its owners, destroy once.
TEST_F(ActorBindingsTest, ScriptTablesReceiveTheLifecycleInOrder) {
    engine.setDeltaTimeCap(1.0F);
    ASSERT_EQ(run(R"(
        calls = {}
        local t = {}
        function t.initialize(self, actor) calls[#calls + 1] = 'initialize ' .. actor.label end
        function t.created(self, actor) calls[#calls + 1] = 'created ' .. actor.label end
        function t.tick(self, actor, dt) calls[#calls + 1] = string.format('tick %.4f', dt) end
        function t.destroy(self, actor) calls[#calls + 1] = 'destroy ' .. tostring(actor:isDestroyed()) end
        owner = scene:spawn(ActorBase(), {delta_time_factor = 0.5})
        a = ActorBase()
        a.lua = t
        owner:spawn(a, {label = 'named', delta_time_factor = 0.25})
    )"),
              "");
    step(0.5);
    ASSERT_EQ(run("a:destroy() a:destroy()"), "");
    step(0.5);
    EXPECT_EQ(eval("return table.concat(calls, ', ')"),
              "initialize , created named, tick 0.0625, destroy false");
}

TEST_F(ActorBindingsTest, AFreshEffectActorHasNothingToPlay) {
    expectResults({
        {"local e = EffectActor() return tostring(e.effect) .. tostring(e.looping) .. "
         "tostring(e.on_effect_end)",
         "nilfalsenil"},
        {"local e = EffectActor() e:play() e:pause() e:stop() e:seek() e:seek(2) e.looping = true "
         "return tostring(e.looping) .. tostring(e.effect)",
         "falsenil"},
        {"local e = EffectActor() local f = function() end e.on_effect_end = f return "
         "rawequal(e.on_effect_end, f)",
         "true"},
        {"local e = EffectActor() local g = function() end e.on_effect_end = function() end e.on_effect_end "
         "= g "
         "return rawequal(e.on_effect_end, g)",
         "true"},
        {"local e = EffectActor() e.on_effect_end = 5 return e.on_effect_end", "5"},
        {"local e = EffectActor() e.on_effect_end = function() end e.on_effect_end = nil return "
         "e.on_effect_end",
         "nil"},
        {"return EffectActor.fast_cast(ActorBase.fast_cast(EffectActor())) ~= nil", "true"},
    });
}

// The effect plays under the actor as the engine ticks it; its ends reach the script function with
// the actor, an error in it goes to the error report, and a looping effect reports nothing.
TEST_F(ActorBindingsTest, AnEffectActorPlaysAndReportsItsEnd) {
    const std::string uri =
        writeEffect("bound",
                    "effect_model { frame_count: 5 frames_per_second: 10 objects { name: \"g\""
                    " keyframes { frame: 5 location { x: 2 y: 4 z: 0 } } } }");
    engine.setDeltaTimeCap(1.0F);
    ASSERT_EQ(run("ends = 0 e = scene:spawn(EffectActor()) e.effect = '" + uri +
                  "' e.on_effect_end = function(a) ends = ends + 1 same = rawequal(a, e) end "
                  "e.effect = 'effects://absent.krx' e:play()"),
              "");
    auto* const actor = krlb::check<engine::EffectActor*>(L, (lua_getglobal(L, "e"), -1));
    lua_pop(L, 1);
    ASSERT_TRUE(actor->getEffect());
    EXPECT_EQ(actor->getNumOwned(), 1U);
    step(0.25);
    EXPECT_EQ(eval("return ends"), "0");
    step(0.5);
    EXPECT_EQ(eval("return ends .. tostring(same)"), "1true");
    // Played again without a rewind it ends again at once; a rewind plays it anew.
    ASSERT_EQ(run("e:play()"), "");
    step(0.1);
    EXPECT_EQ(eval("return ends"), "2");
    ASSERT_EQ(run("e:stop() e:play()"), "");
    step(0.25);
    EXPECT_EQ(eval("return ends"), "2");
    EXPECT_TRUE(actor->getEffect()->isPlaying());

    std::vector<std::string> errors;
    static std::vector<std::string>* s_errors = nullptr;
    s_errors = &errors;
    const auto previous = krlb::scriptErrorCallback;
    krlb::scriptErrorCallback = [](const char* text) { s_errors->emplace_back(text); };
    ASSERT_EQ(run("e.on_effect_end = function() error('boom') end"), "");
    step(0.5);
    ASSERT_EQ(run("e.on_effect_end = 5 e:stop() e:play()"), "");
    step(0.75);
    krlb::scriptErrorCallback = previous;
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_NE(errors[0].find("boom"), std::string::npos) << errors[0];

    ASSERT_EQ(run("e.on_effect_end = function() ends = ends + 1 end e.looping = true e:stop() e:play()"), "");
    for (int i = 0; i < 6; ++i) {
        step(0.25);
    }
    EXPECT_EQ(eval("return tostring(e.looping) .. ends"), "true2");
    ASSERT_EQ(run("e:seek(0.25)"), "");
    EXPECT_FLOAT_EQ(actor->getEffect()->getTime(), 0.25F);
}

TEST_F(ActorBindingsTest, ParticleSystemPropertiesReachTheEmitter) {
    expectResults({
        {"return ParticleSystem.Sphere .. ParticleSystem.Cone", "01"},
        {"local p = ParticleSystem() p.shape = 1.7 return p.shape", "1"},
        {"local p = ParticleSystem() p.max_particles = 100.9 return p.max_particles", "100"},
        {"local p = ParticleSystem() p.particles_per_spawn_range = v2i(2, 5) "
         "return tostring(p.particles_per_spawn_range)",
         "v2i(2, 5)"},
        {"local p = ParticleSystem() p.particles_per_spawn_range = v2f(2.9, -3.5) "
         "return tostring(p.particles_per_spawn_range)",
         "v2i(2, -3)"},
        {"local p = ParticleSystem() p.lifetime = 2.5 p.explosion = 1 p.follow_system = nil "
         "return p.lifetime .. tostring(p.explosion) .. tostring(p.follow_system)",
         "2.5truefalse"},
        {"local p = ParticleSystem() p.speed_range = v2f(1, 2) p.acceleration_range_y = v2f(-3, 4) "
         "p.cone_angle_range = v2f(5, 6) return p.speed_range.y + p.acceleration_range_y.x + "
         "p.cone_angle_range.x",
         "4"},
        {"local p = ParticleSystem() return p.particle_size:_isConst()", "true"},
    });
    ASSERT_EQ(run("p = scene:spawn(ParticleSystem()) p:addScaleRange(v2f(1, 2)) p:addColorRange(colorf(1, 0, "
                  "0, 1)) "
                  "p:addColorRange(colorf(0, 1, 0, 1)) r = scene:spawn(ActorBase()) p:setReferenceActor(r)"),
              "");
    auto* const system = krlb::check<engine::ParticleSystem*>(L, (lua_getglobal(L, "p"), -1));
    lua_pop(L, 1);
    EXPECT_EQ(system->getScaleRanges().size(), 1U);
    EXPECT_EQ(system->getColorRanges().size(), 2U);
    EXPECT_NE(system->getReferenceActor(), scene);
    ASSERT_EQ(run("p:setReferenceActor(nil) p:clearScaleRanges() p:clearColorRanges()"), "");
    EXPECT_EQ(system->getReferenceActor(), scene);
    EXPECT_TRUE(system->getScaleRanges().empty());
    EXPECT_TRUE(system->getColorRanges().empty());
    expectErrors({
        {"ParticleSystem().particles_per_spawn_range = 3",
         "test:1: bad argument 2.000000 to 'ParticleSystem.particles_per_spawn_range' (v2f expected, got "
         "number)"},
    });
}

}  // namespace
}  // namespace kr::test
