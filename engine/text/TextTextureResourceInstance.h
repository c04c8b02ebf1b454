#pragma once
// The text texture: one text of one style, laid out (shaping, words, lines, localization scaling,
// alignment, quads) and drawn into the style's atlas, an atlas of its own or a texture of its own.
//
// setText converts the text and measures its glyphs; build lays it out and makes the textures. Both
// keep their buffers between calls, and when called again with what they were last given (the same
// text, options, scales, style and matched scale) they do nothing, so that an unchanged text costs
// nothing to rebuild.
//
// Its own textures are drawn by pixel sources that the texture system calls when it needs the pixels
// (again after a loss of the graphics context); they hold the text weakly and draw nothing once it is
// gone. Main thread only: the style's glyph engine and cell gutter are shared, and set before use.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/text/GlyphEngine.h"
#include "engine/text/GlyphTable.h"
#include "engine/text/PlacedGlyph.h"
#include "engine/text/ShapedGlyph.h"
#include "engine/text/TextLine.h"
#include "engine/text/TextTextureResource.h"
#include "engine/text/TextWord.h"

namespace engine {
class Resources;
class TextureResource;
}  // namespace engine

class TextTextureResourceInstance : public engine::TextTextureResource {
public:
    using Options = engine::TextTextureResource::Options;
    using GlyphTable = engine::GlyphTable;

    // The most characters a text takes, tabs expanded; the rest is dropped.
    static constexpr std::size_t kMaxCodePoints = std::size_t{1} << 20U;
    // The most spaces one tab becomes.
    static constexpr std::int32_t kMaxTabSpacing = 256;
    // The most times one build lays a text out again at a smaller size to fit its texture.
    static constexpr int kMaxTextureReplans = 8;

    explicit TextTextureResourceInstance(engine::ResourceLoader* loader);
    TextTextureResourceInstance(engine::ResourceLoader* loader, engine::URI uri);
    ~TextTextureResourceInstance() override;

    void setStyle(const std::string& name) override;
    [[nodiscard]] const std::string& getStyleName() const override { return m_style_name; }
    [[nodiscard]] const Vector2<float>& getSize() const override { return m_size; }
    [[nodiscard]] const std::vector<engine::TextQuad>& getQuads() const override { return m_quads; }
    [[nodiscard]] std::shared_ptr<engine::TextureResource> getTexture(std::int32_t index) const override;
    [[nodiscard]] std::shared_ptr<engine::TextStyleSharedData> getSharedData() const override;
    [[nodiscard]] float getLocalizationScale() const override { return m_localization_scale; }
    void setMatchedScale(float scale) override { m_matched_scale = scale; }
    void setText(std::span<const std::uint32_t> text, const Options& options, float deviceScale,
                 float horizontalFactor) override;
    void build(const Options& options, bool repack) override;

    // Index 0 (fill) and 1 (outline); another index changes nothing. The resource that leaves the slot
    // leaves the dependencies, the new one joins them.
    void setSharedData(const std::shared_ptr<engine::TextStyleSharedData>& sharedData);
    void setTexture(std::int32_t index, const std::shared_ptr<engine::TextureResource>& texture);

    // Pixel sources of the own atlas or own texture.
    void renderGlyphTexture(engine::class_base& image);
    void renderOutlineTexture(engine::class_base& image);

    // What the layout made, for the text control and for tests.
    [[nodiscard]] const std::vector<std::uint32_t>& getCodePoints() const { return m_code_points; }
    [[nodiscard]] const std::vector<engine::TextLine>& getLines() const { return m_lines; }
    [[nodiscard]] const std::vector<engine::TextLine::Word>& getPlacedWords() const { return m_placed_words; }
    [[nodiscard]] const std::vector<engine::PlacedGlyph>& getPlacedGlyphs() const { return m_placed; }
    [[nodiscard]] const GlyphTable& getGlyphTable() const;
    [[nodiscard]] const GlyphTable& getOwnAtlasGlyphs() const { return m_atlas_glyphs; }
    [[nodiscard]] const Vector2<int>& getTextureSize() const { return m_texture_size; }
    [[nodiscard]] float getPixelSize() const { return m_pixel_size; }
    [[nodiscard]] float getTextureScale() const { return m_texture_scale; }
    [[nodiscard]] float getOutlineWidth() const { return m_outline_width; }
    [[nodiscard]] std::int32_t getTextureMargin() const { return m_texture_margin; }
    [[nodiscard]] bool isStyleAtlasMode() const { return m_style_atlas; }

    // A texture of 8-bit alpha without mipmaps, filtered linearly, whose pixels `source` draws; null
    // when the texture system makes none.
    [[nodiscard]] static std::shared_ptr<engine::TextureResource> createAlphaTexture(
        engine::Resources& resources, std::function<void(engine::class_base&)> source);
    // Whether the device takes textures whose sides are not powers of two, read once per process.
    [[nodiscard]] static bool nonPowerOfTwoSupported();

private:
    struct Paragraph {
        std::uint32_t first_word = 0;
        std::uint32_t word_count = 0;
    };

    // Layout steps, in the order build runs them.
    void prepareOptions(const Options& options);
    void findCharacterSizes();
    void shapeText(const Options& options);
    [[nodiscard]] bool layoutLines(const Options& options, bool useMaxWidth);
    void layoutText(const Options& options, bool fitWidth);
    void measureText();
    void fitMaxWidth(const Options& options);
    void alignLines(const Options& options);
    [[nodiscard]] int planTexture(const Options& options);
    void normalizeLayout(const Options& options);
    void buildQuads();

    void createTextures(const Options& options, bool repack);
    // Packs the own atlas; 1 when new textures are to be made.
    [[nodiscard]] int load(bool repack);
    void renderTexture(engine::class_base& image, bool outline);
    [[nodiscard]] float shapingScale() const;
    [[nodiscard]] engine::GlyphEngine* glyphEngine() const;
    void addWordToParagraph(engine::TextWord& word);
    void placeWord(const engine::TextWord& word, Vector2<float>& pen, float scale);

    engine::TextureResource* m_textures[2] = {nullptr, nullptr};
    engine::TextStyleSharedData* m_shared_data = nullptr;
    Vector2<int> m_texture_size{0, 0};
    std::vector<engine::TextQuad> m_quads;
    float m_pixel_size = 0.0F;
    std::string m_style_name;
    std::vector<std::uint32_t> m_code_points;
    Vector2<float> m_size{0.0F, 0.0F};
    float m_matched_scale = 0.0F;
    Vector2<int> m_max_texture_size{1024, 1024};
    bool m_style_atlas = false;
    std::int32_t m_texture_margin = 2;
    float m_localization_scale = 1.0F;
    std::vector<engine::TextLine> m_lines;
    GlyphTable m_glyphs;
    float m_outline_width = 0.0F;
    float m_smallest_x = 0.0F;
    float m_smallest_y = 0.0F;
    float m_texture_scale = 1.0F;
    GlyphTable m_atlas_glyphs;
    std::vector<std::uint32_t> m_atlas_characters;
    bool m_own_atlas = false;
    float m_device_scale = 1.0F;
    float m_horizontal_factor = 1.0F;
    // Of the options prepareOptions last read.
    float m_base_size = 1.0F;
    bool m_atlas_option = false;

    // Working storage, kept between builds.
    std::vector<engine::GlyphEngine::Position> m_positions;
    std::vector<engine::ShapedGlyph> m_shaped;
    std::vector<engine::TextWord> m_words;
    std::vector<Paragraph> m_paragraphs;
    std::vector<engine::PlacedGlyph> m_placed;
    std::vector<engine::TextLine::Word> m_placed_words;
    float m_offset_x = 0.0F;
    // The gutter the glyph table and the own atlas were made with (the style's is shared).
    std::uint32_t m_gutter = 0;
    std::uint32_t m_atlas_gutter = 0;
    int m_replans = 0;

    // What setText and build were last given, to skip a call that changes nothing.
    std::vector<std::uint32_t> m_source;
    std::vector<std::uint32_t> m_scratch;
    Options m_text_options;
    Options m_build_options;
    const engine::TextStyleSharedData* m_text_style = nullptr;
    float m_build_matched_scale = 0.0F;
    bool m_text_current = false;
    bool m_build_current = false;
    bool m_shrunk = false;
};
