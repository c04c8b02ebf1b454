/*
 * Paints a picture with a known colour in each quadrant, then checks it as read back from the
 * framebuffer and as written to PNG files. GL counts rows from the bottom and a PNG from the top,
 * so the file checks turn the row number round before they look up the expected colour. The
 * remaining tests cover file modes, refused writes and the replacement of an existing file.
 */
#include <sstream>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/display/Pixels.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

// Four quadrants of different colours, drawn with scissored clears.
void paintQuadrants(int width, int height) {
    // Both sides must be even for the quadrants to cover everything: a width of 64 gives two
    // halves of 32, while 65 would leave the last column unpainted.
    const int halfW = width / 2;
    const int halfH = height / 2;
    const struct {
        int x, y;
        float r, g, b, a;
    } quadrants[] = {
        {0, 0, 1, 0, 0, 1},          // bottom left: red
        {halfW, 0, 0, 1, 0, 1},      // bottom right: green
        {0, halfH, 0, 0, 1, 1},      // top left: blue
        {halfW, halfH, 1, 1, 1, 0},  // top right: white, transparent
    };
    // glClear ignores the viewport but respects the scissor box, which is what confines each
    // colour to its quadrant.
    glEnable(GL_SCISSOR_TEST);
    for (const auto& q : quadrants) {
        glScissor(q.x, q.y, halfW, halfH);
        glClearColor(q.r, q.g, q.b, q.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Left enabled, the box of the last quadrant would also limit later clears in this context.
    glDisable(GL_SCISSOR_TEST);
}

// The colour of a quadrant at (x, y) in GL's coordinates.
std::vector<int> expected(int x, int y, int width, int height) {
    // The middle column belongs to the right half: with a width of 64, x = 31 is left and x = 32
    // is right. Rows are split the same way.
    const bool right = x >= width / 2;
    const bool top = y >= height / 2;
    if (!top) {
        return right ? std::vector<int>{0, 255, 0, 255} : std::vector<int>{255, 0, 0, 255};
    }
    // The transparent quadrant keeps 255 in its colour channels, so code that multiplies colour by
    // alpha would be noticed.
    return right ? std::vector<int>{255, 255, 255, 0} : std::vector<int>{0, 0, 255, 255};
}

class Framebuffer : public kr::test::HeadlessGLTest {};

TEST_F(Framebuffer, ReadsBackRowsBottomFirst) {
    paintQuadrants(kWidth, kHeight);
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.width, kWidth);
    ASSERT_EQ(pixels.height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = pixels.at(x, y);
            // ASSERT stops at the first wrong pixel; a shifted picture could otherwise report up
            // to 64 * 32 = 2048 failures.
            ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), expected(x, y, kWidth, kHeight))
                << x << "," << y;
        }
    }
    // A part of the framebuffer, and rectangles that give nothing.
    const os::display::Pixels corner = os::display::readFramebuffer(kWidth - 2, kHeight - 2, 2, 2);
    // Two by two pixels of four bytes each make 16. Coordinates into the result count from the
    // rectangle's own corner, so (1, 1) is the framebuffer's top right pixel, whose alpha is 0.
    ASSERT_EQ(corner.rgba.size(), 16U);
    EXPECT_EQ(corner.at(1, 1)[3], 0);
    // A width of 0 in the result is the sign of failure, both for an empty rectangle and for one
    // that is too tall.
    EXPECT_EQ(os::display::readFramebuffer(0, 0, 0, 4).width, 0);
    EXPECT_EQ(os::display::readFramebuffer(0, 0, 4, 20000).width, 0);
}

// ImageMagick decodes the file independently, top row first.
TEST_F(Framebuffer, WritesAPNGThatAnotherDecoderReadsBack) {
    paintQuadrants(kWidth, kHeight);
    kr::test::TempDir dir;
    const std::string path = dir.file("frame.png");
    std::string error;
    ASSERT_TRUE(os::display::writeFramebufferPNG(path, kWidth, kHeight, error)) << error;
    // od prints each byte as a decimal number. Its -v is essential: without it, repeated lines are
    // folded into an asterisk, and these large plain areas would lose most of their bytes.
    const auto decoded =
        kr::test::runCommand("convert " + kr::test::shellQuote(path) + " -depth 8 rgba:- | od -An -v -tu1");
    ASSERT_EQ(decoded.exit_code, 0);
    std::vector<int> bytes;
    std::istringstream in(decoded.output);
    int value = 0;
    while (in >> value) {
        bytes.push_back(value);
    }
    // 64 * 32 * 4 = 8192 bytes. Checking this first keeps the iterators below inside the vector.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kWidth * kHeight * 4));
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            // Four bytes a pixel, row after row: row 1, x = 2 starts at (64 + 2) * 4 = 264.
            const auto at = bytes.begin() + (row * kWidth + x) * 4;
            // Image row 0 is the top one, which is y = 31 in GL's coordinates.
            ASSERT_EQ(std::vector<int>(at, at + 4), expected(x, kHeight - 1 - row, kWidth, kHeight))
                << x << "," << row;
        }
    }
    const auto identified =
        kr::test::runCommand("identify -format '%w %h %[channels]' " + kr::test::shellQuote(path));
    EXPECT_EQ(identified.output, "64 32 srgba");
}

// An opaque picture keeps the colour of every pixel, the transparent ones' too, without the alpha; and
// the file gets the mode a new file gets under the umask, whichever the channels.
TEST_F(Framebuffer, AnOpaquePictureKeepsTheColoursAndAFileGetsTheUmasksMode) {
    paintQuadrants(kWidth, kHeight);
    kr::test::TempDir dir;
    const std::string path = dir.file("frame.png");
    std::string error;
    ASSERT_TRUE(
        os::display::writeFramebufferPNG(path, kWidth, kHeight, error, os::display::PngChannels::OpaqueRgb))
        << error;
    const auto identified =
        kr::test::runCommand("identify -format '%w %h %[channels]' " + kr::test::shellQuote(path));
    // No trailing "a": the alpha channel is absent from the file, not merely filled with 255.
    EXPECT_EQ(identified.output, "64 32 srgb");
    const auto decoded =
        kr::test::runCommand("convert " + kr::test::shellQuote(path) + " -depth 8 rgb:- | od -An -v -tu1");
    ASSERT_EQ(decoded.exit_code, 0);
    std::vector<int> bytes;
    std::istringstream in(decoded.output);
    int value = 0;
    while (in >> value) {
        bytes.push_back(value);
    }
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            const auto at = bytes.begin() + (row * kWidth + x) * 3;
            const std::vector<int> rgba = expected(x, kHeight - 1 - row, kWidth, kHeight);
            // Only the three colour bytes are compared. The transparent quadrant must still be
            // 255, 255, 255, not blended towards a background.
            ASSERT_EQ(std::vector<int>(at, at + 3), std::vector<int>(rgba.begin(), rgba.begin() + 3))
                << x << "," << row;
        }
    }

    // The mask belongs to the whole process and can only be read by setting it, so the old one is
    // kept here and put back at the end.
    const mode_t previous = umask(0);
    // A new file gets 0666 without the bits of the mask: 0666 & ~027 = 0640.
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {077, 0600}}) {
        for (const auto channels : {os::display::PngChannels::Rgba, os::display::PngChannels::OpaqueRgb}) {
            umask(mask);
            // to_string writes the mask in decimal, so 022 gives mode18.png. The second channel
            // layout replaces the file of the first, so the mode is checked for a replaced file as
            // well.
            const std::string file = dir.file("mode" + std::to_string(mask) + ".png");
            ASSERT_TRUE(os::display::writeFramebufferPNG(file, 4, 4, error, channels)) << error;
            struct stat info {};
            ASSERT_EQ(stat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, mode) << std::oct << mask;
        }
    }
    umask(previous);
}

TEST_F(Framebuffer, AWriteThatCannotBeMadeSaysWhyAndAReplacementIsWhole) {
    kr::test::TempDir dir;
    std::string error;
    // The folder "missing" does not exist, so the file that is first written next to the target
    // cannot be created.
    EXPECT_FALSE(os::display::writeFramebufferPNG(dir.file("missing/frame.png"), kWidth, kHeight, error));
    EXPECT_NE(error.find("cannot create a file beside"), std::string::npos) << error;
    EXPECT_FALSE(os::display::writePNG(dir.file("empty.png"), os::display::Pixels{}, error));
    EXPECT_EQ(error, "no pixels to write");
    os::display::Pixels short_;
    short_.width = 2;
    short_.height = 2;
    // Two by two pixels need 16 bytes, and 8 are given. The write must be refused, as encoding
    // would read past the end.
    short_.rgba.resize(8);
    EXPECT_FALSE(os::display::writePNG(dir.file("short.png"), short_, error));

    // Replacing a file: the old one stays until the new one is whole.
    const std::string path = dir.file("frame.png");
    dir.write("frame.png", "old");
    ASSERT_TRUE(os::display::writeFramebufferPNG(path, 4, 4, error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // More than the three bytes of "old" shows that the content was replaced.
    EXPECT_GT(info.st_size, 3);
    // The -A option lists hidden names too, so a leftover temporary file would show up. The single
    // name also proves that the refused writes above created neither empty.png nor short.png.
    const auto listing = kr::test::runCommand("ls -A " + kr::test::shellQuote(dir.path()));
    EXPECT_EQ(listing.output, "frame.png\n");
}

}  // namespace
