/*
 * Stores a text style together with flags for its optional parts: shadow, fill colour and outline.
 * Setting one property of a part turns the whole part on, with its other properties as they stand,
 * and scaledCopy reads the shadow and outline flags to decide what to scale.
 */
#include "engine/scene/TextFormat.h"

#include <algorithm>

namespace engine {

TextFormat::TextFormat() = default;

TextFormat::TextFormat(URI font, float size, const Color<float>& color)
    : m_font(std::move(font)), m_text_color(color), m_text_size(std::max(size, kMinimumTextSize)) {}

void TextFormat::setTextSize(float size) {
    // The same lower bound as in the constructor: a smaller size is raised to it.
    m_text_size = std::max(size, kMinimumTextSize);
}

void TextFormat::setShadowColor(const Color<float>& color) {
    m_shadow_color = color;
    m_has_shadow = true;
}

void TextFormat::setShadowOffset(const Vector2<float>& offset) {
    m_shadow_offset = offset;
    m_has_shadow = true;
}

void TextFormat::setShadowBlurAmount(float amount) {
    m_shadow_blur_amount = amount;
    m_has_shadow = true;
}

void TextFormat::setFillColor(const Color<float>& color) {
    m_fill_color = color;
    m_has_fill_color = true;
}

void TextFormat::setOutlineSize(float size) {
    m_outline_size = size;
    m_has_outline = true;
}

void TextFormat::setOutlineColor(const Color<float>& color) {
    m_outline_color = color;
    m_has_outline = true;
}

TextFormat TextFormat::scaledCopy(const TextFormat& source, float factor) {
    TextFormat copy = source;
    copy.m_text_size *= factor;
    copy.m_extra_text_spacing *= factor;
    // A part that is off keeps its stored values unscaled.
    if (copy.m_has_shadow) {
        copy.m_shadow_offset *= factor;
        copy.m_shadow_blur_amount *= factor;
    }
    if (copy.m_has_outline) {
        copy.m_outline_size *= factor;
    }
    // Zero or less is copied as it is; a width of 200 with a factor of 0.5 becomes 100.
    if (copy.m_width_constraint > 0.0F) {
        copy.m_width_constraint *= factor;
    }
    return copy;
}

}  // namespace engine
