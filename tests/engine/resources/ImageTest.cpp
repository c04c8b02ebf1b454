/*
 * Checks Image: decoding PNG and JPEG data into tightly packed pixels, refusing bad or oversized
 * input, and the size rules for creating and copying. Test pictures are written by ImageMagick
 * from numpy expressions, and the decoded bytes are compared with reference pixels arranged in a
 * given channel order. Damaged or lying headers are built with short Python scripts, since an
 * ordinary encoder would not write them. Failed loads are judged by their return value and, where
 * given, by the message captured while they ran, so a capture has to exist before the load it
 * watches.
 */
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Image;
using kr::test::ReferencePicture;

// Binary mode keeps line-ending bytes in the compressed data untouched. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The length is passed explicitly because pixels may contain zero bytes, which would otherwise end
// the string early.
std::string pixelsOf(const Image& image) {
    return {reinterpret_cast<const char*>(image.getData()), image.getByteCount()};
}

// A layout has one letter for each byte of a pixel, so "ya" goes with 16 bits and "rgb" with 24. F
// is a filler byte of 0xff.
struct PngCase {
    const char* name;
    const char* pixels;   // numpy
    const char* options;  // convert
    std::uint32_t bits;
    const char* layout;    // normal mode, in referenceBytes letters
    const char* layout32;  // 32-bit mode; null: the decode fails
};

// Sizes that are not multiples of 4 catch row padding; the pictures are not symmetric top to bottom,
// so a wrong row order shows.
const PngCase kPngCases[] = {
    {"rgb", "rng.integers(0, 256, (5, 7, 3))", "-define png:color-type=2 PNG24:", 24, "rgb", "bgrF"},
    {"rgba", "rng.integers(0, 256, (6, 3, 4))", "-define png:color-type=6 PNG32:", 32, "rgba", "bgra"},
    {"grey", "rng.integers(0, 256, (4, 5))", "-define png:color-type=0 -define png:bit-depth=8", 8, "y",
     "Fyyy"},
    {"grey with alpha", "rng.integers(0, 256, (3, 5, 2))", "-define png:color-type=4", 16, "ya", nullptr},
    {"grey of 2 bits", "rng.integers(0, 4, (3, 9)) * 85", "-define png:color-type=0 -define png:bit-depth=2",
     8, "y", "Fyyy"},
    {"palette",
     "np.array([[[200, 10, 30], [5, 90, 250], [200, 10, 30]], [[5, 90, 250], [7, 7, 120], [1, 2, 3]]])",
     "PNG8:", 24, "rgb", "bgrF"},
    {"palette with transparency",
     "np.array([[[200, 10, 30, 255], [5, 90, 250, 0], [7, 7, 120, 255]], [[5, 90, 250, 0], [1, 2, 3, 255], "
     "[200, 10, 30, 255]]])",
     "PNG8:", 32, "rgba", "bgra"},
};

// PNG is lossless, so the bytes must match exactly. The same file name is overwritten for each
// case and read back into memory before decoding.
TEST(Image, PngsDecodeToImageMagicksPixelsBottomRowFirstInBothModes) {
    const kr::test::TempDir dir;
    for (const PngCase& c : kPngCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("picture.png");
        const ReferencePicture reference = kr::test::writePicture(path, c.pixels, c.options);
        // A width of 0 means the picture could not be written; stopping here keeps a failed tool
        // from looking like a decoder fault.
        ASSERT_GT(reference.width, 0);
        const std::string file = readFile(path);

        Image image;
        ASSERT_TRUE(image.load_png(file.data(), file.size()));
        EXPECT_EQ(image.getSize(), (Vector2<int>{reference.width, reference.height}));
        EXPECT_EQ(image.getBitsPerPixel(), c.bits);
        // Compared as hex so that a mismatch prints readably.
        EXPECT_EQ(kr::test::toHex(image.getData(), image.getByteCount()),
                  kr::test::toHex(kr::test::referenceBytes(reference, c.layout).data(),
                                  kr::test::referenceBytes(reference, c.layout).size()));

        // A fresh image, so nothing from the first decode can pass for a result of the 32-bit
        // mode.
        Image wide;
        dbg::PrintCapture capture;
        // Grey with alpha has two channels, which the 32-bit mode does not widen: it fails with a
        // message, and there are no pixels to compare.
        if (c.layout32 == nullptr) {
            EXPECT_FALSE(wide.load_png(file.data(), file.size(), true));
            EXPECT_TRUE(capture.contains("libpng error: unsupported pixel format!"));
            continue;
        }
        ASSERT_TRUE(wide.load_png(file.data(), file.size(), true));
        EXPECT_EQ(wide.getBitsPerPixel(), 32U);
        EXPECT_EQ(pixelsOf(wide), kr::test::referenceBytes(reference, c.layout32));
    }
}

// Pins the byte order with literal values, independent of referenceBytes. Grey 200 is c8, stored
// three times behind a leading ff; the colour 10, 20, 30 is 0a, 14, 1e, stored reversed with ff at
// the end.
TEST(Image, ThirtyTwoBitModeOrdersGreyAndColourAsDocumented) {
    const kr::test::TempDir dir;
    const std::string grey = dir.file("grey.png");
    const std::string rgb = dir.file("rgb.png");
    ASSERT_GT(
        kr::test::writePicture(grey, "[[200]]", "-define png:color-type=0 -define png:bit-depth=8").width, 0);
    ASSERT_GT(kr::test::writePicture(rgb, "[[[10, 20, 30]]]", "-define png:color-type=2 PNG24:").width, 0);
    Image image;
    const std::string greyFile = readFile(grey);
    ASSERT_TRUE(image.load_png(greyFile.data(), greyFile.size(), true));
    EXPECT_EQ(pixelsOf(image), std::string("\xff\xc8\xc8\xc8"));
    const std::string rgbFile = readFile(rgb);
    ASSERT_TRUE(image.load_png(rgbFile.data(), rgbFile.size(), true));
    EXPECT_EQ(pixelsOf(image), std::string("\x1e\x14\x0a\xff"));
}

// A transparency chunk becomes alpha on a grey picture (two bytes a pixel, never past the image's
// end); an RGB picture keeps three bytes a pixel and its keyed colour as it is, in both modes.
TEST(Image, TransparencyChunksGiveAlphaToGreyPicturesOnly) {
    // The keyed value appears at two pixels in different rows of each picture, so transparency has
    // to be looked up per pixel.
    struct Case {
        const char* name;
        const char* pixels;  // numpy; alpha 0 marks the keyed value
        const char* options;
        std::uint32_t bits;
        const char* layout;
        const char* layout32;  // null: the decode fails
    };
    const Case cases[] = {
        {"grey", "np.array([[[0, 0], [90, 255], [200, 255]], [[90, 255], [0, 0], [90, 255]]])",
         "-define png:color-type=0 -define png:bit-depth=8", 16, "ya", nullptr},
        {"rgb",
         "np.array([[[0, 0, 0, 0], [90, 10, 5, 255], [200, 3, 4, 255]], [[90, 10, 5, 255], [0, 0, 0, 0], "
         "[90, 10, 5, 255]]])",
         "-define png:color-type=2", 24, "rgb", "bgrF"},
    };
    const kr::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("keyed.png");
        const ReferencePicture reference = kr::test::writePicture(path, c.pixels, c.options);
        ASSERT_GT(reference.width, 0);
        const std::string file = readFile(path);
        // The encoder could have stored the transparency in another way. Without this chunk in the
        // file the case would pass without testing what it is for.
        ASSERT_NE(file.find("tRNS"), std::string::npos);
        Image image;
        ASSERT_TRUE(image.load_png(file.data(), file.size()));
        EXPECT_EQ(image.getBitsPerPixel(), c.bits);
        // The pictures are 3 x 2, so 6 pixels: 12 bytes for grey with alpha at 16 bits, 18 for RGB
        // at 24.
        EXPECT_EQ(image.getByteCount(), 6U * c.bits / 8);
        EXPECT_EQ(pixelsOf(image), kr::test::referenceBytes(reference, c.layout));

        Image wide;
        dbg::PrintCapture capture;
        if (c.layout32 == nullptr) {
            EXPECT_FALSE(wide.load_png(file.data(), file.size(), true));
            EXPECT_TRUE(capture.contains("libpng error: unsupported pixel format!"));
            continue;
        }
        ASSERT_TRUE(wide.load_png(file.data(), file.size(), true));
        EXPECT_EQ(pixelsOf(wide), kr::test::referenceBytes(reference, c.layout32));
    }
}

// Both failures are checked through load_png, for the exact message, and again through
// loadFromMemory, which must not report success for a file it recognised but could not decode.
TEST(Image, BadPngsFailWithTheirMessages) {
    const kr::test::TempDir dir;
    const std::string deep = dir.file("deep.png");
    ASSERT_GT(kr::test::writePicture(deep, "rng.integers(0, 256, (2, 2, 3))", "-depth 16 PNG48:").width, 0);
    const std::string deepFile = readFile(deep);
    const std::string rgb = dir.file("rgb.png");
    ASSERT_GT(kr::test::writePicture(rgb, "rng.integers(0, 256, (8, 8, 3))", "PNG24:").width, 0);
    // The signature takes 8 bytes and the header chunk 25, so 60 bytes leave the header whole and
    // break off in what follows. The decoder therefore starts normally and runs out of data.
    const std::string truncated = readFile(rgb).substr(0, 60);

    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"16 bits", deepFile, "libpng - ERROR - bit depth must be 8, not 16!"},
        {"truncated", truncated, "Image::load_png - ERROR - file malformed, not enough data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbg::PrintCapture capture;
        Image image;
        EXPECT_FALSE(image.load_png(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(capture.contains(c.message)) << testing::PrintToString(capture.messages());
        EXPECT_FALSE(image.loadFromMemory(c.bytes.data(), c.bytes.size()));
    }
}

// 100000 x 100000 pixels of 4 bytes come to 40,000,000,000 bytes, more than 32 bits can count. The
// checksums in the file are right, so the size is what gets it refused.
TEST(Image, APngHeaderClaimingAHugePictureIsRefusedBeforeAllocating) {
    // A header of 100000 x 100000 RGBA pixels, made by Python's zlib and struct, and no image data.
    const std::string hex = kr::test::runPython(R"(
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 100000, 100000, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b'')
print(png.hex())
)");
    const std::string bytes = kr::test::fromHex(hex);
    dbg::PrintCapture capture;
    Image image;
    EXPECT_FALSE(image.load_png(bytes.data(), bytes.size()));
    EXPECT_TRUE(image.empty());
    // Some message is required, but its wording is left open.
    EXPECT_FALSE(capture.messages().empty());
}

// Small files whose headers claim pictures within the limits but far larger than their data could
// hold: each is refused before the picture is made, in every mode. A PNG's rows must fit into its
// compressed bytes, a JPEG's MCUs need at least a bit of each component.
TEST(Image, ASmallFileClaimingALargePictureIsRefusedBeforeAllocating) {
    const kr::test::TempDir dir;
    const std::string small = dir.file("small.jpg");
    // A real JPEG is made first, because its tables and scan must stay valid while just the
    // claimed size changes.
    ASSERT_GT(kr::test::writePicture(small, "rng.integers(0, 256, (16, 16, 3))", "-quality 90").width, 0);
    // The frame header of a 16 x 16 JPEG made to claim 8000 x 8000 pixels.
    const std::string jpeg = kr::test::fromHex(kr::test::runPython("path = '" + small + "'\n" + R"(
import struct
data = bytearray(open(path, 'rb').read())
i = 2
while data[i] == 0xFF and data[i + 1] not in (0xC0, 0xC1, 0xC2):
    i += 2 + struct.unpack('>H', data[i + 2:i + 4])[0]
struct.pack_into('>HH', data, i + 5, 8000, 8000)
print(data.hex())
)"));
    // 8192 x 8192 pixels of 4 bytes need 268,435,456 bytes of rows, while the image data here is
    // 64 zero bytes, compressed.
    const std::string png = kr::test::fromHex(kr::test::runPython(R"(
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8192, 8192, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b'')
print(png.hex())
)"));
    // The script steps through the JPEG's segments from byte 2, passing two marker bytes plus the
    // stated length each time, until it meets a frame header. Height and width lie 5 bytes into
    // that, behind marker, length and precision.
    ASSERT_FALSE(jpeg.empty());
    ASSERT_LT(jpeg.size(), 4096U);
    // bytes is a reference to the strings above, which outlive the table. The messages contain the
    // actual file size, as the encoders decide how long the files turn out.
    const struct {
        const char* name;
        const std::string& bytes;
        std::string message;
    } cases[] = {
        {"png", png, std::to_string(png.size()) + " bytes cannot hold an image of 8192 x 8192 pixels"},
        {"jpeg", jpeg, std::to_string(jpeg.size()) + " bytes cannot hold an image of 8000 x 8000 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dbg::PrintCapture capture;
        Image image;
        // Each file goes through the sniffing loader and both direct ones, so one of the direct
        // loaders gets data of the other format. That must fail too and leave the image empty.
        EXPECT_FALSE(image.loadFromMemory(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(image.load_png(c.bytes.data(), c.bytes.size(), true));
        for (const bool rgbx : {false, true}) {
            EXPECT_FALSE(image.load_jpeg(c.bytes.data(), c.bytes.size(), rgbx));
        }
        EXPECT_FALSE(image.load_jpeg(c.bytes.data(), c.bytes.size(), false, false, true));
        EXPECT_TRUE(image.empty());
        // The capture holds messages from several attempts; it is enough that the loader for this
        // format reported the size.
        EXPECT_TRUE(capture.contains(std::string(c.name) == "png"
                                         ? "Image::load_png - ERROR - " + c.message
                                         : "Image::load_jpeg - ERROR - " + c.message))
            << testing::PrintToString(capture.messages());
    }
}

// JPEG is lossy and decoders round differently, so pixels are compared within a tolerance rather
// than exactly.
TEST(Image, JpegsDecodeCloseToImageMagicksDecodeInEveryMode) {
    const kr::test::TempDir dir;
    const std::string colour = dir.file("colour.jpg");
    // A smooth picture, so that the fast integer transform stays within a few levels of ImageMagick's.
    const ReferencePicture reference = kr::test::writePicture(
        colour, "np.stack(np.broadcast_arrays(*np.ogrid[0:24, 0:40][::-1], 100), -1) * [6, 10, 1]",
        "-quality 98 -sampling-factor 1x1");
    // Red is 6 times the column, up to 234, green is 10 times the row, up to 230, and blue is 100
    // throughout. No value is clipped, and swapped channels or rows would differ by far more than
    // the tolerance.
    ASSERT_EQ(reference.width, 40);
    const std::string grey = dir.file("grey.jpg");
    const ReferencePicture greyReference =
        kr::test::writePicture(grey, "np.add.outer(np.arange(16) * 8, np.arange(8) * 4)", "-quality 98");
    ASSERT_GT(greyReference.width, 0);

    std::string exif = readFile(colour);
    // Makes sure that byte 3 is the second half of the first segment's marker before it is
    // changed; in a file laid out differently the edit would damage something else.
    ASSERT_EQ(exif.substr(0, 4), std::string("\xff\xd8\xff\xe0"));
    exif[3] = '\xe1';  // an APP1 segment in place of JFIF's APP0, as cameras write

    struct Case {
        const char* name;
        std::string file;
        // Points at one of the two references above, since three of the changes in mode share the
        // colour picture.
        const ReferencePicture* reference;
        bool rgbx;
        bool xbgr;
        std::uint32_t bits;
        const char* layout;
    };
    const Case cases[] = {
        {"colour", readFile(colour), &reference, false, false, 24, "rgb"},
        {"exif", exif, &reference, false, false, 24, "rgb"},
        {"rgbx", readFile(colour), &reference, true, false, 32, "rgbF"},
        {"xbgr", readFile(colour), &reference, false, true, 32, "Fbgr"},
        {"grey", readFile(grey), &greyReference, false, false, 8, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.load_jpeg(c.file.data(), c.file.size(), c.rgbx, false, c.xbgr));
        EXPECT_EQ(image.getBitsPerPixel(), c.bits);
        const std::string want = kr::test::referenceBytes(*c.reference, c.layout);
        ASSERT_EQ(image.getByteCount(), want.size());
        // Keeps the largest difference of any byte, so one bad pixel is enough to fail. The cast
        // matters because char may be signed: 200 would read as -56 and give a difference of 256
        // for equal bytes.
        int worst = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            worst = std::max(worst, std::abs(image.getData()[i] - static_cast<std::uint8_t>(want[i])));
        }
        EXPECT_LE(worst, 6);
        // loadFromMemory is given the rgbx choice but no xbgr one, so that mode has no counterpart
        // to compare. For the others, sniffing must lead to the same pixels, including the file
        // that starts with APP1.
        if (!c.xbgr) {
            Image sniffed;
            ASSERT_TRUE(sniffed.loadFromMemory(c.file.data(), c.file.size(), c.rgbx));
            EXPECT_EQ(pixelsOf(sniffed), pixelsOf(image));
        }
    }
}

// With the fourth argument set, load_jpeg writes into the image as it stands: colours go into the
// first three bytes of a pixel and the fourth is left alone.
TEST(Image, AReusedImageKeepsItsFourthBytesBeneathTheJpegsColours) {
    const kr::test::TempDir dir;
    const std::string path = dir.file("colour.jpg");
    // A single flat colour at full quality leaves just rounding errors, hence the tolerance of 2
    // below.
    const ReferencePicture reference =
        kr::test::writePicture(path, "np.full((4, 6, 3), [40, 120, 220])", "-quality 100");
    ASSERT_GT(reference.width, 0);
    const std::string file = readFile(path);
    Image image;
    // numpy's shape is rows first, so (4, 6, 3) is 6 wide and 4 high, the size prepared here.
    ASSERT_TRUE(image.create({6, 4}, 32));
    // The fourth bytes become 0, 4, 8 and so on up to 92, all different, so a byte that was moved
    // as well as one that was overwritten would show.
    for (std::size_t i = 0; i < image.getByteCount(); i += 4) {
        image.getData()[i + 3] = static_cast<std::uint8_t>(i);
    }
    ASSERT_TRUE(image.load_jpeg(file.data(), file.size(), false, true));
    // Still 32 bits: the image was not made anew at the JPEG's own 24.
    ASSERT_EQ(image.getBitsPerPixel(), 32U);
    for (std::size_t i = 0; i < image.getByteCount(); i += 4) {
        EXPECT_EQ(image.getData()[i + 3], static_cast<std::uint8_t>(i));
        EXPECT_NEAR(image.getData()[i], 40, 2);
        EXPECT_NEAR(image.getData()[i + 2], 220, 2);
    }
}

TEST(Image, CreateRowsAndCopiesFollowTheirSizeRules) {
    struct Case {
        Vector2<int> size;
        std::uint32_t bits;
        std::size_t bytes;  // 0: the empty image
    };
    // 3 x 3 at 4 bits is 36 bits, not a whole number of bytes, and is refused, while 2 x 4 gives
    // 32 bits, or 4 bytes. Zero and negative sides are refused. 20000 x 2 would need just 40,000
    // bytes, so there it is the side that is too long, not the memory.
    const Case cases[] = {
        {{3, 3}, 4, 0}, {{2, 4}, 4, 4}, {{0, 5}, 8, 0}, {{5, -1}, 8, 0}, {{3, 2}, 24, 18}, {{20000, 2}, 8, 0},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(image.create(c.size, c.bits), c.bytes != 0);
        EXPECT_EQ(image.getByteCount(), c.bytes);
        EXPECT_EQ(image.getData() == nullptr, c.bytes == 0);
        if (c.bytes == 0) {
            // A refused size is not kept: the image reports 0 x 0 and 0 bits, so size and data
            // agree.
            EXPECT_EQ(image.getSize(), (Vector2<int>{0, 0}));
            EXPECT_EQ(image.getBitsPerPixel(), 0U);
        }
    }
    Image image;
    ASSERT_TRUE(image.create({3, 2}, 24));
    // Rows follow each other without padding: 3 pixels of 3 bytes put row 1 at byte 9. Indexes
    // outside 0 to 1 give null.
    EXPECT_EQ(image.getRow(1), image.getData() + 9);
    EXPECT_EQ(image.getRow(2), nullptr);
    EXPECT_EQ(image.getRow(-1), nullptr);

    const std::uint8_t bytes[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // The depth is derived from the byte count: 13 bytes over 6 pixels is 2 whole bytes each, so
    // 16 bits and 12 bytes, and the thirteenth is dropped. A size without pixels gives the empty
    // image.
    const Image copy(bytes, sizeof bytes, {3, 2});
    EXPECT_EQ(copy.getBitsPerPixel(), 16U);
    EXPECT_EQ(copy.getByteCount(), 12U);
    EXPECT_TRUE(Image(bytes, sizeof bytes, {0, 2}).empty());
}

TEST(Image, MemoryAndFilesAreSniffedOrChosenByExtension) {
    const kr::test::TempDir dir;
    ASSERT_GT(kr::test::writePicture(dir.file("a.png"), "rng.integers(0, 256, (3, 4, 3))", "PNG24:").width,
              0);
    ASSERT_GT(kr::test::writePicture(dir.file("b.JPG"), "np.full((8, 8, 3), [128, 40, 200])", "").width, 0);
    ASSERT_GT(kr::test::writePicture(dir.file("c.jpeg"), "np.full((8, 8, 3), [128, 40, 200])", "").width, 0);
    // Real PNG data under a .gif name. Loading it by URI must fail, which shows that the extension
    // decides there and the content is not consulted.
    dir.write("d.gif", readFile(dir.file("a.png")));
    dir.write("empty.png", "");
    const auto db = kr::test::FolderArchonDb::mountFolder("imagetest", dir.path());
    ASSERT_NE(db, nullptr);

    // Loading by URI reads through the mounted folder. The upper-case JPG must work like its
    // lower-case form.
    EXPECT_EQ(Image(engine::URI("imagetest://a.png")).getBitsPerPixel(), 24U);
    EXPECT_EQ(Image(engine::URI("imagetest://b.JPG")).getBitsPerPixel(), 24U);
    EXPECT_EQ(Image(engine::URI("imagetest://c.jpeg")).getSize(), (Vector2<int>{8, 8}));
    EXPECT_TRUE(Image(engine::URI("imagetest://d.gif")).empty());
    EXPECT_TRUE(Image(engine::URI("imagetest://empty.png")).empty());
    EXPECT_TRUE(Image(engine::URI("imagetest://missing.png")).empty());

    // Created after the loads by URI, so whatever those reported does not count in the check
    // below.
    dbg::PrintCapture capture;
    Image image;
    // Seven bytes are one short of a PNG signature, and GIF is not a known format. Data that is
    // not recognised is refused without a message, unlike a recognised file that fails to decode.
    EXPECT_FALSE(image.loadFromMemory("\x89PNG\r\n\x1a", 7));
    EXPECT_FALSE(image.loadFromMemory("GIF89a..", 8));
    EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
