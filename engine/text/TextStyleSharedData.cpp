#include "engine/text/TextStyleSharedData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "engine/core/dbg/Print.h"
#include "engine/files/Archon.h"
#include "engine/resources/DeviceInfo.h"
#include "engine/resources/Image.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/text/GlyphEngine.h"
#include "engine/text/TrueTypeFontResource.h"
#include "engine/text/packer_shelf.h"

KR_CLASS_IMPL(engine::TextStyleSharedData, engine::Resource, "engine::TextStyleSharedData")

namespace engine {
namespace {

constexpr int kFirstAtlasSize = 32;
constexpr unsigned kResolution = 72;
// A point size beyond any texture: the glyph engine caps its size there anyway.
constexpr float kLargestPointSize = 16384.0F;

std::uint32_t truncatedSize(float size) {
    if (!(size > 0.0F)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(size, kLargestPointSize));
}

std::uint32_t smallestPowerOfTwoAbove(std::uint32_t value) {
    std::uint32_t power = 1;
    while (power <= value) {
        power <<= 1U;
    }
    return power;
}

// 32 x 32, 64 x 32, 64 x 64, 128 x 64 ... up to kMaxAtlasSize on both sides.
Vector2<int> grown(Vector2<int> size) {
    if (size.x > size.y) {
        size.y = size.x;
    } else {
        size.x = static_cast<int>(smallestPowerOfTwoAbove(static_cast<std::uint32_t>(size.x)));
    }
    return size;
}

bool atLimit(const Vector2<int>& size) {
    return size.x >= TextStyleSharedData::kMaxAtlasSize && size.y >= TextStyleSharedData::kMaxAtlasSize;
}

}  // namespace

TextStyleSharedData::TextStyleSharedData(ResourceLoader* loader, URI uri)
    : Resource(loader, std::move(uri)), m_engine(std::make_unique<GlyphEngine>()) {}

TextStyleSharedData::~TextStyleSharedData() {
    // The engine reads the font's bytes until it closes its faces.
    m_engine.reset();
}

float TextStyleSharedData::computeDeviceTextScale(const DeviceInfo& device) {
    float scale = 1.0F;
    if (const std::optional<Vector2<int>> display = device.getVector2i("display.size");
        display && display->x >= 1 && display->y >= 1) {
        if (display->x >= display->y) {
            scale *= static_cast<float>(display->x) * 0.003125F;
        } else {
            scale *= static_cast<float>(display->y) * 0.0020833334F;
        }
    }
    if (const std::optional<float> displayScale = device.getFloat("display.scale")) {
        scale *= *displayScale;
    }
    return scale;
}

float TextStyleSharedData::deviceTextScale() {
    static const float scale = computeDeviceTextScale(iPhoneDeviceInfo::instance());
    return scale;
}

bool TextStyleSharedData::load(const URI& uri) {
    const std::string& path = uri.path();
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) {
        dbg::print("TextStyleSharedDataLoader::load - Could not parse style name from URI '%s'",
                   uri.getURI().c_str());
        return false;
    }
    m_name = path.substr(slash + 1);

    const std::optional<Archon::LocalizedStyleInfo> style = Archon::instance().getLocalizedStyle(m_name);
    if (!style) {
        dbg::print("TextStyleSharedDataLoader::load - No ArchonDB reference for '%s'", m_name.c_str());
        return false;
    }
    m_info.font = URI(std::string(style->font));
    m_info.size = truncatedSize(style->size);
    m_info.characters.assign(style->characters.begin(), style->characters.end());
    m_info.break_characters.assign(style->wrap_characters.begin(), style->wrap_characters.end());
    m_info.outline_width = style->outline_width;
    m_info.prepacked = style->prepack_glyphs;
    m_info.hinting = style->hinting;

    m_font = Resources::instance().get<TrueTypeFontResource>(m_info.font, nullptr, LoadFlags::kBoth);
    if (!m_font) {
        dbg::print("TextStyleSharedDataLoader::load - Invalid font for '%s'", m_name.c_str());
        return false;
    }
    addDependency(m_font);

    const std::string& bytes = m_font->getBytes();
    if (!m_engine->loadFont(getURI().getURI(), bytes.data(), bytes.size())) {
        dbg::print("TextStyleSharedDataLoader::load - Could not initialize AGG engine with '%s'.",
                   getURI().getURI().c_str());
        return false;
    }

    m_device_scale = deviceTextScale();
    m_engine->setResolution(kResolution);
    m_pixel_size = static_cast<double>(static_cast<float>(m_info.size)) * static_cast<double>(m_device_scale);
    m_engine->setHeight(m_pixel_size);
    m_engine->setWidth(m_pixel_size);
    m_engine->setHinting(m_info.hinting);

    const float gutter = 2.0F * m_device_scale;
    m_cell_gutter = gutter > 0.0F ? static_cast<std::uint32_t>(std::min(gutter, 1024.0F)) : 0;
    m_atlas_gutter = m_cell_gutter;
    m_outline_pixel_width = m_info.outline_width ? m_device_scale * *m_info.outline_width : 0.0F;
    if (!std::isfinite(m_outline_pixel_width) || m_outline_pixel_width < 0.0F) {
        m_outline_pixel_width = 0.0F;
    }

    if (m_info.prepacked && !packAtlas()) {
        return false;
    }

    if (!m_engine->createShapingFont()) {
        dbg::print("TextStyleSharedDataLoader::load - Could not intialize Harfbuzz font with '%s'.",
                   getURI().getURI().c_str());
        return false;
    }
    return true;
}

bool TextStyleSharedData::packAtlas() {
    Vector2<int> size(kFirstAtlasSize, kFirstAtlasSize);
    packer_shelf packer(size);
    const auto outlineRoom = static_cast<int>(std::ceil(m_outline_pixel_width));
    const int extra = 2 * outlineRoom + 2 * static_cast<int>(m_atlas_gutter);
    const std::string fontText = m_info.font.getURI();

    std::map<std::uint32_t, GlyphEngine::Glyph> loaded;
    double area = 0.0;
    for (const std::uint32_t codePoint : m_info.characters) {
        GlyphEngine::Glyph glyph;
        if (!m_engine->glyph(codePoint, glyph)) {
            dbg::print("TextStyleSharedDataLoader::load - Could not load glyph 0x%x in font '%s'!", codePoint,
                       fontText.c_str());
            continue;
        }
        const Vector2<int> cell((glyph.x2 - glyph.x1) + extra, (glyph.y2 - glyph.y1) + extra);
        packer.add(codePoint, cell);
        loaded[codePoint] = glyph;
        area += static_cast<double>(cell.x) * static_cast<double>(cell.y);
    }

    while (static_cast<double>(size.x) * static_cast<double>(size.y) < area && !atLimit(size)) {
        size = grown(size);
    }
    while (true) {
        packer.setSize(size);
        if (packer.pack()) {
            break;
        }
        if (atLimit(size)) {
            dbg::print(
                "TextStyleSharedDataLoader::load - Could not pack glyphs into (%d, %d) atlas texture for "
                "font '%s'!",
                kMaxAtlasSize, kMaxAtlasSize, fontText.c_str());
            return false;
        }
        size = grown(size);
    }
    dbg::print("TextStyleSharedDataLoader::load - Packed font size ( %d, %d ).", size.x, size.y);

    m_atlas_size = size;
    const auto w = static_cast<float>(size.x);
    const auto h = static_cast<float>(size.y);
    const auto g = static_cast<float>(m_atlas_gutter);
    for (const auto& [codePoint, glyph] : loaded) {
        const packer::Item* item = packer.get(codePoint);
        GlyphInfo info;
        info.code_point = codePoint;
        info.glyph_box = AABB::fromCorners({static_cast<float>(glyph.x1), static_cast<float>(glyph.y1)},
                                           {static_cast<float>(glyph.x2), static_cast<float>(glyph.y2)});
        const Vector2<float> lower(static_cast<float>(item->rect.bl.x), static_cast<float>(item->rect.bl.y));
        const Vector2<float> upper(static_cast<float>(item->rect.tr.x), static_cast<float>(item->rect.tr.y));
        info.cell_box = AABB::fromCorners(lower, upper);
        info.uv_lower = {(lower.x + g) / w, (lower.y + g) / h};
        info.uv_upper = {(upper.x - g) / w, (upper.y - g) / h};
        info.cell_size = {upper.x - lower.x - 2.0F * g, upper.y - lower.y - 2.0F * g};
        m_atlas_glyphs[codePoint] = info;
    }
    return true;
}

void TextStyleSharedData::renderGlyphImage(class_base& image) {
    renderAtlas(image, false);
}

void TextStyleSharedData::renderOutlineImage(class_base& image) {
    renderAtlas(image, true);
}

void TextStyleSharedData::renderAtlas(class_base& target, bool outline) {
    Image* const image = Image::fast_cast(&target);
    if (image == nullptr || !image->create(m_atlas_size, 8)) {
        return;
    }
    // The cells were packed at the style's own size; a text may have sized the engine since.
    m_engine->setHeight(m_pixel_size);
    m_engine->setWidth(m_pixel_size);

    const GlyphEngine::Canvas canvas{image->getData(), m_atlas_size.x, m_atlas_size.y, m_atlas_size.x};
    const auto r = static_cast<int>(std::ceil(m_outline_pixel_width));
    const auto gutter = static_cast<int>(m_atlas_gutter);
    const double contour = outline ? static_cast<double>(m_outline_pixel_width) : 0.0;
    for (const std::uint32_t codePoint : m_info.characters) {
        const auto found = m_atlas_glyphs.find(codePoint);
        if (found == m_atlas_glyphs.end()) {
            continue;
        }
        const GlyphInfo& info = found->second;
        const int x1 = static_cast<int>(info.glyph_box.bl.x);
        const int y1 = static_cast<int>(info.glyph_box.bl.y);
        const int x2 = static_cast<int>(info.glyph_box.tr.x);
        const int y2 = static_cast<int>(info.glyph_box.tr.y);
        GlyphEngine::Region cell;
        cell.x0 = static_cast<int>(info.cell_box.bl.x) + gutter;
        cell.y0 = static_cast<int>(info.cell_box.bl.y) + gutter;
        cell.x1 = cell.x0 + (x2 - x1) + 2 * r;
        cell.y1 = cell.y0 + (y2 - y1) + 2 * r;
        m_engine->beginDrawing(canvas, cell);
        m_engine->clearRegion(cell);
        if (m_engine->addGlyph(codePoint, static_cast<double>(cell.x0 + r - x1),
                               static_cast<double>(cell.y0 + r - y1), 1.0, contour)) {
            m_engine->draw();
        }
    }
}

}  // namespace engine
