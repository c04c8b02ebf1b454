#pragma once
// The cull, depth and blend commands a material records before its draws, made from its properties:
//
// - culling: cull_faces 2 culls back faces (op 16, face 1), 1 front faces (op 16, face 0), 0 turns
//   culling off (op 15, capability 3); other values record nothing;
// - depth: the pass's depth-test override when it has one, else z_test; not 0: op 8 (z_write, that
//   function) then op 14 (capability 0); 0: op 15 (capability 0) alone;
// - blending: blend_mode 0: op 15 (capability 1); otherwise op 14 (capability 1) and, for modes 1-6,
//   op 9 with the mode's factors (6 takes the two operands); a mode above 6 records no op 9.

#include "engine/resources/MaterialProperties.h"

namespace engine::renderer {

class RenderBatch;
struct RenderPassState;

void appendMaterialState(RenderBatch& batch, const MaterialProperties& properties,
                         const RenderPassState& pass);

}  // namespace engine::renderer
