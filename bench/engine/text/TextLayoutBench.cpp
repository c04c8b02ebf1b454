// A frame of text layout: 100 texts of 100 characters (10,000 glyphs) of one style, every glyph
// already cached by the glyph engine, laid out again each frame (setText and build).
// - "BM_TextLayout/<mode>/changed": every text differs from the frame before (two sets of texts in
//   turn), so each frame shapes, breaks, wraps (at 300 units, three or four lines a text), aligns and
//   makes quads; "/unchanged": the same texts every frame, which a text texture recognises and skips.
//   Modes: 0 the style's prepacked atlas, 1 an atlas of the text's own (holding every letter, so it is
//   kept), 2 an own texture (its planning measured; there is no texture system here to draw it).
//   A text that changes measures its glyphs again in modes 1 and 2, and in mode 2 asks the texture
//   system for a new texture (the allocations of that request).
// - "ns/glyph": the layout's time per glyph; "allocs/frame": operator-new calls per frame (HarfBuzz's
//   own mallocs are not counted); "vs_harfbuzz": the layout's time over HarfBuzz shaping the same
//   texts alone (hb_shape into a reused buffer), timed in turns in the same run.
// The drawing half of a frame of text, through text controls, is "BM_TextDraw" (bench/engine/ui/).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <hb-ft.h>
#include <hb.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "engine/files/Archon.h"
#include "engine/files/ArchonDb.h"
#include "engine/files/LocalFile.h"
#include "engine/text/TextStyles.h"
#include "engine/text/TextTextureResourceInstance.h"
#include "engine/text/TextTextureResourceLoader.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kTexts = 100;
constexpr int kLength = 100;
constexpr float kSize = 16.0F;

// The one font and the two styles of the benchmark.
class BenchFonts final : public engine::ArchonDb {
public:
    BenchFonts() {
        for (std::uint32_t c = 32; c < 127; ++c) {
            m_characters.push_back(c);
        }
    }

    [[nodiscard]] const std::string& getName() const override { return m_name; }
    [[nodiscard]] std::shared_ptr<engine::File> openFile(const engine::URI& uri) override {
        return uri.path() == "DejaVuSans.ttf" ? std::make_shared<engine::LocalFileImpl>(uri, kFont) : nullptr;
    }
    [[nodiscard]] std::shared_ptr<engine::File> openFileByPath(const engine::URI& uri) override {
        return openFile(uri);
    }
    void findURIs(FileMap& /*result*/, const std::string& /*pattern*/,
                  const boost::regex& /*expression*/) override {}
    [[nodiscard]] std::optional<std::span<const std::uint32_t>> getLocalizedString(
        const std::string& /*key*/) override {
        return std::nullopt;
    }
    void getLocalizedStringKeys(std::set<std::string>& /*keys*/) override {}
    [[nodiscard]] std::optional<engine::Archon::LocalizedStyleInfo> getLocalizedStyle(
        const std::string& name) override {
        if (name != "bench" && name != "bench-packed") {
            return std::nullopt;
        }
        engine::Archon::LocalizedStyleInfo style;
        style.font = "bench://DejaVuSans.ttf";
        style.size = kSize;
        style.characters = m_characters;
        style.wrap_characters = m_breaks;
        style.prepack_glyphs = name == "bench-packed";
        return style;
    }
    void getLocalizedStyleNames(std::set<std::string>& names) override { names = {"bench", "bench-packed"}; }
    [[nodiscard]] bool mount() override { return true; }
    [[nodiscard]] std::shared_ptr<engine::File> openPath(const engine::URI& uri,
                                                         const std::string& /*storedName*/) override {
        return openFile(uri);
    }

private:
    std::string m_name = "bench";
    std::vector<std::uint32_t> m_characters;
    std::vector<std::uint32_t> m_breaks = {' '};
};

// Words of two to nine letters, different for each text and each of the two sets.
std::vector<std::uint32_t> sentence(int text, int set) {
    std::vector<std::uint32_t> out;
    std::uint32_t seed = static_cast<std::uint32_t>(text * 7919 + set * 104729 + 1);
    while (out.size() < static_cast<std::size_t>(kLength)) {
        seed = seed * 1664525U + 1013904223U;
        const std::uint32_t length = 2 + (seed >> 24U) % 8;
        for (std::uint32_t i = 0; i < length && out.size() < static_cast<std::size_t>(kLength); ++i) {
            seed = seed * 1664525U + 1013904223U;
            out.push_back((i == 0 && (seed >> 30U) == 0 ? 'A' : 'a') + (seed >> 16U) % 26);
        }
        if (out.size() < static_cast<std::size_t>(kLength)) {
            out.push_back(' ');
        }
    }
    return out;
}

struct Frame {
    std::vector<std::shared_ptr<TextTextureResourceInstance>> texts;
    std::vector<std::vector<std::uint32_t>> sets[2];
    engine::TextTextureResource::Options options;
};

Frame& frame(int mode) {
    static bool mounted = [] { return engine::Archon::instance().mount(std::make_shared<BenchFonts>()); }();
    (void)mounted;
    static Frame frames[3];
    Frame& f = frames[mode];
    if (f.texts.empty()) {
        f.options.height = kSize;
        f.options.wrapping = 300;
        f.options.align = engine::TextTextureResource::Center;
        f.options.atlas_texture = mode == 1;
        if (mode == 1) {
            // Every letter either set uses, so that the atlas holds them all and is never packed again.
            f.options.atlas_extra_characters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
        }
        for (int i = 0; i < kTexts; ++i) {
            auto text =
                std::make_shared<TextTextureResourceInstance>(&engine::TextTextureResourceLoader::instance());
            text->setStyle(mode == 0 ? "bench-packed" : "bench");
            f.texts.push_back(std::move(text));
            f.sets[0].push_back(sentence(i, 0));
            f.sets[1].push_back(sentence(i, 1));
        }
    }
    return f;
}

void layOut(Frame& f, int set) {
    for (int i = 0; i < kTexts; ++i) {
        f.texts[static_cast<std::size_t>(i)]->setText(f.sets[set][static_cast<std::size_t>(i)], f.options,
                                                      1.0F, 1.0F);
        f.texts[static_cast<std::size_t>(i)]->build(f.options, false);
    }
}

// HarfBuzz alone over the same texts: a reused buffer, shaped into.
struct Shaper {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();

    Shaper() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFont, 0, &face);
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(kSize * 64), static_cast<FT_F26Dot6>(kSize * 64), 72,
                         72);
        font = hb_ft_font_create(face, nullptr);
    }
    ~Shaper() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    void shape(const std::vector<std::vector<std::uint32_t>>& texts) {
        for (const auto& text : texts) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0,
                                static_cast<int>(text.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
        }
    }
};

void BM_TextLayout(benchmark::State& state) {
    const auto mode = static_cast<int>(state.range(0));
    const bool changed = state.range(1) != 0;
    Frame& f = frame(mode);
    Shaper shaper;
    // Warm: glyphs cached, buffers grown, both sets laid out once.
    layOut(f, 0);
    layOut(f, 1);
    layOut(f, 0);
    int set = 0;
    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            set = changed ? 1 - set : set;
            const std::uint64_t before = kr::bench::allocationCount();
            layOut(f, set);
            allocations += kr::bench::allocationCount() - before;
            ++frames;
        },
        [&] { shaper.shape(f.sets[set]); });
    const double glyphs = static_cast<double>(frames) * kTexts * kLength;
    state.counters["ns/glyph"] = times.first * 1e9 / glyphs;
    state.counters["hb_ns/glyph"] = times.second * 1e9 / glyphs;
    state.counters["vs_harfbuzz"] = times.first / times.second;
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["quads/text"] = static_cast<double>(f.texts.front()->getQuads().size());
}

BENCHMARK(BM_TextLayout)
    ->ArgNames({"mode", "changed"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
