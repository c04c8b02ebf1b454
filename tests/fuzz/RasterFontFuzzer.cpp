// Fonts from packages and files: the bytes as a "cmap" table, and as a whole font opened, mapped,
// measured and drawn. Whatever the bytes, a character map is refused or maps every unit within its
// arrays, and a font is refused or draws without reading past anything.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/systemfont/RasterFont.h"
#include "os/text/BitmapContext.h"
#include "os/text/Font.h"

namespace {

void checkMap(const engine::RasterFont::CharacterMap& map, const std::uint8_t* data, std::size_t size) {
    const std::size_t arrays = map.segCountX2;
    if (map.endCode.size() != arrays || map.startCode.size() != arrays || map.idDelta.size() != arrays ||
        map.idRangeOffset.size() != arrays || map.segCount * 2U != arrays) {
        __builtin_trap();
    }
    for (std::uint32_t unit = 0; unit < 0x300; ++unit) {
        (void)map.glyphFor(static_cast<std::uint16_t>(unit));
    }
    for (std::size_t i = 0; i + 1 < size && i < 512; i += 2) {
        (void)map.glyphFor(static_cast<std::uint16_t>((data[i] << 8U) | data[i + 1]));
    }
    (void)map.glyphFor(0xFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::RasterFont::ReadResult read = engine::RasterFont::readCharacterMap({data, size});
    if (read.map) {
        checkMap(*read.map, data, size);
    } else if (read.problem.empty()) {
        __builtin_trap();
    }

    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    std::unique_ptr<os::text::Font> platformFont = os::text::Font::fromData(bytes);
    if (!platformFont) {
        return 0;
    }
    const std::unique_ptr<engine::RasterFont> font =
        engine::RasterFont::make(std::move(platformFont), "fuzz");
    if (font->hasCharacterMap()) {
        checkMap(*font->getCharacterMap(), data, size);
    }
    const std::vector<std::uint16_t> units = {'A', 'g', 0xE9, 0x20AC, 0xD83D, 0xFFFF};
    std::vector<std::uint16_t> glyphs;
    font->mapUnits(units, glyphs);
    glyphs.push_back(static_cast<std::uint16_t>(size));
    std::vector<std::int32_t> advances(glyphs.size());
    (void)font->getFont().getGlyphAdvances(glyphs, advances);
    std::vector<std::uint8_t> pixels(48 * 24 * 4);
    os::text::BitmapContext context(pixels.data(), 48, 24, 48 * 4);
    context.setFont(&font->getFont());
    context.setFontSize(12);
    context.setTextMatrix(1, 0, 0, -1);
    context.setTextDrawingMode(os::text::BitmapContext::TextDrawingMode::FillStroke);
    context.setShadow(2, -2, 1.5F, {0, 0, 0, 1});
    context.showGlyphsAtPoint(1, 16, glyphs);
    return 0;
}
