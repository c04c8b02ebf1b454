#pragma once
// The tests' way to text_model.py, the rasteriser's geometry computed with FreeType's own metrics and
// renderer from Python, and the DejaVu fonts they draw with.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Image;
}

namespace kr::test {

// Where fonts-dejavu-core puts its fonts.
inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct ModelText {
    std::string text;  // UTF-8
    float size = 14;
    float scale = 1;
    float spacing = 0;
    float constraint = 0;
    std::optional<std::array<float, 3>> shadow;  // offset x, offset y, blur
    std::optional<float> outline;
    std::array<float, 4> text_color{1, 1, 1, 1};
    std::optional<std::array<float, 4>> outline_color;
};

struct ModelImage {
    int width = 0;
    int height = 0;
    float size = 0;       // the fitted text size
    float run_width = 0;  // the run's measured size, shadow included
    float run_height = 0;
    float x = 0;  // start of the run and its baseline in the drawing space
    float baseline = 0;
    // Premultiplied RGBA bytes of the run's layer (no shadow), rows in the image's order.
    std::vector<std::uint8_t> pixels;
};

// The model's layout and, when `draw` is set, its drawing of the text in the font file.
[[nodiscard]] ModelImage modelText(const std::string& fontPath, const ModelText& text, bool draw = true);

struct ImageDifference {
    int largest = 0;  // the largest difference of a channel
    double mean = 0;  // mean absolute difference over the pixels either image inks
    int inked = 0;    // pixels either image inks
};
[[nodiscard]] ImageDifference compare(const engine::Image& image, const std::vector<std::uint8_t>& expected);

}  // namespace kr::test
