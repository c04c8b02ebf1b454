#include "os/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include "os/text/FontLocator.h"

namespace os::text {

namespace {

// A face is usable here when its glyphs are outlines, which the drawing scales and strokes.
FT_Face usable(FT_Face face) {
    if (face != nullptr && (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace

FT_LibraryRec_* Font::library() {
    // One library for the process, never released: fonts are kept until the process ends, and a face
    // must not outlive its library.
    static FT_Library const s_library = [] {
        FT_Library library = nullptr;
        return FT_Init_FreeType(&library) == 0 ? library : nullptr;
    }();
    return s_library;
}

Font::Font(FT_FaceRec_* face, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string path)
    : m_face(face), m_bytes(std::move(bytes)), m_path(std::move(path)) {}

Font::~Font() {
    FT_Done_Face(m_face);
}

std::unique_ptr<Font> Font::named(const std::string& name) {
    const auto located = FontLocator::locate(name);
    if (!located || library() == nullptr) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library(), located->path.c_str(), located->index, &face) != 0) {
        return nullptr;
    }
    face = usable(face);
    return face != nullptr ? std::unique_ptr<Font>(new Font(face, nullptr, located->path)) : nullptr;
}

std::unique_ptr<Font> Font::fromData(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    if (!bytes || bytes->empty() || library() == nullptr) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library(), bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0) {
        return nullptr;
    }
    face = usable(face);
    return face != nullptr ? std::unique_ptr<Font>(new Font(face, std::move(bytes), std::string())) : nullptr;
}

std::optional<std::vector<std::uint8_t>> Font::copyTable(std::uint32_t tag) const {
    FT_ULong length = 0;
    if (!FT_IS_SFNT(m_face) || FT_Load_Sfnt_Table(m_face, tag, 0, nullptr, &length) != 0) {
        return std::nullopt;
    }
    // The table directory's length is the font's word; a table cannot be larger than the file.
    if (m_face->stream == nullptr || length > m_face->stream->size) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> table(length);
    if (length > 0 && FT_Load_Sfnt_Table(m_face, tag, 0, table.data(), &length) != 0) {
        return std::nullopt;
    }
    return table;
}

int Font::getUnitsPerEm() const {
    return m_face->units_per_EM;
}

int Font::getAscent() const {
    return m_face->ascender;
}

int Font::getDescent() const {
    return m_face->descender;
}

std::uint32_t Font::getGlyphCount() const {
    return static_cast<std::uint32_t>(m_face->num_glyphs);
}

bool Font::getGlyphAdvances(std::span<const std::uint16_t> glyphs, std::span<std::int32_t> advances) const {
    if (advances.size() < glyphs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        FT_Fixed advance = 0;
        if (glyphs[i] >= m_face->num_glyphs ||
            FT_Get_Advance(m_face, glyphs[i], FT_LOAD_NO_SCALE, &advance) != 0) {
            return false;
        }
        advances[i] = static_cast<std::int32_t>(advance);
    }
    return true;
}

std::string Font::getFamilyName() const {
    return m_face->family_name != nullptr ? m_face->family_name : "";
}

}  // namespace os::text
