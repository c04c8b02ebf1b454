#include "engine/text/GlyphEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_font_freetype.h>
#include <agg_gamma_functions.h>
#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>
#include <hb-ft.h>
#include <hb.h>

namespace engine {
namespace {

using FontEngine = agg::font_engine_freetype_int32;
using FontCache = agg::font_cache_manager<FontEngine>;
using PathAdaptor = FontEngine::path_adaptor_type;
using Curves = agg::conv_curve<PathAdaptor>;
using Contour = agg::conv_contour<Curves>;

constexpr unsigned kMaxFaces = 32;
constexpr unsigned kMaxCachedFonts = 32;
// The glyph cache files glyphs by the low 16 bits of their code: code points beyond the Basic
// Multilingual Plane would find one another's glyphs there, so they are loaded each time instead.
constexpr std::uint32_t kLargestCachedCode = 0xFFFF;
// Sizes beyond any texture, and anything that is not a number, would overflow the engine's 26.6
// fixed point.
constexpr double kLargestSize = 16384.0;

double sanitizedSize(double size) {
    if (!(size > 0.0)) {
        return 0.0;
    }
    return std::min(size, kLargestSize);
}

// Twice the signed area of the flattened outline: negative for clockwise outer contours (TrueType),
// positive for counter-clockwise ones (PostScript outlines).
template <class Path>
double signedArea(Path& path) {
    double area = 0.0;
    double startX = 0.0;
    double startY = 0.0;
    double lastX = 0.0;
    double lastY = 0.0;
    bool open = false;
    double x = 0.0;
    double y = 0.0;
    path.rewind(0);
    for (unsigned command = path.vertex(&x, &y); !agg::is_stop(command); command = path.vertex(&x, &y)) {
        if (agg::is_move_to(command)) {
            if (open) {
                area += lastX * startY - startX * lastY;
            }
            startX = lastX = x;
            startY = lastY = y;
            open = true;
        } else if (agg::is_vertex(command)) {
            area += lastX * y - x * lastY;
            lastX = x;
            lastY = y;
        }
    }
    if (open) {
        area += lastX * startY - startX * lastY;
    }
    return area;
}

}  // namespace

struct GlyphEngine::Impl {
    FontEngine engine{kMaxFaces};
    FontCache cache{engine, kMaxCachedFonts};
    bool loaded = false;
    const void* data = nullptr;
    std::size_t size = 0;

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
    unsigned resolution = 0;
    unsigned height = 0;  // 26.6, as the glyph engine keeps it
    unsigned width = 0;
    std::vector<std::uint8_t> astral_data;  // the last glyph loaded outside the cache
    agg::glyph_cache astral{};

    agg::rendering_buffer rows;
    agg::pixfmt_gray8 pixels{rows};
    agg::renderer_base<agg::pixfmt_gray8> renderer{pixels};
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_u8 scanline;
    PathAdaptor adaptor;

    Impl() { rasterizer.gamma(agg::gamma_linear()); }

    ~Impl() {
        if (buffer != nullptr) {
            hb_buffer_destroy(buffer);
        }
        if (font != nullptr) {
            hb_font_destroy(font);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    // The shaping face follows the glyph engine's size exactly as the engine sets its own.
    void syncShapingSize() {
        if (face == nullptr) {
            return;
        }
        const FT_Error error = resolution != 0 ? FT_Set_Char_Size(face, width, height, resolution, resolution)
                                               : FT_Set_Pixel_Sizes(face, width >> 6U, height >> 6U);
        if (error == 0 && font != nullptr) {
            hb_ft_font_changed(font);
        }
    }

    const agg::glyph_cache* find(std::uint32_t codePoint) {
        if (!loaded) {
            return nullptr;
        }
        if (codePoint <= kLargestCachedCode) {
            return cache.glyph(codePoint);
        }
        if (!engine.prepare_glyph(codePoint)) {
            return nullptr;
        }
        astral_data.assign(engine.data_size(), 0);
        engine.write_glyph_to(astral_data.data());
        astral.glyph_index = engine.glyph_index();
        astral.data = astral_data.data();
        astral.data_size = engine.data_size();
        astral.data_type = engine.data_type();
        astral.bounds = engine.bounds();
        astral.advance_x = engine.advance_x();
        astral.advance_y = engine.advance_y();
        return &astral;
    }

    [[nodiscard]] double nominalAdvance(std::uint32_t codePoint) const {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, codePoint, &glyph) == 0) {
            return 0.0;
        }
        return static_cast<double>(hb_font_get_glyph_h_advance(font, glyph));
    }
};

GlyphEngine::GlyphEngine() : m_impl(std::make_unique<Impl>()) {}

GlyphEngine::~GlyphEngine() = default;

bool GlyphEngine::loadFont(const std::string& name, const void* data, std::size_t size) {
    Impl& impl = *m_impl;
    if (impl.loaded || data == nullptr || size == 0 ||
        size > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
        // Without bytes the font engine would open `name` as a file of the local file system.
        return false;
    }
    if (!impl.engine.load_font(name.c_str(), 0, agg::glyph_ren_outline, static_cast<const char*>(data),
                               static_cast<long>(size))) {
        return false;
    }
    impl.data = data;
    impl.size = size;
    impl.loaded = true;
    return true;
}

bool GlyphEngine::isLoaded() const {
    return m_impl->loaded;
}

bool GlyphEngine::createShapingFont() {
    Impl& impl = *m_impl;
    if (!impl.loaded || impl.font != nullptr) {
        return impl.font != nullptr;
    }
    if (FT_Init_FreeType(&impl.library) != 0) {
        impl.library = nullptr;
        return false;
    }
    if (FT_New_Memory_Face(impl.library, static_cast<const FT_Byte*>(impl.data),
                           static_cast<FT_Long>(impl.size), 0, &impl.face) != 0) {
        impl.face = nullptr;
        return false;
    }
    impl.syncShapingSize();
    hb_font_t* font = hb_ft_font_create(impl.face, nullptr);
    hb_buffer_t* buffer = hb_buffer_create();
    if (font == nullptr || hb_buffer_allocation_successful(buffer) == 0) {
        hb_font_destroy(font);
        hb_buffer_destroy(buffer);
        return false;
    }
    impl.font = font;
    impl.buffer = buffer;
    return true;
}

bool GlyphEngine::hasShapingFont() const {
    return m_impl->font != nullptr;
}

void GlyphEngine::setResolution(unsigned dpi) {
    m_impl->engine.resolution(dpi);
    m_impl->resolution = dpi;
    m_impl->syncShapingSize();
}

void GlyphEngine::setHeight(double height) {
    const double size = sanitizedSize(height);
    const auto fixed = static_cast<unsigned>(size * 64.0);
    if (fixed == m_impl->height && m_impl->loaded) {
        return;
    }
    m_impl->engine.height(size);
    m_impl->height = fixed;
    m_impl->syncShapingSize();
}

void GlyphEngine::setWidth(double width) {
    const double size = sanitizedSize(width);
    const auto fixed = static_cast<unsigned>(size * 64.0);
    if (fixed == m_impl->width && m_impl->loaded) {
        return;
    }
    m_impl->engine.width(size);
    m_impl->width = fixed;
    m_impl->syncShapingSize();
}

double GlyphEngine::getHeight() const {
    return m_impl->engine.height();
}

double GlyphEngine::getWidth() const {
    return m_impl->engine.width();
}

void GlyphEngine::setHinting(bool hinting) {
    m_impl->engine.hinting(hinting);
}

bool GlyphEngine::getHinting() const {
    return m_impl->engine.hinting();
}

bool GlyphEngine::glyph(std::uint32_t codePoint, Glyph& out) {
    const agg::glyph_cache* found = m_impl->find(codePoint);
    if (found == nullptr) {
        return false;
    }
    out.x1 = found->bounds.x1;
    out.y1 = found->bounds.y1;
    out.x2 = found->bounds.x2;
    out.y2 = found->bounds.y2;
    out.advance_x = found->advance_x;
    return true;
}

void GlyphEngine::shape(std::span<const std::uint32_t> codePoints, std::vector<Position>& out) {
    Impl& impl = *m_impl;
    const std::size_t count = codePoints.size();
    out.assign(count, Position{});
    if (impl.font == nullptr || count == 0 ||
        count > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return;
    }
    hb_buffer_t* buffer = impl.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, codePoints.data(), static_cast<int>(count), 0, static_cast<int>(count));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(impl.font, buffer, nullptr, 0);
    // Logical order, so that clusters ascend whatever the direction.
    if (HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer))) {
        hb_buffer_reverse(buffer);
    }
    unsigned glyphCount = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyphCount);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    if (infos == nullptr || positions == nullptr) {
        return;
    }

    std::size_t lastFilled = count;  // none yet
    for (unsigned first = 0; first < glyphCount;) {
        const std::uint32_t cluster = infos[first].cluster;
        unsigned end = first + 1;
        while (end < glyphCount && infos[end].cluster == cluster) {
            ++end;
        }
        const std::size_t begin = std::min<std::size_t>(cluster, count);
        const std::size_t next = end < glyphCount ? std::min<std::size_t>(infos[end].cluster, count) : count;
        const std::size_t codes = next > begin ? next - begin : 0;
        const std::size_t glyphs = end - first;

        if (codes == 0) {
            // A cluster out of order: its advances go to the code point placed last, so none is lost.
            if (lastFilled < count) {
                for (unsigned g = first; g < end; ++g) {
                    out[lastFilled].x_advance += positions[g].x_advance;
                    out[lastFilled].y_advance += positions[g].y_advance;
                }
            }
        } else if (codes == glyphs) {
            for (std::size_t j = 0; j < codes; ++j) {
                const hb_glyph_position_t& p = positions[first + j];
                out[begin + j] = {static_cast<double>(p.x_offset), static_cast<double>(p.y_offset),
                                  static_cast<double>(p.x_advance), static_cast<double>(p.y_advance)};
            }
        } else {
            double totalX = 0.0;
            double totalY = 0.0;
            for (unsigned g = first; g < end; ++g) {
                totalX += positions[g].x_advance;
                totalY += positions[g].y_advance;
            }
            double weights = 0.0;
            for (std::size_t j = 0; j < codes; ++j) {
                weights += impl.nominalAdvance(codePoints[begin + j]);
            }
            for (std::size_t j = 0; j < codes; ++j) {
                const double share = weights > 0.0 ? impl.nominalAdvance(codePoints[begin + j]) / weights
                                                   : 1.0 / static_cast<double>(codes);
                out[begin + j].x_advance = totalX * share;
                out[begin + j].y_advance = totalY * share;
            }
            out[begin].x_offset = positions[first].x_offset;
            out[begin].y_offset = positions[first].y_offset;
        }
        if (codes > 0) {
            lastFilled = next - 1;
        }
        first = end;
    }
}

void GlyphEngine::beginDrawing(const Canvas& canvas, const Region& clip) {
    Impl& impl = *m_impl;
    impl.rows.attach(canvas.pixels, static_cast<unsigned>(std::max(canvas.width, 0)),
                     static_cast<unsigned>(std::max(canvas.height, 0)), canvas.stride);
    impl.pixels.attach(impl.rows);
    impl.renderer.attach(impl.pixels);
    impl.renderer.clip_box(clip.x0, clip.y0, clip.x1 - 1, clip.y1 - 1);
    impl.rasterizer.reset();
    impl.rasterizer.clip_box(clip.x0, clip.y0, clip.x1, clip.y1);
}

void GlyphEngine::clearRegion(const Region& region) {
    Impl& impl = *m_impl;
    if (region.x1 <= region.x0 || region.y1 <= region.y0) {
        return;
    }
    impl.renderer.copy_bar(region.x0, region.y0, region.x1 - 1, region.y1 - 1, agg::gray8(0, 255));
}

bool GlyphEngine::addGlyph(std::uint32_t codePoint, double x, double y, double scaleX, double contourWidth) {
    Impl& impl = *m_impl;
    const agg::glyph_cache* found = impl.find(codePoint);
    if (found == nullptr || found->data_type != agg::glyph_data_outline) {
        return found != nullptr;
    }
    impl.adaptor.init(found->data, found->data_size, x, y, 1.0);
    Curves curves(impl.adaptor);
    curves.approximation_scale(2.0);
    agg::trans_affine scaling = agg::trans_affine_scaling(scaleX, 1.0);
    if (contourWidth > 0.0) {
        // The contour generator widens to the left of the path's direction: outward for
        // counter-clockwise outer contours, inward for clockwise ones.
        const double orientation = signedArea(curves) < 0.0 ? -1.0 : 1.0;
        impl.adaptor.init(found->data, found->data_size, x, y, 1.0);
        Contour contour(curves);
        contour.width(orientation * contourWidth);
        contour.line_join(agg::round_join);
        agg::conv_transform<Contour> placed(contour, scaling);
        impl.rasterizer.add_path(placed);
    } else {
        agg::conv_transform<Curves> placed(curves, scaling);
        impl.rasterizer.add_path(placed);
    }
    return true;
}

void GlyphEngine::draw() {
    Impl& impl = *m_impl;
    agg::render_scanlines_aa_solid(impl.rasterizer, impl.scanline, impl.renderer, agg::gray8(255, 255));
    impl.rasterizer.reset();
}

}  // namespace engine
