#pragma once
// One queued draw of a camera pass: what draws (binding, material, mesh), where (the model-view
// matrix), how it sorts (depth, layer, order key) and in which colour. The pointers are borrowed for
// the pass; the render list and the materials read the entries, the entity render components reuse
// them with keys of their own and name the game object and its layer bits, which cameras filter by.

#include <cfloat>
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"

namespace engine {
class ActorBase;
class GPUProgramResource;
class Material;
class MaterialBinding;
class MeshResource;
}  // namespace engine

namespace engine::hydra {
class GameObject;
}

namespace engine::renderer {

struct RenderQueueEntry {
    MaterialBinding* binding = nullptr;
    Material* material = nullptr;
    MeshResource* mesh = nullptr;
    // The program a shader material draws the entry with, stored while it renders it.
    GPUProgramResource* program = nullptr;
    Matrix4 model_view;
    float sort_depth = FLT_MAX;
    Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
    // The actor's id on the actor path: the last word between equal depths and materials.
    std::int32_t order_key = 0;
    // The low byte of the material's render_queue.
    std::uint8_t layer = 0;
    const ActorBase* actor = nullptr;
    // On the entity path: the layer bits and the game object that queued it (the renderer reads
    // neither).
    std::uint32_t object_layers = 0;
    const hydra::GameObject* game_object = nullptr;
    bool component_flag = false;
    bool removed = false;

    // Back to the state of a freshly acquired entry.
    void reset() { *this = RenderQueueEntry(); }
};

}  // namespace engine::renderer
