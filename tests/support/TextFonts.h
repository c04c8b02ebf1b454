#pragma once
// The fonts of the text tests: the database "fonts" over a temporary folder that holds a copy of
// Debian's DejaVu Sans as "DejaVuSans.ttf" (and whatever a test writes there), mounted once per
// process, with the styles the tests add. The texture loader that records pictures is installed for
// "image" textures, so that text textures are made without a renderer.

#include <memory>
#include <optional>
#include <string>

#include "tests/support/FolderArchonDb.h"

namespace kr::test {

class TempDir;

class TextFonts {
public:
    // Debian's copy, from fonts-dejavu-core.
    static constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Its URI in the database.
    static constexpr const char* kDejaVuURI = "fonts://DejaVuSans.ttf";

    [[nodiscard]] static TextFonts& get();

    [[nodiscard]] FolderArchonDb& database() { return *m_database; }
    [[nodiscard]] const TempDir& folder() const { return *m_folder; }
    // A style of DejaVu Sans of the size, with the code points of `characters` (UTF-8, ASCII here).
    void addStyle(const std::string& name, float size, const std::string& characters, bool prepacked,
                  std::optional<float> outline = std::nullopt, bool hinting = true);

private:
    TextFonts();

    std::unique_ptr<TempDir> m_folder;
    std::shared_ptr<FolderArchonDb> m_database;
};

}  // namespace kr::test
