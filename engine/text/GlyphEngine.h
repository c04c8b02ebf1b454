#pragma once
// One font opened for a text style: Anti-Grain Geometry's FreeType font engine in outline mode with
// its glyph cache (glyph bounds and outlines by code point), a HarfBuzz font for shaping, and the
// rasteriser that draws cached outlines into 8-bit coverage. The engine's size, resolution and
// hinting are shared state: every text sets the size it needs just before it asks.
//
// The shaping font is a FreeType face of its own over the same bytes (the glyph engine keeps its face
// to itself), sized with the glyph engine, so that advances and kerning are always those of the size
// last set. The bytes are not copied: they must outlive the engine.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class GlyphEngine {
public:
    // A cached glyph: its integer bounds relative to the pen, in pixels, y upwards.
    struct Glyph {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        double advance_x = 0;
    };

    // What shaping gives one code point, in 26.6 fixed-point pixels (y upwards as HarfBuzz has it).
    struct Position {
        double x_offset = 0;
        double y_offset = 0;
        double x_advance = 0;
        double y_advance = 0;
    };

    // 8-bit coverage, rows of `stride` bytes, row 0 holding the lowest y.
    struct Canvas {
        std::uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
    };

    // A region of a canvas, [x0, x1) by [y0, y1).
    struct Region {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
    };

    GlyphEngine();
    GlyphEngine(const GlyphEngine&) = delete;
    GlyphEngine& operator=(const GlyphEngine&) = delete;
    ~GlyphEngine();

    // Opens face 0 of the font in memory under `name` in the glyph engine. False when it cannot (an
    // empty or damaged font); the engine then has no glyphs.
    [[nodiscard]] bool loadFont(const std::string& name, const void* data, std::size_t size);
    [[nodiscard]] bool isLoaded() const;
    // Opens the loaded font's bytes again for shaping, sized as the glyph engine is. False when it
    // cannot; shape then places nothing.
    [[nodiscard]] bool createShapingFont();
    [[nodiscard]] bool hasShapingFont() const;

    // Dots per inch; at 72 a height in points is a height in pixels.
    void setResolution(unsigned dpi);
    // In pixels (points at the resolution), kept in 26.6 fixed point as FreeType takes it.
    void setHeight(double height);
    void setWidth(double width);
    [[nodiscard]] double getHeight() const;
    [[nodiscard]] double getWidth() const;
    void setHinting(bool hinting);
    [[nodiscard]] bool getHinting() const;

    // The glyph of a code point at the current size, loaded from the face once per size; false when
    // it cannot be loaded. A code point the font lacks gives the font's missing glyph.
    [[nodiscard]] bool glyph(std::uint32_t codePoint, Glyph& out);

    // Shapes the code points as one run (default script, direction and language guessed, no
    // features) and writes one position per code point to `out`. A glyph cluster of one code point per
    // glyph pairs them in order; a cluster of n code points and m != n glyphs (a ligature, a
    // decomposition) shares the cluster's total advance among its code points in proportion to their
    // own advances, the first code point taking the first glyph's offsets.
    void shape(std::span<const std::uint32_t> codePoints, std::vector<Position>& out);

    // Rasterising: begin with a canvas and a clip region, add glyph outlines, draw them (gray level 255,
    // full alpha; the whole collection at once, so overlapping glyphs do not add up twice).
    // The glyph's origin goes to (x, y), then the outline is scaled by (scaleX, 1) about the canvas
    // origin. With a contour width above 0 the glyph is widened into its outline instead, by half the
    // width on every side (the contour generator's width spans both sides of the contour).
    void beginDrawing(const Canvas& canvas, const Region& clip);
    // Sets the clip region's pixels to 0.
    void clearRegion(const Region& region);
    // False when the glyph cannot be loaded (nothing is added).
    bool addGlyph(std::uint32_t codePoint, double x, double y, double scaleX, double contourWidth);
    void draw();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
