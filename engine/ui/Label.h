#pragma once
// A control that shows one line of text drawn with the system's fonts: the text and its format are
// rasterised into an image that becomes the label's texture, and the sprite is sized so that one
// texture pixel covers one device pixel ("resolution independent text"). The device pixels per world
// unit are worked out once, in `created`, from the engine's view size, the display scale and the
// world size of the root window's camera; later changes of either leave an existing label's scale
// alone. Every change of the text or the format replaces the texture, never edits it. Labels never
// take touches, enabled or not.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/TextFormat.h"
#include "engine/ui/Control.h"

namespace engine {

class Label : public Control {
    KR_CLASS(Label, Control)

    Label();
    ~Label() override;

    // The control's, then no input, no text and both scales 1.
    void initialize() override;
    // The window's, then the scales (each missing piece reported, leaving them at 1), then the text.
    void created() override;
    // Lets go of the text texture, then the actor's.
    void destroy() override;
    // Clears receive_input and calls on_enable.
    void onEnabled() override;

    // A text equal to the current one changes nothing.
    void setText(const std::string& text);
    [[nodiscard]] const std::string& getText() const { return m_text; }
    // Always renders again, even for an equal format.
    void setFormat(const TextFormat& format);
    [[nodiscard]] const TextFormat& getFormat() const { return m_format; }

    // Device pixels per world unit the text is drawn at, and its reciprocal.
    [[nodiscard]] float getTextScale() const { return m_text_scale; }
    [[nodiscard]] float getTextScaleInverse() const { return m_text_scale_inverse; }

private:
    void render();
    void releaseTexture();

    TextFormat m_format;
    std::string m_text;
    float m_text_scale = 1.0F;
    float m_text_scale_inverse = 1.0F;
    // The texture this label made; only that one is ever let go of (unit 0 may hold a texture that
    // the window put there, shared with every other window).
    std::weak_ptr<TextureResource> m_texture;
    // Counts the renderings, so that a texture drawn again late sizes nothing it no longer shows.
    std::uint64_t m_render_count = 0;
};

}  // namespace engine
