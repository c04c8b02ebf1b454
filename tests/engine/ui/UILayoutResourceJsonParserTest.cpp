// Layout files read into descriptions: every key of a control and of its sub-description, the
// reading rules of each value kind, the sections and their order, and damaged files, which give a
// message and no layout.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/ui/UILayoutResource.h"
#include "engine/ui/UILayoutResourceJsonParser.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::UILayoutResource;
using engine::UILayoutResourceJsonParser;
using engine::UILayout::UIDescription;

// The tests feed small JSON texts to the layout parser and compare the resulting fields one by
// one. This helper calls parseBytes directly, so no file is needed, and the fixed name it passes
// turns up in the messages that the damage tests compare. The helper below it wraps one control in
// the smallest accepted layout and returns that control's description, which is how the tests of
// single values work. Tests of whole layouts and of damaged input call parse themselves, and the
// last test goes through the parser's own file-reading entry instead.
std::shared_ptr<UILayoutResource> parse(const std::string& json) {
    return UILayoutResourceJsonParser::parseBytes(nullptr, json, "test://layout.json");
}

// The one control of a layout whose "controls" holds `control`.
UIDescription control(const std::string& control) {
    // Both required sections are present, with an empty "layers", so a null layout here points at
    // the control text and not at its wrapping.
    const auto layout = parse(R"({"layers": {}, "controls": [)" + control + "]}");
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns a description.
    EXPECT_NE(layout, nullptr) << control;
    // The size check comes before the index below. On failure the caller gets a default
    // description, so its comparisons fail normally instead of reading past an empty list.
    if (!layout || layout->getControls().size() != 1) {
        ADD_FAILURE() << "no single control in " << control;
        return {};
    }
    // Returned by value, because the layout is held by a local pointer that is released when this
    // function ends.
    return *layout->getControls()[0];
}

TEST(UILayoutJsonParser, EveryKeyOfAControlReachesItsField) {
    // The values mostly differ from what an absent key would leave behind, so a key that is not
    // read shows up as a mismatch. "Apply Texture" is false for that reason, as it is true by
    // default.
    const UIDescription d = control(R"({
        "Name": "ok", "Type": 3, "Layer": "hud", "Label": "OK!", "Owner": "panel", "Texture Path": "ui/ok.png",
        "Position": {"x": 1.5, "y": -2, "z": 3}, "Background Type": 4, "Is Dummy": true, "Apply Texture": false,
        "Hide on Start": true, "Rotation": {"x": 0, "y": 0, "z": 90}, "Scale": {"x": 2, "y": 3, "z": 1},
        "Hidden": true, "Hidden Recursive": true, "Color": {"r": 0.25, "g": 0.5, "b": 0.75, "a": 1},
        "Force Color": true, "Size": {"x": 64, "y": 32}, "Anchor Local": 6, "Anchor Owner": 8,
        "Anchor Offset": {"x": -4, "y": 4, "z": 1}, "Receives Input": true, "Blocks Input": true,
        "Is Draggable": true, "Drag Behavior": 2, "Enabled": true, "World Position": {"x": 9}, "Mouse Selectable": true
    })");
    EXPECT_EQ(d.name, "ok");
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.layer, "hud");
    EXPECT_EQ(d.label, "OK!");
    EXPECT_EQ(d.owner, "panel");
    EXPECT_EQ(d.texture_path, "ui/ok.png");
    EXPECT_EQ(d.position, Vector3<float>(1.5F, -2, 3));
    EXPECT_EQ(d.world_position, Vector3<float>(0, 0, 0)) << "never read from files";
    EXPECT_EQ(d.background_type, 4);
    EXPECT_TRUE(d.is_dummy);
    EXPECT_FALSE(d.apply_texture);
    EXPECT_TRUE(d.hide_on_start);
    EXPECT_EQ(d.rotation, Vector3<float>(0, 0, 90));
    EXPECT_EQ(d.scale, Vector3<float>(2, 3, 1));
    EXPECT_TRUE(d.hidden);
    EXPECT_TRUE(d.hidden_recursive);
    // Quarters and halves are exact in binary, so comparing these floats for equality involves no
    // rounding.
    EXPECT_EQ(d.color, Color<float>(0.25F, 0.5F, 0.75F, 1));
    EXPECT_TRUE(d.force_color);
    EXPECT_EQ(d.size, Vector2<float>(64, 32));
    // Three separate keys meet in one anchor: local 6 is Anchor_TR, owner 8 is Anchor_BR, and the
    // offset is the third member.
    EXPECT_EQ(d.anchor, (engine::WindowAnchor{engine::Anchor_TR, engine::Anchor_BR, {-4, 4, 1}}));
    EXPECT_TRUE(d.receives_input);
    EXPECT_TRUE(d.blocks_input);
    EXPECT_TRUE(d.is_draggable);
    EXPECT_EQ(d.drag_behavior, 2);
    EXPECT_TRUE(d.enabled);
    // Each sub-description tests as false while it is unset, so one true operand is enough to fail
    // this check.
    EXPECT_FALSE(d.text || d.progress_bar || d.scroll_view || d.scroll_bar || d.layout_control ||
                 d.stretch_window)
        << "a button reads no sub-description";
}

TEST(UILayoutJsonParser, AControlWithoutKeysHoldsTheDefaults) {
    // An empty object is a valid control: no key is required, not even a name or a type.
    const UIDescription d = control("{}");
    EXPECT_TRUE(d.name.empty() && d.layer.empty() && d.label.empty() && d.owner.empty() &&
                d.texture_path.empty());
    EXPECT_EQ(d.type, 0);
    // The one flag here that is true without a key. A file has to write false to turn it off.
    EXPECT_TRUE(d.apply_texture);
    EXPECT_FALSE(d.is_dummy || d.hide_on_start || d.hidden || d.hidden_recursive || d.force_color);
    EXPECT_FALSE(d.receives_input || d.blocks_input || d.is_draggable || d.enabled);
    // An absent scale is 0 on every axis, not 1.
    EXPECT_EQ(d.scale, Vector3<float>(0, 0, 0));
    EXPECT_EQ(d.color, Color<float>(0, 0, 0, 0));
    EXPECT_EQ(d.size, Vector2<float>(0, 0));
    EXPECT_EQ(d.anchor, (engine::WindowAnchor{engine::Anchor_TL, engine::Anchor_TL, {0, 0, 0}}));
    EXPECT_FALSE(d.text || d.progress_bar || d.scroll_view || d.scroll_bar || d.layout_control ||
                 d.stretch_window);
}

TEST(UILayoutJsonParser, EachTypeReadsItsOwnSubDescription) {
    const UIDescription bar = control(R"({"Type": 4, "Progress Bar Texture Path": "fill.png",
        "Progress Bar Color": {"r": 1, "g": 0.5}, "Progress Bar Force Color": true, "Progress Bar Progress": 0.75,
        "Progress Bar Vertical": true})");
    // ASSERT ends the test at this point if the sub-description is missing, so the arrows below
    // never go through an empty one. The other types follow the same pattern.
    ASSERT_TRUE(bar.progress_bar);
    EXPECT_EQ(bar.progress_bar->texture_path, "fill.png");
    // The file gives r and g only. The missing b and a read 0, so leaving out alpha yields a
    // colour with alpha 0, not an opaque one.
    EXPECT_EQ(bar.progress_bar->color, Color<float>(1, 0.5F, 0, 0));
    EXPECT_TRUE(bar.progress_bar->force_color);
    EXPECT_EQ(bar.progress_bar->progress, 0.75F);
    EXPECT_TRUE(bar.progress_bar->vertical);

    // The view name is included although this type does not use it, to show that the type decides
    // which keys are read and not merely their presence.
    const UIDescription view =
        control(R"({"Type": 6, "Scroll Background Color": {"r": 0.5, "g": 0.5, "b": 0.5, "a": 1},
        "Scroll Content Size": {"x": 100, "y": 400}, "Scroll Allow Horizontal Movement": false,
        "Scroll Allow Vertical Movement": true, "Scroll Content View Name": "list"})");
    ASSERT_TRUE(view.scroll_view);
    EXPECT_EQ(view.scroll_view->background_color, Color<float>(0.5F, 0.5F, 0.5F, 1));
    EXPECT_EQ(view.scroll_view->content_size, Vector2<float>(100, 400));
    EXPECT_FALSE(view.scroll_view->allow_horizontal_movement);
    EXPECT_TRUE(view.scroll_view->allow_vertical_movement);
    EXPECT_TRUE(view.scroll_view->content_view_name.empty()) << "read for content controls only";

    // Type 10 fills the same scroll_view member as type 6 but takes a different set of keys. A
    // content size is given here to show that it is ignored.
    const UIDescription content = control(R"({"Type": 10, "Scroll Content View Name": "list",
        "Scroll Content Size": {"x": 100, "y": 400}})");
    ASSERT_TRUE(content.scroll_view);
    EXPECT_EQ(content.scroll_view->content_view_name, "list");
    EXPECT_EQ(content.scroll_view->content_size, Vector2<float>(0, 0)) << "only the name is read";

    const UIDescription scrollbar = control(R"({"Type": 7, "Scrollbar View Name": "list", "Scrollbar Type": 1,
        "Scrollbar Inset": {"x": 2, "y": 3}, "Scrollbar Handle Texture Path": "handle", "Scrollbar Handle Size": {"x": 8, "y": 20}})");
    ASSERT_TRUE(scrollbar.scroll_bar);
    EXPECT_EQ(scrollbar.scroll_bar->view_name, "list");
    // The number in "Scrollbar Type" becomes a flag: 1 means vertical, while 2 in the value rules
    // further down does not.
    EXPECT_TRUE(scrollbar.scroll_bar->vertical);
    EXPECT_EQ(scrollbar.scroll_bar->inset, Vector2<float>(2, 3));
    EXPECT_EQ(scrollbar.scroll_bar->handle_texture_path, "handle");
    EXPECT_EQ(scrollbar.scroll_bar->handle_size, Vector2<float>(8, 20));

    const UIDescription nested = control(R"({"Type": 8, "Layout Control Archon Path": "ui/panel.json"})");
    ASSERT_TRUE(nested.layout_control);
    // The test sets up no such file, so what is checked is the path as stored text.
    EXPECT_EQ(nested.layout_control->archon_path, "ui/panel.json");

    // The six widths and heights are the distinct numbers 1 to 6, so two swapped fields would
    // change the sequence compared below.
    const UIDescription stretch =
        control(R"({"Type": 13, "Stretch Window Nominal Texture Size": {"x": 48, "y": 24},
        "Stretch Window Left Width": 1, "Stretch Window Mid Width": 2, "Stretch Window Right Width": 3,
        "Stretch Window Top Height": 4, "Stretch Window Mid Height": 5, "Stretch Window Bottom Height": 6,
        "Stretch Window Fill Center": true, "Stretch Window Horizontal Only": true, "Stretch Window Auto Tile Edges": true})");
    ASSERT_TRUE(stretch.stretch_window);
    const auto& s = *stretch.stretch_window;
    EXPECT_EQ(s.nominal_texture_size, Vector2<float>(48, 24));
    EXPECT_EQ(std::vector<float>(
                  {s.left_width, s.mid_width, s.right_width, s.top_height, s.mid_height, s.bottom_height}),
              std::vector<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(s.fill_center && s.horizontal_only && s.auto_tile_edges);
    // The type alone creates the sub-description, even when none of its keys is present.
    const UIDescription bare = control(R"({"Type": 13})");
    ASSERT_TRUE(bare.stretch_window);
    EXPECT_FALSE(bare.stretch_window->fill_center) << "every stretch field is 0 or false when absent";

    // The text keys carry no prefix, unlike those of the other kinds. Numbers with a non-zero
    // constructed value get a third value here: tab spacing, for instance, is 8, neither the 0 of
    // an absent key nor the 4 it is constructed with.
    const UIDescription text =
        control(R"({"Type": 5, "Style": "title", "Text Key": "menu.play", "Use Custom": true,
        "Custom": "Play", "Text Align": 2, "Text Height": 24, "Char Spacing": 1.5, "Line Spacing": 1.25,
        "Tab Spacing": 8, "Wrapping": 1, "Max Width": 200, "Max Lines": 3, "Outline Width": 2, "Atlas Texture": true,
        "Atlas Extra Chars": "0123", "Max Texture Size": {"x": 512, "y": 256}, "Text Size Texture": 0.5,
        "Ok to split line": true, "Locale Scaling Limit": 0.75, "Locale Scale Bottom": true, "Locale Scale Top": true,
        "Font Color": {"r": 1, "g": 1, "b": 1, "a": 1}, "Outline Color": {"a": 0.5}, "Drop Shadow": true,
        "Shadow Offset": {"x": 2, "y": -3}, "Shadow Color": {"r": 0.1, "a": 0.9}})");
    ASSERT_TRUE(text.text);
    const auto& t = *text.text;
    EXPECT_EQ(t.style, "title");
    EXPECT_EQ(t.text_key, "menu.play");
    EXPECT_TRUE(t.use_custom);
    EXPECT_EQ(t.custom, "Play");
    EXPECT_EQ(t.options.align, 2);
    EXPECT_EQ(t.options.height, 24);
    EXPECT_EQ(t.options.char_spacing, 1.5F);
    EXPECT_EQ(t.options.line_spacing, 1.25F);
    EXPECT_EQ(t.options.tab_spacing, 8);
    EXPECT_EQ(t.options.wrapping, 1);
    EXPECT_EQ(t.options.max_width, 200);
    EXPECT_EQ(t.options.max_lines, 3);
    EXPECT_EQ(t.options.outline_width, 2);
    EXPECT_TRUE(t.options.atlas_texture);
    EXPECT_EQ(t.options.atlas_extra_characters, std::optional<std::string>("0123"));
    // This vector holds integers, so its components follow the integer rule, not the number rule.
    EXPECT_EQ(t.options.max_texture_size, Vector2<int>(512, 256));
    EXPECT_EQ(t.options.text_size_on_texture_percent, 0.5F);
    EXPECT_TRUE(t.options.ok_to_split_line);
    EXPECT_EQ(t.options.localization_scaling_limit, 0.75F);
    EXPECT_TRUE(t.options.locale_scale_to_bottom && t.options.locale_scale_to_top);
    // The JSON above has no key for this flag, so it is expected to stay false.
    EXPECT_FALSE(t.options.scale_to_style_point);
    EXPECT_EQ(t.options.font_color, std::optional<Color<float>>(Color<float>(1, 1, 1, 1)));
    // An object with only "a" still sets the optional, with the other three components at 0.
    EXPECT_EQ(t.options.outline_color, std::optional<Color<float>>(Color<float>(0, 0, 0, 0.5F)));
    EXPECT_TRUE(t.effects.drop_shadow);
    EXPECT_EQ(t.effects.shadow_offset, Vector2<float>(2, -3));
    EXPECT_EQ(t.effects.shadow_color, Color<float>(0.1F, 0, 0, 0.9F));

    // These types have no sub-description. The number 99 is accepted as well: an unfamiliar type
    // does not make the layout fail, since the helper would report a null layout.
    for (const char* other : {R"({"Type": 0})", R"({"Type": 2})", R"({"Type": 11})", R"({"Type": 99})",
                              R"({"Type": 1})", R"({"Type": 9})"}) {
        const UIDescription d = control(other);
        EXPECT_FALSE(d.text || d.progress_bar || d.scroll_view || d.scroll_bar || d.layout_control ||
                     d.stretch_window)
            << other;
    }
}

TEST(UILayoutJsonParser, ValuesFollowTheRuleOfTheirKind) {
    const float inf = std::numeric_limits<float>::infinity();
    // The checks are lambdas with different captures and therefore different types; std::function
    // lets one list hold them.
    struct Case {
        const char* json;
        std::function<void(const UIDescription&)> check;
    };
    // A reference must be returned even when the control has no text, so the fallback is static
    // and outlives the call. The EXPECT still records the failure, which matters because the
    // fallback's constructed values could satisfy some of the comparisons.
    const auto text = [](const UIDescription& d) -> const engine::UILayout::TextDescription& {
        static const engine::UILayout::TextDescription none;
        EXPECT_TRUE(d.text);
        return d.text ? *d.text : none;
    };
    // The first cases probe the edges of the integer rule. 5.0 is refused although it is whole,
    // and 3000000000 is refused because it exceeds 2147483647, while -2147483648 is accepted as
    // the lowest 32-bit value. It is expected as -2147483647 - 1 because 2147483648 does not fit
    // an int before the minus sign applies.
    const std::vector<Case> cases = {
        // Integers: a JSON integer within 32 bits; anything else keeps the constructed value.
        {R"({"Type": 5.0})", [](const UIDescription& d) { EXPECT_EQ(d.type, 0); }},
        {R"({"Type": 3000000000})", [](const UIDescription& d) { EXPECT_EQ(d.type, 0); }},
        {R"({"Type": "3"})", [](const UIDescription& d) { EXPECT_EQ(d.type, 0); }},
        {R"({"Type": 3, "Drag Behavior": -2147483648})",
         [](const UIDescription& d) { EXPECT_EQ(d.drag_behavior, -2147483647 - 1); }},
        {R"({"Anchor Local": -1, "Anchor Owner": 4.5})",
         [](const UIDescription& d) {
             // There is no range check on anchors: -1 is a valid 32-bit integer and wraps to the
             // highest value once stored unsigned.
             EXPECT_EQ(d.anchor.local_anchor, 0xFFFFFFFFU);
             // 4.5 is not an integer, so the owner anchor keeps its constructed 0.
             EXPECT_EQ(d.anchor.owner_anchor, 0U);
         }},
        {R"({"Type": 5})",
         [&](const UIDescription& d) {
             // An absent key and a key of the wrong kind are different cases. Absent, tab spacing
             // is 0; with a string in the next case it is 4. Code that treats the two alike breaks
             // one of these cases.
             EXPECT_EQ(text(d).options.tab_spacing, 0) << "absent integers read 0";
             EXPECT_EQ(text(d).options.line_spacing, 0.0F) << "absent numbers read 0";
             EXPECT_EQ(text(d).options.outline_width, 0.0F);
             EXPECT_EQ(text(d).options.localization_scaling_limit, 0.0F);
             // Absent colours and extra characters still leave their optionals set, holding zeros
             // and an empty string, not nullopt.
             EXPECT_EQ(text(d).options.font_color, std::optional<Color<float>>(Color<float>(0, 0, 0, 0)));
             EXPECT_EQ(text(d).options.outline_color, std::optional<Color<float>>(Color<float>(0, 0, 0, 0)));
             EXPECT_EQ(text(d).options.atlas_extra_characters, std::optional<std::string>(""));
             EXPECT_EQ(text(d).effects.shadow_offset, Vector2<float>(1, -1)) << "absent vectors keep theirs";
             EXPECT_EQ(text(d).effects.shadow_color, Color<float>(0, 0, 0, 1));
         }},
        {R"({"Type": 5, "Tab Spacing": "wide", "Wrapping": 1.5, "Max Lines": null, "Line Spacing": "wide",
             "Outline Width": [], "Text Size Texture": {}, "Atlas Extra Chars": 3, "Style": 7})",
         [&](const UIDescription& d) {
             EXPECT_EQ(text(d).options.tab_spacing, 4) << "the wrong kind keeps the constructed value";
             EXPECT_EQ(text(d).options.wrapping, 0);
             EXPECT_EQ(text(d).options.max_lines, 0);
             EXPECT_EQ(text(d).options.line_spacing, 1.0F);
             // The constructed outline width is -1, so a value of the wrong kind yields -1 where
             // an absent key yields 0.
             EXPECT_EQ(text(d).options.outline_width, -1.0F);
             EXPECT_EQ(text(d).options.text_size_on_texture_percent, 1.0F);
             // A number where a string belongs gives a set optional with an empty string, the same
             // result as an absent key.
             EXPECT_EQ(text(d).options.atlas_extra_characters, std::optional<std::string>(""));
             EXPECT_EQ(text(d).style, "");
         }},
        // Numbers: booleans read 1 and 0, and values beyond float's range become infinities.
        {R"({"Type": 5, "Line Spacing": true, "Char Spacing": false, "Max Width": 1e300, "Text Height": -1e300})",
         [&](const UIDescription& d) {
             EXPECT_EQ(text(d).options.line_spacing, 1.0F);
             EXPECT_EQ(text(d).options.char_spacing, 0.0F);
             // 1e300 fits a double but lies far above float's largest value of about 3.4e38, so it
             // ends as infinity instead of being refused.
             EXPECT_EQ(text(d).options.max_width, inf);
             EXPECT_EQ(text(d).options.height, -inf);
         }},
        // Vectors and colours: null is an object without members, a missing component is 0, another
        // kind keeps the whole value.
        {R"({"Type": 5, "Shadow Offset": null, "Shadow Color": {"g": 1}, "Font Color": "red"})",
         [&](const UIDescription& d) {
             // Null overwrites the constructed (1, -1) with zeros, whereas an absent key keeps it.
             EXPECT_EQ(text(d).effects.shadow_offset, Vector2<float>(0, 0));
             // A partial object replaces the whole colour. The constructed alpha of 1 is lost
             // because "a" is missing, leaving (0, 1, 0, 0).
             EXPECT_EQ(text(d).effects.shadow_color, Color<float>(0, 1, 0, 0));
             EXPECT_EQ(text(d).options.font_color, std::optional<Color<float>>(Color<float>(0, 0, 0, 0)));
         }},
        {R"({"Type": 5, "Shadow Offset": [3, 4], "Max Texture Size": {"x": 64, "y": 32.5}})",
         [&](const UIDescription& d) {
             // An array is not read as a vector, so [3, 4] leaves the constructed (1, -1) in
             // place.
             EXPECT_EQ(text(d).effects.shadow_offset, Vector2<float>(1, -1));
             // Components are judged separately: 64 is kept, while 32.5 is not an integer and
             // becomes 0 without spoiling x.
             EXPECT_EQ(text(d).options.max_texture_size, Vector2<int>(64, 0));
         }},
        {R"({"Position": {"x": "1", "y": true, "z": 2}, "Size": 5, "Scale": null})",
         [](const UIDescription& d) {
             // The string "1" is not converted and reads 0, while true counts as the number 1.
             EXPECT_EQ(d.position, Vector3<float>(0, 1, 2));
             EXPECT_EQ(d.size, Vector2<float>(0, 0));
             EXPECT_EQ(d.scale, Vector3<float>(0, 0, 0));
         }},
        // Booleans: only true and false; "Apply Texture" is true unless it is one.
        {R"({"Hidden": 1, "Is Dummy": "yes", "Apply Texture": 0})",
         [](const UIDescription& d) {
             EXPECT_FALSE(d.hidden);
             EXPECT_FALSE(d.is_dummy);
             // The number 0 is not false, so it does not switch the texture off.
             EXPECT_TRUE(d.apply_texture);
         }},
        {R"({"Type": 7, "Scrollbar Type": 2})",
         [](const UIDescription& d) {
             // ASSERT returns from this lambda only, so the loop below still runs the remaining
             // cases.
             ASSERT_TRUE(d.scroll_bar);
             EXPECT_FALSE(d.scroll_bar->vertical);
         }},
        // Keys are exact; of two equal members the last wins.
        {R"({"name": "lower", "Name": "first", "Name": "last"})",
         [](const UIDescription& d) { EXPECT_EQ(d.name, "last"); }},
    };
    for (const Case& c : cases) {
        // Adds the JSON to any failure in this round; otherwise a failing line inside a shared
        // lambda would not show which input it had.
        SCOPED_TRACE(c.json);
        // The temporary description lives until the end of this full expression, so references
        // obtained from it through the text helper stay valid during the check.
        c.check(control(c.json));
    }
}

TEST(UILayoutJsonParser, SectionsKeepTheirOrderAndOptionalOnesOfTheWrongKindAreSkipped) {
    // The text starts with a line comment and ends with an unknown section; neither may stop the
    // layout from loading. Layers, points and strings are objects keyed by name, while controls
    // and animations are arrays. Layer "c" is written before "b" so that file order and key order
    // differ.
    const auto layout = parse(R"(// the editor's comment
    {
      "layers": {"c": {"Name": "top", "Visible In Game": true, "World_Height": 480, "Scale": 2},
                 "b": {"Name": "bottom", "World_Height": true}},
      "controls": [{"Name": "second"}, {"Name": "first"}],
      "points": {"start": {"Point": {"x": 3}}, "none": {}},
      "strings": {"title": {"Value": "Ninja"}, "blank": {"Value": 4}},
      "animations": [{"Name": "in", "Animation_Control_Frames": [
          {"Animation_Control_Name": "second", "Animation_Start_Frame": 2, "Animation_End_Frame": 30,
           "Animation_Frames": [{"Animation_Frame_Number": 2, "Control_Position": {"x": 1, "y": 2, "z": 3},
                                 "Control_Anchor_Offset": {"x": 4}, "Control_Rotation": {"z": 45},
                                 "Control_Scale": {"x": 1, "y": 1, "z": 1}, "Control_Size": {"x": 10, "y": 20},
                                 "Control_Color": {"r": 1, "a": 1}, "Control_Hidden": true,
                                 "Control_Hidden_Recursive": true},
                                {}]},
          {"Animation_Frames": 3}]},
        {"Animation_Control_Frames": {}}],
      "unknown": 1
    })");
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->getLayers().size(), 2U);
    EXPECT_EQ(layout->getLayers()[0]->name, "bottom") << "by member name";
    // The layer's height is given as true, which the number rule reads as 1.
    EXPECT_EQ(layout->getLayers()[0]->world_height, 1.0F);
    EXPECT_FALSE(layout->getLayers()[0]->visible_in_game);
    EXPECT_EQ(layout->getLayers()[1]->name, "top");
    EXPECT_TRUE(layout->getLayers()[1]->visible_in_game);
    EXPECT_EQ(layout->getLayers()[1]->world_height, 480);
    EXPECT_EQ(layout->getLayers()[1]->scale, 2);
    ASSERT_EQ(layout->getControls().size(), 2U);
    // The names are in reverse alphabetical order, so sorting the controls would be noticed.
    EXPECT_EQ(layout->getControls()[0]->name, "second") << "in file order";
    EXPECT_EQ(layout->getControls()[1]->name, "first");
    // The point "none" has no "Point" object and is still listed, at (0, 0). The missing y of
    // "start" reads 0.
    EXPECT_EQ(layout->getPoints(),
              (std::map<std::string, Vector2<float>>{{"none", {0, 0}}, {"start", {3, 0}}}));
    // A value that is not a string becomes empty text, but its entry is kept.
    EXPECT_EQ(layout->getStrings(), (std::map<std::string, std::string>{{"blank", ""}, {"title", "Ninja"}}));

    // The second animation counts although its control frames are an object instead of an array. A
    // list of the wrong kind is read as empty and does not drop its owner.
    ASSERT_EQ(layout->getAnimations().size(), 2U);
    const auto& in = layout->getAnimations()[0];
    EXPECT_EQ(in.name, "in");
    // The same holds one level down: the track whose frames are the number 3 is kept, without
    // frames.
    ASSERT_EQ(in.tracks.size(), 2U);
    EXPECT_EQ(in.tracks[0].control_name, "second");
    EXPECT_EQ(in.tracks[0].start_frame, 2);
    EXPECT_EQ(in.tracks[0].end_frame, 30);
    ASSERT_EQ(in.tracks[0].frames.size(), 2U);
    const auto& f = in.tracks[0].frames[0];
    EXPECT_EQ(f.frame_number, 2);
    EXPECT_EQ(f.position, Vector3<float>(1, 2, 3));
    EXPECT_EQ(f.anchor_offset, Vector3<float>(4, 0, 0));
    EXPECT_EQ(f.rotation, Vector3<float>(0, 0, 45));
    EXPECT_EQ(f.scale, Vector3<float>(1, 1, 1));
    EXPECT_EQ(f.size, Vector2<float>(10, 20));
    EXPECT_EQ(f.color, Color<float>(1, 0, 0, 1));
    EXPECT_TRUE(f.hidden && f.hidden_recursive);
    // This frame comes from the empty object in the list, which is a valid entry and keeps its
    // place.
    const auto& zero = in.tracks[0].frames[1];
    EXPECT_EQ(zero.scale, Vector3<float>(0, 0, 0)) << "a frame starts all zero";
    EXPECT_EQ(zero.color, Color<float>(0, 0, 0, 0));
    EXPECT_FALSE(zero.hidden);
    EXPECT_TRUE(in.tracks[1].control_name.empty());
    EXPECT_TRUE(in.tracks[1].frames.empty());
    EXPECT_TRUE(layout->getAnimations()[1].tracks.empty());

    // Each of the three optional sections is given in two wrong kinds, null among them. The layout
    // must still load, unlike with a null "layers", which the damage test expects to fail.
    for (const char* skipped : {R"("points": 3, "strings": [], "animations": {})",
                                R"("points": null, "strings": "x", "animations": null)"}) {
        const auto other = parse(std::string(R"({"layers": {}, "controls": [], )") + skipped + "}");
        ASSERT_NE(other, nullptr) << skipped;
        EXPECT_TRUE(other->getPoints().empty() && other->getStrings().empty() &&
                    other->getAnimations().empty());
    }
    // The smallest accepted layout: both required sections are present but empty, and the optional
    // ones are left out altogether.
    const auto empty = parse(R"({"layers": {}, "controls": []})");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getLayers().empty() && empty->getControls().empty());
}

TEST(UILayoutJsonParser, DamagedFilesGiveAMessageAndNoLayout) {
    // The input is a std::string because one case begins with a zero byte, where a C string would
    // end at once.
    struct Case {
        std::string json;
        const char* says;
    };
    // The two required sections without their braces, so that a case can append one damaged
    // section and fail for that reason alone.
    const std::string fine = R"("layers": {}, "controls": [])";
    // The early cases fail as a whole, the later ones at one entry that the message has to name.
    // Array positions count from 0, so in [{}, 7] the bad entry is [1]. An entry that is null is
    // refused too. The 100000 nested arrays must end in the usual message, not in a stack
    // overflow.
    const std::vector<Case> cases = {
        {"{", "Failed to parse file 'test://layout.json'"},
        {"[]", "Failed to parse file"},
        {"null", "Failed to parse file"},
        {"3", "Failed to parse file"},
        {"\"layers\"", "Failed to parse file"},
        {"{}", "Failed to parse file"},
        {std::string(1, '\0') + "{}", "Failed to parse file"},
        {"\xff\xfe{}", "Failed to parse file"},
        {R"({"layers": [], "controls": []})", "Failed to parse file"},
        {R"({"layers": null, "controls": []})", "Failed to parse file"},
        {R"({"layers": {}, "controls": {}})", "Failed to parse file"},
        {R"({"layers": {}})", "Failed to parse file"},
        {R"({"layers": {}, "controls": [], "animations": [)", "Failed to parse file"},
        {std::string(100000, '[') + std::string(100000, ']'), "Failed to parse file"},
        {R"({"layers": {"a": 3}, "controls": []})", "layer \"a\" is not an object"},
        {R"({"layers": {"a": null}, "controls": []})", "layer \"a\" is not an object"},
        {R"({"layers": {}, "controls": [{}, 7]})", "\"controls\"[1] is not an object"},
        {R"({"layers": {}, "controls": [null]})", "\"controls\"[0] is not an object"},
        {R"({"layers": {}, "controls": [[{"Name": "x"}]]})", "\"controls\"[0] is not an object"},
        {"{" + fine + R"(, "points": {"p": [1, 2]}})", "point \"p\" is not an object"},
        {"{" + fine + R"(, "strings": {"s": "text"}})", "string \"s\" is not an object"},
        {"{" + fine + R"(, "animations": ["in"]})", "\"animations\"[0] is not an object"},
        {"{" + fine + R"(, "animations": [{"Animation_Control_Frames": [1]}]})",
         "\"Animation_Control_Frames\"[0] is not an object"},
        {"{" + fine +
             R"(, "animations": [{"Animation_Control_Frames": [{"Animation_Frames": [{}, false]}]}]})",
         "\"Animation_Frames\"[1] is not an object"},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters because the nested case is 200000 characters long.
        SCOPED_TRACE(c.json.substr(0, 80));
        // Created before the parse and anew in each round, so that the messages examined belong to
        // this input.
        const dbg::PrintCapture printed;
        EXPECT_EQ(parse(c.json), nullptr);
        // Must stop here on an empty list, because the lines below read its first and last
        // element.
        ASSERT_FALSE(printed.messages().empty());
        bool said = false;
        for (const std::string& m : printed.messages()) {
            // The wanted text may be in any message: a specific one such as the bad layer's name
            // is printed before the general one that closes the list.
            said = said || m.find(c.says) != std::string::npos;
        }
        EXPECT_TRUE(said) << printed.messages()[0];
        // Whatever the cause, the general warning comes last and is compared in full, so a
        // specific message is an addition to it and never a replacement.
        EXPECT_EQ(printed.messages().back(),
                  "Warning UILayoutResourceJsonParser::parse - Failed to parse file 'test://layout.json'");
    }
}

TEST(UILayoutJsonParser, FilesAreReadThroughTheFileSystem) {
    kr::test::TempDir dir;
    // This file exists but has no bytes, while none.json in the loop below is never written. Both
    // must be reported in the same way.
    dir.write("empty.json", "");
    dir.write("layout.json", R"({"layers": {}, "controls": [{"Name": "a"}]})");
    // Makes the folder reachable under the parserfiles scheme. If mounting failed and the test
    // went on, the two failure cases would pass for the wrong reason.
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("parserfiles", dir.path()));
    for (const char* missing : {"parserfiles://empty.json", "parserfiles://none.json"}) {
        const dbg::PrintCapture printed;
        EXPECT_EQ(UILayoutResourceJsonParser::parse(nullptr, engine::URI(missing)), nullptr);
        // The whole list is compared, so there must be exactly one message. It speaks of loading,
        // not parsing: an empty file is turned away without the parse warning that damaged text
        // gives.
        EXPECT_EQ(printed.messages(), std::vector<std::string>{"Warning UILayoutResourceJsonParser::parse - "
                                                               "Failed to load file '" +
                                                               std::string(missing) + "'"});
    }
    // A sound file under the same mount shows that the failures above come from the files and not
    // from the mount.
    const auto layout = UILayoutResourceJsonParser::parse(nullptr, engine::URI("parserfiles://layout.json"));
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->getControls().size(), 1U);
    EXPECT_EQ(layout->getControls()[0]->name, "a");
}

}  // namespace
