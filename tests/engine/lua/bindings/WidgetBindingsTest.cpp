#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Vector2.h"
#include "engine/scene/input/TouchEvent.h"
#include "krlb/Error.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using engine::input::TouchEvent;

// Script errors reported while it lives.
class ScriptErrors {
public:
    ScriptErrors() : m_previous(krlb::scriptErrorCallback) {
        s_errors = &m_errors;
        krlb::scriptErrorCallback = [](const char* text) { s_errors->emplace_back(text); };
    }
    ~ScriptErrors() {
        krlb::scriptErrorCallback = m_previous;
        s_errors = nullptr;
    }
    ScriptErrors(const ScriptErrors&) = delete;
    ScriptErrors& operator=(const ScriptErrors&) = delete;

    [[nodiscard]] const std::vector<std::string>& errors() const { return m_errors; }

private:
    static inline std::vector<std::string>* s_errors = nullptr;
    krlb::ErrorCallback m_previous;
    std::vector<std::string> m_errors;
};

class WidgetBindingsTest : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        krlb::push(L, engine.getRoot());
        lua_setglobal(L, "root");
    }

    // A screen made by the script: a window game under the root game whose root window is seen
    // through a UI camera of 320 x 480 units centred on the game (one unit a point of the view),
    // and a button of 100 x 50 at the game's centre.
    void makeScreen() {
        ASSERT_EQ(run("game = WindowGame() root:spawn(game) "
                      "camera = OrthographicCamera() game:spawn(camera) "
                      "camera.world_size = v2f(320, 480) camera.screen_size = v2f(320, 480) "
                      "camera.viewport_size = v2f(320, 480) camera.clipping_planes = v2f(-100, 100) "
                      "window = game:getWindow() camera.scene = window window.camera = camera "
                      "button = Button() window:spawn(button) button.size = v2f(100, 50) "
                      "calls = {}"),
                  "");
    }

    // A touch at (x, y) of the game's space, queued as the touch mapper queues it.
    TouchEvent* touchStart(float x, float y) {
        auto touch = std::make_unique<TouchEvent>();
        touch->setType(TouchEvent::TouchStart);
        touch->setLocation(screen(x, y));
        touch->setLastLocation(screen(x, y));
        return engine.addInputEvent(std::move(touch));
    }
    static void endTouch(TouchEvent* touch, float x, float y) {
        touch->setType(TouchEvent::TouchEnd);
        touch->setLocation(screen(x, y));
    }
    static Vector2<float> screen(float x, float y) { return {x / 320.0F, y / 480.0F}; }

    static constexpr double kFrame = 1.0 / 64.0;

    // The layouts of the tests, mounted once for the process as "widgetlayouts": "bind/screen.json"
    // (two layers, a dummy, a name given twice and a nested "bind/inner.json").
    static void SetUpTestSuite() {
        static const TempDir folder;
        folder.write("bind/inner.json", R"({"layers": {}, "controls": [{"Name": "knob", "Type": 3}]})");
        folder.write("bind/screen.json", R"({"layers": {}, "controls": [
            {"Name": "panel", "Type": 9, "Layer": "main", "Size": {"x": 200, "y": 100}},
            {"Name": "ok", "Type": 3, "Layer": "main", "Owner": "panel", "Size": {"x": 40, "y": 20}},
            {"Name": "title", "Type": 5},
            {"Name": "marker", "Type": 1, "Is Dummy": true, "Layer": "main", "Position": {"x": 3, "y": 4, "z": 5},
             "Size": {"x": 6, "y": 7}, "Anchor Local": 4, "Anchor Owner": 8, "Anchor Offset": {"x": 1, "y": 2, "z": 0}},
            {"Name": "inner", "Type": 8, "Layout Control Archon Path": "bind/inner.json"},
            {"Name": "ok", "Type": 3, "Layer": "other", "Size": {"x": 30, "y": 10}}]})");
        static const auto mounted = FolderArchonDb::mountFolder("widgetlayouts", folder.path());
        ASSERT_NE(mounted, nullptr);
    }

    // Lua: a new instance of the screen's layout.
    static std::string loadLayout() {
        return "Resources.get():load('widgetlayouts://bind/screen.json', UILayoutResource.class_info(), nil)";
    }
};

TEST_F(WidgetBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const std::string actorKill = "function(a) scene:spawn(a) a:destroy() purge() end";
    const std::string actionKill =
        "function(a) local s = SequenceAction() s:addAction(a) s:clearActions() end";
    const HostileReport report = runHostileTable(
        L, {
               {"Window", "function() return Window() end", actorKill},
               {"MoveAnchorAction", "function() return MoveAnchorAction(1, 0, v3f(1, 2, 3)) end", actionKill},
               {"MoveAnchorOffsetAction", "function() return MoveAnchorOffsetAction(1, 0, v3f(1, 2, 3)) end",
                actionKill},
               {"ChangeAnchorAction", "function() return ChangeAnchorAction(1, 0, 4, 4, v3f(1, 2, 3)) end",
                actionKill},
               {"RootWindow", "function() return RootWindow() end", actorKill},
               {"Control", "function() return Button() end", actorKill},
               {"Label", "function() local l = Label() scene:spawn(l) return l end",
                "function(l) l:destroy() purge() end"},
               {"Button", "function() return Button() end", actorKill},
               // Spawned, so that the view has its content, its camera and bars to work on.
               {"ScrollView",
                "function() local v = ScrollView() scene:spawn(v) v.size = v2f(100, 100) "
                "v.content_size = v2f(100, 300) local b = Scrollbar() scene:spawn(b) "
                "v.vertical_scrollbar = b return v, b end",
                "function(v) v:destroy() purge() end"},
               {"Scrollbar", "function() local b = Scrollbar() scene:spawn(b) return b end",
                "function(b) b:destroy() purge() end"},
               {"ProgressBar", "function() local p = ProgressBar() scene:spawn(p) return p end",
                "function(p) p:destroy() purge() end"},
               {"UIDescription", "function() return " + loadLayout() + ":getDummy('marker') end"},
               {"UILayoutResource", "function() return " + loadLayout() + " end"},
               {"StretchWindow", "function() local w = StretchWindow() scene:spawn(w) return w end",
                "function(w) w:destroy() purge() end"},
           });
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 320) << report.calls << " calls, " << report.mustRaise << " had to raise";
    EXPECT_GT(report.mustRaise, 5000);
    for (const std::string& member : report.unsigned_members) {
        const std::string name = member.substr(member.find(':') + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0) << member;
    }
    step(kFrame);
}

TEST_F(WidgetBindingsTest, ClassesConstantsAndTheAnchorTable) {
    expectResults({
        {"return Anchor.Anchor_TR .. Anchor.TR .. Anchor.Unknown .. Anchor.Anchor_Unknown", "6699"},
        {"local n = 0 for k, v in pairs(Anchor) do n = n + 1 end return n", "20"},
        {"return Anchor.TL .. Anchor.L .. Anchor.BL .. Anchor.T .. Anchor.C .. Anchor.B .. Anchor.R .. "
         "Anchor.BR",
         "01234578"},
        {"return Window.DragSnapToLocation .. Window.DragByOffset .. Window.DragXAxisOnly .. "
         "Window.DragYAxisOnly .. Window.DragLeftDiagonalOnly .. Window.DragRightDiagonalOnly",
         "012345"},
        // Each widget is of its own class, under its bases; constructors ignore their arguments.
        {"return Button.exact_cast(Button(1, 'x')) ~= nil and Control.fast_cast(Button()) ~= nil and "
         "Window.fast_cast(ProgressBar()) ~= nil and SpriteActor.fast_cast(RootWindow()) ~= nil and "
         "Window.exact_cast(Button()) == nil and Control.fast_cast(Window()) == nil",
         "true"},
        {"return ScrollView.exact_cast(ScrollView({})) ~= nil and Scrollbar.exact_cast(Scrollbar()) ~= nil",
         "true"},
        {"return InterpAction.fast_cast == nil or true", "true"},
        // The window game's window reaches scripts under its own class now.
        {"local g = WindowGame() scene:spawn(g) return RootWindow.exact_cast(g:getWindow()) ~= nil", "true"},
    });
    EXPECT_NE(run("return Control()"), "");
    expectResults({
        {"local w = Window() w.drag_behavior = 2.9 return w.drag_behavior", "2"},
        {"local w = Window() w.draggable = 1 w.blocks_input_to_children = 'x' w.receive_input = nil "
         "return tostring(w.draggable) .. tostring(w.blocks_input_to_children) .. tostring(w.receive_input)",
         "truetruefalse"},
        {"local r = RootWindow() r.allows_all_mouse_events = false return tostring(r.camera) .. "
         "tostring(r.allows_all_mouse_events)",
         "nilfalse"},
        {"local r = RootWindow() local c = OrthographicCamera() r.camera = c return rawequal(r.camera, c)",
         "true"},
        {"return tostring(Window():getRootWindow())", "nil"},
        // Spawning initialises the widget: its flags start over, its slots stay.
        {"local w = Button() local f = function() end w.on_enter = f w.draggable = true "
         "w.receive_input = false w.drag_behavior = 3 w.blocks_input_to_children = true w.enabled = false "
         "enables = 0 w.on_enable = function() enables = enables + 1 end scene:spawn(w) "
         "return tostring(w.draggable) .. tostring(w.receive_input) .. w.drag_behavior .. "
         "tostring(w.blocks_input_to_children) .. tostring(w.enabled) .. enables .. "
         "tostring(rawequal(w.on_enter, f))",
         "falsetrue0falsetrue0true"},
        {"local w = Window() window = RootWindow() scene:spawn(window) window:spawn(w) "
         "return rawequal(w:getRootWindow(), window) and window:getRootWindow() == nil",
         "true"},
    });
}

// Anchored places come from the anchor points: the owner's (its half size) less the window's plus
// the offset, for an owner of 200 x 100 and a window of 20 x 10.
TEST_F(WidgetBindingsTest, AnchorTablesSetTheAnchorAndMoveTheWindow) {
    ASSERT_EQ(run("owner = Window() scene:spawn(owner) owner.size = v2f(200, 100) "
                  "w = Window() owner:spawn(w) w.size = v2f(20, 10) "
                  "function place() local p = w.location return p.x .. ' ' .. p.y .. ' ' .. p.z end "
                  "function anchored() local a = w.anchor return a.local_anchor .. ' ' .. a.owner_anchor "
                  ".. ' ' .. a.offset.x .. ' ' .. a.offset.y .. ' ' .. a.offset.z end"),
              "");
    expectResults({
        // Top-left on top-left: (-100, 50) - (-10, 5) + (3, -4).
        {"w.anchor = {local_anchor = Anchor.TL, owner_anchor = Anchor.TL, offset = v3f(3, -4, 2)} "
         "return place()",
         "-87 41 2"},
        {"return anchored()", "0 0 3 -4 2"},
        // The array form and the keys give the same anchoring.
        {"w.anchor = {Anchor.C, Anchor.C, v3f(0, 10, 0)} local a = place() .. anchored() "
         "w.anchor = {local_anchor = 4, owner_anchor = 4, offset = v3f(0, 10, 0)} "
         "return tostring(a == place() .. anchored()) .. ' ' .. a",
         "true 0 10 04 4 0 10 0"},
        // Bottom-right on right: (100, 0) - (10, -5).
        {"w.anchor = {Anchor.BR, Anchor.R} return place()", "90 5 0"},
        // A partial table starts from the default anchor, not from the window's.
        {"w.anchor = {local_anchor = 4} return anchored()", "4 9 0 0 0"},
        // Fields of the wrong kind are passed over; a numeric string counts.
        {"w.anchor = {local_anchor = 'x', owner_anchor = '4', offset = {1, 2, 3}} return anchored()",
         "9 4 0 0 0"},
        {"w.anchor = {local_anchor = 'x', 2, 3, v3f(1, 1, 1)} return anchored()", "2 3 1 1 1"},
        {"w.anchor = {offset = {}, nil, nil, v3f(1, 2, 3)} return anchored()", "9 9 1 2 3"},
        // Each read is a new table, and changing one moves nothing.
        {"w.anchor = {Anchor.TL, Anchor.TL} local a, b = w.anchor, w.anchor a.local_anchor = 8 "
         "a.offset.x = 50 return tostring(a ~= b) .. ' ' .. anchored() .. ' ' .. place()",
         "true 0 0 0 0 0 -90 45 0"},
    });
    EXPECT_NE(run("w.anchor = 5"), "");
    EXPECT_NE(run("Window.anchor = {}"), "");
}

TEST_F(WidgetBindingsTest, AnchorActionsMoveTheAnchorOverTheirDuration) {
    ASSERT_EQ(run("owner = Window() scene:spawn(owner) owner.size = v2f(200, 100) "
                  "w = Window() owner:spawn(w) w.size = v2f(20, 10) "
                  "w.anchor = {Anchor.C, Anchor.C, v3f(0, 0, 0)} "
                  "w:addAction(MoveAnchorAction(0.5, InterpAction.Lerp, v3f(40, 20, 0)))"),
              "");
    for (int i = 0; i < 40; ++i) {
        step(kFrame);
    }
    expectResults({
        {"local a = w.anchor return a.offset.x .. ' ' .. a.offset.y .. ' ' .. w.location.x", "40 20 40"},
        {"w:addAction(MoveAnchorOffsetAction(0.25, 0, v3f(-10, 0, 0))) return 0", "0"},
    });
    for (int i = 0; i < 40; ++i) {
        step(kFrame);
    }
    expectResults({
        {"return w.anchor.offset.x", "30"},
        {"w:addAction(ChangeAnchorAction(0.25, 0, Anchor.TL, Anchor.TL, v3f(1, 2, 0))) return 0", "0"},
    });
    for (int i = 0; i < 40; ++i) {
        step(kFrame);
    }
    expectResults({
        {"local a = w.anchor return a.local_anchor .. a.owner_anchor .. ' ' .. a.offset.x .. ' ' .. "
         "a.offset.y",
         "00 1 2"},
        {"return ChangeAnchorAction(1, 0, 4, 4) ~= nil", "true"},
    });
    const std::string noMatch = "no matching overloaded function";
    EXPECT_NE(run("ChangeAnchorAction(1, 0, 4, 4, 5)").find(noMatch), std::string::npos);
    EXPECT_NE(run("ChangeAnchorAction(1, 0, 4)").find(noMatch), std::string::npos);
    EXPECT_NE(run("ChangeAnchorAction(1, 0, 4, 4, {1, 2, 3})").find(noMatch), std::string::npos);
    EXPECT_NE(run("MoveAnchorAction(1, 0, {})"), "");
}

// A script hangs a function on the button; a touch queued into the engine, as the touch mapper
// queues it, reaches it through the window game's root window.
TEST_F(WidgetBindingsTest, AButtonsSlotsHearTheTouchesQueuedIntoTheEngine) {
    makeScreen();
    expectResults({
        {"return tostring(button.on_enter) .. tostring(button.on_release) .. tostring(button.on_drag)",
         "nilnilnil"},
        {"local f = function() end button.on_hover = f return rawequal(button.on_hover, f)", "true"},
    });
    ASSERT_EQ(run("button.on_hover = nil "
                  "function count(set) local n = 0 for e in set:all() do n = n + 1 end return n end "
                  "button.on_enter = function(w, touches, dt) calls[#calls + 1] = 'enter ' .. "
                  "tostring(rawequal(w, button)) .. ' ' .. tostring(touches:_isConst()) "
                  ".. ' ' .. count(touches) .. ' ' .. string.format('%.4f', dt) end "
                  "button.on_release = function(w, touches, dt) calls[#calls + 1] = 'release ' .. "
                  "tostring(Button.exact_cast(w) ~= nil) end"),
              "");
    TouchEvent* const touch = touchStart(10, 5);
    step(kFrame);
    endTouch(touch, 12, 5);
    step(kFrame);
    expectResults({{"return table.concat(calls, ', ')", "enter true true 1 0.0156, release true"}});

    // A touch beside the button reaches no slot.
    ASSERT_EQ(run("calls = {}"), "");
    TouchEvent* const beside = touchStart(100, 100);
    step(kFrame);
    endTouch(beside, 100, 100);
    step(kFrame);
    expectResults({{"return #calls", "0"}});

    // A slot that raises is reported once a touch, and the button goes on working.
    const ScriptErrors errors;
    ASSERT_EQ(run("button.on_enter = function() error('boom') end"), "");
    for (int i = 0; i < 2; ++i) {
        TouchEvent* const again = touchStart(0, 0);
        step(kFrame);
        endTouch(again, 0, 0);
        step(kFrame);
    }
    ASSERT_EQ(errors.errors().size(), 2U);
    EXPECT_NE(errors.errors()[0].find("boom"), std::string::npos) << errors.errors()[0];
    expectResults({{"return table.concat(calls, ', ')", "release true, release true"}});
}

TEST_F(WidgetBindingsTest, EnablingAControlCallsItsSlotsOnChangesOnly) {
    ASSERT_EQ(
        run("b = Button() scene:spawn(b) calls = {} "
            "b.on_enable = function(...) calls[#calls + 1] = 'enable ' .. select('#', ...) .. ' ' .. "
            "tostring(rawequal((...), b)) .. ' ' .. tostring(b.receive_input) end "
            "b.on_disable = function(c) calls[#calls + 1] = 'disable ' .. tostring(b.receive_input) end"),
        "");
    expectResults({
        {"b.enabled = true return #calls", "0"},
        {"b.enabled = false b.enabled = false return tostring(b.enabled) .. ' ' .. table.concat(calls, ', ')",
         "false disable false"},
        {"calls = {} b.enabled = 1 return table.concat(calls, ', ')", "enable 1 true true"},
    });
}

// The fill grows from the bar's left edge: a bar of 200 x 20 at a quarter has a fill of 50 x 20.
TEST_F(WidgetBindingsTest, ProgressIsClampedAndSizesTheFill) {
    ASSERT_EQ(run("bar = ProgressBar() scene:spawn(bar) bar.size = v2f(200, 20)"), "");
    expectResults({
        {"return Window.exact_cast(bar:getProgressWindow()) ~= nil", "true"},
        {"bar.progress = 0.25 local s = bar:getProgressWindow().size return bar.progress .. ' ' .. s.x .. ' "
         "' "
         ".. s.y .. ' ' .. tostring(bar:getProgressWindow().hidden)",
         "0.25 50 20 false"},
        {"bar.progress = 7 return bar.progress .. ' ' .. bar:getProgressWindow().size.x", "1 200"},
        {"bar.progress = -3 return bar.progress .. ' ' .. tostring(bar:getProgressWindow().hidden)",
         "0 true"},
        {"bar.progress = 0 / 0 return bar.progress", "0"},
        {"return tostring(ProgressBar():getProgressWindow())", "nil"},
    });
}

// A view of 100 x 100 over a content of 100 x 300: percent p puts the content at oy = 200 p.
TEST_F(WidgetBindingsTest, ScrollViewsAndScrollbars) {
    ASSERT_EQ(run("view = ScrollView() scene:spawn(view) view.size = v2f(100, 100) "
                  "view.content_size = v2f(100, 300) bar = Scrollbar() scene:spawn(bar) "
                  "bar.size = v2f(10, 100) bar.handle.size = v2f(10, 20)"),
              "");
    expectResults({
        {"return tostring(view.vertical_scrollbar) .. tostring(view.horizontal_scrollbar)", "nilnil"},
        {"view.vertical_scrollbar = bar return rawequal(view.vertical_scrollbar, bar)", "true"},
        {"return tostring(RootWindow.exact_cast(view.content_view) ~= nil) .. ' ' .. "
         "tostring(Control.fast_cast(bar.handle) ~= nil and Scrollbar.fast_cast(bar.handle) == nil)",
         "true true"},
        {"view:setVerticalScrollPercent(0.25) return view:getVerticalScrollPercent() .. ' ' .. "
         "view.content_view.anchor.offset.y",
         "0.25 50"},
        // Without re-laying out, the handle stays where the last percent put it.
        {"local y = bar.handle.location.y view:setVerticalScrollPercent(0.75, false) "
         "return tostring(y == bar.handle.location.y) .. ' ' .. view:getVerticalScrollPercent()",
         "true 0.75"},
        {"local y = bar.handle.location.y view:setVerticalScrollPercent(0.75, true) "
         "return tostring(y ~= bar.handle.location.y)",
         "true"},
        {"view:setHorizontalScrollPercent(0.5) return view:getHorizontalScrollPercent()", "1"},
        {"view.vertical_scrollbar = nil return tostring(view.vertical_scrollbar)", "nil"},
        // Views into the widget's storage, which follow it; the content is resized by the setter.
        {"local s = view.content_size view.content_size = v2f(100, 400) "
         "return s.y .. ' ' .. view.content_view.size.y",
         "400 400"},
        {"local i = bar.handle_inset bar.handle_inset = v2f(2, 3) return i.x .. ' ' .. i.y", "2 3"},
        {"view.background_color = colorf(0.25, 0.5, 0.75, 1) local c = view.background_color c.r = 1 "
         "return view.background_color.r .. ' ' .. view.background_color.b",
         "0.25 0.75"},
        {"view.allows_vertical_movement = false return tostring(view.allows_vertical_movement) .. "
         "tostring(view.allows_horizontal_movement)",
         "falsetrue"},
    });
    const std::string noMatch = "no matching overloaded function";
    EXPECT_NE(run("view:setVerticalScrollPercent(0.5, 1)").find(noMatch), std::string::npos);
    EXPECT_NE(run("view:setVerticalScrollPercent()").find(noMatch), std::string::npos);
    EXPECT_NE(run("view:setHorizontalScrollPercent('x')").find(noMatch), std::string::npos);
    EXPECT_NE(run("view.vertical_scrollbar = view"), "");
    EXPECT_NE(run("view.content_size = v3f(1, 2, 3)"), "");
    // A view is const: a change through it would pass over the setter, and so the content's size.
    EXPECT_NE(run("view.content_size.x = 5"), "");
    EXPECT_NE(run("bar.handle_inset.x = 5"), "");
}

// A layout spawned by a script: its windows by name under their own classes, a name given twice
// holding the later window, a nested layout's windows under "<control>_<name>", layers compared
// exactly, and its dummies as descriptions that scripts read and do not change.
TEST_F(WidgetBindingsTest, LayoutsSpawnTheirWindowsByNameAndShowTheirDummies) {
    ASSERT_EQ(run("layout = " + loadLayout() +
                  " "
                  "function names(t) local keys = {} for k in pairs(t) do keys[#keys + 1] = k end "
                  "table.sort(keys) return table.concat(keys, ' ') end"),
              "");
    expectResults({
        {"return tostring(UILayoutResource.exact_cast(layout) ~= nil) .. ' ' .. "
         "tostring(Resource.fast_cast(layout) ~= nil)",
         "true true"},
        {"all = layout:spawnAll(scene) return names(all)", "inner inner_knob ok panel title"},
        {"return tostring(Button.exact_cast(all.ok) ~= nil) .. ' ' .. all.ok.size.x .. ' ' .. "
         "tostring(rawequal(all.ok:getOwner(), scene)) .. ' ' .. tostring(Text.exact_cast(all.title) ~= nil) "
         ".. "
         "' ' .. tostring(Window.exact_cast(all.panel) ~= nil) .. ' ' .. "
         "tostring(rawequal(all.inner_knob:getOwner(), all.inner))",
         "true 30 true true true true"},
        // Each spawn makes new windows.
        {"local again = layout:spawnAll(scene) return tostring(again.ok ~= all.ok) .. ' ' .. names(again)",
         "true inner inner_knob ok panel title"},
        {"local main = layout:spawnLayer(scene, 'main') return names(main) .. ' ' .. main.ok.size.x .. ' ' "
         ".. "
         "tostring(rawequal(main.ok:getOwner(), main.panel))",
         "ok panel 40 true"},
        {"return names(layout:spawnLayer(scene, ''))", "inner inner_knob title"},
        {"return names(layout:spawnLayer(scene, 'Main')) .. '|' .. names(layout:spawnLayer(scene, 5))", "|"},
        // A dummy is never spawned, and a spawnable control is no dummy.
        {"return tostring(layout:getDummy('ok')) .. ' ' .. tostring(layout:getDummy('absent'))", "nil nil"},
        {"local d = layout:getDummy('marker') local a, b = d.location, d.location a.x = 50 "
         "local anchor = d.anchor return tostring(rawequal(a, b)) .. ' ' .. b.x .. ' ' .. d.location.x .. ' "
         "' "
         ".. d.location.y .. ' ' .. d.location.z .. ' ' .. d.size.x .. ' ' .. d.size.y .. ' ' .. "
         "d.world_location.x .. ' ' .. anchor.local_anchor .. ' ' .. anchor.owner_anchor .. ' ' .. "
         "anchor.offset.x .. ' ' .. anchor.offset.y",
         "false 3 3 4 5 6 7 0 4 8 1 2"},
        // What a script does to a description it got changes no later one.
        {"local d = layout:getDummy('marker') d.size.x = 99 return layout:getDummy('marker').size.x", "6"},
    });
    for (const char* bad :
         {"layout:getDummy('marker').size = v2f(1, 1)", "layout:getDummy('marker').location = 1",
          "layout:spawnAll()", "layout:spawnAll(v3f(1, 2, 3))", "layout:spawnLayer(scene)",
          "layout:spawnLayer(scene, {})", "layout:getDummy()", "UILayoutResource()", "UIDescription()"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
    EXPECT_NE(run("layout:getDummy('marker').size = v2f(1, 1)").find("non-writable"), std::string::npos);
    expectResults({{"return layout:getDummy('marker').size.x", "6"}});
}

// The options table of a stretch window starts from the defaults each time it is set, and reads back
// whole.
TEST_F(WidgetBindingsTest, StretchWindowOptionsStartFromTheDefaults) {
    ASSERT_EQ(run("w = StretchWindow(1, 2) scene:spawn(w) "
                  "function show(o) local keys = {} for k in pairs(o) do keys[#keys + 1] = k end "
                  "table.sort(keys) local out = {} for _, k in ipairs(keys) do local v = o[k] "
                  "if type(v) == 'userdata' then v = v.x .. ',' .. v.y end "
                  "out[#out + 1] = k .. '=' .. tostring(v) end return table.concat(out, ' ') end"),
              "");
    expectResults({
        {"return show(w.options)",
         "auto_tile_edges=false bottom_height=0 fill_center=true horizontal_only=false left_width=0 "
         "mid_height=0 mid_width=0 nominal_texture_size=0,0 right_width=0 suppress_warnings=false "
         "top_height=0 "
         "window_size=0,0"},
        {"w.options = {window_size = v2f(64, 32), nominal_texture_size = v2f(16, 16), left_width = 4, "
         "mid_width = 8, right_width = 4, top_height = 5, mid_height = 6, bottom_height = 5, fill_center = "
         "false, "
         "horizontal_only = true, suppress_warnings = true, auto_tile_edges = true} "
         "return show(w.options) .. ' ' .. w.size.x .. ',' .. w.size.y",
         "auto_tile_edges=true bottom_height=5 fill_center=false horizontal_only=true left_width=4 "
         "mid_height=6 mid_width=8 nominal_texture_size=16,16 right_width=4 suppress_warnings=true "
         "top_height=5 "
         "window_size=64,32 64,32"},
        // Without a window size the window keeps its size, which the options report.
        {"w.options = {fill_center = false} return show(w.options)",
         "auto_tile_edges=false bottom_height=0 fill_center=false horizontal_only=false left_width=0 "
         "mid_height=0 mid_width=0 nominal_texture_size=0,0 right_width=0 suppress_warnings=false "
         "top_height=0 "
         "window_size=64,32"},
        {"w.options = {} return tostring(w.options.fill_center) .. ' ' .. w.options.left_width", "true 0"},
        // Fields of another kind keep their defaults; numeric strings are numbers.
        {"w.options = {left_width = 'x', mid_width = '3', fill_center = 0, window_size = v3f(1, 2, 3), "
         "nominal_texture_size = {8, 8}, horizontal_only = 'yes'} return show(w.options)",
         "auto_tile_edges=false bottom_height=0 fill_center=true horizontal_only=false left_width=0 "
         "mid_height=0 mid_width=3 nominal_texture_size=0,0 right_width=0 suppress_warnings=false "
         "top_height=0 "
         "window_size=64,32"},
        {"local a, b = w.options, w.options a.window_size.x = 1 return tostring(a ~= b) .. ' ' .. "
         "w.options.window_size.x",
         "true 64"},
        {"return tostring(StretchWindow.exact_cast(w) ~= nil) .. ' ' .. tostring(Control.fast_cast(w) ~= "
         "nil)",
         "true true"},
    });
    for (const char* bad : {"w.options = 5", "w.options = nil", "StretchWindow.options = {}"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
}

}  // namespace
}  // namespace kr::test
