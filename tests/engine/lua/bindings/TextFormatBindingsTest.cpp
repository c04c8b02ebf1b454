#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text/TextTextureResource.h"
#include "engine/ui/Text.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/TextFonts.h"

namespace kr::test {
namespace {

const std::string kNoMatch = "no matching overloaded function";

// The styles are DejaVu Sans of the text tests' font database: "bound" prepacked without an outline,
// "bound_outlined" with one.
class TextFormatBindingsTest : public BindingsTest {
protected:
    static void SetUpTestSuite() {
        TextFonts::get().addStyle("bound", 20, "HIL", true);
        TextFonts::get().addStyle("bound_outlined", 20, "HIL", true, 2.0F);
        // "HI" as the localization table gives it.
        TextFonts::get().database().addLocalizedString("greeting", {'H', 'I'});
    }
};

TEST_F(TextFormatBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    const HostileReport report = runHostileTable(
        L,
        {
            {"TextFormat", "function() return TextFormat() end", ""},
            {"TextTextureResource", "function() return TextStyles.get():load('bound') end", ""},
            // On a screen, with a style, a text and options, so that every member lays it out.
            {"Text",
             "function() local g = WindowGame() scene:spawn(g) local c = OrthographicCamera() "
             "g:spawn(c) c.world_size = v2f(320, 480) g:getWindow().camera = c local t = Text() "
             "g:getWindow():spawn(t) t.style = 'bound' t.options = {align = 1} t.text = lstring('greeting') "
             "return t, g end",
             "function(t, g) g:destroy() purge() end"},
            {"TextStyles", "function() return TextStyles.get() end", ""},
        });
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    EXPECT_GT(report.members, 100) << report.calls << " calls, " << report.mustRaise << " had to raise";
    for (const std::string& member : report.unsigned_members) {
        const std::string name = member.substr(member.find(':') + 1);
        EXPECT_TRUE(name == "__eq" || name.rfind("_is", 0) == 0) << member;
    }
    step(0.016);
}

TEST_F(TextFormatBindingsTest, TextFormatsKeepTheirFlagsAndLimits) {
    ASSERT_EQ(run("function rgba(c) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a end "
                  "function flags(f) return tostring(f.has_shadow) .. ' ' .. tostring(f.hasFillColor) .. ' ' "
                  ".. tostring(f.has_outline) .. ' ' .. tostring(f.has_width_constraint) end"),
              "");
    expectResults({
        {"local f = TextFormat() return f.font .. ' ' .. f.text_size .. ' ' .. flags(f) .. ' ' .. "
         "f.shadow_blur_amount .. ' ' .. f.outline_size .. ' ' .. rgba(f.text_color) .. ' ' .. "
         "f.extra_text_spacing .. ' ' .. f.width_constraint",
         "font://HelveticaNeue 14 false false false false 5 1 0 0 0 1 0 0"},
        {"local f = TextFormat() f.text_size = 3 local g = TextFormat('font://Serif', 2, colorf(1, 0.5, 0, "
         "1)) "
         "return f.text_size .. ' ' .. g.text_size .. ' ' .. g.font .. ' ' .. rgba(g.text_color) .. ' ' .. "
         "flags(g)",
         "5 5 font://Serif 1 0.5 0 1 false false false false"},
        {"local f = TextFormat() f.font = 'HelveticaNeue' return f.font", "://"},
        {"local f = TextFormat() f.text_size = 30.5 f.extra_text_spacing = -2 return f.text_size .. ' ' .. "
         "f.extra_text_spacing",
         "30.5 -2"},
        // Each shadow value turns the shadow on; removing it keeps the values.
        {"local f = TextFormat() f.shadow_offset = v2f(2, -3) local on = f.has_shadow f:removeShadow() "
         "return tostring(on) .. ' ' .. tostring(f.has_shadow) .. ' ' .. f.shadow_offset.x .. ' ' .. "
         "f.shadow_offset.y",
         "true false 2 -3"},
        {"local a, b = TextFormat(), TextFormat() a.shadow_color = colorf(1, 0, 0, 1) b.shadow_blur_amount = "
         "2 "
         "return tostring(a.has_shadow) .. ' ' .. tostring(b.has_shadow) .. ' ' .. rgba(a.shadow_color)",
         "true true 1 0 0 1"},
        {"local f = TextFormat() f.fill_color = colorf(0, 1, 0, 0.5) return flags(f) .. ' ' .. "
         "rgba(f.fill_color)",
         "false true false false 0 1 0 0.5"},
        {"local a, b = TextFormat(), TextFormat() a.outline_size = 3 b.outline_color = colorf(0, 0, 1, 1) "
         "return flags(a) .. ' ' .. flags(b) .. ' ' .. a.outline_size",
         "false false true false false false true false 3"},
        {"local f = TextFormat() local t = {} for _, w in ipairs({0, -3, 0.5}) do f.width_constraint = w "
         "t[#t + 1] = tostring(f.has_width_constraint) end return table.concat(t, ' ')",
         "false false true"},
        {"return tostring(TextFormat()) .. ' ' .. tostring(TextFormat('font://x', 9, colorf(0, 0, 0, 1)))",
         "TextFormat TextFormat"},
        // The colours are views into the format: a later change shows in one read earlier.
        {"local f = TextFormat() local c = f.text_color f.text_color = colorf(0.25, 0, 0, 1) return c.r",
         "0.25"},
    });
    for (const char* bad : {"TextFormat(5, 14, colorf(0, 0, 0, 1))",
                            "TextFormat('font://x', 14, v3f(1, 2, 3))", "TextFormat('font://x', 14)",
                            "TextFormat('font://x', 14, colorf(0, 0, 0, 1), 1)", "TextFormat({})"}) {
        EXPECT_NE(run(bad).find(kNoMatch), std::string::npos) << bad;
    }
    for (const char* bad : {"TextFormat().text_color = v3f(1, 2, 3)", "TextFormat().font = {}",
                            "TextFormat().has_shadow = true", "TextFormat().text_color.r = 1",
                            "TextFormat.removeShadow(Text())"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
}

// A label copies a whole format and renders again; what it shows of its format is a view that
// scripts read and do not write (a write through it would pass over the label's rendering).
TEST_F(TextFormatBindingsTest, LabelsTakeFormatsWholeAndTextsAsStrings) {
    ASSERT_EQ(run("label = Label(1, 2) scene:spawn(label)"), "");
    expectResults({
        {"return label.text .. ' ' .. label.format.text_size .. ' ' .. tostring(label.format)",
         " 14 TextFormat"},
        {"local f = TextFormat('font://Serif', 22, colorf(1, 0, 0, 1)) label.format = f f.text_size = 40 "
         "return label.format.text_size .. ' ' .. label.format.font .. ' ' .. label.format.text_color.r",
         "22 font://Serif 1"},
        {"local view = label.format label.format = TextFormat() return view.text_size .. ' ' .. "
         "tostring(view:_isConst())",
         "14 true"},
        {"label.text = 'score' return label.text", "score"},
        {"label.text = 42 return label.text", "42"},
        {"label.text = 'a\\0b' return #label.text", "1"},
        {"return Label.exact_cast(label) ~= nil and Control.fast_cast(label) ~= nil", "true"},
    });
    for (const char* bad : {"label.format.text_size = 20", "label.format = v2f(1, 2)", "label.format = nil",
                            "label.text = {}", "label.text = nil", "Label.format = TextFormat()"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
    expectResults({{"return label.format.text_size", "14"}});
}

TEST_F(TextFormatBindingsTest, OptionsTablesStartFromTheDefaultsEachTime) {
    ASSERT_EQ(run("t = Text() "
                  "function show(o) local keys = {} for k in pairs(o) do keys[#keys + 1] = k end "
                  "table.sort(keys) local out = {} for _, k in ipairs(keys) do local v = o[k] "
                  "if type(v) == 'userdata' then local colour = pcall(function() return v.r end) "
                  "v = colour and (v.r .. ',' .. v.g .. ',' .. v.b .. ',' .. v.a) or (v.x .. ',' .. v.y) end "
                  "out[#out + 1] = k .. '=' .. tostring(v) end "
                  "return table.concat(out, ' ') end"),
              "");
    const std::string defaults =
        "align=0 atlas_texture=false char_spacing=0 height=0 line_spacing=1 locale_scale_to_bottom=false "
        "locale_scale_to_top=false localization_scaling_limit=0.5 max_lines=0 max_texture_size=0,0 "
        "max_width=0 ok_to_split_line=false outline_width=-1 tab_spacing=4 wrapping=0";
    expectResults({
        {"return show(t.options)", defaults},
        {"t.options = {align = TextAlign.Center, height = 30, char_spacing = 1.5, line_spacing = 1.25, "
         "tab_spacing = 2, wrapping = 100, max_width = 90, max_lines = 3, outline_width = 2, "
         "atlas_texture = true, atlas_extra_characters = 'xyz', max_texture_size = v2i(64, 32), "
         "text_size_on_texture_percent = 0.5, ok_to_split_line = true, localization_scaling_limit = 0.25, "
         "locale_scale_to_top = true, locale_scale_to_bottom = true, scale_to_style_point = true, "
         "font_color = colorf(1, 0, 0, 1), outline_color = colorf(0, 0, 1, 0.5)} return show(t.options)",
         "align=2 atlas_texture=true char_spacing=1.5 font_color=1,0,0,1 height=30 line_spacing=1.25 "
         "locale_scale_to_bottom=true locale_scale_to_top=true localization_scaling_limit=0.25 max_lines=3 "
         "max_texture_size=64,32 max_width=90 ok_to_split_line=true outline_color=0,0,1,0.5 outline_width=2 "
         "tab_spacing=2 wrapping=100"},
        {"return t.align .. ' ' .. t.height .. ' ' .. t.line_spacing .. ' ' .. t.tab_spacing .. ' ' .. "
         "t.wrapping",
         "2 30 1.25 2 100"},
        // A table of one key puts every other option back to its default.
        {"t.options = {line_spacing = 2} return show(t.options)",
         "align=0 atlas_texture=false char_spacing=0 height=0 line_spacing=2 locale_scale_to_bottom=false "
         "locale_scale_to_top=false localization_scaling_limit=0.5 max_lines=0 max_texture_size=0,0 "
         "max_width=0 ok_to_split_line=false outline_width=-1 tab_spacing=4 wrapping=0"},
        // Fields of another kind keep their defaults; numeric strings are numbers, integers truncate,
        // counts stay within 0 and the record's largest.
        {"t.options = {align = 'x', height = '12', max_texture_size = v2f(3, 4), atlas_texture = 1, "
         "ok_to_split_line = 'yes', font_color = v3f(1, 1, 1), outline_color = {1, 1, 1, 1}, "
         "tab_spacing = 2.9, wrapping = -5, max_lines = 1e12, line_spacing = {}} return show(t.options)",
         "align=0 atlas_texture=false char_spacing=0 height=12 line_spacing=1 locale_scale_to_bottom=false "
         "locale_scale_to_top=false localization_scaling_limit=0.5 max_lines=2147483647 "
         "max_texture_size=0,0 max_width=0 ok_to_split_line=false outline_width=-1 tab_spacing=2 "
         "wrapping=0"},
        {"t.options = {align = 0 / 0, max_width = 1e300, height = -1e300} return t.align .. ' ' .. "
         "t.options.max_width .. ' ' .. t.height",
         "0 inf -inf"},
        {"return show(t.fx)", "drop_shadow=false shadow_color=0,0,0,1 shadow_offset=1,-1"},
        {"t.fx = {drop_shadow = true, shadow_offset = v3f(2, 3, 4), shadow_color = colorf(1, 1, 0, 0.5)} "
         "return show(t.fx)",
         "drop_shadow=true shadow_color=1,1,0,0.5 shadow_offset=2,3"},
        {"t.fx = {shadow_offset = v2f(-4, 5)} return show(t.fx)",
         "drop_shadow=false shadow_color=0,0,0,1 shadow_offset=-4,5"},
        {"t.fx = {drop_shadow = 1, shadow_offset = {1, 2}, shadow_color = v3f(1, 1, 1)} return show(t.fx)",
         "drop_shadow=false shadow_color=0,0,0,1 shadow_offset=1,-1"},
        // Each read is a new table of new values.
        {"local a, b = t.fx, t.fx a.shadow_offset.x = 9 return tostring(a ~= b) .. ' ' .. "
         "t.fx.shadow_offset.x",
         "true 1"},
        {"return TextAlign.Left .. TextAlign.Right .. TextAlign.Center", "012"},
        {"return TextTextureResource.RenderTypeGlyph .. TextTextureResource.RenderTypeOutline", "01"},
    });
    for (const char* bad : {"t.options = 5", "t.options = nil", "t.fx = 'x'", "Text.options = {}",
                            "return t.match_localized_scale", "t.align = 1", "t.localized_scale = 1"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
    EXPECT_NE(run("return t.match_localized_scale").find("non-readable"), std::string::npos);
}

// A text on a screen whose root window's camera shows 320 x 480 units on the engine's view of
// 320 x 480: laid out once it has its style, its text and its options.
TEST_F(TextFormatBindingsTest, TextsTakeTheirStylesAndLocalizedStrings) {
    ASSERT_EQ(run("game = WindowGame() scene:spawn(game) camera = OrthographicCamera() game:spawn(camera) "
                  "camera.world_size = v2f(320, 480) game:getWindow().camera = camera "
                  "text = Text() game:getWindow():spawn(text)"),
              "");
    expectResults({
        {"return Text.exact_cast(text) ~= nil and Control.fast_cast(text) ~= nil and "
         "Text.fast_cast(Button()) == nil",
         "true"},
        {"return text.style .. '|' .. tostring(text.text.is_invalid) .. ' ' .. text.localized_scale",
         "|false 1"},
        // Options equal to the defaults change no layout: a text is laid out by options that do.
        {"text.style = 'bound' text.text = lstring('greeting') text.options = {align = TextAlign.Center} "
         "return text.style .. ' ' .. tostring(text.text:_isConst()) .. ' ' .. "
         "tostring(text.text.is_invalid)",
         "bound true false"},
    });
    // The key's text is what was laid out: a prepacked style gives a quad a glyph.
    lua_getglobal(L, "text");
    const engine::Text& laidOut = krlb::check<const engine::Text&>(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(laidOut.getTextTexture(), nullptr);
    EXPECT_EQ(laidOut.getTextTexture()->getQuads().size(), 2U);
    expectResults({
        {"text.style = 'bound_outlined' return text.style", "bound_outlined"},
        {"text.style = 'not-a-style' return text.style", "bound_outlined"},
    });
    // The text's own string is shown, not handed out: a change through it raises.
    EXPECT_NE(run("text.text:resize(1)"), "");
    expectResults({
        // A larger scale than the text's own lowers nothing.
        {"text.match_localized_scale = 2 return text.localized_scale", "1"},
        // A smaller one lays the text out again at that scale, and only lowers it.
        {"text.match_localized_scale = 0.75 local a = text.localized_scale text.match_localized_scale = 0.9 "
         "return a .. ' ' .. text.localized_scale",
         "0.75 0.75"},
    });
    for (const char* bad : {"text.text = 'HI'", "text.text = nil", "text.style = {}", "text.style = nil"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
}

TEST_F(TextFormatBindingsTest, TheStyleRegistryHandsOutSharedTextTextures) {
    expectResults({
        {"return rawequal(TextStyles.get(), TextStyles.get()) or TextStyles.get() == TextStyles.get()",
         "true"},
        {"local a = TextStyles.get():load('bound') local b = TextStyles.get():load('bound') "
         "return tostring(a == b) .. ' ' .. tostring(TextTextureResource.fast_cast(a) == a) .. ' ' .. "
         "tostring(Resource.fast_cast(a) ~= nil)",
         "true true true"},
        {"return tostring(TextStyles.get():load('not-a-style'))", "nil"},
        // A prepacked style has its atlas; only the outlined one has an outline texture.
        {"local s, o = TextStyles.get():load('bound'), TextStyles.get():load('bound_outlined') "
         "return tostring(TextureResource.fast_cast(s:getTexture(TextTextureResource.RenderTypeGlyph)) ~= "
         "nil) "
         ".. ' ' .. tostring(s:getTexture(1)) .. ' ' .. tostring(o:getTexture(1) ~= nil) .. ' ' .. "
         "tostring(s:getTexture(2)) .. ' ' .. tostring(s:getTexture(-1)) .. ' ' .. "
         "tostring(s:getTexture(0.5) ~= nil)",
         "true nil true nil nil true"},
        {"return tostring(TextStyles.get():load('bound').uri)", "builtin://text_styles/bound"},
    });
    for (const char* bad : {"TextStyles()", "TextStyles.get():load({})", "TextStyles.get():load()",
                            "TextStyles.load('bound')", "TextStyles.get():unload(nil)"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
    // Unloading forgets the style; once no script holds it, a new one is made.
    ASSERT_EQ(run("TextStyles.get():unload('bound')"), "");
    collect();
    expectResults({{"return tostring(TextStyles.get():load('bound') ~= nil)", "true"}});
}

}  // namespace
}  // namespace kr::test
