#pragma once
// Finds installed fonts by name through fontconfig.
//
// The names of the system fonts that programs of the platform ask for (the HelveticaNeue and Helvetica
// families: "HelveticaNeue", "HelveticaNeue-Bold", "Helvetica-Oblique", ...) stand for the system's
// sans-serif font in that weight and slant (DejaVu Sans on Debian with fonts-dejavu-core). Any other
// name must be the family, full or PostScript name of an installed font, compared without case: a
// name that fontconfig would only answer with a substitute names no font.

#include <optional>
#include <string>

namespace os::text {

struct LocatedFont {
    std::string path;
    int index = 0;  // the face within the file
};

class FontLocator {
public:
    [[nodiscard]] static std::optional<LocatedFont> locate(const std::string& name);
};

}  // namespace os::text
