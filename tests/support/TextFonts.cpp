#include "tests/support/TextFonts.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/resources/Resources.h"
#include "tests/support/RecordingTextureLoader.h"
#include "tests/support/TempDir.h"

namespace kr::test {

TextFonts& TextFonts::get() {
    static TextFonts fonts;
    return fonts;
}

TextFonts::TextFonts() : m_folder(std::make_unique<TempDir>()) {
    std::filesystem::copy_file(kDejaVuSans, m_folder->file("DejaVuSans.ttf"));
    m_database = FolderArchonDb::mountFolder("fonts", m_folder->path());
    if (!m_database) {
        ADD_FAILURE() << "the fonts database does not mount";
        m_database = std::make_shared<FolderArchonDb>("fonts", m_folder->path());
    }
    RecordingTextureLoader::install(engine::Resources::instance());
}

void TextFonts::addStyle(const std::string& name, float size, const std::string& characters, bool prepacked,
                         std::optional<float> outline, bool hinting) {
    FolderArchonDb::Style style;
    style.font = kDejaVuURI;
    style.size = size;
    for (const unsigned char c : characters) {
        style.characters.push_back(c);
    }
    std::sort(style.characters.begin(), style.characters.end());
    style.characters.erase(std::unique(style.characters.begin(), style.characters.end()),
                           style.characters.end());
    style.outline_width = outline;
    style.prepack_glyphs = prepacked;
    style.hinting = hinting;
    m_database->addLocalizedStyle(name, std::move(style));
}

}  // namespace kr::test
