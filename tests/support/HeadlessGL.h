#pragma once
// Tests that draw: a headless OpenGL ES context made current for the test, as the engine's host makes
// one before building the renderer. Mesa is asked to report ES 2.0, so that ES 3 calls fail here as
// they would on an ES 2.0 device.

#include <memory>

#include <gtest/gtest.h>

#include "os/display/HeadlessGLContext.h"

namespace kr::test {

// A current context of the given size and ES version; fails the test when there is none.
[[nodiscard]] std::unique_ptr<os::display::HeadlessGLContext> makeCurrentGLContext(int width, int height,
                                                                                   int esVersion = 2);

class HeadlessGLTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<os::display::HeadlessGLContext> context;
};

}  // namespace kr::test
