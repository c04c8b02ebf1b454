#pragma once
// What every text of one style shares: the style's description, its font opened in the glyph engine
// (with the shaping font), the pixel size for this device and, for a prepacked style, one atlas of all
// its characters, whose fill and outline coverage the two image callbacks draw for the texture system.
// Made by TextStyleSharedDataLoader for "builtin://text_style_sd/" followed by the style name.
//
// The glyph engine's size and the cell gutter are shared, mutable state: every text sets them just
// before it measures or draws. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"
#include "engine/text/GlyphTable.h"
#include "engine/text/TextStyleInfo.h"

namespace engine {

class DeviceInfo;
class GlyphEngine;
class TrueTypeFontResource;

class TextStyleSharedData : public Resource {
    KR_CLASS(TextStyleSharedData, Resource)

    // The atlas's largest side.
    static constexpr int kMaxAtlasSize = 1024;

    TextStyleSharedData(ResourceLoader* loader, URI uri);
    ~TextStyleSharedData() override;

    // The loader's steps for the URI: the style name after the path's first "/", the description from
    // the asset database, the font, the glyph engine, the device's pixel size, the atlas of a
    // prepacked style and the shaping font. False (with one log line) at the first that fails.
    [[nodiscard]] bool load(const URI& uri);

    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] const TextStyleInfo& getStyleInfo() const { return m_info; }
    [[nodiscard]] const GlyphTable& getAtlasGlyphs() const { return m_atlas_glyphs; }
    [[nodiscard]] const Vector2<int>& getAtlasSize() const { return m_atlas_size; }
    [[nodiscard]] GlyphEngine& getGlyphEngine() { return *m_engine; }
    [[nodiscard]] float getDeviceScale() const { return m_device_scale; }
    // The style's size for this device, in pixels: the engine's size as the style loaded it.
    [[nodiscard]] double getPixelSize() const { return m_pixel_size; }
    // Free space around every glyph cell; texts set it for what they build.
    [[nodiscard]] std::uint32_t getCellGutter() const { return m_cell_gutter; }
    void setCellGutter(std::uint32_t gutter) { m_cell_gutter = gutter; }
    // The gutter the atlas was packed with.
    [[nodiscard]] std::uint32_t getAtlasGutter() const { return m_atlas_gutter; }
    [[nodiscard]] float getOutlinePixelWidth() const { return m_outline_pixel_width; }
    [[nodiscard]] const std::shared_ptr<TrueTypeFontResource>& getFont() const { return m_font; }

    // Pixel sources of the atlas textures: fill an engine::Image (anything else is left alone) with
    // the atlas's fill coverage or its outline coverage, 8 bits a pixel.
    void renderGlyphImage(class_base& image);
    void renderOutlineImage(class_base& image);

    // The device's text scale: 1, times the display's width / 320 (landscape) or height / 480
    // (portrait) when "display.size" holds a size of at least 1 x 1, times "display.scale" when set.
    [[nodiscard]] static float computeDeviceTextScale(const DeviceInfo& device);
    // computeDeviceTextScale of the process's device information, computed at the first call.
    [[nodiscard]] static float deviceTextScale();

private:
    [[nodiscard]] bool packAtlas();
    void renderAtlas(class_base& image, bool outline);

    // Declared first so that they outlive the engine that reads the font's bytes.
    std::shared_ptr<TrueTypeFontResource> m_font;
    std::unique_ptr<GlyphEngine> m_engine;
    std::string m_name;
    TextStyleInfo m_info;
    GlyphTable m_atlas_glyphs;
    Vector2<int> m_atlas_size;
    float m_device_scale = 1.0F;
    double m_pixel_size = 0.0;
    std::uint32_t m_cell_gutter = 0;
    std::uint32_t m_atlas_gutter = 0;
    float m_outline_pixel_width = 0.0F;
};

}  // namespace engine
