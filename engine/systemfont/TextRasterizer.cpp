/*
 * Draws a line of text into an image sized to fit it. The text becomes UTF-16 units, then glyphs,
 * whose summed advances give the size; the font size is reduced if a width constraint or the image
 * limit demands it, and the glyphs are then drawn at the size settled on. Glyphs are mapped once
 * and reused in each measurement, since only the text size changes between them.
 */
#include "engine/systemfont/TextRasterizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/localization/Utf8.h"
#include "engine/resources/Image.h"
#include "engine/scene/TextFormat.h"
#include "engine/systemfont/RasterFont.h"
#include "engine/systemfont/RasterFontCache.h"
#include "os/text/BitmapContext.h"

namespace engine {

namespace {

constexpr float kMinimumSize = TextFormat::kMinimumTextSize;

// The text's UTF-16 code units; none for text that is not valid UTF-8.
std::vector<std::uint16_t> utf16Units(const std::string& text) {
    std::vector<std::uint32_t> codePoints;
    std::vector<std::uint16_t> units;
    if (!localization::decodeUtf8(text, codePoints)) {
        return units;
    }
    units.reserve(codePoints.size());
    for (const std::uint32_t c : codePoints) {
        if (c < 0x10000U) {
            units.push_back(static_cast<std::uint16_t>(c));
        } else {
            // Splits the 20 bits left after the subtraction into a surrogate pair: U+1F600 leaves
            // 0xF600, giving 0xD83D and 0xDE00.
            const std::uint32_t v = c - 0x10000U;
            units.push_back(static_cast<std::uint16_t>(0xD800U + (v >> 10U)));
            units.push_back(static_cast<std::uint16_t>(0xDC00U + (v & 0x3FFU)));
        }
    }
    return units;
}

os::text::Rgba rgba(const Color<float>& color) {
    return {color.r, color.g, color.b, color.a};
}

// A side of the image: the measured length rounded up, at most the limit; 0 for nothing (or NaN).
int imageSide(float length) {
    if (!(length > 0.0F)) {
        return 0;
    }
    // Tested before the cast, so a huge length never reaches the conversion to int, where it would
    // not fit.
    if (length >= static_cast<float>(kMaxTextImageSide)) {
        return kMaxTextImageSide;
    }
    return static_cast<int>(std::ceil(length));
}

}  // namespace

// Advances are in font units, scaled by text size over units per em. With 1000 units, size 20,
// five glyphs totalling 2500 and spacing 1, the width is 50 + 4 = 54, as spacing falls only
// between glyphs. Ascent 950 and descent -212 give a height of 19 - (-5) = 24.
Vector2<float> measureGlyphRun(const TextFormat& format, std::int64_t totalAdvance, std::size_t glyphCount,
                               const RasterFont& font) {
    const os::text::Font& platformFont = font.getFont();
    const float k = format.getTextSize() / static_cast<float>(platformFont.getUnitsPerEm());
    float width = static_cast<float>(totalAdvance) * k;
    if (glyphCount > 0) {
        width += static_cast<float>(glyphCount - 1) * format.getExtraTextSpacing();
    }
    const float height = std::ceil(static_cast<float>(platformFont.getAscent()) * k) -
                         std::floor(static_cast<float>(platformFont.getDescent()) * k);
    return {width, height};
}

// Lowers the format's text size when the run is wider than its constraint, and returns the size
// measured with the final format. The format is left alone when the text already fits, there is no
// positive constraint or the advances cannot be read.
Vector2<float> measureAndFitText(const RasterFont& font, TextFormat& format,
                                 std::span<const std::uint16_t> glyphs) {
    std::vector<std::int32_t> advances(glyphs.size());
    if (!font.getFont().getGlyphAdvances(glyphs, advances)) {
        return {0.0F, 0.0F};
    }
    std::int64_t total = 0;
    for (const std::int32_t advance : advances) {
        total += advance;
    }
    const auto measure = [&](const TextFormat& f) { return measureGlyphRun(f, total, glyphs.size(), font); };
    Vector2<float> size = measure(format);
    const float constraint = format.getWidthConstraint();
    if (!(constraint > 0.0F) || !(size.x > constraint)) {
        return size;
    }
    // setTextSize never goes below the smallest size, which clamps every step below.
    TextFormat trial = format;
    // Shrinks by 0.9, 0.85, 0.8, 0.75 and 0.7 in turn, each applied to the previous result.
    // Without extra spacing, width 100 against a constraint of 70 goes to 90, 76.5 and 61.2, then
    // stops, unless the minimum size is met first.
    for (int n = 4; n >= 0 && size.x > constraint && trial.getTextSize() > kMinimumSize; --n) {
        trial.setTextSize(trial.getTextSize() * (0.7F + 0.05F * static_cast<float>(n)));
        size = measure(trial);
    }
    // At the minimum size the text may still be wider than the constraint.
    if (size.x > constraint || trial.getTextSize() <= kMinimumSize) {
        trial.setTextSize(kMinimumSize);
    } else {
        // The shrinking steps are coarse, so this wins back some size with factors 1.01 to 1.05
        // and undoes the first step that overshoots. From width 61.2 against 70 it reaches about
        // 67.5, because the last step would give 70.9.
        for (int j = 0; j <= 4 && trial.getTextSize() > kMinimumSize; ++j) {
            const float before = trial.getTextSize();
            trial.setTextSize(before * (1.01F + 0.01F * static_cast<float>(j)));
            if (measure(trial).x > constraint) {
                trial.setTextSize(before);
                break;
            }
        }
    }
    format.setTextSize(trial.getTextSize());
    return measure(format);
}

// Returns false only when the font cannot be had. True does not promise pixels: a zero side or a
// failed create leaves the image cleared.
bool rasterizeText(Image& image, const std::string& text, const TextFormat& format, float scale) {
    RasterFont* font = RasterFontCache::instance().get(format.getFont());
    if (font == nullptr) {
        return false;
    }
    std::vector<std::uint16_t> glyphs;
    font->mapUnits(utf16Units(text), glyphs);

    TextFormat working = TextFormat::scaledCopy(format, scale);
    Vector2<float> size = measureAndFitText(*font, working, glyphs);
    const auto limit = static_cast<float>(kMaxTextImageSide);
    if ((std::ceil(size.x) > limit || std::ceil(size.y) > limit) && size.x > 0.0F && size.y > 0.0F) {
        // Starts again from the caller's format, not from working, so the first scaling is not
        // applied twice. A run twice as wide as the limit halves the scale.
        working = TextFormat::scaledCopy(format, scale * std::min(limit / size.x, limit / size.y));
        size = measureAndFitText(*font, working, glyphs);
    }
    if (working.hasShadow()) {
        const Vector2<float>& offset = working.getShadowOffset();
        const float blur = working.getShadowBlurAmount();
        // Room for the larger of the offset and the blur on both sides: offset 3 with blur 2 adds
        // 4.
        size.x += std::max(std::fabs(offset.x), 2.0F * blur);
        size.y += std::max(std::fabs(offset.y), 2.0F * blur);
    }
    const int width = imageSide(size.x);
    const int height = imageSide(size.y);
    if (width == 0 || height == 0 || !image.create({width, height}, 32)) {
        image.clear();
        return true;
    }

    os::text::BitmapContext context(image.getData(), width, height, image.getRowBytes());
    // Filled before the shadow is set, so the shadow settings cannot affect the background.
    if (working.hasFillColor()) {
        context.fill(rgba(working.getFillColor()));
    }
    context.setFillColor(rgba(working.getTextColor()));
    context.setFont(&font->getFont());
    context.setFontSize(working.getTextSize());
    float x = 0.0F;
    // For height 40 and text size 32 the baseline is 20 + 8 + 1 = 29.
    float baseline = static_cast<float>(height) / 2.0F + working.getTextSize() / 4.0F + 1.0F;
    if (working.hasShadow()) {
        const Vector2<float>& offset = working.getShadowOffset();
        context.setShadow(offset.x, offset.y, working.getShadowBlurAmount(), rgba(working.getShadowColor()));
        // Starts one blur width in and moves half the offset the other way, sharing the added room
        // between text and shadow: blur 3 and offset 4 give x = 1.
        x = working.getShadowBlurAmount() - offset.x / 2.0F;
        baseline -= offset.y / 2.0F;
    }
    if (working.getExtraTextSpacing() > 0.0F) {
        context.setCharacterSpacing(working.getExtraTextSpacing());
    }
    // The flip draws the text upside down in the context's memory, whose first row is its top: read
    // with the first row at the bottom, as textures are, the text stands upright.
    context.setTextMatrix(1.0F, 0.0F, 0.0F, -1.0F);
    if (working.hasOutline()) {
        context.setTextDrawingMode(os::text::BitmapContext::TextDrawingMode::FillStroke);
        context.setStrokeColor(rgba(working.getOutlineColor()));
        context.setLineWidth(working.getOutlineSize());
    }
    context.showGlyphsAtPoint(x, baseline, glyphs);
    return true;
}

}  // namespace engine
