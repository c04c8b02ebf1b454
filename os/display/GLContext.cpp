#include "os/display/GLContext.h"

#include <cctype>
#include <charconv>

#include <GLES2/gl2.h>

namespace os::display {

namespace {

std::string glString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? std::string(text) : std::string();
}

// "<major>.<minor>" at the start of `text`.
std::optional<GLVersion> parseNumbers(const std::string& text, std::size_t at, bool es) {
    GLVersion version;
    version.es = es;
    const char* const begin = text.data() + at;
    const char* const end = text.data() + text.size();
    const auto major = std::from_chars(begin, end, version.major);
    if (major.ec != std::errc() || major.ptr == end || *major.ptr != '.') {
        return std::nullopt;
    }
    const auto minor = std::from_chars(major.ptr + 1, end, version.minor);
    if (minor.ec != std::errc() || version.major < 0 || version.minor < 0) {
        return std::nullopt;
    }
    return version;
}

}  // namespace

std::optional<GLVersion> parseGLVersion(const std::string& text) {
    // ES contexts say "OpenGL ES <major>.<minor>", ES 1 ones "OpenGL ES-CM" or "OpenGL ES-CL" first.
    static constexpr const char* kPrefixes[] = {"OpenGL ES-CM ", "OpenGL ES-CL ", "OpenGL ES "};
    for (const char* prefix : kPrefixes) {
        const std::string p(prefix);
        if (text.compare(0, p.size(), p) == 0) {
            return parseNumbers(text, p.size(), true);
        }
    }
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) == 0) {
        return std::nullopt;
    }
    return parseNumbers(text, 0, false);
}

std::optional<GLInfo> currentGLInfo() {
    GLInfo info;
    info.version_text = glString(GL_VERSION);
    // Without a current context every query answers null.
    if (info.version_text.empty()) {
        return std::nullopt;
    }
    info.vendor = glString(GL_VENDOR);
    info.renderer = glString(GL_RENDERER);
    info.extensions = glString(GL_EXTENSIONS);
    info.version = parseGLVersion(info.version_text).value_or(GLVersion{});
    // ES 1 has no shading-language query; asking would leave an error behind for the renderer.
    if (info.version.major >= 2 || !info.version.es) {
        info.shading_language = glString(GL_SHADING_LANGUAGE_VERSION);
    }
    return info;
}

GLContext::~GLContext() = default;

}  // namespace os::display
