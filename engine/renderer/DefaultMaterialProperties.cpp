#include "engine/renderer/DefaultMaterialProperties.h"

namespace engine::renderer {

namespace {

struct Presets {
    MaterialProperties background;
    MaterialProperties opaque;
    MaterialProperties opaque_no_culling;
    MaterialProperties opaque_overlay;
    MaterialProperties sky;
    MaterialProperties transparent;
    MaterialProperties transparent_overlay;
    MaterialProperties transparent_additive;
    MaterialProperties transparent_backface_culling;
    MaterialProperties transparent_split_alpha_channel;
    MaterialProperties point_sprite;
};

MaterialProperties solid(const char* name, std::int32_t cull, std::int32_t layer) {
    MaterialProperties p;
    p.name = name;
    p.cull_faces = cull;
    p.z_write = true;
    p.blend_mode = MaterialProperties::BlendMode_None;
    p.render_queue = layer;
    return p;
}

MaterialProperties variant(const MaterialProperties& base, const char* name) {
    MaterialProperties p = base;
    p.name = name;
    return p;
}

Presets makePresets() {
    Presets p;
    p.background = solid("default/background", MaterialProperties::Cull_None,
                         MaterialProperties::RenderQueue_Background);
    p.opaque = solid("default/opaque", MaterialProperties::Cull_Back, MaterialProperties::RenderQueue_Opaque);
    p.opaque_no_culling = solid("default/opaque_no_culling", MaterialProperties::Cull_None,
                                MaterialProperties::RenderQueue_Opaque);
    p.opaque_overlay = variant(p.opaque, "default/opaque_overlay");
    p.opaque_overlay.z_write = false;
    p.opaque_overlay.z_test = 0;
    p.opaque_overlay.render_queue = MaterialProperties::RenderQueue_Overlay;

    p.sky.name = "default/sky";
    p.sky.blend_mode = MaterialProperties::BlendMode_None;
    p.sky.render_queue = MaterialProperties::RenderQueue_Sky;

    p.transparent.name = "default/transparent";
    p.transparent_overlay = variant(p.transparent, "default/transparent_overlay");
    p.transparent_overlay.render_queue = MaterialProperties::RenderQueue_Overlay;
    p.transparent_additive = variant(p.transparent, "default/transparent_additive");
    p.transparent_additive.blend_mode = MaterialProperties::BlendMode_Additive;
    p.transparent_backface_culling = variant(p.transparent, "default/transparent_backface_culling");
    p.transparent_backface_culling.cull_faces = MaterialProperties::Cull_Back;
    p.transparent_split_alpha_channel =
        variant(p.transparent, "default/default_transparent_splitalphachannel");
    p.point_sprite = p.transparent;
    return p;
}

const Presets& presets() {
    static const Presets p = makePresets();
    return p;
}

}  // namespace

void DefaultMaterialProperties::build() {
    (void)presets();
}

const MaterialProperties& DefaultMaterialProperties::background() {
    return presets().background;
}
const MaterialProperties& DefaultMaterialProperties::opaque() {
    return presets().opaque;
}
const MaterialProperties& DefaultMaterialProperties::opaqueNoCulling() {
    return presets().opaque_no_culling;
}
const MaterialProperties& DefaultMaterialProperties::opaqueOverlay() {
    return presets().opaque_overlay;
}
const MaterialProperties& DefaultMaterialProperties::sky() {
    return presets().sky;
}
const MaterialProperties& DefaultMaterialProperties::transparent() {
    return presets().transparent;
}
const MaterialProperties& DefaultMaterialProperties::transparentOverlay() {
    return presets().transparent_overlay;
}
const MaterialProperties& DefaultMaterialProperties::transparentAdditive() {
    return presets().transparent_additive;
}
const MaterialProperties& DefaultMaterialProperties::transparentBackfaceCulling() {
    return presets().transparent_backface_culling;
}
const MaterialProperties& DefaultMaterialProperties::transparentSplitAlphaChannel() {
    return presets().transparent_split_alpha_channel;
}
const MaterialProperties& DefaultMaterialProperties::pointSprite() {
    return presets().point_sprite;
}

}  // namespace engine::renderer
