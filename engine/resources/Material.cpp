/*
 * Keeps one constant table of the builtin materials and answers lookups from it. builtinURI serves
 * URIs built once from the table's paths and indexed by enum value, while builtinEntries exposes
 * the rows themselves. A new builtin needs an enumerator before BuiltinCount and a row at the same
 * position here.
 */
#include "engine/resources/Material.h"

#include <array>

KR_CLASS_IMPL(engine::Material, engine::Resource, "engine::Material")

namespace engine {

namespace {

// The array's size comes from BuiltinCount, so a surplus row does not compile, but a forgotten one
// does: the last element is then zeroed, with a null path and the enum value of DefaultBackground.
// Being constexpr, the table is ready before any static initialiser runs.
constexpr std::array<Material::BuiltinEntry, Material::BuiltinCount> kBuiltins{{
    {Material::DefaultBackground, "material/default_background", "default_background"},
    {Material::DefaultOpaque, "material/default_opaque", "default_opaque"},
    {Material::DefaultOpaqueNoCulling, "material/default_opaque_no_culling", nullptr},
    {Material::DefaultSky, "material/default_sky", "default_sky"},
    {Material::DefaultTransparent, "material/default_transparent", "default_transparent"},
    {Material::DefaultTransparentOverlay, "material/default_transparent_overlay", nullptr},
    {Material::DefaultTransparentAdditive, "material/default_transparent_additive",
     "default_transparent_additive"},
    {Material::DefaultTransparentBackfaceCulling, "material/default_transparent_backface_culling",
     "default_transparent_backface_culling"},
    {Material::DefaultTransparentSplitAlphaChannel, "material/default_transparent_splitalphachannel",
     "default_transparent_splitalphachannel"},
    {Material::DefaultText, "material/default_text", nullptr},
    {Material::DefaultTextShadowed, "material/default_text_shadowed", nullptr},
    {Material::DefaultLines, "material/default_lines", "default_lines"},
    {Material::DefaultLinesSmooth, "material/default_lines_smooth", "default_lines_smooth"},
    {Material::DefaultBasicWireframe, "material/default_basic_wireframe", nullptr},
    {Material::DefaultOpaqueOverlay, "material/default_opaque_overlay", "default_opaque_overlay"},
    {Material::DefaultPointSprites, "material/default_pointsprites", "default_pointsprites"},
    {Material::DefaultPointSpritesAdditive, "material/default_pointsprites_additive",
     "default_pointsprites_additive"},
    {Material::DefaultSkyPlane, "material/default_skyplane", nullptr},
    {Material::DefaultOpaqueFog, "material/default_opaque_fog", "default_opaque_fog"},
    {Material::DefaultTransparentFog, "material/default_transparent_fog", "default_transparent_fog"},
    {Material::DefaultTransparentAdditiveFog, "material/default_transparent_additive_fog", nullptr},
    {Material::DefaultTransparentBackfaceCullingFog, "material/default_transparent_backface_culling_fog",
     nullptr},
}};

std::array<URI, Material::BuiltinCount> makeBuiltinURIs() {
    std::array<URI, Material::BuiltinCount> uris;
    for (const Material::BuiltinEntry& entry : kBuiltins) {
        // Placed by the row's enum value and not by its position, so the order of the rows matters
        // to users of builtinEntries but not to builtinURI.
        uris[entry.builtin] = URI("builtin", entry.path);
    }
    return uris;
}

}  // namespace

// The returned reference is to a static object, so callers may hold on to it while the program
// runs.
const URI& Material::builtinURI(Builtin builtin) {
    // Built on first use, so that static initialisers of other units may ask for them.
    static const std::array<URI, BuiltinCount> uris = makeBuiltinURIs();
    static const URI none;
    // BuiltinCount and anything above it get the empty URI. The enum is unsigned, so a negative
    // number cast to it becomes large and fails the same test.
    return builtin < BuiltinCount ? uris[builtin] : none;
}

std::span<const Material::BuiltinEntry> Material::builtinEntries() {
    return kBuiltins;
}

Material::~Material() = default;

}  // namespace engine
