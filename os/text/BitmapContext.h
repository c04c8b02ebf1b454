#pragma once
// Drawing into a bitmap of premultiplied RGBA pixels (8 bits a channel), as a 2D graphics context of
// the platform does: the drawing space has its origin at the bitmap's bottom-left corner and y upward,
// while the first row in memory is the top of the bitmap.
//
// Glyph runs: each glyph's outline is scaled from font units to the font size, put through the text
// matrix (a b / c d: a text-space point (x, y) goes to (a x + c y, b x + d y)) and placed at the
// current text position, which then moves on by the glyph's advance plus the character spacing (in
// text space). Glyphs are filled with the fill colour, anti-aliased and unhinted; in FillStroke mode
// each is then stroked with the stroke colour, the line of the line width centred on the outline
// (mitre joins). A shadow, when set, is drawn under the whole run: the run's coverage blurred with a
// Gaussian of standard deviation blur / 3 (cut off at blur pixels, so the shadow spreads at most that
// far; a blur above 32 pixels blurs as 32) in the shadow colour, moved by the offset in the drawing
// space.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "os/text/Rgba.h"

namespace os::text {

class Font;

class BitmapContext {
public:
    enum class TextDrawingMode { Fill, FillStroke };

    // `pixels` holds height rows of rowBytes bytes, each starting with width pixels; it must outlive
    // the context.
    BitmapContext(std::uint8_t* pixels, int width, int height, std::size_t rowBytes);

    // Paints the colour over the whole bitmap.
    void fill(const Rgba& color);

    void setFillColor(const Rgba& color) { m_fill_color = color; }
    void setStrokeColor(const Rgba& color) { m_stroke_color = color; }
    void setLineWidth(float width) { m_line_width = width; }
    void setShadow(float offsetX, float offsetY, float blur, const Rgba& color);
    void clearShadow() { m_has_shadow = false; }
    void setCharacterSpacing(float spacing) { m_character_spacing = spacing; }
    void setTextMatrix(float a, float b, float c, float d);
    void setTextDrawingMode(TextDrawingMode mode) { m_mode = mode; }
    void setFont(const Font* font) { m_font = font; }
    void setFontSize(float size) { m_font_size = size; }

    // Draws the glyphs as one run from the point of the drawing space; glyphs the font lacks are
    // skipped. Nothing is drawn without a font.
    void showGlyphsAtPoint(float x, float y, std::span<const std::uint16_t> glyphs);

private:
    // Premultiplied float pixels of the run, composited into the bitmap once the run is drawn.
    using Layer = std::vector<float>;

    void drawShadow(const Layer& layer);
    void composite(const Layer& layer);

    std::uint8_t* m_pixels;
    int m_width;
    int m_height;
    std::size_t m_row_bytes;
    Rgba m_fill_color{0, 0, 0, 1};
    Rgba m_stroke_color{0, 0, 0, 1};
    float m_line_width = 1.0F;
    bool m_has_shadow = false;
    float m_shadow_x = 0.0F;
    float m_shadow_y = 0.0F;
    float m_shadow_blur = 0.0F;
    Rgba m_shadow_color;
    float m_character_spacing = 0.0F;
    float m_matrix[4] = {1, 0, 0, 1};
    TextDrawingMode m_mode = TextDrawingMode::Fill;
    const Font* m_font = nullptr;
    float m_font_size = 12.0F;
};

}  // namespace os::text
