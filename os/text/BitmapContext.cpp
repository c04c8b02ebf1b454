#include "os/text/BitmapContext.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

#include "os/text/Font.h"

namespace os::text {

namespace {

// The widest blur drawn: a shadow blurred further spreads as far as this, which keeps the blur's cost
// (pixels x taps) bounded whatever the blur asked for.
constexpr int kMaxBlurRadius = 32;

// Outline coordinates past this many pixels are no text anyone reads, and their 26.6 values would
// leave the rasteriser's range.
constexpr double kCoordinateLimit = 1.0e6;

struct Premultiplied {
    float r, g, b, a;
};

float unit(float value) {
    return value > 0.0F ? std::min(value, 1.0F) : 0.0F;  // NaN fails the test and gives 0
}

Premultiplied premultiply(const Rgba& color) {
    const float a = unit(color.a);
    return {unit(color.r) * a, unit(color.g) * a, unit(color.b) * a, a};
}

float fromByte(std::uint8_t value) {
    return static_cast<float>(value) / 255.0F;
}

std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::lround(unit(value) * 255.0F));
}

// Source over destination, both premultiplied.
void blend(float* pixel, const Premultiplied& color, float coverage) {
    const float keep = 1.0F - color.a * coverage;
    pixel[0] = color.r * coverage + pixel[0] * keep;
    pixel[1] = color.g * coverage + pixel[1] * keep;
    pixel[2] = color.b * coverage + pixel[2] * keep;
    pixel[3] = color.a * coverage + pixel[3] * keep;
}

struct SpanTarget {
    float* layer;
    int width;
    int height;
    Premultiplied color;
};

// The rasteriser's scanlines count up from the bottom of the drawing space; memory rows count down.
void paintSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto* target = static_cast<const SpanTarget*>(user);
    if (y < 0 || y >= target->height) {
        return;
    }
    float* row = target->layer + static_cast<std::size_t>(target->height - 1 - y) * target->width * 4;
    for (int i = 0; i < count; ++i) {
        const int first = std::max(0, static_cast<int>(spans[i].x));
        const int end = std::min(target->width, spans[i].x + static_cast<int>(spans[i].len));
        const float coverage = static_cast<float>(spans[i].coverage) / 255.0F;
        for (int x = first; x < end; ++x) {
            blend(row + static_cast<std::size_t>(x) * 4, target->color, coverage);
        }
    }
}

void render(FT_Outline& outline, SpanTarget& target) {
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = paintSpans;
    params.user = &target;
    params.clip_box = {0, 0, target.width, target.height};
    (void)FT_Outline_Render(Font::library(), &outline, &params);
}

struct StrokerDeleter {
    void operator()(FT_StrokerRec_* stroker) const { FT_Stroker_Done(stroker); }
};

// A normalised Gaussian of standard deviation radius / 3 over [-radius, radius].
std::vector<float> gaussian(int radius) {
    std::vector<float> weights(static_cast<std::size_t>(radius) * 2 + 1);
    const double sigma = radius / 3.0;
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-static_cast<double>(i * i) / (2.0 * sigma * sigma));
        const int tap = i + radius;
        weights[static_cast<std::size_t>(tap)] = static_cast<float>(w);
        sum += w;
    }
    for (float& w : weights) {
        w = static_cast<float>(w / sum);
    }
    return weights;
}

// Convolves the plane along one axis (stride 1: rows, stride width: columns); zero beyond the edges.
void convolve(const std::vector<float>& in, std::vector<float>& out, int width, int height, bool alongRows,
              const std::vector<float>& weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    const int length = alongRows ? width : height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int at = alongRows ? x : y;
            float sum = 0.0F;
            for (int k = std::max(-radius, -at); k <= std::min(radius, length - 1 - at); ++k) {
                const int sx = alongRows ? x + k : x;
                const int sy = alongRows ? y : y + k;
                const int tap = k + radius;
                sum += weights[static_cast<std::size_t>(tap)] * in[static_cast<std::size_t>(sy) * width + sx];
            }
            out[static_cast<std::size_t>(y) * width + x] = sum;
        }
    }
}

}  // namespace

BitmapContext::BitmapContext(std::uint8_t* pixels, int width, int height, std::size_t rowBytes)
    : m_pixels(pixels),
      m_width(pixels != nullptr && width > 0 && height > 0 ? width : 0),
      m_height(pixels != nullptr && width > 0 && height > 0 ? height : 0),
      m_row_bytes(rowBytes) {}

void BitmapContext::fill(const Rgba& color) {
    const Premultiplied source = premultiply(color);
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = m_pixels + static_cast<std::size_t>(y) * m_row_bytes;
        for (int x = 0; x < m_width; ++x) {
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            float pixel[4] = {fromByte(p[0]), fromByte(p[1]), fromByte(p[2]), fromByte(p[3])};
            blend(pixel, source, 1.0F);
            for (int c = 0; c < 4; ++c) {
                p[c] = toByte(pixel[c]);
            }
        }
    }
}

void BitmapContext::setShadow(float offsetX, float offsetY, float blur, const Rgba& color) {
    m_has_shadow = true;
    m_shadow_x = std::isfinite(offsetX) ? offsetX : 0.0F;
    m_shadow_y = std::isfinite(offsetY) ? offsetY : 0.0F;
    m_shadow_blur = std::isfinite(blur) && blur > 0.0F ? blur : 0.0F;
    m_shadow_color = color;
}

void BitmapContext::setTextMatrix(float a, float b, float c, float d) {
    m_matrix[0] = a;
    m_matrix[1] = b;
    m_matrix[2] = c;
    m_matrix[3] = d;
}

void BitmapContext::showGlyphsAtPoint(float x, float y, std::span<const std::uint16_t> glyphs) {
    if (m_font == nullptr || m_width == 0 || glyphs.empty() || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(m_font_size) || !std::isfinite(m_character_spacing)) {
        return;
    }
    FT_Face face = m_font->face();
    FT_Library library = Font::library();
    const double scale = static_cast<double>(m_font_size) / face->units_per_EM;
    const double a = m_matrix[0];
    const double b = m_matrix[1];
    const double c = m_matrix[2];
    const double d = m_matrix[3];

    std::unique_ptr<FT_StrokerRec_, StrokerDeleter> stroker;
    if (m_mode == TextDrawingMode::FillStroke && std::isfinite(m_line_width) && m_line_width > 0.0F &&
        m_line_width < kCoordinateLimit) {
        FT_Stroker made = nullptr;
        if (FT_Stroker_New(library, &made) == 0) {
            stroker.reset(made);
            FT_Stroker_Set(made, std::lround(m_line_width * 0.5 * 64.0), FT_STROKER_LINECAP_BUTT,
                           FT_STROKER_LINEJOIN_MITER_VARIABLE, 10 * 0x10000L);
        }
    }

    Layer layer(static_cast<std::size_t>(m_width) * m_height * 4, 0.0F);
    SpanTarget fillTarget{layer.data(), m_width, m_height, premultiply(m_fill_color)};
    SpanTarget strokeTarget{layer.data(), m_width, m_height, premultiply(m_stroke_color)};
    double penX = x;
    double penY = y;
    for (const std::uint16_t glyph : glyphs) {
        FT_Fixed advance = 0;
        if (glyph >= face->num_glyphs || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
            continue;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0 &&
            face->glyph->outline.n_contours > 0) {
            const FT_Outline& source = face->glyph->outline;
            FT_Outline placed{};
            if (FT_Outline_New(library, static_cast<FT_UInt>(source.n_points), source.n_contours, &placed) ==
                0) {
                std::copy_n(source.contours, source.n_contours, placed.contours);
                std::copy_n(source.tags, source.n_points, placed.tags);
                placed.flags = (source.flags & ~FT_OUTLINE_OWNER) | FT_OUTLINE_OWNER;
                bool inRange = true;
                for (int i = 0; i < source.n_points && inRange; ++i) {
                    const double gx = static_cast<double>(source.points[i].x) * scale;
                    const double gy = static_cast<double>(source.points[i].y) * scale;
                    const double ux = a * gx + c * gy + penX;
                    const double uy = b * gx + d * gy + penY;
                    inRange = std::fabs(ux) < kCoordinateLimit && std::fabs(uy) < kCoordinateLimit;
                    placed.points[i] = {inRange ? std::lround(ux * 64.0) : 0,
                                        inRange ? std::lround(uy * 64.0) : 0};
                }
                if (inRange && FT_Outline_Check(&placed) == 0) {
                    render(placed, fillTarget);
                    FT_UInt points = 0;
                    FT_UInt contours = 0;
                    if (stroker && FT_Stroker_ParseOutline(stroker.get(), &placed, false) == 0 &&
                        FT_Stroker_GetCounts(stroker.get(), &points, &contours) == 0 && points > 0) {
                        FT_Outline stroke{};
                        if (FT_Outline_New(library, points, static_cast<FT_Int>(contours), &stroke) == 0) {
                            stroke.n_points = 0;
                            stroke.n_contours = 0;
                            FT_Stroker_Export(stroker.get(), &stroke);
                            render(stroke, strokeTarget);
                            FT_Outline_Done(library, &stroke);
                        }
                    }
                }
                FT_Outline_Done(library, &placed);
            }
        }
        const double step = static_cast<double>(advance) * scale + m_character_spacing;
        penX += a * step;
        penY += b * step;
    }
    if (m_has_shadow) {
        drawShadow(layer);
    }
    composite(layer);
}

void BitmapContext::drawShadow(const Layer& layer) {
    const Premultiplied color = premultiply(m_shadow_color);
    if (color.a <= 0.0F) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(m_width) * m_height;
    std::vector<float> coverage(count);
    for (std::size_t i = 0; i < count; ++i) {
        coverage[i] = layer[i * 4 + 3];
    }
    const int radius =
        static_cast<int>(std::ceil(std::min(m_shadow_blur, static_cast<float>(kMaxBlurRadius))));
    if (radius >= 1) {
        const std::vector<float> weights = gaussian(radius);
        std::vector<float> across(count);
        convolve(coverage, across, m_width, m_height, true, weights);
        convolve(across, coverage, m_width, m_height, false, weights);
    }
    const auto at = [&](int px, int py) {
        return px < 0 || py < 0 || px >= m_width || py >= m_height
                   ? 0.0F
                   : coverage[static_cast<std::size_t>(py) * m_width + px];
    };
    // A drawing-space offset up (y) is a move towards the first memory row.
    const double sourceX = -static_cast<double>(m_shadow_x);
    const double sourceY = static_cast<double>(m_shadow_y);
    const double baseX = std::floor(sourceX);
    const double baseY = std::floor(sourceY);
    const auto fx = static_cast<float>(sourceX - baseX);
    const auto fy = static_cast<float>(sourceY - baseY);
    if (std::fabs(baseX) > m_width || std::fabs(baseY) > m_height) {
        return;
    }
    const int dx = static_cast<int>(baseX);
    const int dy = static_cast<int>(baseY);
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = m_pixels + static_cast<std::size_t>(y) * m_row_bytes;
        for (int x = 0; x < m_width; ++x) {
            const int sx = x + dx;
            const int sy = y + dy;
            const float value = (at(sx, sy) * (1 - fx) + at(sx + 1, sy) * fx) * (1 - fy) +
                                (at(sx, sy + 1) * (1 - fx) + at(sx + 1, sy + 1) * fx) * fy;
            if (value <= 0.0F) {
                continue;
            }
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            float pixel[4] = {fromByte(p[0]), fromByte(p[1]), fromByte(p[2]), fromByte(p[3])};
            blend(pixel, color, std::min(value, 1.0F));
            for (int ch = 0; ch < 4; ++ch) {
                p[ch] = toByte(pixel[ch]);
            }
        }
    }
}

void BitmapContext::composite(const Layer& layer) {
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = m_pixels + static_cast<std::size_t>(y) * m_row_bytes;
        const float* source = layer.data() + static_cast<std::size_t>(y) * m_width * 4;
        for (int x = 0; x < m_width; ++x, source += 4) {
            if (source[3] <= 0.0F) {
                continue;
            }
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            const float keep = 1.0F - source[3];
            for (int ch = 0; ch < 4; ++ch) {
                p[ch] = toByte(source[ch] + fromByte(p[ch]) * keep);
            }
        }
    }
}

}  // namespace os::text
