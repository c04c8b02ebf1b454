#include "engine/text/TextTextureResourceInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextStyles.h"
#include "engine/text/packer_shelf.h"

using engine::GlyphEngine;
using engine::GlyphInfo;
using engine::TextStyleSharedData;
using engine::TextureResource;

namespace {

constexpr int kFirstAtlasSize = 32;
constexpr std::uint32_t kFilterLinear = 1;
constexpr std::int32_t kFormatAlpha = 3;

std::uint32_t smallestPowerOfTwoAbove(std::uint32_t value) {
    std::uint32_t power = 1;
    while (power <= value && power < (std::uint32_t{1} << 30U)) {
        power <<= 1U;
    }
    return power;
}

// Grows as the style atlas does, but never past the maximum on either side, so that a maximum that is
// not a power of two is still reached.
Vector2<int> grownWithin(Vector2<int> size, const Vector2<int>& maximum) {
    if (size.x > size.y) {
        size.y = size.x;
    } else {
        size.x = static_cast<int>(smallestPowerOfTwoAbove(static_cast<std::uint32_t>(size.x)));
    }
    return {std::min(size.x, maximum.x), std::min(size.y, maximum.y)};
}

int toInt(double value) {
    if (!(value == value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

TextTextureResourceInstance::TextTextureResourceInstance(engine::ResourceLoader* loader)
    : TextTextureResource(loader) {}

TextTextureResourceInstance::TextTextureResourceInstance(engine::ResourceLoader* loader, engine::URI uri)
    : TextTextureResource(loader, std::move(uri)) {}

TextTextureResourceInstance::~TextTextureResourceInstance() = default;

void TextTextureResourceInstance::setStyle(const std::string& name) {
    const std::shared_ptr<TextTextureResource> style = engine::TextStyles::get().load(name);
    if (!style) {
        return;
    }
    setSharedData(style->getSharedData());
    m_style_name = name;
}

std::shared_ptr<TextureResource> TextTextureResourceInstance::getTexture(std::int32_t index) const {
    if (index != RenderTypeGlyph && index != RenderTypeOutline) {
        return nullptr;
    }
    TextureResource* const texture = m_textures[index];
    return texture != nullptr ? std::static_pointer_cast<TextureResource>(texture->shared_from_this())
                              : nullptr;
}

std::shared_ptr<TextStyleSharedData> TextTextureResourceInstance::getSharedData() const {
    return m_shared_data != nullptr
               ? std::static_pointer_cast<TextStyleSharedData>(m_shared_data->shared_from_this())
               : nullptr;
}

engine::GlyphEngine* TextTextureResourceInstance::glyphEngine() const {
    return m_shared_data != nullptr ? &m_shared_data->getGlyphEngine() : nullptr;
}

const TextTextureResourceInstance::GlyphTable& TextTextureResourceInstance::getGlyphTable() const {
    // A prepacked style's table never changes once it has loaded: texts use it where it is.
    if (m_style_atlas && m_shared_data != nullptr) {
        return m_shared_data->getAtlasGlyphs();
    }
    return m_glyphs;
}

void TextTextureResourceInstance::setSharedData(const std::shared_ptr<TextStyleSharedData>& sharedData) {
    if (sharedData.get() == m_shared_data) {
        return;
    }
    if (m_shared_data != nullptr) {
        removeDependency(m_shared_data->shared_from_this());
    }
    m_shared_data = sharedData.get();
    addDependency(sharedData);
}

void TextTextureResourceInstance::setTexture(std::int32_t index,
                                             const std::shared_ptr<TextureResource>& texture) {
    if (index != RenderTypeGlyph && index != RenderTypeOutline) {
        return;
    }
    TextureResource*& slot = m_textures[index];
    if (slot == texture.get()) {
        return;
    }
    if (slot != nullptr) {
        removeDependency(slot->shared_from_this());
    }
    slot = texture.get();
    addDependency(texture);
}

std::shared_ptr<TextureResource> TextTextureResourceInstance::createAlphaTexture(
    engine::Resources& resources, std::function<void(class_base&)> source) {
    const std::unique_ptr<engine::LoadOptions> options =
        engine::Resources::createLoadOptions(engine::TextureOptions{kFormatAlpha, false, false});
    auto texture = engine::casting::fast_cast<TextureResource>(
        resources.create("image", &source, options.get(), nullptr, engine::LoadFlags::kBoth,
                         TextureResource::staticClassInfo()));
    if (texture) {
        texture->setFilter(kFilterLinear);
    }
    return texture;
}

bool TextTextureResourceInstance::nonPowerOfTwoSupported() {
    static const bool supported =
        engine::iPhoneDeviceInfo::instance().is("opengl.textures.limited_non_power_of_two_supported");
    return supported;
}

void TextTextureResourceInstance::createTextures(const Options& options, bool repack) {
    if (m_code_points.empty()) {
        return;
    }
    if (options.max_texture_size.x > 0 && options.max_texture_size.y > 0) {
        m_max_texture_size = options.max_texture_size;
    }
    m_own_atlas = options.atlas_texture;

    if (m_style_atlas) {
        // The style's text texture owns the atlas textures; taking them again replaces rather than
        // adds, so that rebuilds never pile up dependencies.
        const std::shared_ptr<TextTextureResource> style = engine::TextStyles::get().load(m_style_name);
        if (style) {
            setTexture(RenderTypeGlyph, style->getTexture(RenderTypeGlyph));
            setTexture(RenderTypeOutline, style->getTexture(RenderTypeOutline));
        }
        return;
    }

    const int prepared = m_own_atlas ? load(repack) : planTexture(options);
    if (prepared != 1) {
        return;
    }
    const std::weak_ptr<engine::Resource> self = weak_from_this();
    const auto source = [self](bool outline) {
        return [self, outline](class_base& image) {
            if (const auto live = self.lock()) {
                static_cast<TextTextureResourceInstance*>(live.get())->renderTexture(image, outline);
            }
        };
    };
    engine::Resources& resources = engine::Resources::instance();
    const std::shared_ptr<TextureResource> fill = createAlphaTexture(resources, source(false));
    const std::shared_ptr<TextureResource> outline =
        m_outline_width > 0.0F ? createAlphaTexture(resources, source(true)) : nullptr;
    setTexture(RenderTypeGlyph, fill);
    setTexture(RenderTypeOutline, outline);
}

int TextTextureResourceInstance::load(bool repack) {
    GlyphEngine* const engine = glyphEngine();
    if (engine == nullptr) {
        return 0;
    }
    if (!repack && std::all_of(m_code_points.begin(), m_code_points.end(),
                               [this](std::uint32_t c) { return m_atlas_glyphs.contains(c); })) {
        return 0;
    }
    m_atlas_glyphs.clear();
    const std::uint32_t gutter = m_gutter;
    Vector2<int> size(std::min(kFirstAtlasSize, m_max_texture_size.x),
                      std::min(kFirstAtlasSize, m_max_texture_size.y));
    engine::packer_shelf packer(size);
    double area = 0.0;
    for (const std::uint32_t codePoint : m_atlas_characters) {
        GlyphEngine::Glyph glyph;
        if (packer.contains(codePoint) || !engine->glyph(codePoint, glyph)) {
            continue;
        }
        const auto found = m_glyphs.find(codePoint);
        if (found == m_glyphs.end()) {
            continue;
        }
        const Vector2<float>& cell = found->second.cell_size;
        const Vector2<int> rect(toInt(2.0 * gutter + std::ceil(cell.x)),
                                toInt(2.0 * gutter + std::ceil(cell.y)));
        packer.add(codePoint, rect);
        area += static_cast<double>(rect.x) * static_cast<double>(rect.y);
    }
    while (static_cast<double>(size.x) * static_cast<double>(size.y) < area && size != m_max_texture_size) {
        size = grownWithin(size, m_max_texture_size);
    }
    while (true) {
        packer.setSize(size);
        if (packer.pack()) {
            break;
        }
        if (size == m_max_texture_size || packer.count() == 0) {
            dbg::print(
                "TextTextureResourceInstance::load - Could not pack glyphs into atlas texture for font!");
            return 0;
        }
        size = grownWithin(size, m_max_texture_size);
    }

    m_texture_size = size;
    m_atlas_gutter = gutter;
    const auto w = static_cast<float>(size.x);
    const auto h = static_cast<float>(size.y);
    const auto g = static_cast<float>(gutter);
    for (const std::uint32_t codePoint : m_atlas_characters) {
        const engine::packer::Item* item = packer.get(codePoint);
        if (item == nullptr || m_atlas_glyphs.contains(codePoint)) {
            continue;
        }
        GlyphInfo info;
        info.code_point = codePoint;
        info.glyph_box = m_glyphs[codePoint].glyph_box;
        const Vector2<float> lower(static_cast<float>(item->rect.bl.x), static_cast<float>(item->rect.bl.y));
        const Vector2<float> upper(static_cast<float>(item->rect.tr.x), static_cast<float>(item->rect.tr.y));
        info.cell_box = engine::AABB::fromCorners(lower, upper);
        info.uv_lower = {(lower.x + g) / w, (lower.y + g) / h};
        info.uv_upper = {(upper.x - g) / w, (upper.y - g) / h};
        m_atlas_glyphs[codePoint] = info;
    }
    return 1;
}

void TextTextureResourceInstance::renderGlyphTexture(class_base& image) {
    renderTexture(image, false);
}

void TextTextureResourceInstance::renderOutlineTexture(class_base& image) {
    renderTexture(image, true);
}

void TextTextureResourceInstance::renderTexture(class_base& target, bool outline) {
    engine::Image* const image = engine::Image::fast_cast(&target);
    GlyphEngine* const engine = glyphEngine();
    if (image == nullptr || engine == nullptr || m_texture_size.x <= 0 || m_texture_size.y <= 0) {
        return;
    }
    if (!image->create(m_texture_size, 8)) {
        return;
    }
    const double w = static_cast<double>(m_outline_width) * static_cast<double>(m_texture_scale);
    const double contour = outline ? w : 0.0;
    engine->setHeight(m_pixel_size);
    engine->setWidth(m_pixel_size);
    const GlyphEngine::Canvas canvas{image->getData(), m_texture_size.x, m_texture_size.y, m_texture_size.x};
    const GlyphEngine::Region whole{0, 0, m_texture_size.x, m_texture_size.y};

    if (m_own_atlas) {
        const auto gutter = static_cast<int>(m_atlas_gutter);
        for (const std::uint32_t codePoint : m_atlas_characters) {
            const auto record = m_atlas_glyphs.find(codePoint);
            const auto measured = m_glyphs.find(codePoint);
            if (record == m_atlas_glyphs.end() || measured == m_glyphs.end()) {
                continue;
            }
            GlyphEngine::Region cell;
            cell.x0 = static_cast<int>(record->second.cell_box.bl.x) + gutter;
            cell.y0 = static_cast<int>(record->second.cell_box.bl.y) + gutter;
            cell.x1 = cell.x0 + toInt(std::ceil(measured->second.cell_size.x));
            cell.y1 = cell.y0 + toInt(std::ceil(measured->second.cell_size.y));
            const engine::AABB& box = measured->second.glyph_box;
            engine->beginDrawing(canvas, cell);
            if (engine->addGlyph(codePoint, cell.x0 + w - box.bl.x, cell.y0 + w - box.bl.y, 1.0, contour)) {
                engine->draw();
            }
        }
        return;
    }

    engine->beginDrawing(canvas, whole);
    const GlyphTable& table = getGlyphTable();
    for (const engine::PlacedGlyph& placed : m_placed) {
        const auto measured = table.find(placed.code_point);
        if (measured == table.end()) {
            continue;
        }
        const engine::AABB& box = measured->second.glyph_box;
        (void)engine->addGlyph(placed.code_point, placed.cell_box.bl.x + w - box.bl.x,
                               placed.cell_box.bl.y + w - box.bl.y, static_cast<double>(m_horizontal_factor),
                               contour);
    }
    engine->draw();
}
