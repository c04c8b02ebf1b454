#include "tests/engine/systemfont/TextModel.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/localization/Utf8.h"
#include "engine/resources/Image.h"
#include "tests/support/Python.h"

namespace kr::test {

namespace {

std::string pythonFloat(float value) {
    std::ostringstream out;
    out.precision(9);
    out << value;
    return "float(np.float32(" + out.str() + "))";
}

std::string pythonColor(const std::array<float, 4>& c) {
    return "(" + pythonFloat(c[0]) + ", " + pythonFloat(c[1]) + ", " + pythonFloat(c[2]) + ", " +
           pythonFloat(c[3]) + ")";
}

}  // namespace

ModelImage modelText(const std::string& fontPath, const ModelText& text, bool draw) {
    std::vector<std::uint32_t> codePoints;
    EXPECT_TRUE(engine::localization::decodeUtf8(text.text, codePoints));
    std::string chars = "[";
    for (const std::uint32_t c : codePoints) {
        chars += std::to_string(c) + ",";
    }
    chars += "]";
    std::string script = "import sys\nsys.path.insert(0, '" + std::string(sourceDir()) +
                         "/tests/engine/systemfont')\nimport numpy as np\nimport text_model as tm\n";
    script += "font = tm.Font('" + fontPath + "')\n";
    script += "fmt = tm.Format(" + pythonFloat(text.size) + ", " + pythonFloat(text.spacing) + ", " +
              pythonFloat(text.constraint) + ", " +
              (text.shadow ? "(" + pythonFloat((*text.shadow)[0]) + ", " + pythonFloat((*text.shadow)[1]) +
                                 ", " + pythonFloat((*text.shadow)[2]) + ")"
                           : std::string("None")) +
              ", " + (text.outline ? pythonFloat(*text.outline) : std::string("None")) + ")\n";
    script +=
        "lay = tm.layout(font, ''.join(map(chr, " + chars + ")), fmt, " + pythonFloat(text.scale) + ")\n";
    script += "tm.print_layout(lay)\n";
    if (draw) {
        script += "canvas = tm.render(font, lay, " + pythonColor(text.text_color) + ", " +
                  (text.outline_color ? pythonColor(*text.outline_color) : std::string("None")) + ")\n";
        script += "print(' '.join(str(int(round(v * 255))) for v in canvas.reshape(-1)))\n";
    }
    std::istringstream out(runPython(script));
    ModelImage model;
    out >> model.width >> model.height >> model.size >> model.run_width >> model.run_height >> model.x >>
        model.baseline;
    if (draw) {
        model.pixels.reserve(static_cast<std::size_t>(model.width) * model.height * 4);
        for (int v = 0; out >> v;) {
            model.pixels.push_back(static_cast<std::uint8_t>(v));
        }
        EXPECT_EQ(model.pixels.size(), static_cast<std::size_t>(model.width) * model.height * 4);
    }
    return model;
}

ImageDifference compare(const engine::Image& image, const std::vector<std::uint8_t>& expected) {
    ImageDifference difference;
    if (image.getByteCount() != expected.size()) {
        difference.largest = 256;
        return difference;
    }
    const std::uint8_t* actual = image.getData();
    double sum = 0;
    for (std::size_t p = 0; p < expected.size(); p += 4) {
        if (actual[p + 3] == 0 && expected[p + 3] == 0) {
            continue;
        }
        ++difference.inked;
        for (std::size_t c = 0; c < 4; ++c) {
            const int d = std::abs(static_cast<int>(actual[p + c]) - static_cast<int>(expected[p + c]));
            difference.largest = std::max(difference.largest, d);
            sum += d;
        }
    }
    difference.mean = difference.inked > 0 ? sum / (4.0 * difference.inked) : 0.0;
    return difference;
}

}  // namespace kr::test
