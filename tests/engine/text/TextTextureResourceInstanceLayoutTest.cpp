// The layout of texts against an independent model (tests/engine/text/text_reference.py): hb-shape's
// positions, FreeType's glyph boxes, and the layout's rules for words, lines, scaling and alignment on
// top, compared glyph by glyph once normalised to the text box.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyles.h"
#include "engine/text/TextTextureResourceInstance.h"
#include "engine/text/TextTextureResourceLoader.h"
#include "tests/support/Python.h"
#include "tests/support/TextFonts.h"

namespace {

using kr::test::TextFonts;
using Options = engine::TextTextureResource::Options;

std::vector<std::uint32_t> codePoints(const std::u32string& text) {
    return {text.begin(), text.end()};
}

std::string pythonList(const std::vector<std::uint32_t>& values) {
    std::string out = "[";
    for (const std::uint32_t v : values) {
        out += std::to_string(v) + ",";
    }
    return out + "]";
}

std::string pythonBool(bool value) {
    return value ? "True" : "False";
}

struct LayoutCase {
    const char* name;
    std::u32string text;
    Options options;
    float matched = 0.0F;
};

Options with(void (*change)(Options&)) {
    Options options;
    options.height = 16.0F;
    change(options);
    return options;
}

std::string pythonOptions(const LayoutCase& c) {
    const Options& o = c.options;
    std::ostringstream out;
    out.precision(9);
    out << "dict(align=" << o.align << ", height=" << o.height << ", char_spacing=" << o.char_spacing
        << ", line_spacing=" << o.line_spacing << ", tab_spacing=" << o.tab_spacing
        << ", wrapping=" << o.wrapping << ", max_width=" << o.max_width << ", max_lines=" << o.max_lines
        << ", ok_to_split_line=" << pythonBool(o.ok_to_split_line)
        << ", localization_scaling_limit=" << o.localization_scaling_limit
        << ", locale_scale_to_top=" << pythonBool(o.locale_scale_to_top)
        << ", locale_scale_to_bottom=" << pythonBool(o.locale_scale_to_bottom)
        << ", matched_scale=" << c.matched << ")";
    return out.str();
}

// "size w h", "scale s", "lines n", one "glyph c left bottom right top" per placed glyph, then one
// "message ..." per warning.
std::string describe(const TextTextureResourceInstance& text, const std::vector<std::string>& messages) {
    std::ostringstream out;
    out.precision(6);
    out << std::fixed;
    out << "size " << text.getSize().x << " " << text.getSize().y << "\n";
    out << "scale " << text.getLocalizationScale() << "\n";
    out << "lines " << text.getLines().size() << "\n";
    for (const engine::PlacedGlyph& g : text.getPlacedGlyphs()) {
        out << "glyph " << g.code_point << " " << g.left << " " << g.bottom << " " << g.right << " " << g.top
            << "\n";
    }
    for (const std::string& m : messages) {
        out << "message " << m << "\n";
    }
    return out.str();
}

// Values within 2e-4 of each other (floats against Python's doubles), words equal.
void expectClose(const std::string& got, const std::string& want, const std::string& name) {
    std::istringstream a(got);
    std::istringstream b(want);
    std::string lineA;
    std::string lineB;
    int number = 0;
    while (true) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        ++number;
        if (!moreA || !moreB) {
            EXPECT_EQ(moreA, moreB) << name << ": one description ends at line " << number << "\ngot:\n"
                                    << got << "want:\n"
                                    << want;
            return;
        }
        std::istringstream wa(lineA);
        std::istringstream wb(lineB);
        std::string ta;
        std::string tb;
        while (wa >> ta) {
            if (!(wb >> tb)) {
                ADD_FAILURE() << name << " line " << number << ": " << lineA << " | " << lineB;
                return;
            }
            char* endA = nullptr;
            char* endB = nullptr;
            const double va = std::strtod(ta.c_str(), &endA);
            const double vb = std::strtod(tb.c_str(), &endB);
            if (*endA == '\0' && *endB == '\0' && !ta.empty()) {
                if (std::fabs(va - vb) > 2e-4) {
                    ADD_FAILURE() << name << " line " << number << ": " << lineA << " | " << lineB;
                    return;
                }
            } else if (ta != tb) {
                ADD_FAILURE() << name << " line " << number << ": " << lineA << " | " << lineB;
                return;
            }
        }
    }
}

class TextLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TextFonts& fonts = TextFonts::get();
        // A style copies the break characters when it loads.
        fonts.database().setWrapCharacters({' '});
        fonts.addStyle("layout16", 16, "", false);
        ASSERT_NE(engine::TextStyles::get().load("layout16"), nullptr);
        fonts.database().setWrapCharacters({});
        fonts.addStyle("layout16-nobreaks", 16, "", false);
        ASSERT_NE(engine::TextStyles::get().load("layout16-nobreaks"), nullptr);
        fonts.database().setWrapCharacters({' '});
        fonts.addStyle("layout-packed", 18, "AVWaefinostxy .", true, 1.0F);
        ASSERT_NE(engine::TextStyles::get().load("layout-packed"), nullptr);
    }

    static std::shared_ptr<TextTextureResourceInstance> text(const std::string& style) {
        auto instance =
            std::make_shared<TextTextureResourceInstance>(&engine::TextTextureResourceLoader::instance());
        instance->setStyle(style);
        return instance;
    }

    // `model` adds arguments of the model's Layout.
    static void check(const std::string& style, const std::vector<std::uint32_t>& breaks,
                      const std::vector<LayoutCase>& cases, const std::string& model = "") {
        const auto instance = text(style);
        ASSERT_NE(instance->getSharedData(), nullptr) << style;
        std::string script = std::string("import sys\nsys.path.insert(0, '") + kr::test::sourceDir() +
                             "/tests/engine/text')\nimport text_reference as ref\n";
        for (const LayoutCase& c : cases) {
            script += "l = ref.Layout('" + std::string(TextFonts::kDejaVuSans) + "', " +
                      pythonList(codePoints(c.text)) + ", " + pythonList(breaks) + ", " + pythonOptions(c) +
                      model +
                      ").build()\n"
                      "print('size %.6f %.6f' % tuple(l.size))\nprint('scale %.6f' % l.loc)\n"
                      "print('lines', len(l.lines))\n"
                      "for g in l.glyphs(): print('glyph %d %.6f %.6f %.6f %.6f' % tuple(g))\n"
                      "for m in l.messages: print('message', m)\nprint('end')\n";
        }
        const std::string expected = kr::test::runPython(script);
        std::istringstream in(expected);
        for (const LayoutCase& c : cases) {
            std::string want;
            for (std::string line; std::getline(in, line) && line != "end";) {
                want += line + "\n";
            }
            dbg::PrintCapture capture;
            instance->setMatchedScale(c.matched);
            instance->setText(codePoints(c.text), c.options, 1.0F, 1.0F);
            instance->build(c.options, false);
            std::vector<std::string> warnings;
            for (const std::string& m : capture.messages()) {
                if (m.rfind("Warning: ", 0) == 0 || m.rfind("Overriding", 0) == 0) {
                    warnings.push_back(m);
                }
            }
            expectClose(describe(*instance, warnings), want, c.name);
            if (std::getenv("KR_SHOW_LAYOUT") != nullptr) {
                std::printf("== %s\n%s", c.name, describe(*instance, warnings).c_str());
            }
        }
    }
};

TEST_F(TextLayout, GlyphsSitWhereShapingAndTheLineRulesPutThem) {
    check("layout16", {' '},
          {
              {"kerning", U"AVAWAY To.", with([](Options&) {})},
              {"ligatures", U"office fish", with([](Options&) {})},
              {"no texture share: the whole device scale", U"AVAWAY To.",
               with([](Options& o) { o.text_size_on_texture_percent = 0.0F; })},
              {"mark above its base", U"Q\u0301 fox", with([](Options&) {})},
              {"newlines", U"Hello\nWorld\n\nend", with([](Options&) {})},
              {"tabs and spacing", U"a\tb c", with([](Options& o) { o.char_spacing = 1.5F; })},
              {"line spacing", U"one\ntwo", with([](Options& o) { o.line_spacing = 1.75F; })},
              {"wrapped, right aligned", U"The quick brown fox jumps over it", with([](Options& o) {
                   o.wrapping = 90;
                   o.align = engine::TextTextureResource::Right;
               })},
              {"centred", U"A much wider line\nshort",
               with([](Options& o) { o.align = engine::TextTextureResource::Center; })},
              {"one word wider than the wrap", U"Incomprehensibilities yes",
               with([](Options& o) { o.wrapping = 40; })},
              {"shrunk to the width", U"Shrink this text", with([](Options& o) { o.max_width = 90.0F; })},
              {"shrunk to its limit", U"Shrink this text", with([](Options& o) { o.max_width = 30.0F; })},
              {"moved up as it shrinks", U"Shrink\nthis text", with([](Options& o) {
                   o.max_width = 40.0F;
                   o.locale_scale_to_top = true;
               })},
              {"moved down as it shrinks", U"Shrink\nthis text", with([](Options& o) {
                   o.max_width = 40.0F;
                   o.locale_scale_to_bottom = true;
               })},
              {"split when shrinking is not enough", U"Shrink this long text", with([](Options& o) {
                   o.max_width = 50.0F;
                   o.ok_to_split_line = true;
               })},
              {"matched scale", U"Shrink this text", with([](Options& o) { o.max_width = 120.0F; }), 0.4F},
              {"lines shrunk to fit", U"tiny words wrap into lines", with([](Options& o) {
                   o.wrapping = 120;
                   o.max_lines = 1;
               })},
              {"lines shrunk to the limit", U"tiny words wrap into many more lines than one",
               with([](Options& o) {
                   o.wrapping = 60;
                   o.max_lines = 1;
               })},
              {"more paragraphs than lines", U"a\nb\nc", with([](Options& o) {
                   o.wrapping = 60;
                   o.max_lines = 2;
               })},
          });
}

// A prepacked style's texts take the atlas's glyphs, drawn at the style's pixel size with room for the
// outline, scaled by the text's height over that size.
TEST_F(TextLayout, AStyleAtlasTextScalesTheAtlasGlyphs) {
    const auto style = engine::TextStyles::get().load("layout-packed")->getSharedData();
    std::ostringstream model;
    model.precision(9);
    model << ", style_size=18, atlas_pixel=" << style->getPixelSize()
          << ", outline_room=" << std::ceil(style->getOutlinePixelWidth())
          << ", characters=" << pythonList(style->getStyleInfo().characters);
    check("layout-packed", {' '},
          {
              {"at the style's size", U"AVWaefinostxy", with([](Options& o) { o.height = 18.0F; })},
              // "v" is not among the style's characters: it moves the pen and is not placed.
              {"at half of it", U"a vast fine AV", with([](Options& o) { o.height = 9.0F; })},
              {"of height zero", U"taxes", with([](Options& o) { o.height = 0.0F; })},
              {"wrapped", U"a vast fine text", with([](Options& o) {
                   o.height = 12.0F;
                   o.wrapping = 40;
               })},
          },
          model.str());
}

TEST_F(TextLayout, WithoutBreakCharactersEveryCharacterIsAWord) {
    check("layout16-nobreaks", {},
          {
              {"breaks anywhere", U"abcdefghij klm", with([](Options& o) { o.wrapping = 30; })},
          });
}

}  // namespace
