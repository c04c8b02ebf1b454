/*
 * Makes picture files with ImageMagick from numpy arrays and collects the pixels it decodes from
 * them. writePicture() runs a generated Python script and parses the width, height and hex pixels
 * it prints; referenceBytes() repacks those pixels for a byte-by-byte comparison.
 */
#include "tests/support/Pictures.h"

#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {

ReferencePicture writePicture(const std::string& path, const std::string& pixels,
                              const std::string& options) {
    // The generator's seed is fixed, so random pixels repeat from run to run. A two-dimensional
    // array gains a channel axis of 1 and is piped in as raw grey. The decoded pixels are printed
    // as hex so that they survive being read back as text.
    const std::string script = R"(
import numpy as np, subprocess, sys
rng = np.random.default_rng(25)
a = np.asarray()" + pixels + R"(, dtype=np.uint8)
if a.ndim == 2:
    a = a[:, :, None]
H, W, C = a.shape
raw = {1: 'gray', 2: 'graya', 3: 'rgb', 4: 'rgba'}[C]
subprocess.run(['convert', '-size', f'{W}x{H}', '-depth', '8', f'{raw}:-'] + sys.argv[1].split() +
               [sys.argv[2]], input=a.tobytes(), check=True)
out = subprocess.run(['convert', sys.argv[3], '-depth', '8', 'rgba:-'], capture_output=True, check=True).stdout
print(W, H, out.hex())
)";
    // Takes the last space-separated word of the options, which is a format prefix only if it ends
    // in a colon. "-strip PNG8:" with path "a.png" gives the flags "-strip " and the output
    // "PNG8:a.png"; plain "-strip" stays a flag. The script's split() drops the trailing space.
    const std::string prefixEnd =
        options.substr(options.rfind(' ') == std::string::npos ? 0 : options.rfind(' ') + 1);
    const bool prefixed = !prefixEnd.empty() && prefixEnd.back() == ':';
    const std::string flags = prefixed ? options.substr(0, options.size() - prefixEnd.size()) : options;
    const std::string output = (prefixed ? prefixEnd : std::string()) + path;
    TempDir dir;
    const std::string scriptPath = dir.write("picture.py", script);
    // The path is passed twice: with the prefix for writing, and bare for reading back.
    const ProcessResult run =
        runCommand(std::string(pythonPath()) + " " + shellQuote(scriptPath) + " " + shellQuote(flags) + " " +
                   shellQuote(output) + " " + shellQuote(path));
    EXPECT_EQ(run.exit_code, 0) << pixels << " " << options;
    ReferencePicture picture;
    if (run.exit_code != 0) {
        return {};
    }
    std::istringstream in(run.output);
    std::string hex;
    in >> picture.width >> picture.height >> hex;
    picture.rgba = fromHex(hex);
    // Four bytes a pixel: a 3 x 2 picture has 24 bytes, sent as 48 hex digits.
    EXPECT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width * picture.height * 4));
    return picture;
}

std::string referenceBytes(const ReferencePicture& picture, const std::string& channels) {
    std::string bytes;
    // The picture is stored top row first, so counting down puts the bottom row first: for height
    // 2, row 1 and then row 0. An empty picture gives an empty string.
    for (int row = picture.height - 1; row >= 0; --row) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, row);
            for (const char c : channels) {
                switch (c) {
                    case 'r':
                    case 'y':
                        bytes.push_back(static_cast<char>(p[0]));
                        break;
                    case 'g':
                        bytes.push_back(static_cast<char>(p[1]));
                        break;
                    case 'b':
                        bytes.push_back(static_cast<char>(p[2]));
                        break;
                    case 'a':
                        bytes.push_back(static_cast<char>(p[3]));
                        break;
                    // Any other letter, 'F' among them, writes 255, so "rgbF" gives RGBA with an
                    // opaque alpha.
                    default:
                        bytes.push_back(static_cast<char>(0xFF));
                        break;
                }
            }
        }
    }
    return bytes;
}

}  // namespace kr::test
