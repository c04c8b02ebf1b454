/*
 * Builds the renderer's built-in materials and registers a factory for each under a "builtin" URI.
 * A factory takes a preset for name and render state, adds passes and named constants, and fills
 * the passes with programs chosen by vertex layout; loadShaderCombo makes each program from two
 * stage files and their defines. The order of constants matters, because the hooks and filters at
 * the end read an entry's values by index: 0 for "atlased_rendering" in the text materials, 1 for
 * "width" in the line materials. A combo that fails to load is reported and left out, and the
 * material is still returned.
 */
#include "engine/renderer/OpenGLES20Materials.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/GPUProgramResource.h"
#include "engine/resources/Resources.h"

namespace engine {

namespace {

using Presets = renderer::DefaultMaterialProperties;
using MaterialPtr = std::shared_ptr<OpenGLShaderMaterial>;

constexpr const char* kDefaultVert = "engine://shader/es20/default.vert";
constexpr const char* kDefaultFrag = "engine://shader/es20/default.frag";
constexpr const char* kNotexVert = "engine://shader/es20/default_notex.vert";
constexpr const char* kNotexFrag = "engine://shader/es20/default_notex.frag";
constexpr const char* kPointSpritesVert = "engine://shader/es20/default_pointsprites.vert";
constexpr const char* kPointSpritesFrag = "engine://shader/es20/default_pointsprites.frag";
constexpr const char* kSkyPlaneVert = "engine://shader/es20/skyplane.vert";
constexpr const char* kTextVert = "engine://shader/es20/text.vert";
constexpr const char* kTextFrag = "engine://shader/es20/text.frag";
constexpr const char* kTextOutlineVert = "engine://shader/es20/text_outline.vert";
constexpr const char* kTextOutlineFrag = "engine://shader/es20/text_outline.frag";
constexpr const char* kTextGlyphFrag = "engine://shader/es20/text_glyph.frag";
constexpr const char* kTextShadowedVert = "engine://shader/es20/text_shadowed.vert";
constexpr const char* kTextShadowedFrag = "engine://shader/es20/text_shadowed.frag";

// The vertex layouts the passes register programs for.
enum Layout : std::size_t {
    // L1 to L6 carry texture coordinates and L7 to L16 do not; L13 to L16 add a point size. Each
    // value indexes the text table in layout(), so the two must keep the same order.
    L1,
    L2,
    L3,
    L4,
    L5,
    L6,
    L7,
    L8,
    L9,
    L10,
    L11,
    L12,
    L13,
    L14,
    L15,
    L16,
    LayoutCount
};

const VertexDescription& layout(Layout which) {
    // Parsed once, on the first call, and never changed afterwards, so the returned references
    // stay valid.
    static const std::vector<VertexDescription> layouts = [] {
        // Sized by LayoutCount: a surplus text does not compile, but a missing one leaves a null
        // at the end that fromString would be given. Add the enumerator and its text together.
        const char* const texts[LayoutCount] = {
            "vertex<f32,3>|tex_coord<f32,2>",
            "vertex<f32,2>|tex_coord<f32,2>",
            "vertex<f32,2>|tex_coord<f32,2>|color<f32,4>",
            "vertex<f32,3>|tex_coord<f32,2>|color<f32,4>",
            "vertex<f32,3>|tex_coord<f32,2>|color<u8,4>",
            "vertex<f32,3>|tex_coord<f32,2>|bone_weights<u16,2>|bone_indices<u16,2>",
            "vertex<f32,3>",
            "vertex<f32,2>",
            "vertex<f32,3>|color<f32,4>",
            "vertex<f32,2>|color<f32,4>",
            "vertex<f32,3>|color<u8,4>",
            "vertex<f32,2>|color<u8,4>",
            "vertex<f32,3>|point_size<f32,1>",
            "vertex<f32,2>|point_size<f32,1>",
            "vertex<f32,3>|color<f32,4>|point_size<f32,1>",
            "vertex<f32,3>|color<u8,4>|point_size<f32,1>",
        };
        std::vector<VertexDescription> all;
        all.reserve(LayoutCount);
        for (const char* text : texts) {
            all.push_back(VertexDescription::fromString(text));
        }
        return all;
    }();
    return layouts[which];
}

// Up to two defines and the null that ends the list; a null define is left out.
class Defines {
public:
    // Implicit: written as braces at the call sites.
    Defines(const char* first = nullptr, const char* second = nullptr) {
        for (const char* define : {first, second}) {
            // Skipping nulls closes the gaps: {"VARYING_COLOR", nullptr} gives one define, and
            // {nullptr} gives none.
            if (define != nullptr) {
                m_names[m_count++] = define;
            }
        }
    }
    // Points into this object, so it may be used only while the Defines lives. The temporaries at
    // the addCombo calls last until the call returns, which is long enough because defineList
    // copies the strings.
    [[nodiscard]] const char* const* list() const { return m_count == 0 ? nullptr : m_names; }

private:
    // One slot more than the constructor can fill, so the list always ends in a null.
    const char* m_names[3] = {nullptr, nullptr, nullptr};
    std::size_t m_count = 0;
};

std::vector<std::string> defineList(const char* const* defines) {
    std::vector<std::string> list;
    // Accepts a null list as well as an empty one; both yield no defines.
    for (const char* const* define = defines; define != nullptr && *define != nullptr; ++define) {
        list.emplace_back(*define);
    }
    return list;
}

// The loader reads options through their class record, so they travel as a class_base.
template <class T>
std::shared_ptr<T> getWithOptions(const URI& uri, const class_base& options) {
    // The void pointer is made from the class_base reference, so it addresses that base part even
    // when T's options type has other bases. The options object belongs to the caller and outlives
    // the whole request.
    std::unique_ptr<LoadOptions> list =
        Resources::createLoadOptions(const_cast<void*>(static_cast<const void*>(&options)));
    std::shared_ptr<T> resource = Resources::instance().get<T>(uri, list.get());
    // The list goes back to the resource manager for disposal instead of being freed by the
    // unique_ptr here.
    Resources::destroyLoadOptions(std::move(list));
    return resource;
}

std::shared_ptr<OpenGLES20Shader> loadStage(std::int32_t stage, const URI& uri, const char* const* defines) {
    // The entry point is left unset, which the shader loader takes as "main".
    OpenGLShaderOptions options(stage, defineList(defines));
    return getWithOptions<OpenGLES20Shader>(uri, options);
}

MaterialPtr newMaterial(const MaterialProperties& preset) {
    return std::make_shared<OpenGLShaderMaterial>(&OpenGLShaderMaterialLoader::instance(), preset);
}

// The preset's name and render state over the material's, then (when given) another name.
MaterialPtr withPreset(MaterialPtr material, const MaterialProperties& preset, const char* name = nullptr) {
    // Replaces the whole property set, name included, so a custom name or blend mode has to be set
    // after this call.
    material->properties = preset;
    if (name != nullptr) {
        material->properties.name = name;
    }
    return material;
}

// Callers rely on the order of these calls, since the hooks below find a constant's value by its
// position.
void addConstant(OpenGLShaderMaterial& material, const char* name, ShaderConstantValue value) {
    material.addNamedConstant(OpenGLShaderMaterial::makeNamedConstant(name, std::move(value)));
}

// Enters one combo's program into the last pass for each layout (and as its default when asked). A
// combo that does not load leaves those entries out.
void addCombo(OpenGLShaderMaterial& material, const char* vertex, const Defines& vertexDefines,
              const char* fragment, const Defines& fragmentDefines, std::initializer_list<Layout> layouts,
              bool asDefault = false) {
    const std::shared_ptr<OpenGLES20GPUProgram> program =
        loadShaderCombo(URI(vertex), vertexDefines.list(), URI(fragment), fragmentDefines.list());
    if (!program) {
        return;
    }
    // A pass must have been added before: with an empty pass list, size() - 1 would wrap round to
    // a huge index.
    const std::size_t pass = material.getRenderPasses().size() - 1;
    for (const Layout which : layouts) {
        (void)material.setPassProgram(pass, layout(which), program);
    }
    if (asDefault) {
        (void)material.setPassDefaultProgram(pass, program);
    }
}

// A pass whose only program is the combo's default; not added when the combo does not load.
bool addDefaultOnlyPass(OpenGLShaderMaterial& material, const char* vertex, const char* fragment,
                        OpenGLShaderMaterial::FilterHook filter = nullptr) {
    // Loaded before the pass is added, so a failure leaves no pass without a program in the
    // material.
    const std::shared_ptr<OpenGLES20GPUProgram> program =
        loadShaderCombo(URI(vertex), nullptr, URI(fragment), nullptr);
    if (!program) {
        return false;
    }
    material.addRenderPass();
    const std::size_t pass = material.getRenderPasses().size() - 1;
    (void)material.setPassDefaultProgram(pass, program);
    // Set through the index after the pass is in the list, because addRenderPass hands nothing to
    // this function.
    material.getRenderPasses()[pass].filter = filter;
    return true;
}

// The result can be null, and the callers test for it before they read any values.
const OpenGLShaderMaterialBinding* shaderBinding(const renderer::RenderQueueEntry& entry) {
    return OpenGLShaderMaterialBinding::fast_cast(entry.binding);
}

// The binding's "atlased_rendering"; 0 when the entry has no such value.
std::int32_t atlasedRendering(const renderer::RenderQueueEntry& entry) {
    const OpenGLShaderMaterialBinding* const binding = shaderBinding(entry);
    if (binding == nullptr || binding->getValues().empty()) {
        return 0;
    }
    // get_if yields null when value 0 holds another type, so such an entry counts as 0, the same
    // as one without a binding.
    const auto* const value = std::get_if<std::int32_t>(&binding->getValues()[0]);
    return value != nullptr ? *value : 0;
}

MaterialPtr makeTextMaterial(const char* name) {
    auto material = newMaterial(Presets::transparent());
    material->properties.name = name;
    // Must stay the first constant, because atlasedRendering reads value 0. The colours follow at
    // 1 and 2, and the shadowed material adds its own two after them.
    addConstant(*material, "atlased_rendering", std::int32_t{0});
    addConstant(*material, "glyph_color", Color<float>{1.0F, 1.0F, 1.0F, 1.0F});
    addConstant(*material, "outline_color", Color<float>{1.0F, 1.0F, 1.0F, 1.0F});
    return material;
}

void addFogConstants(OpenGLShaderMaterial& material) {
    addConstant(material, "fog_falloff_mode", std::int32_t{0});
    addConstant(material, "fog_density", 1.0F);
    addConstant(material, "fog_distances", Vector2<float>{0.0F, 1.0F});
    addConstant(material, "fog_color", Color<float>{0.0F, 0.0F, 0.0F, 0.0F});
}

// ---- the recipes ----

MaterialPtr buildPointSpriteMaterial() {
    auto material = newMaterial(Presets::pointSprite());
    addConstant(*material, "attenuation", Vector3<float>{1.0F, 0.0F, 0.0F});
    addConstant(*material, "point_size", 1.0F);
    material->addRenderPass();
    addCombo(*material, kPointSpritesVert, {}, kPointSpritesFrag, {"CONSTANT_COLOR"}, {L7}, true);
    addCombo(*material, kPointSpritesVert, {"HAS_POINTSIZE_ATTRIBUTE"}, kPointSpritesFrag, {"CONSTANT_COLOR"},
             {L13, L14});
    addCombo(*material, kPointSpritesVert, {"HAS_POINTSIZE_ATTRIBUTE", "VARYING_COLOR"}, kPointSpritesFrag,
             {"VARYING_COLOR"}, {L15, L16});
    return material;
}

// The three passes split the work by filter. With "atlased_rendering" at 0 only the first accepts
// an entry; above 0 the glyph pass does, and the outline pass as well when texture 1 is present.
// The outline pass is added before the glyph pass, so it stands ahead of it in the list.
MaterialPtr buildTextMaterial() {
    auto material = makeTextMaterial("default/text");
    (void)addDefaultOnlyPass(*material, kTextVert, kTextFrag, &isUnatlasedText);
    (void)addDefaultOnlyPass(*material, kTextOutlineVert, kTextOutlineFrag, &isOutlinedAtlasedText);
    (void)addDefaultOnlyPass(*material, kTextVert, kTextGlyphFrag, &isAtlasedText);
    return material;
}

MaterialPtr buildShadowedTextMaterial() {
    // Same first three constants as the plain text material, which is what lets the passes copied
    // below read their values here unchanged.
    auto material = makeTextMaterial("default/text_shadowed");
    addConstant(*material, "shadow_color", Color<float>{0.0F, 0.0F, 0.0F, 0.0F});
    addConstant(*material, "shadow_offset", Vector2<float>{2.0F, 2.0F});
    (void)addDefaultOnlyPass(*material, kTextShadowedVert, kTextShadowedFrag);
    // The text passes read constant 0, "atlased_rendering", which both materials hold at that index.
    const auto text =
        Resources::instance().get<OpenGLShaderMaterial>(URI("builtin", "material/default_text"));
    // Without the plain text material the result still holds the shadow pass, if that one loaded.
    if (!text) {
        return material;
    }
    // Appends the text passes behind the shadow pass. Only the new material's list grows, so the
    // loop over the other material's passes stays valid; size() - 1 is the pass just added.
    for (const OpenGLShaderMaterial::RenderPass& pass : text->getRenderPasses()) {
        material->addRenderPass();
        (void)material->copyPass(material->getRenderPasses().size() - 1, pass);
    }
    return material;
}

// ---- the 22 factories ----

MaterialPtr defaultBackground() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::background());
}
MaterialPtr defaultOpaque() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::opaque());
}
MaterialPtr defaultOpaqueNoCulling() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::opaqueNoCulling());
}
MaterialPtr defaultSky() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::sky());
}
MaterialPtr defaultTransparent() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::transparent());
}
MaterialPtr defaultTransparentOverlay() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::transparentOverlay());
}
MaterialPtr defaultTransparentAdditive() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::transparentAdditive());
}
MaterialPtr defaultTransparentBackfaceCulling() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::transparentBackfaceCulling());
}
MaterialPtr defaultTransparentSplitAlphaChannel() {
    // The define goes to both stages of the textured variants. Draw merging stays on, since only
    // "FOG" turns it off.
    return withPreset(buildDefaultMaterial("SPLIT_ALPHA", "SPLIT_ALPHA"),
                      Presets::transparentSplitAlphaChannel());
}
MaterialPtr defaultOpaqueOverlay() {
    return withPreset(buildDefaultMaterial(nullptr, nullptr), Presets::opaqueOverlay());
}
MaterialPtr defaultLines() {
    MaterialPtr material = defaultTransparent();
    material->properties.name = "default/lines";
    // Lands at index 1, behind the "bone_matrices" that buildDefaultMaterial adds first.
    // applyLineWidth reads exactly that index, so no constant may be put in between.
    addConstant(*material, "width", 1.0F);
    // Pass 0 exists even when no shader loads, because buildDefaultMaterial adds it before it
    // loads any combo.
    material->getRenderPasses()[0].pre_draw = &applyLineWidth;
    return material;
}
MaterialPtr defaultLinesSmooth() {
    // Starts from the line material to inherit its hook and the position of "width"; the stipple
    // constants come after it, at 2 and 3.
    MaterialPtr material = defaultLines();
    material->properties.name = "default/lines_smooth";
    addConstant(*material, "stipple_pattern", std::int32_t{0});
    addConstant(*material, "stipple_factor", std::int32_t{1});
    return material;
}
MaterialPtr defaultBasicWireframe() {
    return newMaterial(Presets::transparent());
}
MaterialPtr defaultPointSprites() {
    return buildPointSpriteMaterial();
}
MaterialPtr defaultPointSpritesAdditive() {
    // Builds a material of its own, so changing the name and blend mode does not touch the plain
    // point sprite material.
    MaterialPtr material = buildPointSpriteMaterial();
    material->properties.name = "default/default_pointsprites_additive";
    material->properties.blend_mode = MaterialProperties::BlendMode_Additive;
    return material;
}
MaterialPtr defaultSkyPlane() {
    MaterialPtr material = newMaterial(Presets::sky());
    material->properties.name = "default/default_skyplane";
    material->addRenderPass();
    // The layout list is empty, so the program is entered only as the pass default, with no entry
    // for a particular layout.
    addCombo(*material, kSkyPlaneVert, {}, kDefaultFrag, {}, {}, true);
    return material;
}
// Shared by the fog factories, which differ only in preset and name. The preset is applied after
// the shaders are built, and the fog constants follow "bone_matrices", so they start at index 1.
MaterialPtr buildFogMaterial(const MaterialProperties& preset, const char* name) {
    MaterialPtr material = withPreset(buildDefaultMaterial("FOG", "FOG"), preset, name);
    addFogConstants(*material);
    return material;
}
MaterialPtr defaultOpaqueFog() {
    return buildFogMaterial(Presets::opaque(), "default/opaque_fog");
}
MaterialPtr defaultTransparentFog() {
    return buildFogMaterial(Presets::transparent(), "default/transparent_fog");
}
MaterialPtr defaultTransparentAdditiveFog() {
    return buildFogMaterial(Presets::transparentAdditive(), "default/transparent_additive_fog");
}
MaterialPtr defaultTransparentBackfaceCullingFog() {
    return buildFogMaterial(Presets::transparentBackfaceCulling(),
                            "default/transparent_backface_culling_fog");
}

// Pairs a path under "builtin" with the function that makes its material. Plain function pointers
// keep the table constexpr.
struct FactoryRow {
    const char* path;
    MaterialPtr (*factory)();
};

// The paths are the public keys of these materials. buildShadowedTextMaterial asks for
// "material/default_text" by its path, so renaming that row means changing the lookup too.
constexpr FactoryRow kFactories[] = {
    {"material/default_background", &defaultBackground},
    {"material/default_opaque", &defaultOpaque},
    {"material/default_opaque_no_culling", &defaultOpaqueNoCulling},
    {"material/default_sky", &defaultSky},
    {"material/default_transparent", &defaultTransparent},
    {"material/default_transparent_overlay", &defaultTransparentOverlay},
    {"material/default_transparent_additive", &defaultTransparentAdditive},
    {"material/default_transparent_backface_culling", &defaultTransparentBackfaceCulling},
    {"material/default_transparent_splitalphachannel", &defaultTransparentSplitAlphaChannel},
    {"material/default_opaque_overlay", &defaultOpaqueOverlay},
    {"material/default_lines", &defaultLines},
    {"material/default_lines_smooth", &defaultLinesSmooth},
    {"material/default_basic_wireframe", &defaultBasicWireframe},
    {"material/default_pointsprites", &defaultPointSprites},
    {"material/default_pointsprites_additive", &defaultPointSpritesAdditive},
    {"material/default_skyplane", &defaultSkyPlane},
    {"material/default_opaque_fog", &defaultOpaqueFog},
    {"material/default_transparent_fog", &defaultTransparentFog},
    {"material/default_transparent_additive_fog", &defaultTransparentAdditiveFog},
    {"material/default_transparent_backface_culling_fog", &defaultTransparentBackfaceCullingFog},
    {"material/default_text", &buildTextMaterial},
    {"material/default_text_shadowed", &buildShadowedTextMaterial},
};

}  // namespace

void registerOpenGLES20Materials(OpenGLShaderMaterialLoader& loader) {
    // Hands over the function pointers without calling them, so no shader is loaded by this loop
    // itself.
    for (const FactoryRow& row : kFactories) {
        (void)loader.registerBuiltinMaterial(URI("builtin", row.path), row.factory);
    }
}

std::shared_ptr<OpenGLES20GPUProgram> loadShaderCombo(const URI& vertex, const char* const* vertexDefines,
                                                      const URI& fragment,
                                                      const char* const* fragmentDefines) {
    // The two stages are loaded first, each with its own defines, and go into the program's
    // options as resources.
    OpenGLGPUProgramOptions options(loadStage(OpenGLShader::Stage_Vertex, vertex, vertexDefines),
                                    loadStage(OpenGLShader::Stage_Fragment, fragment, fragmentDefines),
                                    false);
    // A combo has no file of its own, so all of them are requested under the same EMPTY URI; what
    // tells one from another is the options, that is, the stages inside them.
    std::shared_ptr<OpenGLES20GPUProgram> program =
        getWithOptions<OpenGLES20GPUProgram>(GPUProgramResource::EMPTY, options);
    // The failure is only printed here. Callers get a null pointer and must test it.
    if (!program) {
        dbg::print("OpenGLES20 Materials - Unable to load shader combo (vertex/fragment): \"%s\"/\"%s\"",
                   vertex.getURI().c_str(), fragment.getURI().c_str());
    }
    return program;
}

// Builds one pass with five shader variants for layouts L1 to L12. A null define adds nothing: L3
// compiles its vertex stage with "VARYING_COLOR" alone, but with "VARYING_COLOR" and "FOG" when
// "FOG" is passed. Merging is decided by the vertex define alone: null and "SPLIT_ALPHA" allow it,
// "FOG" does not. The text is compared with strcmp because equal literals need not share an
// address, and null is tested first because strcmp cannot take it.
std::shared_ptr<OpenGLShaderMaterial> buildDefaultMaterial(const char* vertexDefine,
                                                           const char* fragmentDefine) {
    auto material = newMaterial(Presets::transparent());
    material->addRenderPass();
    // First constant, so it holds index 0 in each material made from this one; the array starts
    // empty.
    addConstant(*material, "bone_matrices", ShaderConstantArray{});
    const char* const x = vertexDefine;
    const char* const y = fragmentDefine;
    // This variant is also the pass default, the only one of the five entered that way.
    addCombo(*material, kDefaultVert, {x}, kDefaultFrag, {y}, {L1, L2}, true);
    addCombo(*material, kDefaultVert, {"VARYING_COLOR", x}, kDefaultFrag, {"VARYING_COLOR", y}, {L3, L4, L5});
    // Skinning changes only the vertex stage, so the fragment stage takes the same defines as the
    // plain textured variant.
    addCombo(*material, kDefaultVert, {"USE_SKINNING", x}, kDefaultFrag, {y}, {L6});
    // The extra defines are the textured variants' only.
    addCombo(*material, kNotexVert, {}, kNotexFrag, {}, {L7, L8});
    addCombo(*material, kNotexVert, {"VARYING_COLOR"}, kNotexFrag, {"VARYING_COLOR"}, {L9, L10, L11, L12});
    // These sources see positions only through the matrices and colours as factors, so runs of alike
    // sprites merge; except with fog, which the untextured variants (the merged draws of untextured
    // runs) leave out.
    material->getRenderPasses()[0].merge_draws = x == nullptr || std::strcmp(x, "FOG") != 0;
    return material;
}

// Pre-draw hook of the line materials: it records the entry's width as a command in the batch.
void applyLineWidth(OpenGLShaderMaterial& /*material*/, const OpenGLShaderMaterial::RenderPass& /*pass*/,
                    renderer::RenderQueueEntry& entry, renderer::RenderBatch& batch,
                    const ShaderRenderContext& /*context*/) {
    const OpenGLShaderMaterialBinding* const binding = shaderBinding(entry);
    // At least two values are needed because the width is at index 1. A shorter list or a missing
    // binding records nothing.
    if (binding == nullptr || binding->getValues().size() < 2) {
        return;
    }
    // Only a float counts. A width given as an integer is not converted; get_if returns null and
    // no command is recorded.
    const auto* const width = std::get_if<float>(&binding->getValues()[1]);
    if (width == nullptr) {
        return;
    }
    renderer::LineWidthCommand command;
    command.width = *width;
    (void)batch.push(command);
}

// Also accepts entries that have no binding or no integer at value 0, since atlasedRendering
// reports 0 for them.
bool isUnatlasedText(OpenGLShaderMaterial& /*material*/, const OpenGLShaderMaterial::RenderPass& /*pass*/,
                     const renderer::RenderQueueEntry& entry) {
    return atlasedRendering(entry) == 0;
}

bool isOutlinedAtlasedText(OpenGLShaderMaterial& /*material*/,
                           const OpenGLShaderMaterial::RenderPass& /*pass*/,
                           const renderer::RenderQueueEntry& entry) {
    const OpenGLShaderMaterialBinding* const binding = shaderBinding(entry);
    // The value is tested for above 0, not for being nonzero, so a negative one passes none of the
    // three text filters. The binding is tested again because textureAt is called on it directly.
    return atlasedRendering(entry) > 0 && binding != nullptr && binding->textureAt(1) != nullptr;
}

// Does not look at texture 1, so outlined text passes both this filter and isOutlinedAtlasedText
// and gets both passes.
bool isAtlasedText(OpenGLShaderMaterial& /*material*/, const OpenGLShaderMaterial::RenderPass& /*pass*/,
                   const renderer::RenderQueueEntry& entry) {
    return atlasedRendering(entry) > 0;
}

}  // namespace engine
