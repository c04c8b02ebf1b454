#pragma once
// A font of the platform: an installed font found by name, or one made from the bytes of a font file,
// with its tables, metrics and glyph advances in font units (FreeType). Fonts are used on one thread
// at a time; each holds its own FreeType face.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace os::text {

class Font {
public:
    // The installed font of the name (see FontLocator); empty when there is none or it does not open.
    [[nodiscard]] static std::unique_ptr<Font> named(const std::string& name);
    // A font of the bytes of a font file (the first face), which the font keeps; empty when they hold
    // no scalable font.
    [[nodiscard]] static std::unique_ptr<Font> fromData(
        std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // The bytes of the table of the tag ("cmap" is 0x636D6170); empty when the font has none.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> copyTable(std::uint32_t tag) const;
    [[nodiscard]] int getUnitsPerEm() const;
    // Above and below the baseline in font units (the descent is negative).
    [[nodiscard]] int getAscent() const;
    [[nodiscard]] int getDescent() const;
    [[nodiscard]] std::uint32_t getGlyphCount() const;
    // Every glyph's advance in font units, in the order given; false when a glyph is not in the font.
    [[nodiscard]] bool getGlyphAdvances(std::span<const std::uint16_t> glyphs,
                                        std::span<std::int32_t> advances) const;

    // The file of an installed font; empty for a font made from bytes.
    [[nodiscard]] const std::string& getPath() const { return m_path; }
    [[nodiscard]] std::string getFamilyName() const;

    // For this layer's drawing.
    [[nodiscard]] FT_FaceRec_* face() const { return m_face; }
    [[nodiscard]] static FT_LibraryRec_* library();

private:
    Font(FT_FaceRec_* face, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string path);

    FT_FaceRec_* m_face;
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
    std::string m_path;
};

}  // namespace os::text
