#pragma once
// The eleven built-in material presets the renderer-side materials start from. They are filled once,
// when the first renderer is built (or first asked for), and only read afterwards.
//
//   preset                                          cull  z_write  z_test  blend  layer
//   "default/background"                              0    true      3      0      40
//   "default/opaque"                                  2    true      3      0      80
//   "default/opaque_no_culling"                       0    true      3      0      80
//   "default/opaque_overlay"                          2    false     0      0     240
//   "default/sky"                                     0    false     3      0     120
//   "default/transparent"                             0    false     3      1     200
//   "default/transparent_overlay"                     0    false     3      1     240
//   "default/transparent_additive"                    0    false     3      3     200
//   "default/transparent_backface_culling"            2    false     3      1     200
//   "default/default_transparent_splitalphachannel"   0    false     3      1     200
//   point sprites, named "default/transparent"        0    false     3      1     200

#include "engine/resources/MaterialProperties.h"

namespace engine::renderer {

class DefaultMaterialProperties {
public:
    // Fills the presets; later calls do nothing. Main thread.
    static void build();

    [[nodiscard]] static const MaterialProperties& background();
    [[nodiscard]] static const MaterialProperties& opaque();
    [[nodiscard]] static const MaterialProperties& opaqueNoCulling();
    [[nodiscard]] static const MaterialProperties& opaqueOverlay();
    [[nodiscard]] static const MaterialProperties& sky();
    [[nodiscard]] static const MaterialProperties& transparent();
    [[nodiscard]] static const MaterialProperties& transparentOverlay();
    [[nodiscard]] static const MaterialProperties& transparentAdditive();
    [[nodiscard]] static const MaterialProperties& transparentBackfaceCulling();
    [[nodiscard]] static const MaterialProperties& transparentSplitAlphaChannel();
    // A record of its own, equal to transparent(), that the point-sprite materials start from.
    [[nodiscard]] static const MaterialProperties& pointSprite();
};

}  // namespace engine::renderer
