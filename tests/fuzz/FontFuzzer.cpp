// Font files as text styles name them: opened by the glyph engine and the shaper, their glyphs
// measured, shaped and drawn, filled and outlined. A damaged font opens nothing or gives glyphs that
// draw inside the canvas; nothing reads past the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/text/GlyphEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::GlyphEngine engine;
    if (!engine.loadFont("fuzz://font.ttf", data, size)) {
        return 0;
    }
    engine.setResolution(72);
    const bool shaping = engine.createShapingFont();
    constexpr std::array<std::uint32_t, 9> kText = {'A', 'V', 'f', 'i', ' ', 'Q', 0x301, 0x10300, 0};
    constexpr int kSide = 64;
    std::vector<std::uint8_t> pixels(kSide * kSide);
    const engine::GlyphEngine::Canvas canvas{pixels.data(), kSide, kSide, kSide};
    std::vector<engine::GlyphEngine::Position> positions;
    for (const double pixelSize : {11.0, 37.5}) {
        for (const bool hinting : {true, false}) {
            engine.setHeight(pixelSize);
            engine.setWidth(pixelSize);
            engine.setHinting(hinting);
            for (const std::uint32_t c : kText) {
                engine::GlyphEngine::Glyph glyph;
                (void)engine.glyph(c, glyph);
            }
            if (shaping) {
                engine.shape(kText, positions);
            }
            engine.beginDrawing(canvas, {0, 0, kSide, kSide});
            for (const std::uint32_t c : kText) {
                (void)engine.addGlyph(c, 8.0, 8.0, 1.0, 0.0);
                (void)engine.addGlyph(c, 20.5, 4.25, 0.75, 3.0);
            }
            engine.draw();
        }
    }
    return 0;
}
