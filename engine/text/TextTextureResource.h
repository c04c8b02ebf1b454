#pragma once
// What a text control draws one text with: the laid-out glyph rectangles with their texture
// coordinates, and one or two 8-bit alpha textures (the glyph fill and, when the text has an outline,
// the outline coverage). The textures are the style's atlas (a prepacked style), an atlas of the
// text's own characters (`atlas_texture`), or one texture holding the whole text, one quad per word.
// TextTextureResourceInstance is the implementation; a new, empty one comes from
// "builtin://empty_texttexture".

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"
#include "engine/text/TextQuad.h"

namespace engine {

class TextStyleSharedData;
class TextureResource;

class TextTextureResource : public Resource {
    KR_CLASS(TextTextureResource, Resource)

    enum RenderType : std::int32_t { RenderTypeGlyph = 0, RenderTypeOutline = 1 };
    enum TextAlign : std::int32_t { Left = 0, Right = 1, Center = 2 };

    // How a text is laid out; scripts give it as a table with these keys. Lengths are text units.
    struct Options {
        std::int32_t align = Left;
        // 0 or less takes the style's size.
        float height = 0.0F;
        float char_spacing = 0.0F;
        // Line advance as a multiple of the pixel size.
        float line_spacing = 1.0F;
        // Spaces that replace a tab.
        std::int32_t tab_spacing = 4;
        // Wrap width; 0 does not wrap.
        std::int32_t wrapping = 0;
        // Widest the text may be; 0 has no limit.
        float max_width = 0.0F;
        // Most lines; 0 has no limit.
        std::int32_t max_lines = 0;
        // Negative takes the style's outline.
        float outline_width = -1.0F;
        bool atlas_texture = false;
        // Further characters for an own atlas (UTF-8).
        std::optional<std::string> atlas_extra_characters;
        // When both are above 0 they replace the maximum texture size.
        Vector2<int> max_texture_size{0, 0};
        // Factor on the device scale that gives texture pixels per text unit.
        float text_size_on_texture_percent = 1.0F;
        // Wrapping at `max_width` when shrinking alone would pass the limit.
        bool ok_to_split_line = false;
        // Smallest localization scale.
        float localization_scaling_limit = 0.5F;
        bool locale_scale_to_top = false;
        bool locale_scale_to_bottom = false;
        // Read by the text control, not here.
        bool scale_to_style_point = false;
        std::optional<Color<float>> font_color;
        std::optional<Color<float>> outline_color;

        bool operator==(const Options&) const = default;
    };

    explicit TextTextureResource(ResourceLoader* loader) : Resource(loader) {}
    TextTextureResource(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
    ~TextTextureResource() override;

    // Takes the shared data of the style's text texture (TextStyles::load); an unknown style changes
    // nothing.
    virtual void setStyle(const std::string& name) = 0;
    [[nodiscard]] virtual const std::string& getStyleName() const = 0;
    // Of the laid-out text, in text units.
    [[nodiscard]] virtual const Vector2<float>& getSize() const = 0;
    [[nodiscard]] virtual const std::vector<TextQuad>& getQuads() const = 0;
    // RenderTypeGlyph or RenderTypeOutline; empty for any other index and for an absent texture.
    [[nodiscard]] virtual std::shared_ptr<TextureResource> getTexture(std::int32_t index) const = 0;
    [[nodiscard]] virtual std::shared_ptr<TextStyleSharedData> getSharedData() const = 0;
    [[nodiscard]] virtual float getLocalizationScale() const = 0;
    // An upper limit for the localization scale; 0 or less sets none.
    virtual void setMatchedScale(float scale) = 0;
    // Converts and measures the text (code points); build lays it out. `deviceScale` and
    // `horizontalFactor` are the text control's: texture pixels per text unit, and the ratio of the
    // horizontal to the vertical device scale.
    virtual void setText(std::span<const std::uint32_t> text, const Options& options, float deviceScale,
                         float horizontalFactor) = 0;
    // Lays the text out and makes its size, quads and textures; `repack` packs an own atlas again
    // even when it holds every character.
    virtual void build(const Options& options, bool repack) = 0;

    // "builtin://empty_texttexture".
    [[nodiscard]] static const URI& emptyURI();
};

}  // namespace engine
