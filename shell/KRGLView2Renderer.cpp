/*
 * Picks the renderer that fits the current context's OpenGL ES version and holds the helpers that
 * do not depend on that version. Creation checks the type, makes the context current, reads its
 * version and extensions, builds the matching renderer and sizes its buffers. The helpers present
 * the frame, look up the discard function and turn pixel rows the right way up.
 */
#include "shell/KRGLView2Renderer.h"

#include <algorithm>
#include <cstring>

#include "os/display/GLContext.h"
#include "shell/ES1Renderer.h"
#include "shell/ES2Renderer.h"

namespace shell {

KRGLView2Renderer::KRGLView2Renderer(os::display::GLContext& context) : m_context(context) {}

KRGLView2Renderer::~KRGLView2Renderer() = default;

std::unique_ptr<KRGLView2Renderer> KRGLView2Renderer::create(int type, os::display::GLContext& context,
                                                             int multiSamplingLevel, std::string& error) {
    if (type != ES1 && type != ES2 && type != ES2OrES1) {
        error = "no renderer of type " + std::to_string(type);
        return nullptr;
    }
    // The facts read below are those of the current context, so this one has to be current first.
    if (!context.isCurrent() && !context.makeCurrent()) {
        error = "the context could not be made current";
        return nullptr;
    }
    const auto info = os::display::currentGLInfo();
    if (!info || !info->version.es) {
        error = "the context is not of OpenGL ES";
        return nullptr;
    }
    const bool es1 = info->version.major == 1;
    const int level = multiSamplingLevel == 2 || multiSamplingLevel == 4 ? multiSamplingLevel : 0;
    std::unique_ptr<KRGLView2Renderer> renderer;
    // The combined type passes both tests: a 3.2 context gets the ES 2 renderer, a 1.1 context the
    // ES 1 one. Type ES1 on a 3.2 context matches neither and ends in the error.
    if (type != ES1 && !es1) {
        renderer = std::make_unique<detail::ES2Renderer>(context, *info, level);
    } else if (type != ES2 && es1) {
        renderer = std::make_unique<detail::ES1Renderer>(context, *info, level);
    } else {
        error = "the context is " + info->version_text + ", not of the version the renderer draws with";
        return nullptr;
    }
    (void)renderer->resizeFromLayer();
    return renderer;
}

bool KRGLView2Renderer::present() {
    return m_context.present();
}

bool KRGLView2Renderer::listed(const std::string& extensions, const char* name) {
    const std::size_t length = std::strlen(name);
    for (std::size_t at = extensions.find(name); at != std::string::npos;
         at = extensions.find(name, at + 1)) {
        // Only a whole word counts: a name that is merely the beginning of a longer extension
        // fails the end test, and the search goes on one character further.
        const bool starts = at == 0 || extensions[at - 1] == ' ';
        const bool ends = at + length == extensions.size() || extensions[at + length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

KRGLView2Renderer::DiscardFunction KRGLView2Renderer::discardFunction(const os::display::GLInfo& info) const {
    if (listed(info.extensions, "GL_EXT_discard_framebuffer")) {
        return reinterpret_cast<DiscardFunction>(m_context.procAddress("glDiscardFramebufferEXT"));
    }
    if (info.version.major >= 3) {
        return reinterpret_cast<DiscardFunction>(m_context.procAddress("glInvalidateFramebuffer"));
    }
    return nullptr;
}

Screenshot KRGLView2Renderer::fromBottomUp(int width, int height, const std::vector<std::uint8_t>& rows) {
    Screenshot shot;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Sizes below 1 or a buffer of the wrong length give an empty screenshot. For 2 by 3 pixels a
    // row is 8 bytes, so 24 are needed, and row 0 is copied to offset 16.
    if (width < 1 || height < 1 || rows.size() != row * static_cast<std::size_t>(height)) {
        return shot;
    }
    shot.width = width;
    shot.height = height;
    shot.rgba.resize(rows.size());
    for (int y = 0; y < height; ++y) {
        std::copy_n(rows.data() + static_cast<std::size_t>(y) * row, row,
                    shot.rgba.data() + static_cast<std::size_t>(height - 1 - y) * row);
    }
    return shot;
}

}  // namespace shell
