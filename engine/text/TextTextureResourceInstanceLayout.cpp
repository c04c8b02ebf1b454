// The layout of a text texture: shaping, words, lines, localization scaling, alignment, the size of an
// own texture, normalisation to the text box and the quads.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/dbg/Print.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextTextureResourceInstance.h"

using engine::GlyphEngine;
using engine::GlyphInfo;
using engine::PlacedGlyph;
using engine::ShapedGlyph;
using engine::TextLine;
using engine::TextWord;

namespace {

constexpr float kLargestFloat = std::numeric_limits<float>::max();
constexpr std::uint32_t kTab = 9;
constexpr std::uint32_t kNewline = 10;
constexpr std::uint32_t kSpace = 32;
constexpr std::uint32_t kReplacement = 0xFFFD;

int toInt(double value) {
    if (!(value == value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// UTF-8 to code points; a byte that does not start a well-formed sequence gives U+FFFD.
void appendUtf8(const std::string& text, std::vector<std::uint32_t>& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t smallest = 0;
        if (lead < 0x80U) {
            out.push_back(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
            code = lead & 0x1FU;
            smallest = 0x80;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
            code = lead & 0x0FU;
            smallest = 0x800;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
            code = lead & 0x07U;
            smallest = 0x10000;
        }
        bool valid = length != 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0U) != 0x80U) {
                valid = false;
            } else {
                code = (code << 6U) | (bytes[i + k] & 0x3FU);
            }
        }
        if (valid && (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
            valid = false;
        }
        out.push_back(valid ? code : kReplacement);
        i += valid ? length : 1;
    }
}

}  // namespace

void TextTextureResourceInstance::setText(std::span<const std::uint32_t> text, const Options& options,
                                          float deviceScale, float horizontalFactor) {
    if (m_shared_data == nullptr) {
        return;
    }
    const std::span<const std::uint32_t> kept = text.first(std::min(text.size(), kMaxCodePoints));
    if (m_text_current && !m_shrunk && m_text_style == m_shared_data && deviceScale == m_device_scale &&
        horizontalFactor == m_horizontal_factor && options == m_text_options &&
        std::equal(kept.begin(), kept.end(), m_source.begin(), m_source.end())) {
        return;
    }
    m_device_scale = deviceScale;
    m_horizontal_factor = horizontalFactor;
    prepareOptions(options);

    m_source.assign(kept.begin(), kept.end());
    m_code_points.assign(kept.begin(), kept.end());
    if (options.atlas_texture) {
        m_atlas_characters.assign(m_code_points.begin(), m_code_points.end());
        if (options.atlas_extra_characters) {
            appendUtf8(*options.atlas_extra_characters, m_atlas_characters);
        }
    }

    const auto tabs = static_cast<std::size_t>(std::count(m_code_points.begin(), m_code_points.end(), kTab));
    if (tabs > 0) {
        if (options.tab_spacing < 1) {
            for (std::size_t i = 0; i < tabs; ++i) {
                dbg::print(
                    "Warning: options.m_tab_spacing must be one or greater, or tabs will not be replaced "
                    "with "
                    "spaces.");
            }
        } else {
            const auto spaces = static_cast<std::size_t>(std::min(options.tab_spacing, kMaxTabSpacing));
            m_scratch.clear();
            for (const std::uint32_t c : m_code_points) {
                if (m_scratch.size() + spaces > kMaxCodePoints) {
                    break;
                }
                if (c == kTab) {
                    m_scratch.insert(m_scratch.end(), spaces, kSpace);
                } else {
                    m_scratch.push_back(c);
                }
            }
            m_code_points.swap(m_scratch);
        }
    }

    if (!m_style_atlas) {
        findCharacterSizes();
    }
    m_text_current = true;
    m_text_style = m_shared_data;
    m_text_options = options;
    m_build_current = false;
    m_shrunk = false;
}

void TextTextureResourceInstance::build(const Options& options, bool repack) {
    if (m_shared_data == nullptr) {
        return;
    }
    if (m_build_current && !repack && options == m_build_options &&
        m_matched_scale == m_build_matched_scale && m_text_style == m_shared_data) {
        return;
    }
    m_replans = 0;
    layoutText(options, true);
    alignLines(options);
    createTextures(options, repack);
    normalizeLayout(options);
    buildQuads();
    m_build_current = true;
    m_build_options = options;
    m_build_matched_scale = m_matched_scale;
}

void TextTextureResourceInstance::prepareOptions(const Options& options) {
    const engine::TextStyleInfo& style = m_shared_data->getStyleInfo();
    m_style_atlas = style.prepacked;
    m_atlas_option = options.atlas_texture;
    const float stylePoints = std::max(1.0F, static_cast<float>(style.size));
    m_base_size = options.height > 0.0F ? options.height : stylePoints;
    if (options.outline_width >= 0.0F) {
        m_outline_width = options.outline_width;
    } else {
        m_outline_width = style.outline_width.value_or(0.0F);
        if (!m_style_atlas && m_outline_width > 0.0F) {
            m_outline_width *= m_base_size / stylePoints;
        }
    }
    float marginInput = 2.0F;
    if (m_style_atlas) {
        m_texture_scale = 1.0F;
        m_outline_width = 0.0F;
        m_pixel_size = m_base_size;
    } else {
        // A share of zero or less (what a layout file that leaves the share out holds) would rasterise
        // nothing and divide the laid-out size by zero; it takes the whole device scale instead.
        const float share =
            options.text_size_on_texture_percent > 0.0F ? options.text_size_on_texture_percent : 1.0F;
        m_texture_scale = share * m_device_scale;
        m_pixel_size = m_base_size * m_texture_scale;
        marginInput = 2.0F * m_texture_scale;
    }
    m_texture_margin = std::max(2, toInt(std::floor(marginInput)));
}

void TextTextureResourceInstance::findCharacterSizes() {
    GlyphEngine& engine = *glyphEngine();
    engine.setHeight(m_pixel_size);
    engine.setWidth(m_pixel_size);
    m_gutter = m_atlas_option ? 2 : 0;
    m_shared_data->setCellGutter(m_gutter);

    const std::vector<std::uint32_t>& characters = m_atlas_option ? m_atlas_characters : m_code_points;
    m_glyphs.clear();
    const double extra = 2.0 * static_cast<double>(m_outline_width) * static_cast<double>(m_texture_scale);
    const auto border = static_cast<float>(2 * m_gutter);
    for (const std::uint32_t codePoint : characters) {
        if (m_glyphs.contains(codePoint)) {
            continue;
        }
        GlyphEngine::Glyph glyph;
        if (!engine.glyph(codePoint, glyph)) {
            dbg::print(
                "ERROR: TextTextureResource::TextTextureResourceImpl::findCharacterSizes. AGG could not "
                "cache glyph");
            continue;
        }
        const int cellWidth = toInt(std::ceil(extra + (glyph.x2 - glyph.x1)));
        const int cellHeight = toInt(std::ceil(extra + (glyph.y2 - glyph.y1)));
        GlyphInfo info;
        info.code_point = codePoint;
        info.glyph_box =
            engine::AABB::fromCorners({static_cast<float>(glyph.x1), static_cast<float>(glyph.y1)},
                                      {static_cast<float>(glyph.x2), static_cast<float>(glyph.y2)});
        info.cell_box = engine::AABB(
            {static_cast<float>(cellWidth) + border, static_cast<float>(cellHeight) + border}, {0.0F, 0.0F});
        info.cell_size = {static_cast<float>(cellWidth), static_cast<float>(cellHeight)};
        m_glyphs.emplace(codePoint, info);
    }
}

float TextTextureResourceInstance::shapingScale() const {
    if (!m_style_atlas) {
        return 1.0F;
    }
    // A text of height 0 takes the style's size here as its pixel size does, rather than shrinking to
    // nothing.
    const double engineHeight = m_shared_data->getGlyphEngine().getHeight();
    return engineHeight > 0.0 ? static_cast<float>(static_cast<double>(m_base_size) / engineHeight) : 1.0F;
}

void TextTextureResourceInstance::addWordToParagraph(TextWord& word) {
    if (word.count == 0) {
        return;
    }
    m_words.push_back(word);
    ++m_paragraphs.back().word_count;
    word = TextWord{static_cast<std::uint32_t>(m_shaped.size()), 0, 0.0F, 0.0F};
}

void TextTextureResourceInstance::shapeText(const Options& options) {
    m_smallest_x = kLargestFloat;
    m_smallest_y = kLargestFloat;
    GlyphEngine& engine = *glyphEngine();
    // The engine is shared by every text of the style: size it for this one before shaping.
    const double size = m_style_atlas ? m_shared_data->getPixelSize() : static_cast<double>(m_pixel_size);
    engine.setHeight(size);
    engine.setWidth(size);
    const float s = shapingScale();
    engine.shape(m_code_points, m_positions);

    const std::vector<std::uint32_t>& breaks = m_shared_data->getStyleInfo().break_characters;
    const float spacing = options.char_spacing * m_texture_scale;
    m_shaped.clear();
    m_words.clear();
    m_paragraphs.clear();
    m_paragraphs.push_back({0, 0});
    TextWord word;
    const auto putInWord = [this, &word](const ShapedGlyph& glyph) {
        if (word.count == 0) {
            word.first = static_cast<std::uint32_t>(m_shaped.size());
        }
        m_shaped.push_back(glyph);
        ++word.count;
        word.width += glyph.advance_x;
        word.vertical_advance += glyph.advance_y;
    };
    for (std::size_t i = 0; i < m_code_points.size(); ++i) {
        const std::uint32_t codePoint = m_code_points[i];
        const GlyphEngine::Position& p = m_positions[i];
        // HarfBuzz's offsets and advances grow upwards, as the layout's do.
        const ShapedGlyph glyph{
            codePoint, static_cast<float>(s * p.x_offset / 64.0), static_cast<float>(s * p.y_offset / 64.0),
            static_cast<float>(s * p.x_advance / 64.0) + spacing, static_cast<float>(s * p.y_advance / 64.0)};
        if (codePoint == kNewline) {
            addWordToParagraph(word);
            m_paragraphs.push_back({static_cast<std::uint32_t>(m_words.size()), 0});
            continue;
        }
        if (breaks.empty()) {
            addWordToParagraph(word);
            putInWord(glyph);
        } else if (!std::binary_search(breaks.begin(), breaks.end(), codePoint)) {
            putInWord(glyph);
        } else {
            addWordToParagraph(word);
            putInWord(glyph);
            addWordToParagraph(word);
        }
    }
    addWordToParagraph(word);
}

void TextTextureResourceInstance::placeWord(const TextWord& word, Vector2<float>& pen, float scale) {
    const GlyphTable& table = getGlyphTable();
    const float gutter =
        2.0F * static_cast<float>(m_style_atlas ? m_shared_data->getAtlasGutter() : m_gutter);
    TextLine& line = m_lines.back();
    bool begun = false;
    for (std::uint32_t g = word.first; g < word.first + word.count; ++g) {
        const ShapedGlyph& shaped = m_shaped[g];
        if (const auto found = table.find(shaped.code_point); found != table.end()) {
            const GlyphInfo& info = found->second;
            PlacedGlyph placed;
            placed.code_point = shaped.code_point;
            placed.left = pen.x + shaped.offset_x + scale * info.glyph_box.left();
            placed.bottom = pen.y + shaped.offset_y + scale * info.glyph_box.bottom();
            placed.right = placed.left + scale * (info.cell_box.width() - gutter);
            placed.top = placed.bottom + scale * (info.cell_box.height() - gutter);
            m_smallest_x = std::min(m_smallest_x, placed.left);
            m_smallest_y = std::min(m_smallest_y, placed.bottom);
            if (!begun) {
                m_placed_words.push_back({static_cast<std::uint32_t>(m_placed.size()), 0});
                ++line.word_count;
                begun = true;
            }
            m_placed.push_back(placed);
            ++m_placed_words.back().count;
        }
        pen.x += shaped.advance_x;
        pen.y += shaped.advance_y;
    }
}

bool TextTextureResourceInstance::layoutLines(const Options& options, bool useMaxWidth) {
    m_lines.clear();
    m_placed.clear();
    m_placed_words.clear();
    const float lineAdvance = -(m_pixel_size * options.line_spacing);
    const float s = shapingScale();
    const bool wrapping = options.wrapping != 0 || useMaxWidth;
    const float limit = (useMaxWidth ? options.max_width : static_cast<float>(options.wrapping)) *
                        m_texture_scale / m_localization_scale;
    const auto addLine = [this, lineAdvance](Vector2<float>& pen) {
        m_lines.push_back({static_cast<std::uint32_t>(m_placed_words.size()), 0, 0.0F});
        pen = {0.0F, static_cast<float>(m_lines.size()) * lineAdvance};
    };

    for (const Paragraph& paragraph : m_paragraphs) {
        Vector2<float> pen;
        if (paragraph.word_count == 0) {
            addLine(pen);
            continue;
        }
        bool hasLine = false;
        std::size_t wordsOnLine = 0;
        for (std::uint32_t w = paragraph.first_word; w < paragraph.first_word + paragraph.word_count; ++w) {
            const TextWord& word = m_words[w];
            if (!hasLine) {
                addLine(pen);
                hasLine = true;
                wordsOnLine = 0;
            } else if (wrapping && wordsOnLine > 0 && m_lines.back().width + word.width > limit) {
                if (m_shaped[word.first].code_point == kSpace) {
                    continue;
                }
                addLine(pen);
                wordsOnLine = 0;
            }
            placeWord(word, pen, s);
            m_lines.back().width += word.width;
            ++wordsOnLine;
        }
    }

    if (options.max_lines == 0) {
        return true;
    }
    if (static_cast<std::size_t>(std::max(options.max_lines, 0)) < m_paragraphs.size()) {
        dbg::print("Warning: New lines in text is greater than option max lines.");
        return true;
    }
    return m_lines.size() <= static_cast<std::size_t>(options.max_lines);
}

void TextTextureResourceInstance::layoutText(const Options& options, bool fitWidth) {
    shapeText(options);
    if (options.wrapping != 0) {
        m_localization_scale = 1.0F;
    }
    const bool ok = layoutLines(options, false);
    if (options.wrapping != 0 && options.max_lines != 0 && !ok) {
        while (true) {
            m_localization_scale *= 0.85F;
            if (m_localization_scale < options.localization_scaling_limit || !(m_localization_scale > 0.0F)) {
                dbg::print(
                    "Warning: Enforcing option max lines brings localization scaling below limit; stopping.");
                m_localization_scale = options.localization_scaling_limit;
                break;
            }
            if (layoutLines(options, false)) {
                break;
            }
        }
        shapeText(options);
        (void)layoutLines(options, false);
    }
    measureText();
    if (fitWidth) {
        fitMaxWidth(options);
    }
}

void TextTextureResourceInstance::measureText() {
    m_size = {0.0F, 0.0F};
    if (m_placed.empty()) {
        return;
    }
    float left = kLargestFloat;
    float right = -kLargestFloat;
    for (const PlacedGlyph& glyph : m_placed) {
        left = std::min(left, glyph.left);
        right = std::max(right, glyph.right);
    }
    float width = right - left;
    if (!(width > 0.0F)) {
        width = 0.0F;
    }
    m_size = {std::min(width, kLargestFloat), m_pixel_size * static_cast<float>(m_lines.size())};
    m_offset_x = -left;
}

void TextTextureResourceInstance::fitMaxWidth(const Options& options) {
    if (options.wrapping != 0 && options.max_lines != 0) {
        return;
    }
    const float limit = options.localization_scaling_limit;
    if (m_size.x == 0.0F || options.max_width == 0.0F || !(m_texture_scale > 0.0F) || !(m_size.x > 0.0F)) {
        m_localization_scale = 1.0F;
    } else {
        float r = options.max_width * m_texture_scale / m_size.x;
        if (r > 1.0F) {
            m_localization_scale = 1.0F;
            return;
        }
        if (r < limit && options.ok_to_split_line) {
            shapeText(options);
            m_localization_scale = limit;
            (void)layoutLines(options, true);
            measureText();
            r = m_size.x > 0.0F ? options.max_width / m_size.x : 1.0F;
        }
        m_localization_scale = r;
        if (m_localization_scale < limit) {
            dbg::print(
                "Warning: Enforcing option max width brings localization scaling below limit; stopping.");
            m_localization_scale = limit;
        }
    }
    if (m_matched_scale > 0.0F && m_localization_scale > m_matched_scale) {
        dbg::print("Overriding localization scale with matched scale");
        m_localization_scale = m_matched_scale;
    }
}

void TextTextureResourceInstance::alignLines(const Options& options) {
    const float width = m_size.x;
    for (const TextLine& line : m_lines) {
        float shift = 0.0F;
        if (options.align == Center) {
            shift = width < line.width ? 0.0F : (width - line.width) * 0.5F;
        } else if (options.align == Right) {
            shift = std::max(0.0F, width - line.width);
        }
        if (shift == 0.0F) {
            continue;
        }
        for (std::uint32_t w = line.first_word; w < line.first_word + line.word_count; ++w) {
            const TextLine::Word& word = m_placed_words[w];
            for (std::uint32_t g = word.first; g < word.first + word.count; ++g) {
                m_placed[g].left += shift;
                m_placed[g].right += shift;
            }
        }
    }
}

int TextTextureResourceInstance::planTexture(const Options& options) {
    if (m_size.x == 0.0F || m_size.y == 0.0F) {
        return 0;
    }
    if (m_placed.empty()) {
        dbg::print("Warning: No characters in text.");
        return 0;
    }
    const GlyphTable& table = getGlyphTable();
    Vector2<float> smallest(kLargestFloat, kLargestFloat);
    Vector2<float> largest(-kLargestFloat, -kLargestFloat);
    for (const PlacedGlyph& glyph : m_placed) {
        const auto found = table.find(glyph.code_point);
        const Vector2<float> cell = found != table.end() ? found->second.cell_size : Vector2<float>();
        const Vector2<float> p(glyph.left - m_smallest_x, glyph.bottom - m_smallest_y);
        smallest = {std::min(smallest.x, p.x), std::min(smallest.y, p.y)};
        largest = {std::max(largest.x, p.x + cell.x), std::max(largest.y, p.y + cell.y)};
    }
    const auto margin = static_cast<float>(m_texture_margin);
    float neededWidth = (largest.x - smallest.x) * m_horizontal_factor + 2.0F * margin;
    float neededHeight = (largest.y - smallest.y) + 2.0F * margin;
    if (!std::isfinite(neededWidth) || !std::isfinite(neededHeight)) {
        return 0;
    }

    const Vector2<int>& maximum = m_max_texture_size;
    Vector2<int> size;
    if (nonPowerOfTwoSupported()) {
        size = {toInt(neededWidth), toInt(neededHeight)};
    } else {
        size = maximum;
        while (neededWidth < static_cast<float>(size.x) * 0.5F) {
            size.x = toInt(static_cast<float>(size.x) * 0.5F);
        }
        while (neededHeight < static_cast<float>(size.y) * 0.5F) {
            size.y = toInt(static_cast<float>(size.y) * 0.5F);
        }
    }

    float k = 1.0F;
    bool firstPass = true;
    while (neededWidth > static_cast<float>(maximum.x) || neededHeight > static_cast<float>(maximum.y)) {
        if (firstPass) {
            neededWidth += smallest.x;
            neededHeight += smallest.y;
            firstPass = false;
        }
        neededWidth *= 0.9F;
        neededHeight *= 0.9F;
        k *= 0.9F;
    }

    if (k >= 1.0F) {
        const float originX = std::ceil(m_smallest_x);
        const float originY = std::ceil(m_smallest_y);
        const auto width = static_cast<float>(size.x);
        const auto height = static_cast<float>(size.y);
        for (PlacedGlyph& glyph : m_placed) {
            const auto found = table.find(glyph.code_point);
            const Vector2<float> cell = found != table.end() ? found->second.cell_size : Vector2<float>();
            const Vector2<float> lower(glyph.left - originX + margin, glyph.bottom - originY + margin);
            const Vector2<float> upper = lower + cell;
            glyph.cell_box = engine::AABB::fromCorners(lower, upper);
            glyph.u0 = lower.x / width * m_horizontal_factor;
            glyph.v0 = lower.y / height;
            glyph.u1 = upper.x / width * m_horizontal_factor;
            glyph.v1 = upper.y / height;
        }
        m_texture_size = size;
        return 1;
    }

    if (m_replans >= kMaxTextureReplans) {
        // A maximum smaller than the margins can never be met, however small the text becomes.
        dbg::print(
            "TextTextureResource: Texture exceeded max size %d x %d after %d smaller layouts; no texture.",
            maximum.x, maximum.y, m_replans);
        return 0;
    }
    m_pixel_size *= k;
    m_outline_width *= k;
    m_texture_scale *= k;
    m_shrunk = true;
    dbg::print("TextTextureResource: Texture exceeded max size. Recomputing text formatting for new scale.");
    ++m_replans;
    findCharacterSizes();
    layoutText(options, false);
    alignLines(options);
    createTextures(options, false);
    return 0;
}

void TextTextureResourceInstance::normalizeLayout(const Options& options) {
    const float width = m_size.x;
    const float height = m_size.y;
    if (width == 0.0F || height == 0.0F) {
        return;
    }
    for (PlacedGlyph& glyph : m_placed) {
        glyph.left = (glyph.left + m_offset_x - width / 2.0F) / width;
        glyph.right = (glyph.right + m_offset_x - width / 2.0F) / width;
        glyph.bottom = (glyph.bottom + height / 2.0F) / height;
        glyph.top = (glyph.top + height / 2.0F) / height;
    }
    if (m_localization_scale < 1.0F && options.wrapping == 0 &&
        (options.locale_scale_to_top || options.locale_scale_to_bottom)) {
        const float sign = options.locale_scale_to_top ? -1.0F : 1.0F;
        for (const TextLine& line : m_lines) {
            if (line.word_count == 0 || m_placed_words[line.first_word].count == 0) {
                continue;
            }
            const float b = m_placed[m_placed_words[line.first_word].first].bottom;
            const float d = sign * b * (1.0F - m_localization_scale) / m_localization_scale;
            for (std::uint32_t w = line.first_word; w < line.first_word + line.word_count; ++w) {
                const TextLine::Word& word = m_placed_words[w];
                for (std::uint32_t g = word.first; g < word.first + word.count; ++g) {
                    m_placed[g].bottom += d;
                    m_placed[g].top += d;
                }
            }
        }
    }
    m_size = m_size / m_texture_scale * m_localization_scale;
}

void TextTextureResourceInstance::buildQuads() {
    m_quads.clear();
    if (m_own_atlas || m_style_atlas) {
        const GlyphTable& table = m_style_atlas ? m_shared_data->getAtlasGlyphs() : m_atlas_glyphs;
        for (const PlacedGlyph& glyph : m_placed) {
            const auto found = table.find(glyph.code_point);
            if (found == table.end()) {
                continue;
            }
            const GlyphInfo& info = found->second;
            m_quads.push_back({glyph.left, glyph.bottom, glyph.right, glyph.top, info.uv_lower.x,
                               info.uv_lower.y, info.uv_upper.x, info.uv_upper.y});
        }
        return;
    }
    for (const TextLine::Word& word : m_placed_words) {
        if (word.count == 0) {
            continue;
        }
        const PlacedGlyph* leftmost = &m_placed[word.first];
        const PlacedGlyph* lowest = leftmost;
        const PlacedGlyph* rightmost = leftmost;
        const PlacedGlyph* highest = leftmost;
        for (std::uint32_t g = word.first; g < word.first + word.count; ++g) {
            const PlacedGlyph& glyph = m_placed[g];
            leftmost = glyph.left < leftmost->left ? &glyph : leftmost;
            lowest = glyph.bottom < lowest->bottom ? &glyph : lowest;
            rightmost = glyph.right > rightmost->right ? &glyph : rightmost;
            highest = glyph.top > highest->top ? &glyph : highest;
        }
        m_quads.push_back({leftmost->left, lowest->bottom, rightmost->right, highest->top, leftmost->u0,
                           lowest->v0, rightmost->u1, highest->v1});
    }
}
