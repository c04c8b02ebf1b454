#pragma once
// The fonts that system-font text has opened, by font URI, kept until the process ends. Main thread
// only; no lock.

#include <map>
#include <memory>

#include "engine/core/URI.h"
#include "engine/systemfont/RasterFont.h"

namespace engine {

class RasterFontCache {
public:
    [[nodiscard]] static RasterFontCache& instance();

    // The font of the URI, made on its first use: the platform font that the URI's path names
    // ("font://HelveticaNeue"), else a font of the bytes of the file the URI opens. Null when neither
    // exists; a URI that opens no file prints "text: could not load '<URI>'!". A failure is not kept,
    // so a later call tries again.
    [[nodiscard]] RasterFont* get(const URI& font);
    [[nodiscard]] RasterFont* find(const URI& font) const;

private:
    std::map<URI, std::unique_ptr<RasterFont>> m_fonts;
};

}  // namespace engine
