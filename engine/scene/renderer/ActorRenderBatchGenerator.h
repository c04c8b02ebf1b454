#pragma once
// Records a camera's pass into the frame's batch: the framebuffer, viewport and scissor commands, the
// camera's clear, and, when its scene has anything to draw, the pass's transform block (op 0). The
// drawn actors become entries, in the order of the tree, that their materials record once materials
// record draws of their own; until then the entries of the last pass stay readable here.
//
// The walk: a destroyed or hidden_recursive actor is skipped with its subtree, and so is one that
// is drawn only as a camera's scene when it is not this camera's scene; a hidden actor adds no entry
// of its own but its children are walked. Colours multiply down the tree (clamped to 0..1 per
// channel) unless an actor forces its own. The scene is drawn with the camera's matrices alone,
// every other actor with its owner's matrix times its local transform; a sprite's mesh is scaled by
// (size.x, size.y, 1) after that.
//
// A camera that renders into a texture records nothing: render targets have no framebuffer to bind
// yet, and its pass would otherwise land on the screen.

#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"

namespace engine {
class ActorBase;
class Camera;
class Material;
class MaterialBinding;
class MeshResource;
}  // namespace engine

namespace engine::renderer {

class RenderBatch;

class ActorRenderBatchGenerator {
public:
    // One drawn actor; the pointers are borrowed for the pass.
    struct Entry {
        const ActorBase* actor = nullptr;
        MaterialBinding* binding = nullptr;
        Material* material = nullptr;
        MeshResource* mesh = nullptr;
        Matrix4 model;  // from the mesh's space into the pass's scene
        Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
    };

    ActorRenderBatchGenerator();
    ActorRenderBatchGenerator(const ActorRenderBatchGenerator&) = delete;
    ActorRenderBatchGenerator& operator=(const ActorRenderBatchGenerator&) = delete;
    ~ActorRenderBatchGenerator();

    void generate(RenderBatch& batch, Camera& camera);

    // The entries of the last pass generated.
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

private:
    void walk(const ActorBase& actor, const Matrix4& ownerModel, const Color<float>& ownerColor, bool isScene,
              const ActorBase* scene);

    std::vector<Entry> m_entries;
    bool m_warned_render_target = false;
};

}  // namespace engine::renderer
