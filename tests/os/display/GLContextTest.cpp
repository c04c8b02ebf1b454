/*
 * Checks the version parser on fixed texts, which needs no context, and then the description of a
 * live context for OpenGL ES 2 and ES 1. The second test must start with no context current on its
 * thread.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/display/GLContext.h"
#include "tests/support/HeadlessGL.h"

namespace {

using os::display::GLVersion;
using os::display::parseGLVersion;

TEST(GLContext, ParsesTheVersionTextOfESAndDesktopContexts) {
    struct Case {
        const char* text;
        std::optional<GLVersion> version;
    };
    // Both numbers are required, so "OpenGL ES 3." fails, while text after the minor number is
    // ignored. Without the ES prefix the text must begin with the number, which rules out "Mesa
    // 4.6". A major number of 99999999999 does not fit a 32-bit int and must fail, not wrap.
    const std::vector<Case> cases = {
        {"OpenGL ES 3.2 Mesa 22.3.6", GLVersion{3, 2, true}},
        {"OpenGL ES 2.0 Mesa 22.3.6", GLVersion{2, 0, true}},
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", GLVersion{1, 1, true}},
        {"OpenGL ES-CL 1.0", GLVersion{1, 0, true}},
        {"4.6 (Core Profile) Mesa 22.3.6", GLVersion{4, 6, false}},
        {"2.1", GLVersion{2, 1, false}},
        {"", std::nullopt},
        {"OpenGL ES", std::nullopt},
        {"OpenGL ES x.y", std::nullopt},
        {"OpenGL ES 3", std::nullopt},
        {"OpenGL ES 3.", std::nullopt},
        {"Mesa 4.6", std::nullopt},
        {"99999999999.1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseGLVersion(c.text), c.version) << '"' << c.text << '"';
    }
}

TEST(GLContext, TheCurrentContextDescribesItself) {
    EXPECT_FALSE(os::display::currentGLInfo().has_value());
    for (const int es : {2, 1}) {
        // Held for one pass only: the context ends with the loop body, which the final check for
        // no current context relies on.
        const auto context = kr::test::makeCurrentGLContext(4, 4, es);
        ASSERT_NE(context, nullptr);
        const auto info = os::display::currentGLInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_TRUE(info->version.es);
        // The test host asks Mesa to report ES 2.0 for the ES 2 context.
        EXPECT_EQ(info->version.major, es) << info->version_text;
        EXPECT_FALSE(info->renderer.empty());
        EXPECT_FALSE(info->vendor.empty());
        // ES 1 has no shaders and so no shading language version; for ES 2 the text must be
        // present.
        EXPECT_EQ(info->shading_language.empty(), es == 1) << info->shading_language;
    }
    EXPECT_FALSE(os::display::currentGLInfo().has_value());
}

}  // namespace
