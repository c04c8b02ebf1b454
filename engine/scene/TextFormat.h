#pragma once
// How a piece of text is rendered: font, size, colours, shadow, fill, outline and width constraint.
// The size never goes below 5 points when set; the flags of the shadow, the fill and the outline
// are set by the setters of their values and cleared only by removeShadow (for the shadow).

#include "engine/core/URI.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine {

class TextFormat {
public:
    static constexpr float kMinimumTextSize = 5.0F;

    TextFormat();
    TextFormat(URI font, float size, const Color<float>& color);

    // `source` with its sizes multiplied by `factor`: text size and spacing always, the shadow's
    // offset and blur when it has a shadow, the outline size when it has an outline, the width
    // constraint when it is set. Colours, flags and font are copied unchanged; the size is not
    // clamped again.
    [[nodiscard]] static TextFormat scaledCopy(const TextFormat& source, float factor);

    [[nodiscard]] const URI& getFont() const { return m_font; }
    void setFont(URI font) { m_font = std::move(font); }
    [[nodiscard]] const Color<float>& getTextColor() const { return m_text_color; }
    void setTextColor(const Color<float>& color) { m_text_color = color; }
    [[nodiscard]] float getTextSize() const { return m_text_size; }
    void setTextSize(float size);
    [[nodiscard]] float getExtraTextSpacing() const { return m_extra_text_spacing; }
    void setExtraTextSpacing(float spacing) { m_extra_text_spacing = spacing; }

    [[nodiscard]] bool hasShadow() const { return m_has_shadow; }
    void removeShadow() { m_has_shadow = false; }
    [[nodiscard]] const Color<float>& getShadowColor() const { return m_shadow_color; }
    void setShadowColor(const Color<float>& color);
    [[nodiscard]] const Vector2<float>& getShadowOffset() const { return m_shadow_offset; }
    void setShadowOffset(const Vector2<float>& offset);
    [[nodiscard]] float getShadowBlurAmount() const { return m_shadow_blur_amount; }
    void setShadowBlurAmount(float amount);

    [[nodiscard]] bool hasFillColor() const { return m_has_fill_color; }
    [[nodiscard]] const Color<float>& getFillColor() const { return m_fill_color; }
    void setFillColor(const Color<float>& color);

    [[nodiscard]] bool hasOutline() const { return m_has_outline; }
    [[nodiscard]] float getOutlineSize() const { return m_outline_size; }
    void setOutlineSize(float size);
    [[nodiscard]] const Color<float>& getOutlineColor() const { return m_outline_color; }
    void setOutlineColor(const Color<float>& color);

    [[nodiscard]] float getWidthConstraint() const { return m_width_constraint; }
    void setWidthConstraint(float width) { m_width_constraint = width; }
    [[nodiscard]] bool hasWidthConstraint() const { return m_width_constraint > 0.0F; }

private:
    URI m_font{"font", "HelveticaNeue"};
    Color<float> m_text_color{0.0F, 0.0F, 0.0F, 1.0F};
    float m_text_size = 14.0F;
    float m_extra_text_spacing = 0.0F;
    bool m_has_shadow = false;
    Color<float> m_shadow_color;
    Vector2<float> m_shadow_offset;
    float m_shadow_blur_amount = 5.0F;
    bool m_has_fill_color = false;
    Color<float> m_fill_color;
    bool m_has_outline = false;
    float m_outline_size = 1.0F;
    Color<float> m_outline_color;
    float m_width_constraint = 0.0F;
};

}  // namespace engine
