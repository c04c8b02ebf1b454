// Spawning a layout's controls: what each type builds and which properties it takes, owners and the
// names map, layers, dummies, background sizing, factories, nested layouts (and one that holds
// itself), texture paths, and the loaders that hand out layouts and instances.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/RootWindow.h"
#include "engine/ui/Button.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/ScrollbarHandle.h"
#include "engine/ui/StretchWindow.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayoutControlFactory.h"
#include "engine/ui/UILayoutResource.h"
#include "engine/ui/UILayoutResourceInstance.h"
#include "engine/ui/UILayoutResourceJsonParser.h"
#include "os/display/HeadlessGLContext.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::UILayoutResourceInstance;
using WidgetMap = UILayoutResourceInstance::WidgetMap;

// A headless context (textures are real GL textures), the engine's shaders and a folder of layouts
// and textures mounted as "layoutspawn".
class LayoutContext : public ::testing::Test {
protected:
    // The context is made current first because loading a texture creates a real GL texture.
    // Default materials left in the process-wide resources are unloaded before the shader loaders
    // go in, so they are built again through these loaders.
    void SetUp() override {
        context = kr::test::makeCurrentGLContext(16, 16);
        ASSERT_NE(context, nullptr);
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", "material/default_.*");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "engine", std::string(kr::test::sourceDir()) + "/demo/engine"));
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(resources);
        // The picture's array has 2 rows and 6 columns, so its texture is 6 wide and 2 high. The
        // tests recognise this picture by its texture size of (6, 2).
        std::filesystem::create_directories(dir.file("spawn/tex"));
        (void)kr::test::writePicture(dir.file("spawn/tex/a.png"), "np.full((2, 6, 3), 9)", "PNG24:");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("layoutspawn", dir.path()));
    }
    void TearDown() override {
        engine::Resources& resources = engine::Resources::instance();
        resources.unloadAll();
        // Unloading and flushing happen while the context still exists; it is released last.
        resources.flush();
        context.reset();
    }

    kr::test::TempDir dir;
    std::unique_ptr<os::display::HeadlessGLContext> context;
};

// Adds a scene to the GL context, with one window as the parent for spawned controls. Layouts and
// instances are collected in members, so what a test spawned from stays alive until the test ends.
class LayoutSpawn : public kr::test::BasicSceneFixture<LayoutContext> {
protected:
    void SetUp() override {
        kr::test::BasicSceneFixture<LayoutContext>::SetUp();
        parent = spawn<engine::Window>(root());
        // Later expectations are worked out from this size, such as the corner at (160, -240) and
        // the half height of 240.
        parent->setSize({320, 480});
    }

    // An instance over a layout parsed from `json`, kept by the fixture.
    UILayoutResourceInstance& instanceOf(const std::string& json) {
        const auto layout =
            engine::UILayoutResourceJsonParser::parseBytes(nullptr, json, "test://layout.json");
        // ASSERT cannot be used in a function that returns a value, so a failed parse is noted and
        // an instance over a null layout is made; such an instance refuses to spawn.
        EXPECT_NE(layout, nullptr) << json;
        layouts.push_back(layout);
        // The vector holds pointers, so references handed out earlier stay valid when it grows.
        instances.push_back(std::make_unique<UILayoutResourceInstance>(nullptr, layout));
        return *instances.back();
    }

    // Spawns every control of `controls` (the inside of the array) under the parent.
    WidgetMap spawnControls(const std::string& controls) {
        WidgetMap names;
        WidgetMap auxiliary;
        // The controls are wrapped in a layout without layers, and the array's order is the order
        // of spawning. A control can therefore name as its owner or view what stands before it.
        EXPECT_TRUE(instanceOf(R"({"layers": {}, "controls": [)" + controls + "]}")
                        .spawnAll(parent, &names, &auxiliary));
        EXPECT_TRUE(auxiliary.empty());
        return names;
    }

    // Names come out in the map's own order, which the expected lists take to be alphabetical.
    static std::vector<std::string> keys(const WidgetMap& names) {
        std::vector<std::string> out;
        for (const auto& entry : names) {
            out.push_back(entry.first);
        }
        return out;
    }

    engine::Window* parent = nullptr;
    std::vector<std::shared_ptr<engine::UILayoutResource>> layouts;
    std::vector<std::unique_ptr<UILayoutResourceInstance>> instances;
};

TEST_F(LayoutSpawn, EachTypeBuildsItsWidgetWithItsProperties) {
    // The errors go to standard output, so capturing starts before the spawn. Order in this list
    // matters: early and lost name widgets that stand further down and so are not there yet, while
    // notview and nocontent name a box that exists but is not a scroll view.
    testing::internal::CaptureStdout();
    WidgetMap names = spawnControls(R"(
        {"Name": "early", "Type": 1, "Owner": "box"},
        {"Name": "lost", "Type": 7, "Scrollbar View Name": "list"},
        {"Name": "box", "Type": 9, "Size": {"x": 10, "y": 10}},
        {"Name": "props", "Type": 3, "Label": "Props!", "Position": {"x": 1, "y": 2, "z": 3},
         "Rotation": {"x": 0, "y": 0, "z": 90}, "Scale": {"x": 2, "y": 2, "z": 1}, "Color": {"r": 1, "g": 0.5, "b": 0, "a": 1},
         "Force Color": true, "Hidden": true, "Hidden Recursive": true, "Size": {"x": 30, "y": 12},
         "Anchor Local": 9, "Anchor Owner": 9, "Receives Input": true, "Blocks Input": true, "Is Draggable": true,
         "Drag Behavior": 2, "Enabled": false},
        {"Name": "plain", "Type": 1, "Size": {"x": 8, "y": 6}, "Anchor Local": 8, "Anchor Owner": 8},
        {"Name": "later", "Type": 3, "Hide on Start": true},
        {"Name": "bar", "Type": 4, "Size": {"x": 100, "y": 10}, "Progress Bar Progress": 1.5,
         "Progress Bar Color": {"r": 0, "g": 1, "b": 0, "a": 1}, "Progress Bar Force Color": true,
         "Progress Bar Texture Path": "spawn/tex/a.png"},
        {"Name": "list", "Type": 6, "Size": {"x": 100, "y": 100}, "Scroll Content Size": {"x": 100, "y": 300},
         "Scroll Allow Vertical Movement": true, "Scroll Background Color": {"r": 1, "g": 1, "b": 0, "a": 1},
         "Texture Path": "spawn/tex/a.png"},
        {"Name": "items", "Type": 10, "Scroll Content View Name": "list", "Size": {"x": 100, "y": 400}},
        {"Name": "vbar", "Type": 7, "Scrollbar View Name": "list", "Scrollbar Type": 1, "Scrollbar Inset": {"x": 2, "y": 3},
         "Scrollbar Handle Size": {"x": 6, "y": 12}, "Scrollbar Handle Texture Path": "spawn/tex/a"},
        {"Name": "hbar", "Type": 7, "Scrollbar View Name": "list", "Scrollbar Type": 2},
        {"Name": "notview", "Type": 7, "Scrollbar View Name": "box"},
        {"Name": "nocontent", "Type": 10, "Scroll Content View Name": "box"},
        {"Name": "quiet", "Type": 5, "Apply Texture": false, "Style": "s", "Text Key": "k", "Text Height": 12,
         "Drop Shadow": true, "Size": {"x": 99, "y": 99}},
        {"Name": "custom", "Type": 5, "Use Custom": true, "Custom": "h\u00e9llo", "Text Key": "k"},
        {"Name": "frame", "Type": 13, "Size": {"x": 30, "y": 20}, "Texture Path": "spawn/tex/a.png",
         "Stretch Window Nominal Texture Size": {"x": 12, "y": 12}, "Stretch Window Left Width": 4,
         "Stretch Window Mid Width": 4, "Stretch Window Right Width": 4, "Stretch Window Auto Tile Edges": true},
        {"Name": "spot", "Type": 1, "Is Dummy": true},
        {"Name": "nothing", "Type": 2}, {"Name": "nothing", "Type": 12}, {"Name": "nothing", "Type": 0}
    )");
    // The output is compared whole, so an additional message would fail the test. The control that
    // stands before its owner, early, is skipped without a message here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Could not find list for lost\nError: Could not find box for notview\n"
              "Error: Could not find box for nocontent\n");
    // The keys are checked before the lookups, because operator[] adds an entry for a name it does
    // not find.
    EXPECT_EQ(keys(names), (std::vector<std::string>{"bar", "box", "custom", "frame", "hbar", "items",
                                                     "later", "list", "plain", "props", "quiet", "vbar"}));
    // A control before its owner, the dummy and the types without a builder make nothing.
    std::size_t children = parent->getAllOwned().size();
    // Twelve names are registered, and items belongs to the scroll view as its content, which
    // leaves eleven. The scroll bars that found no view have left no widget under the parent
    // either.
    EXPECT_EQ(children, 11U) << "every registered widget but the content window";

    auto* const props = engine::Button::exact_cast(names["props"]);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->getLabel(), "Props!");
    // Both anchors are 9 here, and the position arrives as written; with 8 and 8, as on plain
    // below, it is moved to a corner of the parent.
    EXPECT_EQ(props->getLocation(), Vector3<float>(1, 2, 3));
    EXPECT_NEAR(props->getRotation().z, 90, 1e-4);
    EXPECT_EQ(props->getScale(), Vector3<float>(2, 2, 1));
    EXPECT_EQ(props->getColor(), Color<float>(1, 0.5F, 0, 1));
    EXPECT_TRUE(props->getForceColor());
    EXPECT_TRUE(props->getHiddenFlag() && props->getHiddenRecursive());
    EXPECT_EQ(props->getSize(), Vector2<float>(30, 12));
    EXPECT_TRUE(props->getReceiveInput() && props->getBlocksInputToChildren() && props->isDraggable());
    EXPECT_EQ(props->getDragBehavior(), 2);
    EXPECT_TRUE(props->isEnabled()) << "the enabled flag is not applied";

    auto* const plain = engine::Window::exact_cast(names["plain"]);
    ASSERT_NE(plain, nullptr);
    // Without a label of its own a control takes its name as the label.
    EXPECT_EQ(plain->getLabel(), "plain");
    // Half of 320 x 480 gives (160, -240). The window's own half size of 4 x 3 is multiplied by a
    // scale of 0 and adds nothing.
    EXPECT_EQ(plain->getLocation(), Vector3<float>(160, -240, 0))
        << "anchored in the parent's corner; its own corner is scaled by the absent scale, 0";
    EXPECT_FALSE(plain->getReceiveInput());
    EXPECT_EQ(plain->getScale(), Vector3<float>(0, 0, 0)) << "an absent scale is applied as it is";
    EXPECT_TRUE(engine::Button::exact_cast(names["later"])->getHiddenRecursive()) << "hidden on start";

    auto* const bar = engine::ProgressBar::exact_cast(names["bar"]);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getProgress(), 1.0F) << "clamped by the bar";
    ASSERT_NE(bar->getProgressWindow(), nullptr);
    EXPECT_EQ(bar->getProgressWindow()->getColor(), Color<float>(0, 1, 0, 1));
    EXPECT_TRUE(bar->getProgressWindow()->getForceColor());
    // The progress bar's texture path ends up on its progress window; the size (6, 2) identifies
    // the picture.
    EXPECT_EQ(bar->getProgressWindow()->getMaterialBinding()->getTexture(0)->getSize(), Vector2<int>(6, 2));

    auto* const list = engine::ScrollView::exact_cast(names["list"]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(names["items"], list->getContentView());
    // The list asked for a content height of 300, and items, spawned after it, replaces that with
    // its own 400.
    EXPECT_EQ(list->getContentSize(), Vector2<float>(100, 400)) << "the content window's size";
    EXPECT_TRUE(list->getAllowsVerticalMovement());
    EXPECT_FALSE(list->getAllowsHorizontalMovement());
    EXPECT_EQ(list->getBackgroundColor(), Color<float>(1, 1, 0, 1));
    const auto listTexture = list->getMaterialBinding()->getTexture(0);
    EXPECT_TRUE(!listTexture || listTexture->getSize() != Vector2<int>(6, 2))
        << "a scroll view has no texture step";
    auto* const vbar = engine::Scrollbar::exact_cast(names["vbar"]);
    auto* const hbar = engine::Scrollbar::exact_cast(names["hbar"]);
    ASSERT_TRUE(vbar && hbar);
    EXPECT_EQ(list->getVerticalScrollbar(), vbar);
    EXPECT_EQ(list->getHorizontalScrollbar(), hbar) << "a bar type of 2 is horizontal";
    EXPECT_EQ(vbar->getHandleInset(), Vector2<float>(2, 3));
    ASSERT_NE(vbar->getHandle(), nullptr);
    // The handle's path has no extension and still finds the same picture.
    EXPECT_EQ(vbar->getHandle()->getMaterialBinding()->getTexture(0)->getSize(), Vector2<int>(6, 2));

    auto* const quiet = engine::Text::exact_cast(names["quiet"]);
    auto* const custom = engine::Text::exact_cast(names["custom"]);
    ASSERT_TRUE(quiet && custom);
    // The style (a name no database knows here) is the drawing test's to show.
    EXPECT_TRUE(quiet->getFx().drop_shadow);
    EXPECT_EQ(quiet->getOptions().height, 12);
    EXPECT_EQ(quiet->getOptions().tab_spacing, 0) << "the options as read, absent integers 0";
    EXPECT_TRUE(quiet->getText().toUtf8String().empty()) << "apply texture false sets no text";
    EXPECT_NE(quiet->getSize(), Vector2<float>(99, 99)) << "a text's size follows its text";
    // The custom text wins over the text key. The JSON escape becomes the two UTF-8 bytes c3 a9,
    // and the hex escape in the expected literal ends there because l is not a hex digit.
    EXPECT_EQ(custom->getText().toUtf8String(), "h\xc3\xa9llo");

    auto* const frame = engine::StretchWindow::exact_cast(names["frame"]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getSize(), Vector2<float>(30, 20));
    // The control's size is copied into the options as the window size. The absent fill flag reads
    // as false, yet warnings are suppressed although the layout says nothing about them.
    EXPECT_EQ(frame->getOptions().window_size, Vector2<float>(30, 20));
    EXPECT_EQ(frame->getOptions().nominal_texture_size, Vector2<float>(12, 12));
    EXPECT_EQ(frame->getOptions().mid_width, 4);
    EXPECT_TRUE(frame->getOptions().auto_tile_edges);
    EXPECT_FALSE(frame->getOptions().fill_center);
    EXPECT_TRUE(frame->getOptions().suppress_warnings);
    EXPECT_EQ(frame->getMaterialBinding()->getTexture(0)->getSize(), Vector2<int>(6, 2));
}

TEST_F(LayoutSpawn, OwnersAndNamesFollowFileOrderAndLayersMatchExactly) {
    // The twins share a name but differ in type and layer, so the cast of a map entry tells which
    // of them it holds. Their layer names differ in case alone.
    UILayoutResourceInstance& instance = instanceOf(R"({"layers": {}, "controls": [
        {"Name": "twin", "Type": 3, "Layer": "a"},
        {"Name": "twin", "Type": 1, "Layer": "A"},
        {"Name": "child", "Type": 1, "Owner": "twin", "Layer": "a"},
        {"Name": "spot", "Type": 1, "Is Dummy": true, "Position": {"x": 1, "y": 2, "z": 3}, "Size": {"x": 4, "y": 5}},
        {"Name": "spot", "Type": 3, "Is Dummy": true, "Position": {"x": 9, "y": 9, "z": 9}}]})");
    WidgetMap names;
    WidgetMap auxiliary;
    // A layer no control has is not an error: the call succeeds and spawns nothing.
    ASSERT_TRUE(instance.spawnLayer(parent, "nope", &names, &auxiliary));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(parent->getAllOwned().empty());
    ASSERT_TRUE(instance.spawnAll(parent, &names, &auxiliary));
    EXPECT_EQ(keys(names), (std::vector<std::string>{"child", "twin"}));
    // The second twin replaces the first in the names map before child looks up its owner, so the
    // parent owns two widgets and the child sits under the window.
    EXPECT_EQ(parent->getAllOwned().size(), 2U) << "both twins spawn; the child goes under the later";
    EXPECT_NE(engine::Window::exact_cast(names["twin"]), nullptr) << "the later twin";
    EXPECT_EQ(names["child"]->getOwner(), names["twin"]);

    // A caller's own entries count as owners; a layer is matched exactly.
    WidgetMap fresh{{"twin", parent}};
    ASSERT_TRUE(instance.spawnLayer(parent, "a", &fresh, &auxiliary));
    EXPECT_EQ(keys(fresh), (std::vector<std::string>{"child", "twin"}));
    // The caller's twin entry pointed to the parent; the spawned button has overwritten it by the
    // time the child looks for its owner. The window twin in layer A was not spawned.
    EXPECT_NE(engine::Button::exact_cast(fresh["twin"]), nullptr);
    EXPECT_EQ(fresh["child"]->getOwner(), fresh["twin"]) << "the twin of layer a spawned first";

    // Dummies: the instance's own copies, the first of a name.
    engine::UILayout::UIDescription* const spot = instance.getDummy("spot");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->position, Vector3<float>(1, 2, 3));
    EXPECT_EQ(spot->size, Vector2<float>(4, 5));
    // The pointer reaches the instance's own copy, so the change is seen by the next getDummy
    // while control 3 of the layout, the first spot, keeps its position. The second spot, at (9,
    // 9, 9), is not what the name gives.
    spot->position = {7, 7, 7};
    EXPECT_EQ(instance.getDummy("spot")->position, Vector3<float>(7, 7, 7));
    EXPECT_EQ(instance.getLayout()->getControls()[3]->position, Vector3<float>(1, 2, 3))
        << "the layout's stays";
    // An ordinary control is not found as a dummy, even though its name exists.
    EXPECT_EQ(instance.getDummy("twin"), nullptr);
    EXPECT_EQ(instance.getDummy("none"), nullptr);

    // The refusals.
    EXPECT_FALSE(instance.spawnAll(nullptr, &names, &auxiliary));
    EXPECT_FALSE(instance.spawnAll(parent, nullptr, &auxiliary));
    EXPECT_FALSE(instance.spawnLayer(parent, "a", &names, nullptr));
    // An instance without a layout can be constructed; it refuses when asked to spawn.
    UILayoutResourceInstance empty(nullptr, nullptr);
    EXPECT_FALSE(empty.spawnAll(parent, &names, &auxiliary));
}

TEST_F(LayoutSpawn, BackgroundTypesSizeByTheParentOfTheCall) {
    struct Case {
        int type;
        Vector2<float> size;
        Vector3<float> location;
    };
    // Type 1 takes the parent's whole size and zeroes x and y; 2 takes the width and keeps height
    // and y; 3 takes the height and keeps width and x. Types 4 and 5 take the full width and half
    // the height, 480 / 2 = 240, centred at +120 and -120. Type 6 changes nothing, and z stays 3
    // throughout.
    const std::vector<Case> cases = {
        {1, {320, 480}, {0, 0, 3}},   {2, {320, 30}, {0, 9, 3}},     {3, {50, 480}, {7, 0, 3}},
        {4, {320, 240}, {0, 120, 3}}, {5, {320, 240}, {0, -120, 3}}, {6, {50, 30}, {7, 9, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Under an owner: the parent of the call still gives the size.
        WidgetMap names = spawnControls(R"({"Name": "owner", "Type": 1, "Size": {"x": 10, "y": 10}},
            {"Name": "bg", "Type": 1, "Owner": "owner", "Background Type": )" +
                                        std::to_string(c.type) + R"(, "Size": {"x": 50, "y": 30},
             "Position": {"x": 7, "y": 9, "z": 3}, "Anchor Local": 9, "Anchor Owner": 9})");
        auto* const bg = engine::Window::exact_cast(names["bg"]);
        ASSERT_NE(bg, nullptr);
        // Sizing by the owner instead would give values derived from 10 x 10.
        EXPECT_EQ(bg->getSize(), c.size);
        EXPECT_EQ(bg->getLocation(), c.location);
    }
    // A parent without a size sizes nothing.
    auto* const sizeless = spawn<engine::ActorBase>(root());
    WidgetMap names;
    WidgetMap auxiliary;
    ASSERT_TRUE(instanceOf(R"({"layers": {}, "controls": [{"Name": "bg", "Type": 1, "Background Type": 1,
        "Size": {"x": 50, "y": 30}, "Position": {"x": 7, "y": 9, "z": 3}}]})")
                    .spawnAll(sizeless, &names, &auxiliary));
    ASSERT_NE(engine::Window::exact_cast(names["bg"]), nullptr);
    // Type 1 would fill a sized parent, but a plain actor has no size to take, so size and
    // position stay as written.
    EXPECT_EQ(engine::Window::exact_cast(names["bg"])->getSize(), Vector2<float>(50, 30));
    EXPECT_EQ(names["bg"]->getLocation(), Vector3<float>(7, 9, 3));
}

// Makes buttons for its type and notes what it was asked.
class ButtonFactory : public engine::UILayoutControlFactory {
public:
    explicit ButtonFactory(int type) : m_type(type) {}

    engine::ActorBase* create(const engine::UILayout::UIDescription& description,
                              engine::ActorBase* owner) override {
        created.push_back(description.name);
        return engine::ActorBase::spawn(owner, std::make_unique<engine::Button>());
    }
    void finish(engine::ActorBase* widget, const engine::UILayout::UIDescription& description,
                engine::ActorBase* given) override {
        // The label is recorded beside the name to show whether the common properties were already
        // applied. Entries of finished and givens are added together, so the same index speaks of
        // the same widget.
        finished.push_back(description.name + " " + widget->getLabel());
        givens.push_back(given);
    }
    [[nodiscard]] int type() const override { return m_type; }

    std::vector<std::string> created;
    std::vector<std::string> finished;
    std::vector<engine::ActorBase*> givens;

private:
    int m_type;
};

TEST_F(LayoutSpawn, FactoriesTakeTheirTypeBeforeTheBuiltInBuilders) {
    const auto custom = std::make_shared<ButtonFactory>(42);
    // Type 1 already has a built-in builder, and two factories claim it, so the test covers both a
    // factory against the builder and the first factory against the second.
    const auto windows = std::make_shared<ButtonFactory>(1);
    const auto second = std::make_shared<ButtonFactory>(1);
    UILayoutResourceInstance& instance = instanceOf(R"({"layers": {}, "controls": [
        {"Name": "gadget", "Type": 42, "Label": "G", "Size": {"x": 5, "y": 6}},
        {"Name": "box", "Type": 1},
        {"Name": "orphan", "Type": 42, "Owner": "missing"},
        {"Name": "inner", "Type": 42, "Owner": "box"}]})");
    WidgetMap names;
    WidgetMap auxiliary;
    // The null entry in the factory list must be passed over.
    ASSERT_TRUE(instance.spawnAll(parent, &names, &auxiliary, {nullptr, custom, windows, second}));
    EXPECT_EQ(custom->created, (std::vector<std::string>{"gadget", "inner"})) << "no parent, no create";
    EXPECT_EQ(custom->finished, (std::vector<std::string>{"gadget G", "inner inner"}))
        << "finished after the common properties";
    // Finishing receives the parent of the call for both widgets, although inner was created under
    // box.
    EXPECT_EQ(custom->givens, (std::vector<engine::ActorBase*>{parent, parent}));
    EXPECT_EQ(windows->created, (std::vector<std::string>{"box"}));
    EXPECT_TRUE(second->created.empty()) << "the first factory of a type handles it";
    ASSERT_NE(engine::Button::exact_cast(names["box"]), nullptr);
    EXPECT_EQ(engine::Window::fast_cast(names["gadget"])->getSize(), Vector2<float>(5, 6));
    EXPECT_EQ(names["inner"]->getOwner(), names["box"]);
}

TEST_F(LayoutSpawn, LoadersShareTheLayoutAndNestedLayoutsFillTheirWindows) {
    // The inner layout sits in pair, which sits in main, giving two levels of nesting; self names
    // its own file, and main also points to a file that is not written.
    dir.write("spawn/inner.json", R"({"layers": {}, "controls": [{"Name": "x", "Type": 3}]})");
    dir.write("spawn/pair.json", R"({"layers": {}, "controls": [
        {"Name": "ok", "Type": 3}, {"Name": "cancel", "Type": 3},
        {"Name": "deep", "Type": 8, "Layout Control Archon Path": "spawn/inner.json"}]})");
    dir.write("spawn/self.json", R"({"layers": {}, "controls": [
        {"Name": "me", "Type": 8, "Layout Control Archon Path": "spawn/self.json"}, {"Name": "after", "Type": 1}]})");
    dir.write("spawn/main.json", R"({"layers": {}, "controls": [
        {"Name": "panel", "Type": 8, "Layout Control Archon Path": "spawn/pair.json", "Receives Input": true},
        {"Name": "gone", "Type": 8, "Layout Control Archon Path": "spawn/none.json"},
        {"Name": "loop", "Type": 8, "Layout Control Archon Path": "spawn/self.json"},
        {"Name": "textured", "Type": 1, "Texture Path": "spawn/tex/a.png"},
        {"Name": "bare", "Type": 1, "Texture Path": "spawn/tex/a"},
        {"Name": "dotted", "Type": 1, "Texture Path": ".png"},
        {"Name": "unapplied", "Type": 1, "Texture Path": "spawn/tex/a.png", "Apply Texture": false}]})");
    engine::Resources& resources = engine::Resources::instance();
    const engine::URI uri("?", "spawn/main.json");
    // Instances carry state of their own, such as dummies, so requests must not share one; the
    // layout they read is shared.
    const auto first = resources.get<UILayoutResourceInstance>(uri);
    const auto second = resources.get<UILayoutResourceInstance>(uri);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "every request makes an instance";
    const auto layout = resources.get<engine::UILayoutResource>(uri);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(first->getLayout(), layout.get());
    EXPECT_EQ(second->getLayout(), layout.get()) << "parsed once";
    EXPECT_EQ(layout->getURI(), uri);
    EXPECT_TRUE(first->hasDependency(layout));
    EXPECT_EQ(resources.get<UILayoutResourceInstance>(engine::URI("?", "spawn/none.json")), nullptr);

    // The capture starts before spawning, since the warning about the layout inside itself is
    // printed then.
    const dbg::PrintCapture printed;
    WidgetMap names;
    WidgetMap auxiliary{{"mine", parent}};
    ASSERT_TRUE(first->spawnAll(parent, &names, &auxiliary));
    // Nested controls are registered under their window's name and an underscore, one prefix per
    // level: x in deep in panel becomes panel_deep_x. There is no gone, whose file is missing, and
    // no loop_me, whose layout was already being spawned.
    EXPECT_EQ(keys(names),
              (std::vector<std::string>{"bare", "dotted", "loop", "loop_after", "panel", "panel_cancel",
                                        "panel_deep", "panel_deep_x", "panel_ok", "textured", "unapplied"}));
    EXPECT_EQ(keys(auxiliary), std::vector<std::string>{"mine"}) << "no control writes to it";
    // The layout sets Receives Input for panel, but it does not take effect on this type.
    EXPECT_FALSE(engine::Window::fast_cast(names["panel"])->getReceiveInput());
    EXPECT_EQ(names["panel_ok"]->getOwner(), names["panel"]);
    EXPECT_EQ(names["panel_deep_x"]->getOwner(), names["panel_deep"]);
    // The layout holding itself spawns once: its inner copy stays empty, with a message.
    EXPECT_TRUE(names["loop"]->getAllOwned().size() == 2U);
    for (const auto& owned : names["loop"]->getAllOwned()) {
        if (owned->getLabel() == "me") {
            EXPECT_TRUE(owned->getAllOwned().empty());
        }
    }
    bool warned = false;
    for (const std::string& m : printed.messages()) {
        warned = warned || m.find("UILayoutResourceInstance::spawn - WARNING - 'me'") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    // The missing nested layout leaves its window spawned and unregistered.
    std::size_t gone = 0;
    // The window is missing from the names map, so it is counted by label, which falls back to the
    // control's name.
    for (const auto& owned : parent->getAllOwned()) {
        gone += owned->getLabel() == "gone" ? 1 : 0;
    }
    EXPECT_EQ(gone, 1U);

    // A missing texture gives (-1, -1), which no picture has. The two checks for inequality
    // therefore hold with no texture and with a default one of another size.
    const auto textureSize = [&](const char* name) {
        const auto texture = names[name]->getMaterialBinding()->getTexture(0);
        return texture ? texture->getSize() : Vector2<int>(-1, -1);
    };
    EXPECT_EQ(textureSize("textured"), Vector2<int>(6, 2)) << "a.png requests a";
    EXPECT_EQ(textureSize("bare"), Vector2<int>(6, 2));
    EXPECT_NE(textureSize("dotted"), Vector2<int>(6, 2)) << ".png requests nothing";
    EXPECT_NE(textureSize("unapplied"), Vector2<int>(6, 2));
}

}  // namespace
