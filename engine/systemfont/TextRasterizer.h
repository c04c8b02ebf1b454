#pragma once
// System-font text: one line of text drawn into an RGBA image (premultiplied alpha, first row at the
// bottom of the text as displayed) with a font of the platform or a font file.
//
// Geometry, with k = text size / units per em of the font:
// - run size: width = total advance x k + (glyphs - 1) x extra spacing (no spacing for no glyphs),
//   height = ceil(ascent x k) - floor(descent x k);
// - a width constraint above zero that the run exceeds shrinks the size by the factors 0.9, 0.85, 0.8,
//   0.75 and 0.7 in turn while it still exceeds it, then grows it by 1.01 to 1.05 in turn while it still
//   fits (a run exactly as wide fits); a run that never fits is drawn at size 5;
// - a run wider or taller than 1024 pixels is measured and fitted again at the scale that brings it to
//   1024;
// - a shadow widens the image by max(|offset x|, 2 x blur) and heightens it by max(|offset y|, 2 x
//   blur); each side is at most 1024 pixels;
// - the run starts at x = 0 on a baseline H / 2 - size / 4 - 1 rows above the first row (H the image
//   height); a shadow moves the start to blur - offset x / 2 and the baseline by offset y / 2 rows up,
//   and is drawn offset y rows below the text as displayed (and offset x to the right).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/math/Vector2.h"

namespace engine {

class Image;
class RasterFont;
class TextFormat;

// The largest width and height of a text image.
inline constexpr int kMaxTextImageSide = 1024;

// Fills `image` with the UTF-8 text drawn in the format at `scale` device pixels per unit (the
// format's sizes, spacing, shadow and outline scaled by it). False, and the image untouched, when the
// format's font is not available; true otherwise, with an image without pixels for text that draws
// nothing (empty, not valid UTF-8, or a font whose glyph advances are not known).
[[nodiscard]] bool rasterizeText(Image& image, const std::string& text, const TextFormat& format,
                                 float scale);

// The size of the glyph run, its text size fitted to the format's width constraint (which changes the
// format's text size); zero by zero when the font does not know a glyph's advance.
[[nodiscard]] Vector2<float> measureAndFitText(const RasterFont& font, TextFormat& format,
                                               std::span<const std::uint16_t> glyphs);
// The unfitted size of a run of `glyphCount` glyphs advancing `totalAdvance` font units in all.
[[nodiscard]] Vector2<float> measureGlyphRun(const TextFormat& format, std::int64_t totalAdvance,
                                             std::size_t glyphCount, const RasterFont& font);

}  // namespace engine
