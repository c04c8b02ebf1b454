#include "engine/renderer/FixedFunctionBuiltinMaterials.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <variant>

#include "engine/core/dbg/Print.h"
#include "engine/math/Matrix4.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/iPhoneDeviceInfo.h"

namespace engine::renderer {

namespace {

using Binding = OpenGLFixedFunctionMaterialBinding;
using FixedMaterial = OpenGLFixedFunctionMaterial;

// Line stipple, smooth lines and wireframe: GL ES 1.1 has none of them, so the renderer only records
// their state; the materials still switch them around the draws they are meant for.
constexpr std::uint32_t kCapabilityLineStipple = 4;
constexpr std::uint32_t kCapabilityLineSmooth = 5;
constexpr std::uint32_t kCapabilityWireframe = 6;

// The combiner environments, word A then word B (field layout in TextureEnvironment.h).
// Split alpha, unit 1: RGB the previous unit's colour, alpha the texture's times the previous alpha,
// so that the entry colour's alpha still fades the sprite.
constexpr std::uint32_t kSplitAlphaA = 0x32003105U;
constexpr std::uint32_t kSplitAlphaB = 0x02121230U;
// Outlined text, units 0-3: outline colour where the outline is, glyph colour over it, then tinted
// by the primary colour.
constexpr std::uint32_t kTextA[4] = {0x02001015U, 0x32001045U, 0x32301245U, 0x22303115U};
constexpr std::uint32_t kTextB[4] = {0x02121233U, 0x02120230U, 0x02120200U, 0x02121220U};
// Text shadow, units 0-2: the glyph's alpha plus the outline's, in the primary colour.
constexpr std::uint32_t kShadowA[3] = {0x32000114U, 0x32303205U, 0x32202105U};
constexpr std::uint32_t kShadowB[3] = {0x02121230U, 0x02121200U, 0x02121230U};

// A constant of another type than the material's default (a factory of someone else's that names
// one type and draws with another) is reported and draws nothing, rather than reading garbage.
template <class T>
const T* constantOf(const Binding& binding, std::size_t slot) {
    const T* value = std::get_if<T>(&binding.value(slot));
    if (value == nullptr) {
        const auto& material = static_cast<const FixedMaterial&>(*binding.getMaterial());
        dbg::print(
            "OpenGLFixedFunctionMaterial::render - WARNING - constant %zu of '%s' holds an '%s' value; "
            "the entry is not drawn",
            slot, material.properties.name.c_str(), shaderConstantTypeName(binding.value(slot).index()));
    }
    return value;
}

void pushColor(RenderBatch& batch, const Color<float>& c) {
    ColorCommand command;
    command.red = c.r;
    command.green = c.g;
    command.blue = c.b;
    command.alpha = c.a;
    (void)batch.push(command);
}

Color<float> clampedProduct(const Color<float>& a, const Color<float>& b) {
    const auto clamp = [](float v) { return std::clamp(v, 0.0F, 1.0F); };
    return {clamp(a.r * b.r), clamp(a.g * b.g), clamp(a.b * b.b), clamp(a.a * b.a)};
}

void pushCapability(RenderBatch& batch, std::uint32_t capability, bool enable) {
    if (enable) {
        EnableCommand command;
        command.capability = capability;
        (void)batch.push(command);
    } else {
        DisableCommand command;
        command.capability = capability;
        (void)batch.push(command);
    }
}

void pushModelView(RenderBatch& batch, const float* matrix) {
    LoadModelViewMatrixCommand command;
    std::memcpy(command.matrix, matrix, sizeof command.matrix);
    (void)batch.push(command);
}

// Op 27 with a combiner environment (no constant colour when `color` is null), or without one.
void enableUnit(RenderBatch& batch, std::uint32_t unit, std::uint32_t a = 0, std::uint32_t b = 0,
                const Color<float>* color = nullptr, bool environment = true) {
    EnableTextureUnitCommand command;
    command.unit = unit;
    command.has_environment = environment ? 1 : 0;
    if (environment) {
        command.environment.word_a = a;
        command.environment.word_b = b;
        if (color != nullptr) {
            command.environment.setColor(color->r, color->g, color->b, color->a);
        }
    }
    (void)batch.push(command);
}

void disableUnitsAbove(RenderBatch& batch, std::uint32_t unit) {
    DisableTextureUnitsAboveCommand command;
    command.unit = unit;
    (void)batch.push(command);
}

// -- entry functions --------------------------------------------------------------------------------

void drawLines(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
               FixedFunctionDrawContext& context) {
    const float* width = constantOf<float>(binding, 0);
    if (width == nullptr) {
        return;
    }
    LineWidthCommand command;
    command.width = *width;
    (void)batch.push(command);
    FixedMaterial::drawEntry(batch, entry, binding, context);
}

void drawStippledLines(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                       FixedFunctionDrawContext& context) {
    const auto* pattern = constantOf<std::int32_t>(binding, 1);
    const auto* factor = constantOf<std::int32_t>(binding, 2);
    if (pattern == nullptr || factor == nullptr) {
        return;
    }
    if (*pattern == 0) {
        drawLines(batch, entry, binding, context);
        return;
    }
    pushCapability(batch, kCapabilityLineStipple, true);
    LineStippleCommand stipple;
    stipple.factor = *factor;
    stipple.pattern = static_cast<std::uint16_t>(*pattern);
    (void)batch.push(stipple);
    drawLines(batch, entry, binding, context);
    pushCapability(batch, kCapabilityLineStipple, false);
}

void drawPointSprites(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                      FixedFunctionDrawContext& context) {
    TextureResource* const texture = binding.textureAt(0);
    const auto* attenuation = constantOf<Vector3<float>>(binding, 0);
    const float* size = constantOf<float>(binding, 1);
    if (texture == nullptr || attenuation == nullptr || size == nullptr) {
        return;
    }
    (void)batch.push(ResetTextureUnitsCommand{});
    FixedMaterial::bindTexture(batch, texture);
    // The constant term is given in pixels and scaled into world units; a pass whose ratio is 0
    // (a degenerate viewport) keeps it as given instead of sending an infinite attenuation.
    const float ratio = context.pass->transforms.pixels_to_world_units_ratio[0];
    const float scaled = attenuation->x / (ratio * ratio);
    PointParametersCommand command;
    command.constant = std::isfinite(scaled) ? scaled : attenuation->x;
    command.linear = attenuation->y;
    command.quadratic = attenuation->z;
    command.size = *size;
    (void)batch.push(command);
    FixedMaterial::drawMesh(batch, entry);
}

void beginSkyPlane(RenderBatch& batch, FixedFunctionDrawContext& context) {
    SetTransformsCommand command;
    command.block = context.pass->transforms;
    const Matrix4 identity;
    std::memcpy(command.block.projection, identity.m, sizeof identity.m);
    std::memcpy(command.block.inverse_projection, identity.m, sizeof identity.m);
    (void)batch.push(command);
}

void endSkyPlane(RenderBatch& batch, FixedFunctionDrawContext& context) {
    SetTransformsCommand command;
    command.block = context.pass->transforms;
    (void)batch.push(command);
}

void drawSkyPlane(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                  FixedFunctionDrawContext& context) {
    pushModelView(batch, Matrix4().m);
    FixedMaterial::drawEntry(batch, entry, binding, context);
}

void drawFogged(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                FixedFunctionDrawContext& context) {
    const auto* mode = constantOf<std::int32_t>(binding, 0);
    const float* density = constantOf<float>(binding, 1);
    const auto* distances = constantOf<Vector2<float>>(binding, 2);
    const auto* color = constantOf<Color<float>>(binding, 3);
    if (mode == nullptr || density == nullptr || distances == nullptr || color == nullptr) {
        return;
    }
    FogCommand command;
    command.mode = static_cast<std::uint32_t>(*mode);
    command.density = *density;
    command.start = distances->x;
    command.end = distances->y;
    command.color[0] = color->r;
    command.color[1] = color->g;
    command.color[2] = color->b;
    command.color[3] = color->a;
    (void)batch.push(command);
    FixedMaterial::drawEntry(batch, entry, binding, context);
}

void drawSplitAlpha(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                    FixedFunctionDrawContext& context) {
    TextureResource* const colour = binding.textureAt(0);
    TextureResource* const alpha = binding.textureAt(1);
    if (colour == nullptr) {
        return;
    }
    if (alpha == nullptr) {
        FixedMaterial::drawEntry(batch, entry, binding, context);
        return;
    }
    enableUnit(batch, 0, 0, 0, nullptr, false);
    FixedMaterial::bindTexture(batch, colour);
    enableUnit(batch, 1, kSplitAlphaA, kSplitAlphaB);
    FixedMaterial::bindTexture(batch, alpha);
    FixedMaterial::drawMesh(batch, entry);
}

// Slot 0 alone: one pass tinted by the glyph colour, whatever the unit count.
void drawGlyphsOnly(RenderBatch& batch, const RenderQueueEntry& entry, TextureResource* glyphs,
                    const Color<float>& glyph) {
    pushColor(batch, clampedProduct(glyph, entry.color));
    (void)batch.push(ResetTextureUnitsCommand{});
    FixedMaterial::bindTexture(batch, glyphs);
    FixedMaterial::drawMesh(batch, entry);
}

struct TextInputs {
    TextureResource* glyphs = nullptr;
    TextureResource* outlines = nullptr;
    const Color<float>* glyph = nullptr;
    const Color<float>* outline = nullptr;
};

// The textures and colours of outlined text: true when both textures are there to draw. Without an
// outline texture the glyphs are drawn alone here; without glyphs (or with colours of another type,
// reported) nothing is.
bool outlinedText(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                  TextInputs& text) {
    text.glyphs = binding.textureAt(0);
    text.outlines = binding.textureAt(1);
    if (text.glyphs == nullptr) {
        return false;
    }
    text.glyph = constantOf<Color<float>>(binding, 0);
    text.outline = constantOf<Color<float>>(binding, 1);
    if (text.glyph == nullptr || text.outline == nullptr) {
        return false;
    }
    if (text.outlines == nullptr) {
        drawGlyphsOnly(batch, entry, text.glyphs, *text.glyph);
        return false;
    }
    return true;
}

void drawTextTwoPass(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                     FixedFunctionDrawContext& /*context*/) {
    TextInputs text;
    if (!outlinedText(batch, entry, binding, text)) {
        return;
    }
    // The outline first and the glyphs over it, as the combiners mix them: an outline texture that
    // covers its glyphs too would otherwise paint over them.
    (void)batch.push(ResetTextureUnitsCommand{});
    pushColor(batch, clampedProduct(*text.outline, entry.color));
    FixedMaterial::bindTexture(batch, text.outlines);
    FixedMaterial::drawMesh(batch, entry);
    pushColor(batch, clampedProduct(*text.glyph, entry.color));
    FixedMaterial::bindTexture(batch, text.glyphs);
    FixedMaterial::drawMesh(batch, entry);
}

void drawTextCombined(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                      FixedFunctionDrawContext& /*context*/) {
    TextInputs text;
    if (!outlinedText(batch, entry, binding, text)) {
        return;
    }
    TextureResource* const bound[4] = {text.outlines, text.outlines, text.glyphs, text.outlines};
    const Color<float>* colors[4] = {text.outline, text.outline, text.glyph, nullptr};
    for (std::uint32_t unit = 0; unit < 4; ++unit) {
        enableUnit(batch, unit, kTextA[unit], kTextB[unit], colors[unit]);
        FixedMaterial::bindTexture(batch, bound[unit]);
    }
    disableUnitsAbove(batch, 3);
    FixedMaterial::drawMesh(batch, entry);
}

// The shadow pass of shadowed text; `combiners` is false below four units, where a shadow needs
// both textures in one pass and so is only drawn for text without an outline texture.
void drawShadowed(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                  FixedFunctionDrawContext& context, bool combiners) {
    TextureResource* const glyphs = binding.textureAt(0);
    TextureResource* const outlines = binding.textureAt(1);
    const auto* shadow = constantOf<Color<float>>(binding, 2);
    const auto* offset = constantOf<Vector2<float>>(binding, 3);
    if (glyphs == nullptr || shadow == nullptr || offset == nullptr) {
        return;
    }
    if (shadow->a != 0.0F && (combiners || outlines == nullptr)) {
        pushColor(batch, clampedProduct(*shadow, entry.color));
        if (combiners && outlines != nullptr) {
            TextureResource* const bound[3] = {glyphs, outlines, outlines};
            for (std::uint32_t unit = 0; unit < 3; ++unit) {
                enableUnit(batch, unit, kShadowA[unit], kShadowB[unit]);
                FixedMaterial::bindTexture(batch, bound[unit]);
            }
            disableUnitsAbove(batch, 2);
        } else {
            (void)batch.push(ResetTextureUnitsCommand{});
            FixedMaterial::bindTexture(batch, glyphs);
        }
        float moved[16];
        Matrix4::multiply(moved, Matrix4::translation(offset->x, offset->y, 0.0F).m, entry.model_view.m);
        pushModelView(batch, moved);
        FixedMaterial::drawMesh(batch, entry);
        pushColor(batch, entry.color);
        pushModelView(batch, entry.model_view.m);
    }
    if (combiners) {
        drawTextCombined(batch, entry, binding, context);
    } else {
        drawTextTwoPass(batch, entry, binding, context);
    }
}

void drawShadowedTwoPass(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                         FixedFunctionDrawContext& context) {
    drawShadowed(batch, entry, binding, context, false);
}

void drawShadowedCombined(RenderBatch& batch, const RenderQueueEntry& entry, const Binding& binding,
                          FixedFunctionDrawContext& context) {
    drawShadowed(batch, entry, binding, context, true);
}

// -- factories --------------------------------------------------------------------------------------

std::shared_ptr<FixedMaterial> make(ResourceLoader* loader, const char* name,
                                    const MaterialProperties& preset) {
    return std::make_shared<FixedMaterial>(loader, MaterialProperties(name, preset));
}

template <const MaterialProperties& (*Preset)(), const char* const* Name>
std::shared_ptr<FixedMaterial> plain(ResourceLoader* loader) {
    return make(loader, *Name, Preset());
}

constexpr const char* kBackground = "default/background";
constexpr const char* kOpaque = "default/opaque";
constexpr const char* kOpaqueNoCulling = "default/opaque_no_culling";
constexpr const char* kSky = "default/sky";
constexpr const char* kTransparent = "default/transparent";
constexpr const char* kTransparentOverlay = "default/transparent_overlay";
constexpr const char* kTransparentAdditive = "default/transparent_additive";
constexpr const char* kTransparentBackfaceCulling = "default/transparent_backface_culling";

std::shared_ptr<FixedMaterial> makeSplitAlpha(ResourceLoader* loader) {
    auto material = make(loader, "default/default_transparent_splitalphachannel",
                         DefaultMaterialProperties::transparentSplitAlphaChannel());
    material->setEntryFunction(&drawSplitAlpha);
    return material;
}

std::shared_ptr<FixedMaterial> makeOpaqueOverlay(ResourceLoader* loader) {
    auto material = make(loader, "default/opaque_overlay", DefaultMaterialProperties::opaque());
    material->properties.z_write = false;
    material->properties.z_test = MaterialProperties::Test_Never;
    material->properties.render_queue = MaterialProperties::RenderQueue_Overlay;
    return material;
}

std::shared_ptr<FixedMaterial> makeLines(ResourceLoader* loader) {
    auto material = make(loader, "default/lines", DefaultMaterialProperties::transparent());
    (void)material->setNamedConstant(0, "width", 1.0F);
    material->setEntryFunction(&drawLines);
    return material;
}

void beginSmoothLines(RenderBatch& batch, FixedFunctionDrawContext& /*context*/) {
    pushCapability(batch, kCapabilityLineSmooth, true);
}
void endSmoothLines(RenderBatch& batch, FixedFunctionDrawContext& /*context*/) {
    pushCapability(batch, kCapabilityLineSmooth, false);
    pushCapability(batch, kCapabilityLineStipple, false);
}

std::shared_ptr<FixedMaterial> makeSmoothLines(ResourceLoader* loader) {
    auto material = make(loader, "default/lines_smooth", DefaultMaterialProperties::transparent());
    (void)material->setNamedConstant(0, "width", 1.0F);
    (void)material->setNamedConstant(1, "stipple_pattern", std::int32_t{0});
    (void)material->setNamedConstant(2, "stipple_factor", std::int32_t{1});
    material->setBeginFunction(&beginSmoothLines);
    material->setEndFunction(&endSmoothLines);
    material->setEntryFunction(&drawStippledLines);
    return material;
}

void beginWireframe(RenderBatch& batch, FixedFunctionDrawContext& /*context*/) {
    pushCapability(batch, kCapabilityWireframe, true);
    LineWidthCommand width;
    width.width = 1.0F;
    (void)batch.push(width);
}
void endWireframe(RenderBatch& batch, FixedFunctionDrawContext& /*context*/) {
    pushCapability(batch, kCapabilityWireframe, false);
}

std::shared_ptr<FixedMaterial> makeWireframe(ResourceLoader* loader) {
    auto material = make(loader, "default/basic_wireframe", DefaultMaterialProperties::transparent());
    material->setBeginFunction(&beginWireframe);
    material->setEndFunction(&endWireframe);
    return material;
}

void beginPointSprites(RenderBatch& batch, FixedFunctionDrawContext& /*context*/) {
    pushCapability(batch, Capability_PointSprite, true);
}
void endPointSprites(RenderBatch& batch, FixedFunctionDrawContext& /*context*/) {
    pushCapability(batch, Capability_PointSprite, false);
}

std::shared_ptr<FixedMaterial> makePointSprites(ResourceLoader* loader) {
    auto material = std::make_shared<FixedMaterial>(loader, DefaultMaterialProperties::pointSprite());
    (void)material->setNamedConstant(0, "attenuation", Vector3<float>(1.0F, 0.0F, 0.0F));
    (void)material->setNamedConstant(1, "point_size", 1.0F);
    material->setBeginFunction(&beginPointSprites);
    material->setEndFunction(&endPointSprites);
    material->setEntryFunction(&drawPointSprites);
    return material;
}

std::shared_ptr<FixedMaterial> makeAdditivePointSprites(ResourceLoader* loader) {
    auto material = makePointSprites(loader);
    material->properties.name = "default/default_pointsprites_additive";
    material->properties.blend_mode = MaterialProperties::BlendMode_Additive;
    return material;
}

std::shared_ptr<FixedMaterial> makeSkyPlane(ResourceLoader* loader) {
    auto material = make(loader, "default/default_skyplane", DefaultMaterialProperties::sky());
    material->setBeginFunction(&beginSkyPlane);
    material->setEndFunction(&endSkyPlane);
    material->setEntryFunction(&drawSkyPlane);
    return material;
}

std::shared_ptr<FixedMaterial> makeFog(ResourceLoader* loader, const char* name,
                                       const MaterialProperties& preset) {
    auto material = make(loader, name, preset);
    material->setFog(true);
    (void)material->setNamedConstant(0, "fog_falloff_mode", std::int32_t{0});
    (void)material->setNamedConstant(1, "fog_density", 1.0F);
    (void)material->setNamedConstant(2, "fog_distances", Vector2<float>(0.0F, 1.0F));
    (void)material->setNamedConstant(3, "fog_color", Color<float>(0.0F, 0.0F, 0.0F, 0.0F));
    material->setEntryFunction(&drawFogged);
    return material;
}

std::shared_ptr<FixedMaterial> makeOpaqueFog(ResourceLoader* loader) {
    return makeFog(loader, "default/opaque_fog", DefaultMaterialProperties::opaque());
}
std::shared_ptr<FixedMaterial> makeTransparentFog(ResourceLoader* loader) {
    return makeFog(loader, "default/transparent_fog", DefaultMaterialProperties::transparent());
}
std::shared_ptr<FixedMaterial> makeTransparentAdditiveFog(ResourceLoader* loader) {
    return makeFog(loader, "default/transparent_additive_fog",
                   DefaultMaterialProperties::transparentAdditive());
}
std::shared_ptr<FixedMaterial> makeTransparentBackfaceCullingFog(ResourceLoader* loader) {
    return makeFog(loader, "default/transparent_backface_culling_fog",
                   DefaultMaterialProperties::transparentBackfaceCulling());
}

void addTextConstants(FixedMaterial& material) {
    (void)material.setNamedConstant(0, "glyph_color", Color<float>(1.0F, 1.0F, 1.0F, 1.0F));
    (void)material.setNamedConstant(1, "outline_color", Color<float>(1.0F, 1.0F, 1.0F, 1.0F));
    // Carried for bindings and scripts; the fixed-function drawing does not read it.
    (void)material.setNamedConstant(4, "atlased_rendering", std::int32_t{0});
}

bool textUsesCombiners() {
    return fixedFunctionTextureUnitCount() >= 4;
}

std::shared_ptr<FixedMaterial> makeText(ResourceLoader* loader) {
    auto material = make(loader, "default/text", DefaultMaterialProperties::transparent());
    addTextConstants(*material);
    material->setEntryFunction(textUsesCombiners() ? &drawTextCombined : &drawTextTwoPass);
    return material;
}

std::shared_ptr<FixedMaterial> makeShadowedText(ResourceLoader* loader) {
    auto material = make(loader, "default/text_shadowed", DefaultMaterialProperties::transparent());
    addTextConstants(*material);
    (void)material->setNamedConstant(2, "shadow_color", Color<float>(0.0F, 0.0F, 0.0F, 0.0F));
    (void)material->setNamedConstant(3, "shadow_offset", Vector2<float>(2.0F, 2.0F));
    material->setEntryFunction(textUsesCombiners() ? &drawShadowedCombined : &drawShadowedTwoPass);
    return material;
}

using DMP = DefaultMaterialProperties;

constexpr std::array<FixedFunctionBuiltinMaterial, Material::BuiltinCount> kBuiltins{{
    {Material::DefaultBackground, &plain<&DMP::background, &kBackground>},
    {Material::DefaultOpaque, &plain<&DMP::opaque, &kOpaque>},
    {Material::DefaultOpaqueNoCulling, &plain<&DMP::opaqueNoCulling, &kOpaqueNoCulling>},
    {Material::DefaultSky, &plain<&DMP::sky, &kSky>},
    {Material::DefaultTransparent, &plain<&DMP::transparent, &kTransparent>},
    {Material::DefaultTransparentOverlay, &plain<&DMP::transparentOverlay, &kTransparentOverlay>},
    {Material::DefaultTransparentAdditive, &plain<&DMP::transparentAdditive, &kTransparentAdditive>},
    {Material::DefaultTransparentBackfaceCulling,
     &plain<&DMP::transparentBackfaceCulling, &kTransparentBackfaceCulling>},
    {Material::DefaultTransparentSplitAlphaChannel, &makeSplitAlpha},
    {Material::DefaultOpaqueOverlay, &makeOpaqueOverlay},
    {Material::DefaultLines, &makeLines},
    {Material::DefaultLinesSmooth, &makeSmoothLines},
    {Material::DefaultBasicWireframe, &makeWireframe},
    {Material::DefaultPointSprites, &makePointSprites},
    {Material::DefaultPointSpritesAdditive, &makeAdditivePointSprites},
    {Material::DefaultSkyPlane, &makeSkyPlane},
    {Material::DefaultOpaqueFog, &makeOpaqueFog},
    {Material::DefaultTransparentFog, &makeTransparentFog},
    {Material::DefaultTransparentAdditiveFog, &makeTransparentAdditiveFog},
    {Material::DefaultTransparentBackfaceCullingFog, &makeTransparentBackfaceCullingFog},
    {Material::DefaultText, &makeText},
    {Material::DefaultTextShadowed, &makeShadowedText},
}};

}  // namespace

std::span<const FixedFunctionBuiltinMaterial> fixedFunctionBuiltinMaterials() {
    return kBuiltins;
}

int fixedFunctionTextureUnitCount() {
    const int units = iPhoneDeviceInfo::instance().getInt("opengl.textures.num_units").value_or(2);
    return std::clamp(units, 1, 8);
}

}  // namespace engine::renderer
