#include "os/text/FontLocator.h"

#include <array>
#include <memory>
#include <string_view>

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define KR_FONTCONFIG_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_FONTCONFIG_LEAK_CHECKED 1
#endif
#endif
#if defined(KR_FONTCONFIG_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace os::text {

namespace {

struct SystemFontName {
    std::string_view name;
    int weight;
    int slant;
};

constexpr std::array<SystemFontName, 16> kSystemFonts = {{
    {"HelveticaNeue", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    {"HelveticaNeue-Bold", FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
    {"HelveticaNeue-Italic", FC_WEIGHT_REGULAR, FC_SLANT_ITALIC},
    {"HelveticaNeue-BoldItalic", FC_WEIGHT_BOLD, FC_SLANT_ITALIC},
    {"HelveticaNeue-Light", FC_WEIGHT_LIGHT, FC_SLANT_ROMAN},
    {"HelveticaNeue-LightItalic", FC_WEIGHT_LIGHT, FC_SLANT_ITALIC},
    {"HelveticaNeue-UltraLight", FC_WEIGHT_ULTRALIGHT, FC_SLANT_ROMAN},
    {"HelveticaNeue-Thin", FC_WEIGHT_THIN, FC_SLANT_ROMAN},
    {"HelveticaNeue-Medium", FC_WEIGHT_MEDIUM, FC_SLANT_ROMAN},
    {"HelveticaNeue-CondensedBold", FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
    {"HelveticaNeue-CondensedBlack", FC_WEIGHT_BLACK, FC_SLANT_ROMAN},
    {"Helvetica", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
    {"Helvetica-Bold", FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
    {"Helvetica-Oblique", FC_WEIGHT_REGULAR, FC_SLANT_OBLIQUE},
    {"Helvetica-BoldOblique", FC_WEIGHT_BOLD, FC_SLANT_OBLIQUE},
    {"Helvetica-Light", FC_WEIGHT_LIGHT, FC_SLANT_ROMAN},
}};

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

const FcChar8* fcText(const std::string& text) {
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

std::optional<LocatedFont> fileOf(const FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return std::nullopt;
    }
    LocatedFont located;
    located.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) {
        located.index = index;
    }
    return located;
}

// True when one of the font's values of `object` is the name.
bool hasName(const FcPattern* font, const char* object, const std::string& name) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i) {
        if (value != nullptr && equalIgnoringCase(reinterpret_cast<const char*>(value), name)) {
            return true;
        }
    }
    return false;
}

Pattern bestMatch(Pattern pattern) {
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

std::optional<LocatedFont> byListedName(const char* object, const std::string& name) {
    const Pattern query(FcPatternCreate());
    FcPatternAddString(query.get(), object, fcText(name));
    const std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, nullptr));
    const std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, query.get(), objects.get()));
    if (!fonts) {
        return std::nullopt;
    }
    for (int i = 0; i < fonts->nfont; ++i) {
        if (hasName(fonts->fonts[i], object, name)) {
            return fileOf(fonts->fonts[i]);
        }
    }
    return std::nullopt;
}

// fontconfig (2.14) loses a few hundred bytes of its configuration while it loads it, once a process:
// the leak checker of sanitized builds looks away from that one load, and from nothing of ours.
bool initialised() {
    static const bool s_initialised = [] {
#if defined(KR_FONTCONFIG_LEAK_CHECKED)
        __lsan_disable();
#endif
        const bool loaded = FcInit() == FcTrue;
#if defined(KR_FONTCONFIG_LEAK_CHECKED)
        __lsan_enable();
#endif
        return loaded;
    }();
    return s_initialised;
}

}  // namespace

std::optional<LocatedFont> FontLocator::locate(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos || !initialised()) {
        return std::nullopt;
    }
    for (const SystemFontName& system : kSystemFonts) {
        if (system.name == name) {
            Pattern pattern(FcPatternCreate());
            FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
            FcPatternAddInteger(pattern.get(), FC_WEIGHT, system.weight);
            FcPatternAddInteger(pattern.get(), FC_SLANT, system.slant);
            FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
            const Pattern match = bestMatch(std::move(pattern));
            return match ? fileOf(match.get()) : std::nullopt;
        }
    }
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, fcText(name));
    const Pattern match = bestMatch(std::move(pattern));
    if (match && hasName(match.get(), FC_FAMILY, name)) {
        return fileOf(match.get());
    }
    if (auto byPostScriptName = byListedName(FC_POSTSCRIPT_NAME, name)) {
        return byPostScriptName;
    }
    return byListedName(FC_FULLNAME, name);
}

}  // namespace os::text
