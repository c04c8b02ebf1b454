/*
 * Draws a localized string by having a text texture resource lay it out into quads, then copying
 * those quads into a dynamic mesh and binding the textures and colours to a material. Layout needs
 * both a text and options, and uses a device scale taken from the root window's camera. Changes
 * take the cheapest path that covers them: layOut runs for text and metrics, updateMaterial alone
 * for colours and effects. layOut remembers its last input and returns early when nothing changed.
 * Without a text texture there is nothing to lay out, so the methods check for it.
 */
#include "engine/ui/Text.h"

#include <cstdint>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/resources/VertexDescription.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RootWindow.h"
#include "engine/text/TextStyleSharedData.h"
#include "engine/text/TextTextureResourceLoader.h"

KR_CLASS_IMPL(engine::Text, engine::Control, "engine::Text")

namespace engine {

namespace {

constexpr std::uint32_t kQuadVertices = 6;

const URI& plainMaterialURI() {
    static const URI uri("builtin", "material/default_text");
    return uri;
}

const URI& shadowedMaterialURI() {
    static const URI uri("builtin", "material/default_text_shadowed");
    return uri;
}

// The result can be null, when the resource is not there or is of another class; that is why the
// rest of the code tests textTexture.
std::shared_ptr<TextTextureResource> newTextTexture() {
    return casting::fast_cast<TextTextureResource>(Resources::instance().get(
        TextTextureResource::emptyURI(), nullptr, &TextTextureResourceLoader::instance(), LoadFlags::kBoth,
        TextTextureResource::staticClassInfo()));
}

// Decides both whether setOptions lays out again and whether layOut may keep its last result. An
// option that moves or resizes glyphs has to be compared here, or a change to it leaves the old
// quads on screen. Colours are left out because they are only material constants.
bool changesLayout(const TextTextureResource::Options& a, const TextTextureResource::Options& b) {
    return a.align != b.align || a.height != b.height || a.char_spacing != b.char_spacing ||
           a.line_spacing != b.line_spacing || a.tab_spacing != b.tab_spacing || a.wrapping != b.wrapping ||
           a.max_width != b.max_width || a.max_lines != b.max_lines || a.outline_width != b.outline_width ||
           a.atlas_texture != b.atlas_texture || a.ok_to_split_line != b.ok_to_split_line ||
           a.localization_scaling_limit != b.localization_scaling_limit ||
           a.locale_scale_to_top != b.locale_scale_to_top ||
           a.locale_scale_to_bottom != b.locale_scale_to_bottom ||
           a.scale_to_style_point != b.scale_to_style_point;
}

}  // namespace

struct Text::Impl {
    explicit Impl(Text& owner_)
        : owner(owner_),
          textTexture(newTextTexture()),
          mesh(Resources::instance().get<DynamicMeshResource>(DynamicMeshResource::builtinURI())) {}

    Text& owner;
    std::shared_ptr<TextTextureResource> textTexture;
    std::shared_ptr<DynamicMeshResource> mesh;
    localization::lstring text;
    Options options;
    Fx fx;
    // setText lays out only once options have been given, and setOptions only once a text has.
    // These flags tell a value that was given from a default one.
    bool textSet = false;
    bool optionsSet = false;
    // Stays false after a failed attempt, so the next setText or layout change tries again; until
    // then both factors are 1.
    bool scaleKnown = false;
    float deviceScale = 1.0F;
    float horizontalFactor = 1.0F;
    // Reused by every layout, so an unchanged text lays out without allocating.
    std::vector<std::uint32_t> codePoints;
    // What the current quads and mesh were laid out from: a text given again unchanged keeps them,
    // instead of refilling and uploading the same mesh every frame.
    bool laidOut = false;
    // These copies mean something only while laidOut is true.
    std::vector<std::uint32_t> laidOutCodePoints;
    Options laidOutOptions;
    float laidOutDeviceScale = 1.0F;
    float laidOutHorizontalFactor = 1.0F;
};

Text::Text() : m_impl(std::make_unique<Impl>(*this)) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
Text::~Text() = default;

void Text::created() {
    Control::created();
    setReceiveInput(false);
    setMaterial(plainMaterialURI());
}

void Text::setStyle(const std::string& name) {
    if (m_impl->textTexture) {
        m_impl->textTexture->setStyle(name);
    }
    // The style is not among the inputs that layOut compares, so without this the same text given
    // again would keep its old layout. Nothing is laid out here: the mesh is rebuilt from the
    // quads the texture resource holds at this point.
    m_impl->laidOut = false;
    rebuildMesh();
}

const std::string& Text::getStyle() const {
    // The caller gets a reference, so the empty fallback has to outlive the call.
    static const std::string none;
    return m_impl->textTexture ? m_impl->textTexture->getStyleName() : none;
}

void Text::setText(const localization::lstring& text) {
    m_impl->text = text;
    m_impl->textSet = true;
    if (!m_impl->scaleKnown) {
        m_impl->scaleKnown = calculateTextureDeviceScale();
    }
    if (m_impl->optionsSet) {
        layOut(false);
    }
}

const localization::lstring& Text::getText() const {
    return m_impl->text;
}

void Text::setOptions(const Options& options) {
    // All three comparisons must be made before the stored options are overwritten.
    const bool layout = changesLayout(m_impl->options, options);
    // Both fields are also in changesLayout, so a repack never happens without a layout.
    const bool repack =
        m_impl->options.height != options.height || m_impl->options.outline_width != options.outline_width;
    const bool colour = m_impl->options.font_color != options.font_color ||
                        m_impl->options.outline_color != options.outline_color;
    m_impl->options = options;
    m_impl->optionsSet = true;
    if (layout) {
        if (!m_impl->scaleKnown) {
            m_impl->scaleKnown = calculateTextureDeviceScale();
        }
        if (m_impl->textSet) {
            layOut(repack);
        }
    } else if (colour) {
        updateMaterial();
    }
}

const Text::Options& Text::getOptions() const {
    return m_impl->options;
}

void Text::setFx(const Fx& fx) {
    const bool changed = !(m_impl->fx == fx);
    m_impl->fx = fx;
    if (changed) {
        // Effects touch only the material and its constants, so the quads stay as they are.
        updateMaterial();
    }
}

const Text::Fx& Text::getFx() const {
    return m_impl->fx;
}

float Text::getLocalizedScale() const {
    return m_impl->textTexture ? m_impl->textTexture->getLocalizationScale() : 1.0F;
}

void Text::matchLocalizedScale(float scale) {
    // Only ever lowers the scale: a text at 1.0 asked to match 0.8 is laid out again, one at 0.8
    // asked to match 1.0 is left alone. A NaN scale is ignored too.
    if (!m_impl->textSet || !m_impl->optionsSet || !m_impl->textTexture ||
        !(m_impl->textTexture->getLocalizationScale() > scale)) {
        return;
    }
    m_impl->textTexture->setMatchedScale(scale);
    // Has to be forced: the matched scale is not among the inputs layOut compares, so an unforced
    // call would return early with the old quads.
    layOut(true);
}

bool Text::calculateTextureDeviceScale() {
    // Reset first, so that each failing return below leaves a plain 1:1 scale, which callers then
    // lay out with.
    m_impl->deviceScale = 1.0F;
    m_impl->horizontalFactor = 1.0F;
    if (getOwner() == nullptr) {
        dbg::print("Error! Text::calculateTextureDeviceScale - No parent for Text control");
        return false;
    }
    const RootWindow* const root = getRootWindow();
    if (root == nullptr) {
        dbg::print("Error! Text::calculateTextureDeviceScale - Could not get root window of Text control");
        return false;
    }
    const Engine* const engine = getEngine();
    const Vector2<int> view = engine != nullptr ? engine->getViewSize() : Vector2<int>();
    if (!(view.x > 0 && view.y > 0)) {
        dbg::print(
            "Error! Text::calculateTextureDeviceScale - Framebuffer size set on the engine, Text may not "
            "display correctly");
        return false;
    }
    const Camera* const camera = root->getCamera();
    if (camera == nullptr) {
        dbg::print(
            "Error! Text::calculateTextureDeviceScale - No UI Camera set on the root window, Text may not "
            "display correctly");
        return false;
    }
    const Vector2<float>& world = camera->getWorldSize();
    if (!(world.x > 0.0F && world.y > 0.0F)) {
        dbg::print("Warning Text::calculateTextureDeviceScale - UI camera has no world size set.");
        return false;
    }
    const Vector2<float>& viewport = camera->getViewportSize();
    const Vector2<float>& screen = camera->getScreenSize();
    // A viewport that covers the screen is measured by the engine's view size times the display
    // scale; a smaller one is measured by its own size below, without the display scale.
    if (viewport.x >= screen.x && viewport.y >= screen.y) {
        const float s = iPhoneDeviceInfo::instance().getFloat("display.scale").value_or(1.0F);
        // Pixels per world unit, vertically; the horizontal factor is the horizontal density
        // relative to it. With s = 2, a view of 1000 x 800 and a world of 400 x 400, the scale is
        // 4 and the factor is 5 / 4 = 1.25.
        const float vertical = s * static_cast<float>(view.y) / world.y;
        m_impl->deviceScale = vertical;
        m_impl->horizontalFactor = (s * static_cast<float>(view.x) / world.x) / vertical;
        return true;
    }
    if (viewport.x > 0.0F && viewport.y > 0.0F) {
        m_impl->deviceScale = viewport.y / world.y;
        // The same ratio as above: a viewport of 500 x 400 over a world of 400 x 400 gives a scale
        // of 1 and a factor of 1.25.
        m_impl->horizontalFactor = viewport.x / (m_impl->deviceScale * world.x);
        return true;
    }
    dbg::print("Warning Text::calculateTextureDeviceScale - UI camera viewport size is zero.");
    return false;
}

const std::shared_ptr<TextTextureResource>& Text::getTextTexture() const {
    return m_impl->textTexture;
}
const std::shared_ptr<DynamicMeshResource>& Text::getTextMesh() const {
    return m_impl->mesh;
}
float Text::getDeviceScale() const {
    return m_impl->deviceScale;
}
float Text::getHorizontalFactor() const {
    return m_impl->horizontalFactor;
}

void Text::layOut(bool repack) {
    if (!m_impl->textTexture) {
        return;
    }
    Impl& impl = *m_impl;
    // appendTo adds to what is there, so the buffer is emptied first; clearing keeps its capacity.
    impl.codePoints.clear();
    impl.text.appendTo(impl.codePoints);
    // Exact float comparison is enough, as unchanged inputs give the same scale again. A repack
    // skips the check altogether.
    if (!repack && impl.laidOut && impl.codePoints == impl.laidOutCodePoints &&
        !changesLayout(impl.laidOutOptions, impl.options) && impl.deviceScale == impl.laidOutDeviceScale &&
        impl.horizontalFactor == impl.laidOutHorizontalFactor) {
        return;
    }
    // Recorded whatever the build yields, so a text that ends up with no quads is not tried again
    // until an input changes, the style is set or a repack is asked for.
    impl.laidOut = true;
    impl.laidOutCodePoints.assign(impl.codePoints.begin(), impl.codePoints.end());
    impl.laidOutOptions = impl.options;
    impl.laidOutDeviceScale = impl.deviceScale;
    impl.laidOutHorizontalFactor = impl.horizontalFactor;
    // The order matters: the text is handed over first, then built, and only then does rebuildMesh
    // read the quads.
    m_impl->textTexture->setText(m_impl->codePoints, m_impl->options, m_impl->deviceScale,
                                 m_impl->horizontalFactor);
    m_impl->textTexture->build(m_impl->options, repack);
    rebuildMesh();
}

void Text::rebuildMesh() {
    DynamicMeshResource* const mesh = m_impl->mesh.get();
    if (mesh != nullptr) {
        // Comes before the early return, so the shared mesh holds no glyphs of the previous text
        // when there is nothing to show.
        mesh->clear();
    }
    const TextTextureResource* const texture = m_impl->textTexture.get();
    if (mesh == nullptr || texture == nullptr || !texture->getSharedData() || texture->getQuads().empty()) {
        // A null mesh takes the old glyphs off the control.
        setMesh(std::shared_ptr<MeshResource>());
        return;
    }
    const std::vector<TextQuad>& quads = texture->getQuads();
    const std::size_t vertices = quads.size() * kQuadVertices;
    // Six vertices for each quad, so 10 quads reserve 60. The count is capped because the mesh
    // takes 32 bits.
    mesh->reset(VertexDescription::predefinedVertexTexCoords(), MeshResource::TriangleList,
                static_cast<std::uint32_t>(std::min<std::size_t>(vertices, UINT32_MAX)));
    for (const TextQuad& q : quads) {
        // Two counter-clockwise triangles with y up, BL-BR-TL and TL-BR-TR, with v0 at the bottom.
        // Each row is a position and a texture coordinate, so a quad adds 120 bytes.
        const float data[kQuadVertices][5] = {
            {q.left, q.bottom, 0.0F, q.u0, q.v0},  {q.right, q.bottom, 0.0F, q.u1, q.v0},
            {q.left, q.top, 0.0F, q.u0, q.v1},     {q.left, q.top, 0.0F, q.u0, q.v1},
            {q.right, q.bottom, 0.0F, q.u1, q.v0}, {q.right, q.top, 0.0F, q.u1, q.v1},
        };
        mesh->addVertexData(data, sizeof(data));
    }
    mesh->flush();
    updateMaterial();
    setMesh(m_impl->mesh);
}

void Text::updateMaterial() {
    // Named once: a name longer than the short-string buffer would allocate at every layout.
    static const std::string kGlyphColor = "glyph_color";
    static const std::string kOutlineColor = "outline_color";
    static const std::string kShadowColor = "shadow_color";
    static const std::string kShadowOffset = "shadow_offset";
    static const std::string kAtlasedRendering = "atlased_rendering";
    const TextTextureResource* const texture = m_impl->textTexture.get();
    if (texture == nullptr) {
        return;
    }
    // The control takes the size of the laid-out text, so a size set from outside lasts only until
    // the next update.
    setSize(texture->getSize());
    const Options& options = m_impl->options;
    // Colours that were not given fall back to opaque white glyphs and an opaque black outline.
    const Color<float> glyph = options.font_color.value_or(Color<float>{1.0F, 1.0F, 1.0F, 1.0F});
    const Color<float> outline = options.outline_color.value_or(Color<float>{0.0F, 0.0F, 0.0F, 1.0F});
    const URI& uri = m_impl->fx.drop_shadow ? shadowedMaterialURI() : plainMaterialURI();
    // Swaps only on a real change of material, and before the binding is fetched below, so the
    // constants go to the material now in use.
    if (!getMaterial() || !(getMaterial()->getURI() == uri)) {
        setMaterial(uri);
    }
    const std::shared_ptr<TextureResource> fill = texture->getTexture(TextTextureResource::RenderTypeGlyph);
    const std::shared_ptr<TextureResource> outlineTexture =
        texture->getTexture(TextTextureResource::RenderTypeOutline);
    setTexture(0, fill);
    // Set even when there is no outline texture, so unit 1 follows the current layout.
    setTexture(1, outlineTexture);
    MaterialBinding* const binding = getMaterialBinding().get();
    if (binding == nullptr) {
        return;
    }
    binding->setNamedConstant(kGlyphColor, glyph);
    if (outlineTexture) {
        binding->setNamedConstant(kOutlineColor, outline);
    }
    // The same flag chose the shadowed material above, so these constants are set only when that
    // material is in use.
    if (m_impl->fx.drop_shadow) {
        binding->setNamedConstant(kShadowColor, m_impl->fx.shadow_color);
        binding->setNamedConstant(kShadowOffset, m_impl->fx.shadow_offset);
    }
    if (const std::shared_ptr<TextStyleSharedData> shared = texture->getSharedData()) {
        // Tells the material whether the style's glyphs come prepacked, as 1 or 0.
        binding->setNamedConstant(kAtlasedRendering, shared->getStyleInfo().prepacked ? 1 : 0);
    }
}

}  // namespace engine
