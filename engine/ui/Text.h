#pragma once
// A control showing a localized string in a TrueType text style. Its text texture lays the text out
// and rasterises the glyphs; the control turns the texture's quads into a triangle mesh and drives one
// of the two built-in text materials (plain, or with a drop shadow) with the colours, the shadow and
// the atlas mode. A text is laid out only once both a text and options have been given; text controls
// never take touches.

#include <memory>
#include <string>

#include "engine/localization/lstring.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/text/TextTextureResource.h"
#include "engine/ui/Control.h"

namespace engine {

class DynamicMeshResource;

class Text : public Control {
    KR_CLASS(Text, Control)

    using Options = TextTextureResource::Options;

    struct Fx {
        bool drop_shadow = false;
        Vector2<float> shadow_offset{1.0F, -1.0F};
        Color<float> shadow_color{0.0F, 0.0F, 0.0F, 1.0F};

        bool operator==(const Fx&) const = default;
    };

    Text();
    ~Text() override;

    // The window's, then no touches and the plain text material.
    void created() override;

    // Keeps the laid-out quads until the next layout.
    void setStyle(const std::string& name);
    [[nodiscard]] const std::string& getStyle() const;
    // Shares the string's nodes, so arguments set on it later show at the next layout.
    void setText(const localization::lstring& text);
    [[nodiscard]] const localization::lstring& getText() const;
    void setOptions(const Options& options);
    [[nodiscard]] const Options& getOptions() const;
    void setFx(const Fx& fx);
    [[nodiscard]] const Fx& getFx() const;

    [[nodiscard]] float getLocalizedScale() const;
    // Lays the text out again with its localization scale capped at `scale`, when it is above it.
    void matchLocalizedScale(float scale);

    // Texture pixels per text unit from the engine's view, the UI camera and the display scale; false
    // (with a diagnostic) leaves both factors at 1.
    [[nodiscard]] bool calculateTextureDeviceScale();

    [[nodiscard]] const std::shared_ptr<TextTextureResource>& getTextTexture() const;
    [[nodiscard]] const std::shared_ptr<DynamicMeshResource>& getTextMesh() const;
    [[nodiscard]] float getDeviceScale() const;
    [[nodiscard]] float getHorizontalFactor() const;

private:
    struct Impl;

    void layOut(bool repack);
    void rebuildMesh();
    void updateMaterial();

    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
