/*
 * Checks the engine's Lua bindings as a whole, first by what the binding root leaves in the global
 * table, then by calling bound members with hostile values, and last by pixels. For the pixel
 * tests ES20Context supplies a GL context and materials, and the engine fixture is layered on top
 * of it. Those tests let frames run the scripted actions while drawing goes to the recording
 * renderer, and only then give the cameras their scenes and draw with the real renderer. The
 * picture read back is compared with one that numpy computes from the same geometry.
 */
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/AlphaAction.h"
#include "engine/actions/ColorAction.h"
#include "engine/actions/DestroyAction.h"
#include "engine/actions/MoveAction.h"
#include "engine/actions/ScaleAction.h"
#include "engine/actions/SleepAction.h"
#include "engine/core/Random.h"
#include "engine/lua/bindings/EngineBindings.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/SpriteActor.h"
#include "engine/scene/actions/SequenceAction.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "os/display/Pixels.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/EffectDocuments.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/ReferenceCells.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using EngineBindingsTest = BindingsTest;

// Every class the root binds, in the root's order: a subclass bound before its base would be
// reported and missing.
const char* const kBoundClasses[] = {"class_base",
                                     "__class_info",
                                     "LuaStateGarbageCollectionStrategy",
                                     "LuaManagedGarbageCollectionStrategy",
                                     "MaxCyclesPerSecondGarbageCollectionStrategy",
                                     "MaxMsPerFrameGarbageCollectionStrategy",
                                     "LuaState",
                                     "random",
                                     "lstring",
                                     "Engine",
                                     "DebugVarsProvider",
                                     "Action",
                                     "ContainerAction",
                                     "SequenceAction",
                                     "LoopAction",
                                     "FiniteLoopAction",
                                     "SplitAction",
                                     "TimedAction",
                                     "InterpAction",
                                     "ScaleAction",
                                     "ScaleOffsetAction",
                                     "MoveAction",
                                     "MoveOffsetAction",
                                     "RotateAction",
                                     "RotateOffsetAction",
                                     "ColorAction",
                                     "ColorOffsetAction",
                                     "AlphaAction",
                                     "AlphaOffsetAction",
                                     "DeltaTimeAction",
                                     "SleepAction",
                                     "DestroyAction",
                                     "LuaAction",
                                     "LuaAlphaAction",
                                     "WorldSizeAction",
                                     "ZoomFactorAction",
                                     "ZoomFactorOffsetAction",
                                     "UVAction",
                                     "WaitFrameAction",
                                     "ActorBase",
                                     "SpriteActor",
                                     "Game",
                                     "WindowGame",
                                     "SingleTouchWindowGame",
                                     "BasicGame",
                                     "RootGame",
                                     "Camera",
                                     "OrthographicCamera",
                                     "PerspectiveCamera",
                                     "Window",
                                     "MoveAnchorAction",
                                     "MoveAnchorOffsetAction",
                                     "ChangeAnchorAction",
                                     "RootWindow",
                                     "Control",
                                     "Label",
                                     "Button",
                                     "ScrollView",
                                     "Scrollbar",
                                     "ProgressBar",
                                     "UIDescription",
                                     "UILayoutResource",
                                     "StretchWindow",
                                     "TextFormat",
                                     "TextTextureResource",
                                     "Text",
                                     "TextStyles"};

TEST_F(EngineBindingsTest, TheRootBindsEveryClassAfterItsBaseAndSetsItsGlobals) {
    // These messages were collected during SetUp, when the state was initialised and the root ran
    // for the first time.
    EXPECT_EQ(bindingMessages(), std::vector<std::string>{});
    // rawget goes round any metamethod on the global table, so a class that was not bound gives
    // plain nil and the type reads 'nil'.
    for (const char* name : kBoundClasses) {
        EXPECT_EQ(eval(std::string("return type(rawget(_G, '") + name + "'))"), "table") << name;
    }
    // Two cases fold a pair of checks into one answer. The g_random line is false only if the
    // value is neither owned nor const, and the last line gives 'nil' only if exact_cast is absent
    // both as a global and on LuaState.
    expectResults({
        {"return KRS_DEBUG", "false"},
        {"return g_random:_isOwned() or g_random:_isConst()", "false"},
        {"return SpriteActor.fast_cast(SpriteActor()) ~= nil and Game.fast_cast(SpriteActor()) == nil",
         "true"},
        {"return ActorBase.exact_cast ~= SpriteActor.exact_cast", "true"},
        {"return type(ActorBase.class_info)", "function"},
        {"return rawget(_G, 'exact_cast') == nil and type(LuaState.exact_cast)", "nil"},
    });
    // g_random is the process-wide generator: both see the same draws.
    engine::random::instance().seed(7);
    // A separate generator with the same seed gives the expected draw. The script's range, 0 to
    // 2147483646, has to hand that draw back unreduced for the two texts to match.
    const std::int32_t first = engine::random(7).draw();
    EXPECT_EQ(eval("return g_random:integer(0, 2147483646)"), std::to_string(first));
}

TEST_F(EngineBindingsTest, RunningTheRootAgainBindsNothingTwice) {
    // Made before the second run, so that it carries the class tables of the first. If the root
    // replaced those tables, the label or the cast checked at the end could no longer work on this
    // older value.
    ASSERT_EQ(run("a = SpriteActor() a.label = 'kept'"), "");
    const dbg::PrintCapture capture;
    engine::lua::registerEngineBindings(L);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
    expectResults({{"return a.label .. tostring(SpriteActor.fast_cast(a) == a)", "kepttrue"}});
}

// The hostile-value table over every class the root binds.
TEST_F(EngineBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    // Spawning puts the actor in the tree, destroy() marks it, and purge() removes it at once
    // instead of at a later frame. The script is left holding a value whose actor is gone, which
    // is the state the table wants to try.
    const std::string actorKill = "function(a) scene:spawn(a) a:destroy() purge() end";
    // The same state for actions: the sequence takes the action over, and clearing the sequence
    // drops it while the script still holds its value.
    const std::string actionKill =
        "function(a) local s = SequenceAction() s:addAction(a) s:clearActions() end";
    // Each entry gives the class name, a function that makes an instance, and a function that ends
    // the instance's life under the script's hands, or an empty string where there is none. Camera
    // and Control are tried through a subclass, OrthographicCamera and Button. A class newly bound
    // by the root is only covered here once it has an entry of its own.
    std::vector<HostileClass> classes = {
        {"LuaManagedGarbageCollectionStrategy", "function() return LuaManagedGarbageCollectionStrategy() end",
         ""},
        {"MaxCyclesPerSecondGarbageCollectionStrategy",
         "function() return MaxCyclesPerSecondGarbageCollectionStrategy() end", ""},
        {"MaxMsPerFrameGarbageCollectionStrategy",
         "function() return MaxMsPerFrameGarbageCollectionStrategy() end", ""},
        {"LuaState", "function() return LuaState.get() end", ""},
        {"random", "function() return random(7) end", ""},
        {"Engine", "function() return engine end", ""},
        {"DebugVarsProvider", "function() return DebugVarsProvider() end", ""},
        {"SequenceAction", "function() return SequenceAction() end", actionKill},
        {"LoopAction", "function() return LoopAction() end", actionKill},
        {"FiniteLoopAction", "function() return FiniteLoopAction(2) end", actionKill},
        {"SplitAction", "function() return SplitAction() end", actionKill},
        {"TimedAction", "function() return TimedAction(1) end", actionKill},
        {"ScaleAction", "function() return ScaleAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"ScaleOffsetAction", "function() return ScaleOffsetAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"MoveAction", "function() return MoveAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"MoveOffsetAction", "function() return MoveOffsetAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"RotateAction", "function() return RotateAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"RotateOffsetAction", "function() return RotateOffsetAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"ColorAction", "function() return ColorAction(1, 0, colorf(1, 0, 0, 1)) end", actionKill},
        {"ColorOffsetAction", "function() return ColorOffsetAction(1, 0, coloroffsetf(0, 0, 0, 0)) end",
         actionKill},
        {"AlphaAction", "function() return AlphaAction(1, 0, 0.5) end", actionKill},
        {"AlphaOffsetAction", "function() return AlphaOffsetAction(1, 0, 0.5) end", actionKill},
        {"DeltaTimeAction", "function() return DeltaTimeAction(1, 0, 0.5) end", actionKill},
        {"SleepAction", "function() return SleepAction(1) end", actionKill},
        {"DestroyAction", "function() return DestroyAction(1) end", actionKill},
        {"LuaAction", "function() return LuaAction(1, function() end) end", actionKill},
        {"LuaAlphaAction", "function() return LuaAlphaAction(1, nil, function() end) end", actionKill},
        {"WorldSizeAction", "function() return WorldSizeAction(1, 0, 10) end", actionKill},
        {"ZoomFactorAction", "function() return ZoomFactorAction(1, 0, 2) end", actionKill},
        {"ZoomFactorOffsetAction", "function() return ZoomFactorOffsetAction(1, 0, 2) end", actionKill},
        {"UVAction", "function() return UVAction(1, 0) end", actionKill},
        {"WaitFrameAction", "function() return WaitFrameAction() end", actionKill},
        {"ActorBase", "function() return ActorBase() end", actorKill},
        {"SpriteActor", "function() return SpriteActor() end", actorKill},
        {"EffectActor", "function() return EffectActor() end", actorKill},
        {"ParticleSystem", "function() return ParticleSystem() end", actorKill},
        {"Game", "function() return Game() end", actorKill},
        {"WindowGame", "function() return WindowGame() end", actorKill},
        {"SingleTouchWindowGame", "function() return SingleTouchWindowGame() end", actorKill},
        {"BasicGame", "function() return BasicGame() end", actorKill},
        {"RootGame", "function() return RootGame() end", actorKill},
        {"Camera", "function() return OrthographicCamera() end", actorKill},
        {"OrthographicCamera", "function() return OrthographicCamera() end", actorKill},
        {"PerspectiveCamera", "function() return PerspectiveCamera() end", actorKill},
        {"Window", "function() return Window() end", actorKill},
        {"MoveAnchorAction", "function() return MoveAnchorAction(1, 0, v3f(1, 2, 3)) end", actionKill},
        {"MoveAnchorOffsetAction", "function() return MoveAnchorOffsetAction(1, 0, v3f(1, 2, 3)) end",
         actionKill},
        {"ChangeAnchorAction", "function() return ChangeAnchorAction(1, 0, 4, 4) end", actionKill},
        {"RootWindow", "function() return RootWindow() end", actorKill},
        {"Control", "function() return Button() end", actorKill},
        {"Label", "function() return Label() end", actorKill},
        {"Button", "function() return Button() end", actorKill},
        {"ScrollView", "function() return ScrollView() end", actorKill},
        {"Scrollbar", "function() return Scrollbar() end", actorKill},
        {"ProgressBar", "function() return ProgressBar() end", actorKill},
        {"StretchWindow", "function() return StretchWindow() end", actorKill},
        {"TextFormat", "function() return TextFormat() end", ""},
        {"Text", "function() return Text() end", actorKill},
        {"TextStyles", "function() return TextStyles.get() end", ""},
    };
    // One sprite object with one child: a small document, but enough to give the effect a tree to
    // spawn.
    const std::string effect = writeEffect(
        "hostile",
        "effect_model { frame_count: 5 frames_per_second: 10 objects { name: \"s\" kind: 1 visible: "
        "true sprite { image: \"a.png\" } children { name: \"g\" } } }");
    // The effect is reached through an actor's property, the way a script gets one, so it has
    // already been spawned by its holder when the table calls its members.
    classes.push_back({"kRXEffectResource",
                       "function() local e = EffectActor() e.effect = '" + effect + "' return e.effect end",
                       ""});
    // Copies of a built-in material, kept for the table's length: the table sets every property, and
    // the built-in ones are shared by every later drawing in the process.
    const std::string material =
        "local a = ActorBase() a.material = Material.default_transparent local m = a.material:clone()[1] "
        "hostile_materials = hostile_materials or {} hostile_materials[#hostile_materials + 1] = m ";
    classes.push_back({"Material", "function() " + material + "return m end", ""});
    classes.push_back({"MaterialProperties", "function() " + material + "return m.properties end", ""});
    classes.push_back({"MaterialBinding", "function() return ActorBase().material_binding end", ""});
    const HostileReport report = runHostileTable(L, classes);
    // Comparing the whole list, and not just its size, makes a failing run print the entries.
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // The two lower bounds keep the table honest: if classes or members stopped being found, the
    // failure list would stay empty while far less was tried.
    EXPECT_GT(report.members, 600) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 20000);
    // Only the entries every class shares are written by hand.
    for (const std::string& member : report.unsigned_members) {
        // Keeps what follows the first colon, so 'ActorBase:__eq' becomes '__eq'. A name without a
        // colon is kept whole, because npos + 1 wraps to 0.
        const std::string name = member.substr(member.find(':') + 1);
        // rfind with position 0 can only match at the start, so this is a prefix test: it accepts
        // names such as _isOwned and _isConst.
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0) << member;
    }
    // One ordinary frame after all those calls: the engine has to be able to carry on with
    // whatever state they left in it.
    step(0.016);
}

// A headless ES 2.0 context with the engine package's shaders and the built-in materials, as the
// shader renderer has them; what the test loaded goes before the context does.
class ES20Context : public HeadlessGLTest {
protected:
    // Runs before the rest of EngineBindingsFixture::SetUp, which calls its base first. The
    // context and the built-in materials therefore exist by the time the Lua state and the engine
    // are set up.
    void SetUp() override {
        HeadlessGLTest::SetUp();
        // The free functions below cannot use the fixture's kWidth and kHeight and have their own
        // constants with these values. A change of the context's size stops the test here instead
        // of showing up as wrong pixels.
        ASSERT_EQ(kWidth, 64);
        ASSERT_EQ(kHeight, 32);
        engine::Resources& resources = engine::Resources::instance();
        // What earlier tests of the process loaded is forgotten: loads that failed before the
        // materials existed, and textures made while no context was current (they draw black).
        resources.unloadAll();
        resources.flush();
        ASSERT_TRUE(FolderArchonDb::mountFolder("engine", std::string(sourceDir()) + "/demo/engine"));
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(resources);
    }
    // EngineBindingsFixture::TearDown calls its base last, so the actors are destroyed and the Lua
    // state is shut down by now. What they held can be released here while the GL context still
    // exists.
    void TearDown() override {
        engine::Resources& resources = engine::Resources::instance();
        resources.unloadAll();
        resources.flush();
        HeadlessGLTest::TearDown();
    }
};

using ScenePixelsTest = EngineBindingsFixture<ES20Context>;

// The frame of the headless context.
constexpr int kFrameWidth = 64;
// Together with the width this must equal the fixture's size, which ES20Context::SetUp asserts.
// The reference pictures are computed for the same 64 by 32 pixels.
constexpr int kFrameHeight = 32;

// The sprites of the scene, as they stand once their actions have run.
struct Sprite {
    // Only for the reader of the table: the reference picture is made without it.
    const char* label;
    // The centre in world units. x and y place the square, and z only decides the order of
    // blending, lowest first.
    Vector3<float> location;
    Vector2<float> size;  // as drawn: the sprite's size times its scale
    // Colour not multiplied by its alpha; the reference does that when it blends.
    Color<float> color;
};
// The starting values with the finished actions applied. Red has moved from (-12, 0) to (-10, 2),
// blue's green channel has risen from 0 to 0.5, green's alpha has fallen from 0.7 to 0.5, and
// yellow's 8 x 8 has been scaled by (2, 1) to 16 x 8. The sprite called doomed is absent because
// its action destroys it. A change to the script's scene or to buildNatively() has to be carried
// over here.
const Sprite kFinalSprites[] = {
    {"red", {-10, 2, 1}, {20, 16}, {1, 0, 0, 0.8F}},
    {"blue", {8, -4, -1}, {24, 10}, {0, 0.5F, 1, 0.6F}},
    {"green", {20, 6, 2}, {10, 30}, {0, 1, 0, 0.5F}},
    {"yellow", {-24, -8, 0.5F}, {16, 8}, {1, 1, 0, 0.9F}},
};

// A script builds the scene from description tables, gives its sprites actions and script tables,
// and lets the frames run them.
constexpr const char* kScriptScene = R"lua(
local function life(name)
  local ticked = false
  return {
    initialize = function(t, a) note('initialize ' .. name .. ' [' .. a.label .. ']') end,
    created = function(t, a) note('created ' .. a.label) end,
    tick = function(t, a, dt) if not ticked then ticked = true note('tick ' .. a.label) end end,
    destroy = function(t, a) note('destroy ' .. a.label) end,
  }
end
local descriptions = {
  {label = 'red', location = v3f(-12, 0, 1), color = colorf(1, 0, 0, 0.8), texture = 'builtin://white'},
  {label = 'blue', location = v3f(8, -4, -1), color = colorf(0, 0, 1, 0.6), texture = 'builtin://white'},
  {label = 'green', location = v3f(20, 6, 2), color = colorf(0, 1, 0, 0.7), texture = 'builtin://white'},
  {label = 'yellow', location = v3f(-24, -8, 0.5), color = colorf(1, 1, 0, 0.9), texture = 'builtin://white'},
  {label = 'doomed', location = v3f(0, 0, 3), color = colorf(1, 1, 1, 0.5), texture = 'builtin://white'},
}
local sizes = {v2f(20, 16), v2f(24, 10), v2f(10, 30), v2f(8, 8), v2f(30, 30)}
local sprites = {}
for i, description in ipairs(descriptions) do
  local s = SpriteActor()
  s.lua = life(description.label)
  sprites[description.label] = scene:spawn(s, description)
  s.size = sizes[i]
end
sprites.red:addAction(MoveAction(0.5, InterpAction.Lerp, v3f(-10, 2, 1)))
sprites.blue:addAction(ColorAction(0.5, InterpAction.Lerp, colorf(0, 0.5, 1, 0.6)))
sprites.green:addAction(AlphaAction(0.5, InterpAction.Smooth, 0.5))
local grow = SequenceAction()
grow:addAction(SleepAction(0.25))
grow:addAction(ScaleAction(0.25, InterpAction.Ramp, v3f(2, 1, 1)))
sprites.yellow:addAction(grow)
sprites.doomed:addAction(DestroyAction(0.5))
)lua";

// The same scene made natively.
void buildNatively(engine::ActorBase* scene) {
    using namespace engine::actions;
    // Repeats the script's descriptions and sizes in the same order. The order matters, because
    // the actions below are given out by index, 0 for red up to 4 for doomed.
    const struct {
        const char* label;
        Vector3<float> location;
        Vector2<float> size;
        Color<float> color;
    } start[] = {
        {"red", {-12, 0, 1}, {20, 16}, {1, 0, 0, 0.8F}},
        {"blue", {8, -4, -1}, {24, 10}, {0, 0, 1, 0.6F}},
        {"green", {20, 6, 2}, {10, 30}, {0, 1, 0, 0.7F}},
        {"yellow", {-24, -8, 0.5F}, {8, 8}, {1, 1, 0, 0.9F}},
        {"doomed", {0, 0, 3}, {30, 30}, {1, 1, 1, 0.5F}},
    };
    // Borrowed pointers: each sprite is moved into spawn(), and the scene's tree owns it from then
    // on.
    std::vector<engine::SpriteActor*> sprites;
    for (const auto& s : start) {
        engine::ActorDescription description;
        description.label = s.label;
        description.location = s.location;
        description.color = s.color;
        description.texture = "builtin://white";

        sprites.push_back(
            engine::ActorBase::spawn(scene, std::make_unique<engine::SpriteActor>(), description));
        // Set after spawning, as the script does, so that both scenes go through the same sequence
        // of calls.
        sprites.back()->setSize(s.size);
    }
    (void)sprites[0]->addAction(std::make_unique<MoveAction>(0.5F, 0, Vector3<float>(-10, 2, 1)));
    (void)sprites[1]->addAction(std::make_unique<ColorAction>(0.5F, 0, Color<float>(0, 0.5F, 1, 0.6F)));
    (void)sprites[2]->addAction(std::make_unique<AlphaAction>(0.5F, 1, 0.5F));
    // Waits 0.25 seconds and then scales for 0.25, so yellow finishes at 0.5 like the others. The
    // bare integers in these actions pair with the script's names: 0 with InterpAction.Lerp, 1
    // with Smooth and 2 with Ramp.
    auto grow = std::make_unique<engine::actions::SequenceAction>();
    (void)grow->addAction(std::make_unique<SleepAction>(0.25F));
    (void)grow->addAction(std::make_unique<ScaleAction>(0.25F, 2, Vector3<float>(2, 1, 1)));
    (void)sprites[3]->addAction(std::move(grow));
    (void)sprites[4]->addAction(std::make_unique<DestroyAction>(0.5F));
}

// Draws the scene once, outside the engine's own frames, and returns the resulting picture. The
// camera keeps the scene it is given here, so a later engine frame would see it too.
os::display::Pixels draw(engine::OrthographicCamera& camera, engine::ActorBase* scene) {
    camera.setScene(scene);
    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::RenderBatch batch;
    generator.generate(batch, camera);
    // Created directly, because the fixture has the engine draw through the recording renderer,
    // which leaves no pixels to read.
    engine::renderer::OpenGLES20Renderer renderer;
    renderer.execute(batch);
    // Must follow execute(), which fills the framebuffer. Rows come bottom up, and the reference
    // counts y upwards to match.
    return os::display::readFramebuffer(0, 0, kFrameWidth, kFrameHeight);
}

// Pixels of `frame` that differ by more than 3 in a colour channel from numpy's composite of the
// final sprites (translucent squares blended back to front over the clear colour, in pixels: the
// camera shows one world unit a pixel, centred); pixels within a hundredth of an edge are left out.
int wrongPixels(const os::display::Pixels& frame, int& compared) {
    // The sprite table is written out as Python source, so the reference always works from the
    // same numbers as kFinalSprites.
    std::ostringstream script;
    // Nine significant digits are enough to give any float back exactly; the stream's default of
    // six is not.
    script.precision(9);
    script << "import numpy as np\nW, H = " << kFrameWidth << ", " << kFrameHeight << "\nsprites = [\n";
    for (const Sprite& s : kFinalSprites) {
        script << "  (" << s.location.x << ", " << s.location.y << ", " << s.location.z << ", " << s.size.x
               << ", " << s.size.y << ", " << s.color.r << ", " << s.color.g << ", " << s.color.b << ", "
               << s.color.a << "),\n";
    }
    // Works at pixel centres, with the world's origin in the middle of the frame. Red, for
    // example, is 20 wide around x -10 and 16 high around y 2, so it covers columns from 12 to 32
    // and rows from 10 to 26. Sorting by z blends blue first, then yellow, red and green. The
    // background has to equal the clear colour that both tests give their cameras.
    script << R"(]
image = np.zeros((H, W, 3))
image[:, :] = [0.1, 0.2, 0.3]
near = np.zeros((H, W), bool)
ys, xs = np.mgrid[0:H, 0:W] + 0.5
for x, y, z, w, h, r, g, b, a in sorted(sprites, key=lambda s: s[2]):
    x0, x1 = x - w / 2 + W / 2, x + w / 2 + W / 2
    y0, y1 = y - h / 2 + H / 2, y + h / 2 + H / 2
    inside = (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)
    near |= (np.minimum(np.abs(xs - x0), np.abs(xs - x1)) < 0.01) | (np.minimum(np.abs(ys - y0), np.abs(ys - y1)) < 0.01)
    image[inside] = np.array([r, g, b]) * a + image[inside] * (1 - a)
out = np.rint(image * 255).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 3))))
)";
    // One word for each pixel, bottom row first: 'r,g,b' in 0 to 255, or -1 for a pixel too near
    // an edge to judge.
    std::istringstream reference(runPython(script.str()));
    // The margin of 3 allows for rounding in the renderer's arithmetic and in the framebuffer. The
    // present sprites all have their edges on whole pixel boundaries while centres lie at halves,
    // so no pixel is marked as too near.
    return countMismatches(reference, frame, kFrameWidth, kFrameHeight, 3, compared, 0);
}

TEST_F(ScenePixelsTest, AScriptBuiltSceneDrawsAsTheSameSceneBuiltNatively) {
    // Lets the steps of 0.25 seconds through whole, so four of them add up to the full second the
    // actions are given.
    engine.setDeltaTimeCap(1.0F);
    // A second parent beside the fixture's scene, under the same root, so the same frames drive
    // both sets of sprites.
    engine::ActorBase* const native =
        engine::ActorBase::spawn(engine.getRoot(), std::make_unique<engine::ActorBase>());
    // It gets no scene yet. draw() gives it one after the frames have run, first the scripted and
    // then the native one.
    auto* const camera =
        engine::ActorBase::spawn(engine.getRoot(), std::make_unique<engine::OrthographicCamera>());
    // 64 by 32 world units on as many pixels makes one unit one pixel, which the reference relies
    // on.
    camera->setWorldSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
    camera->setViewportSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
    // Wide enough for every sprite: their z values run from -1 to 3.
    camera->setClippingPlanes({-10, 10});
    camera->setClearColorOn(true);
    camera->setClearDepthOn(true);
    camera->setClearColor({0.1F, 0.2F, 0.3F, 1.0F});
    ASSERT_EQ(run(kScriptScene), "");
    buildNatively(native);
    // One second in all. The actions are over after half of it, and the remaining steps leave time
    // for the destroyed sprites to be removed from the tree.
    for (int i = 0; i < 4; ++i) {
        step(0.25);
    }
    // The brackets are empty because initialize runs before the description is applied, while
    // created already sees the label. Each table notes its first tick only. The native sprites
    // have no script tables and so add nothing to the list.
    EXPECT_EQ(notes(), (std::vector<std::string>{
                           "initialize red []", "created red", "initialize blue []", "created blue",
                           "initialize green []", "created green", "initialize yellow []", "created yellow",
                           "initialize doomed []", "created doomed", "tick red", "tick blue", "tick green",
                           "tick yellow", "tick doomed", "destroy doomed"}));
    // Five sprites were spawned under each parent, and doomed has been removed.
    EXPECT_EQ(scene->getNumOwned(), 4U);
    EXPECT_EQ(native->getNumOwned(), 4U);

    // The two drawings can share one framebuffer, because the camera clears colour and depth
    // before each and the first picture has already been read out.
    const os::display::Pixels scripted = draw(*camera, scene);
    const os::display::Pixels built = draw(*camera, native);
    ASSERT_EQ(scripted.width, kWidth);
    ASSERT_EQ(built.width, kWidth);
    // Counts colour channels, not pixels, and allows no difference at all: both pictures come from
    // the same renderer and camera, so equal scenes must give equal bytes. The margin is kept for
    // the comparison with numpy.
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                different += scripted.at(x, y)[c] != built.at(x, y)[c] ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(different, 0);
    int compared = 0;
    EXPECT_EQ(wrongPixels(scripted, compared), 0);
    // More than 1024 of the 2048 pixels must really have been compared; otherwise a reference full
    // of skipped pixels would pass.
    EXPECT_GT(compared, kWidth * kHeight / 2);
}

// The camera a script makes and sets up draws the scene as numpy says; a render target it asks for
// is kept, and dropped when it asks again with false.
TEST_F(ScenePixelsTest, AScriptMadeCameraDrawsTheSceneAsNumpySays) {
    engine.setDeltaTimeCap(1.0F);
    ASSERT_EQ(run(kScriptScene), "");
    // The frame after its spawning initialises the camera, so it is set up after that.
    ASSERT_EQ(run("camera = OrthographicCamera() engine:getRoot():spawn(camera)"), "");
    step(0.25);
    // Becomes v2f(64, 32), used for both the world and the viewport, so this camera too shows one
    // unit a pixel.
    const std::string size = "v2f(" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + ")";
    ASSERT_EQ(run("camera.world_size = " + size + " camera.viewport_size = " + size +
                  " camera.clipping_planes = v2f(-10, 10) camera.clear_color_on = true"
                  " camera.clear_depth_on = true camera.clear_color = colorf(0.1, 0.2, 0.3, 1)"),
              "");
    // With the step before, this gives the same full second as in the native comparison, so
    // kFinalSprites describes this scene as well.
    for (int i = 0; i < 3; ++i) {
        step(0.25);
    }
    // Given only now: the frames above draw through the recording renderer, and the picture is this
    // test's own draw below.
    ASSERT_EQ(run("camera.scene = scene"), "");
    // The global keeps the camera alive, so the reference stays valid after its stack slot is
    // popped.
    lua_getglobal(L, "camera");
    auto& camera = krlb::check<engine::OrthographicCamera&>(L, -1);
    lua_pop(L, 1);
    // Shows that the property reached the native camera. It has to be asked here, because draw()
    // sets the scene itself.
    EXPECT_EQ(camera.getScene(), scene);
    const os::display::Pixels frame = draw(camera, scene);
    int compared = 0;
    EXPECT_EQ(wrongPixels(frame, compared), 0);
    EXPECT_GT(compared, kWidth * kHeight / 2);

    // The cases share one camera and depend on their order: on twice, then the instance, then off.
    // The first accepts either rawequal or ==, so two reads may give different Lua values as long
    // as they compare equal.
    expectResults({
        {"camera.render_to_texture_on = true local first = camera.render_to_texture_target "
         "camera.render_to_texture_on = true return rawequal(first, camera.render_to_texture_target) or "
         "first == camera.render_to_texture_target",
         "true"},
        {"return camera:getRenderToTextureInstance() ~= nil", "true"},
        {"camera.render_to_texture_on = false return tostring(camera.render_to_texture_on) .. ' ' .. "
         "tostring(camera:getRenderToTextureInstance())",
         "false nil"},
    });
}

// Files a script loads by URI: a 2 x 2 picture (top row red, green; bottom row blue, white) and a
// unit quad whose texture coordinates run from (0, 0) at its lower left corner.
class ScriptDrawingTest : public ScenePixelsTest {
protected:
    // The base comes first, since it unloads all resources and mounts the engine package; the
    // files here are added to that.
    void SetUp() override {
        ScenePixelsTest::SetUp();
        (void)writePicture(m_dir.file("checker.png"),
                           "[[[255, 0, 0, 255], [0, 255, 0, 255]], [[0, 0, 255, 255], [255, 255, 255, 255]]]",
                           "PNG32:");
        (void)m_dir.write("quad.obj",
                          "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
        ASSERT_TRUE(FolderArchonDb::mountFolder("scenefiles", m_dir.path()));
    }

    // What the host records once it has made its context: this one draws into framebuffers.
    ScopedDeviceSetting m_framebuffers{"opengl.framebuffer_object_supported", true};
    // A member, so the folder outlasts TearDown, which unloads what was loaded from it.
    TempDir m_dir;
};

// Two cameras a script makes: one draws a textured quad and a two-triangle dynamic mesh, each with a
// material the script composes, into a render target; the other draws a tinted sprite showing that
// target over the whole screen. The triangles' colours are ones the target's 16-bit texels hold
// exactly, so that no driver's rounding of drawn colours shows.
constexpr const char* kScriptDrawing = R"lua(
offscreen = ActorBase() scene:spawn(offscreen)
onscreen = ActorBase() scene:spawn(onscreen)

local builder = ShaderMaterialBuilder()
local textured = builder:loadGPUProgram('engine://shader/es20/default.vert', {},
  'engine://shader/es20/default.frag', {}, {})
builder:bindGPUProgram(textured, builder:addRenderPass(), {is_default = true})
local texturedMaterial = builder:commit()
local colored = builder:loadGPUProgram('engine://shader/es20/default_notex.vert',
  {compile_defines = {'VARYING_COLOR'}}, 'engine://shader/es20/default_notex.frag',
  {compile_defines = {'VARYING_COLOR'}}, {})
builder:bindGPUProgram(colored, builder:addRenderPass(),
  {vertex_description = 'vertex<f32,3>|color<f32,4>', is_default = true})
local coloredMaterial = builder:commit()

local picture = TextureResource.load('scenefiles://checker.png')
picture.filter = TextureResource.Filter_Nearest
local quad = ActorBase()
offscreen:spawn(quad, {location = v3f(-16, 0, 0), scale = v3f(16, 16, 1)})
quad:setMesh(Resources.get():load('scenefiles://quad.obj', MeshResource.class_info()))
quad:setMaterial(texturedMaterial)
quad:setTexture(picture)

local mesh = DynamicMeshResource.load(DynamicMeshResource.load_uri)
mesh:reset(VertexDescription.VertexColor, DynamicMeshResource.TriangleList, 6)
local corners = {{2, -14}, {20, -14}, {2, 4}, {30, 14}, {22, 14}, {30, -6}}
for i, c in ipairs(corners) do
  local v = DynamicMeshVertex()
  v.location = v3f(c[1], c[2], 0)
  v.color = i <= 3 and colorf(1, 39 / 63, 0, 1) or colorf(6 / 31, 51 / 63, 12 / 31, 1)
  mesh:add(v)
end
mesh:flush()
local triangles = ActorBase()
offscreen:spawn(triangles)
triangles:setMesh(mesh)
triangles:setMaterial(coloredMaterial)

target = OrthographicCamera() engine:getRoot():spawn(target)
screen = OrthographicCamera() engine:getRoot():spawn(screen)
)lua";

// Each camera shows the frame's 64 x 32 pixels one world unit a pixel; the first clears to the scene
// colour and draws into a texture, the second clears to black.
constexpr const char* kScriptCameras = R"lua(
for _, c in ipairs({target, screen}) do
  c.world_size = v2f(64, 32) c.viewport_size = v2f(64, 32) c.clipping_planes = v2f(-10, 10)
  c.clear_color_on = true c.clear_depth_on = true
end
target.clear_color = colorf(0.1, 0.2, 0.3, 1)
screen.clear_color = colorf(0, 0, 0, 1)
target.render_to_texture_on = true
local shown = SpriteActor()
onscreen:spawn(shown, {color = colorf(1, 1, 0.5, 1)})
shown.size = v2f(64, 32)
shown:setTexture(target:getRenderToTextureInstance())
)lua";

// Covers the whole path a script can take: its own materials and meshes, a texture from a file, a
// camera drawing into a texture, and a second camera showing that texture.
TEST_F(ScriptDrawingTest, ScriptMadeMeshesMaterialsAndCamerasDrawThroughARenderTargetAsNumpySays) {
    engine.setDeltaTimeCap(1.0F);
    ASSERT_EQ(run(kScriptDrawing), "");
    // The frame after their spawning initialises the cameras, so they are set up after that.
    step(0.25);
    ASSERT_EQ(run(kScriptCameras), "");
    // Gives the sprite that kScriptCameras has just spawned a frame of its own before it is drawn.
    step(0.25);
    // Given only now: the frames above draw through the recording renderer.
    ASSERT_EQ(run("target.scene = offscreen screen.scene = onscreen"), "");
    // Both cameras stay in Lua globals, so the references remain good after the two stack slots
    // are popped.
    lua_getglobal(L, "target");
    auto& target = krlb::check<engine::OrthographicCamera&>(L, -1);
    lua_getglobal(L, "screen");
    auto& screen = krlb::check<engine::OrthographicCamera&>(L, -1);
    lua_pop(L, 2);

    // Starts only now, so it catches what is printed while the batch is built and executed. That
    // list has to stay empty.
    const dbg::PrintCapture capture;
    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::RenderBatch batch;
    // Both cameras go into one batch, the target first: the screen camera's sprite shows the
    // texture that the target camera fills, so the other order would show it before this drawing
    // reached it.
    generator.generate(batch, target);
    generator.generate(batch, screen);
    engine::renderer::OpenGLES20Renderer renderer;
    renderer.execute(batch);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
    // Holds what the screen camera drew; the target camera's picture is seen only through the
    // sprite's texture.
    const os::display::Pixels frame = os::display::readFramebuffer(0, 0, kFrameWidth, kFrameHeight);
    ASSERT_EQ(frame.width, kFrameWidth);

    // numpy's picture, rows bottom up as the frame reads them, pixel centres at half units. The
    // target keeps 16-bit RGB (its clear colour is opaque), and the screen sprite tints what it shows.
    std::istringstream reference(runPython(R"(
import numpy as np
W, H = 64, 32
ys, xs = np.mgrid[0:H, 0:W] + 0.5
image = np.zeros((H, W, 3))
image[:, :] = [0.1, 0.2, 0.3]
near = np.zeros((H, W), bool)
# The quad: 16 x 16 centred at (-16, 0), the picture upright on it, texel by nearest texel.
picture = np.array([[[1, 0, 0], [0, 1, 0]], [[0, 0, 1], [1, 1, 1]]], float)
x0, y0 = -16 - 8 + W / 2, -8 + H / 2
u, v = (xs - x0) / 16, (ys - y0) / 16
inside = (u > 0) & (u < 1) & (v > 0) & (v < 1)
column = np.clip(np.floor(u * 2), 0, 1).astype(int)
row = 1 - np.clip(np.floor(v * 2), 0, 1).astype(int)
image[inside] = picture[row, column][inside]
near |= (np.abs(u * 2 - np.rint(u * 2)) * 8 < 0.01) | (np.abs(v * 2 - np.rint(v * 2)) * 8 < 0.01)
# The triangles, each in one colour.
for corners, color in (([(2, -14), (20, -14), (2, 4)], [1, 39 / 63, 0]), ([(30, 14), (22, 14), (30, -6)], [6 / 31, 51 / 63, 12 / 31])):
    p = [(x + W / 2, y + H / 2) for x, y in corners]
    distances = []
    for (ax, ay), (bx, by) in zip(p, p[1:] + p[:1]):
        distances.append(((bx - ax) * (ys - ay) - (by - ay) * (xs - ax)) / np.hypot(bx - ax, by - ay))
    d = np.array(distances)
    inside = np.all(d > 0, axis=0) | np.all(d < 0, axis=0)
    near |= np.any(np.abs(d) < 0.01, axis=0)
    image[inside] = color
levels = np.array([31, 63, 31])
image = np.rint(image * levels) / levels * [1, 1, 0.5]
out = np.rint(image * 255).astype(int)
print(' '.join('-1' if n else ','.join(map(str, p)) for n, p in zip(near.ravel(), out.reshape(-1, 3))))
)"));
    // As an example of the reference, the clear colour (0.1, 0.2, 0.3) is kept by the target as
    // 3/31, 13/63 and 9/31. The sprite's tint then halves the blue, and the screen is expected to
    // show 25, 53, 37.
    int compared = 0;
    // Skipped pixels come from the first triangle's slanted edge, which lies on x + y = 6 and so
    // runs straight through pixel centres, where either side could win. The reference leaves out
    // that whole line across the frame, not just the edge.
    EXPECT_EQ(countMismatches(reference, frame, kFrameWidth, kFrameHeight, 3, compared), 0);
    // At least three quarters of the frame, more than 1536 of 2048 pixels, must have been compared
    // for the result to count.
    EXPECT_GT(compared, kFrameWidth * kFrameHeight * 3 / 4);
}

}  // namespace
}  // namespace kr::test
