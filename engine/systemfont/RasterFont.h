#pragma once
// A font that system-font text draws with, and the character map it maps text with: the font's
// "cmap" subtable in the TrueType format 4 layout (segments of UTF-16 code units, each mapped by a
// delta or through the glyph index array).
//
// The subtable chosen is the first Unicode record (platform 0) whose subtable is in format 4, else the
// last Windows Unicode BMP record (platform 3, encoding 1) in format 4. A character map that is not
// there, or that is damaged (any array, count or glyph index array position that the subtable's bytes
// do not hold), is reported once, when the font is made, and the font then maps text to no glyphs.
//
// Layout of a format 4 subtable (big-endian 16-bit fields): format, length, language, segCountX2,
// searchRange, entrySelector, rangeShift, endCode[segCount], reservedPad, startCode[segCount],
// idDelta[segCount], idRangeOffset[segCount], glyphIdArray[...] to the end of the subtable (its length,
// held to the table's bytes).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/text/Font.h"

namespace engine {

class RasterFont {
public:
    // The format 4 fields and arrays as the font holds them (arrays as big-endian 16-bit values).
    struct CharacterMap {
        std::uint16_t length = 0;
        std::uint16_t language = 0;
        std::uint16_t segCount = 0;
        std::uint16_t segCountX2 = 0;
        std::uint16_t searchRange = 0;
        std::uint16_t entrySelector = 0;
        std::uint16_t rangeShift = 0;
        std::vector<std::uint8_t> endCode;
        std::vector<std::uint8_t> startCode;
        std::vector<std::uint8_t> idDelta;
        std::vector<std::uint8_t> idRangeOffset;
        std::vector<std::uint8_t> glyphIdArray;

        // The glyph of a UTF-16 code unit; 0 for a unit no segment maps.
        [[nodiscard]] std::uint16_t glyphFor(std::uint16_t unit) const;
    };

    // Reads the character map of the font's "cmap" table; `name` is what a report of a missing or
    // damaged map names.
    [[nodiscard]] static std::unique_ptr<RasterFont> make(std::unique_ptr<os::text::Font> font,
                                                          const std::string& name);
    // The format 4 map of a "cmap" table's bytes, or the reason there is none.
    struct ReadResult {
        std::optional<CharacterMap> map;
        std::string problem;
    };
    [[nodiscard]] static ReadResult readCharacterMap(std::span<const std::uint8_t> table);

    [[nodiscard]] const os::text::Font& getFont() const { return *m_font; }
    [[nodiscard]] bool hasCharacterMap() const { return m_map.has_value(); }
    [[nodiscard]] const std::optional<CharacterMap>& getCharacterMap() const { return m_map; }

    // Appends one glyph per UTF-16 code unit (surrogates mapped one by one like any unit); nothing
    // without a character map.
    void mapUnits(std::span<const std::uint16_t> units, std::vector<std::uint16_t>& glyphs) const;

private:
    RasterFont(std::unique_ptr<os::text::Font> font, std::optional<CharacterMap> map);

    std::unique_ptr<os::text::Font> m_font;
    std::optional<CharacterMap> m_map;
};

}  // namespace engine
