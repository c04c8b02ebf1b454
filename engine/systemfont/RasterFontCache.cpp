/*
 * Opens each font on first request and returns the same object afterwards. get looks in the map,
 * then asks the platform for the font by name, and only then reads the file. The map owns the
 * fonts, so callers must not delete the pointers they receive.
 */
#include "engine/systemfont/RasterFontCache.h"

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"

namespace engine {

RasterFontCache& RasterFontCache::instance() {
    static RasterFontCache s_cache;
    return s_cache;
}

RasterFont* RasterFontCache::find(const URI& font) const {
    const auto found = m_fonts.find(font);
    return found != m_fonts.end() ? found->second.get() : nullptr;
}

RasterFont* RasterFontCache::get(const URI& font) {
    if (RasterFont* known = find(font)) {
        return known;
    }
    std::unique_ptr<os::text::Font> platformFont = os::text::Font::named(font.path());
    if (!platformFont) {
        const std::shared_ptr<File> file = FileSystem::instance().open(font);
        if (!file) {
            dbg::print("text: could not load '%s'!", font.getURI().c_str());
            return nullptr;
        }
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        file->readAll(*bytes);
        platformFont = os::text::Font::fromData(std::move(bytes));
        if (!platformFont) {
            return nullptr;
        }
    }
    std::unique_ptr<RasterFont> record = RasterFont::make(std::move(platformFont), font.getURI());
    // Taken before the move empties record; the font itself does not move, so the pointer stays
    // good.
    RasterFont* made = record.get();
    m_fonts.emplace(font, std::move(record));
    return made;
}

}  // namespace engine
