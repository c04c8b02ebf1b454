/*
 * Takes contexts through creation, use, destruction and renewal. A failed create returns null and
 * explains itself in the error string. A new context must be made current before GL calls reach
 * it, and only the thread that created it can do that.
 */
#include <string>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "os/display/HeadlessGLContext.h"
#include "os/display/Pixels.h"

namespace {

using os::display::GLContextOptions;
using os::display::HeadlessGLContext;

// The other options keep their defaults, so a case differs from a valid request only in what it
// sets.
GLContextOptions sized(int width, int height) {
    GLContextOptions options;
    options.width = width;
    options.height = height;
    return options;
}

TEST(HeadlessGLContext, RefusesOptionsItCannotMeet) {
    struct Case {
        const char* name;
        GLContextOptions options;
        // A fragment that the error must contain, so the rest of the message may be reworded.
        const char* reason;
    };
    GLContextOptions es3 = sized(4, 4);
    es3.es_version = 3;
    GLContextOptions negative = sized(4, 4);
    negative.depth_bits = -1;
    // The limit is tested just outside: 0 and -1 lie below the smallest side of 1, and 16385 is
    // one above the largest, 16384.
    const std::vector<Case> cases = {
        {"empty", sized(0, 10), "1 to 16384 pixels on each side, not 0x10"},
        {"negative", sized(10, -1), "not 10x-1"},
        {"too large", sized(16385, 4), "not 16385x4"},
        {"ES 3", es3, "OpenGL ES 3 cannot be asked for"},
        {"negative depth", negative, "cannot be negative"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps an earlier message from satisfying a later search.
        std::string error;
        EXPECT_EQ(HeadlessGLContext::create(c.options, error), nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// Two contexts live side by side, each with its own framebuffer; destroying one and making another
// is what a lost context looks like.
TEST(HeadlessGLContext, ContextsAreSeparateAndCanBeMadeAgain) {
    std::string error;
    auto first = HeadlessGLContext::create(sized(8, 4), error);
    ASSERT_NE(first, nullptr) << error;
    auto second = HeadlessGLContext::create(sized(2, 2), error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_FALSE(first->isCurrent());
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_TRUE(first->isCurrent());
    EXPECT_EQ(first->width(), 8);
    EXPECT_EQ(first->height(), 4);
    // GL calls name no context and go to the current one, so each clear has to follow the
    // makeCurrent of the context it is meant for.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(second->makeCurrent());
    EXPECT_FALSE(first->isCurrent());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(first->makeCurrent());
    // Read after the second context was painted red: a shared framebuffer would give red 255 and
    // green 0. Pixel (7, 3) is the last of the 8 by 4 pixels.
    const auto green = os::display::readFramebuffer(0, 0, 8, 4);
    ASSERT_EQ(green.width, 8);
    EXPECT_EQ((std::vector<int>{green.at(7, 3)[0], green.at(7, 3)[1]}), (std::vector<int>{0, 255}));
    EXPECT_TRUE(first->present());

    // Destroying the current context leaves none current.
    first.reset();
    // glGetString returns null when no context is current, which can still be asked now that the
    // object is gone.
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    first = HeadlessGLContext::create(sized(8, 4), error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    // Releasing detaches the context from the thread but keeps the object, so isCurrent can still
    // be called.
    first->releaseCurrent();
    EXPECT_FALSE(first->isCurrent());
}

TEST(HeadlessGLContext, IsMadeCurrentOnlyOnTheThreadThatMadeIt) {
    std::string error;
    auto context = HeadlessGLContext::create(sized(4, 4), error);
    ASSERT_NE(context, nullptr) << error;
    // Starts as true, so the test passes only if the other thread really stored a refusal.
    bool madeCurrent = true;
    std::thread other([&] { madeCurrent = context->makeCurrent(); });
    // The join must come before the result is read, or the two threads would race on it.
    other.join();
    EXPECT_FALSE(madeCurrent);
    // The refused attempt must leave the context usable on its own thread.
    EXPECT_TRUE(context->makeCurrent());
}

}  // namespace
