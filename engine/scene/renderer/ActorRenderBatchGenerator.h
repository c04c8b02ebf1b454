#pragma once
// Records what a camera sees into the frame's batch: one pass for the camera, then one draw for
// every visible actor with a mesh in its scene, in the order of the tree.
//
// The walk: a destroyed or hidden_recursive actor is skipped with its subtree, and so is one that
// is drawn only as a camera's scene when it is not this camera's scene; a hidden actor adds no draw
// of its own but its children are walked. Colours multiply down the tree (clamped to 0..1 per
// channel) unless an actor forces its own. The scene is drawn with the camera's matrices alone,
// every other actor with its owner's matrix times its local transform; a sprite's mesh is scaled by
// (size.x, size.y, 1) after that.

#include "engine/math/Color.h"
#include "engine/math/Matrix4.h"

namespace engine {
class ActorBase;
class Camera;
}  // namespace engine

namespace engine::renderer {

class RenderBatch;

class ActorRenderBatchGenerator {
public:
    ActorRenderBatchGenerator();
    ActorRenderBatchGenerator(const ActorRenderBatchGenerator&) = delete;
    ActorRenderBatchGenerator& operator=(const ActorRenderBatchGenerator&) = delete;
    ~ActorRenderBatchGenerator() = default;

    void generate(Camera& camera, RenderBatch& batch);

private:
    void walk(const ActorBase& actor, const Matrix4& ownerModel, const Color<float>& ownerColor, bool isScene,
              const ActorBase* scene, RenderBatch& batch);
};

}  // namespace engine::renderer
