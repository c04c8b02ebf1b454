#include "tests/support/HeadlessGL.h"

#include <cstdlib>
#include <string>

namespace kr::test {

std::unique_ptr<os::display::HeadlessGLContext> makeCurrentGLContext(int width, int height, int esVersion) {
    // Read when a context is made (ES 1 contexts ignore it); a value set by the caller is kept.
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    // Test frames are a few pixels; llvmpipe's rasteriser threads (one per core by default) would only
    // cost every test program their start-up while ctest runs several at once.
    setenv("LP_NUM_THREADS", "1", 0);
    os::display::GLContextOptions options;
    options.width = width;
    options.height = height;
    options.es_version = esVersion;
    std::string error;
    auto context = os::display::HeadlessGLContext::create(options, error);
    EXPECT_NE(context, nullptr) << error;
    if (context && !context->makeCurrent()) {
        ADD_FAILURE() << "the headless context could not be made current";
        context.reset();
    }
    return context;
}

void HeadlessGLTest::SetUp() {
    context = makeCurrentGLContext(kWidth, kHeight);
    ASSERT_NE(context, nullptr);
}

void HeadlessGLTest::TearDown() {
    context.reset();
}

}  // namespace kr::test
