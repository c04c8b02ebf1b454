#pragma once
// The entity rendering tests' world: a created world (its render component system among the core
// systems) with a sub-system of its own for Tile, a render component with a box of its own that
// becomes renderable when it is told to. The sub-system notes every call it gets in the shared log
// ("renderable:<label>", "unrenderable:<label>") and fills its records' world bounds from the box
// through the world matrix, as a mesh's sub-system does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSubSystem.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/math/BoundingBox.h"
#include "engine/resources/MeshResource.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {

class Tile : public engine::hydra::RenderComponent {
    KR_CLASS(Tile, engine::hydra::RenderComponent)

    // The box, each corner times the absolute scale.
    void getLocalBounds(engine::BoundingBox& out) const override;
    void boundsChanged() override { ++boundsChanges; }

    engine::BoundingBox box{{-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F}};
    int boundsChanges = 0;
};

// A second class that TileSubSystem draws.
class Slab : public Tile {
    KR_CLASS(Slab, Tile)
};

class TileSubSystem : public engine::hydra::RenderComponentSubSystem {
    KR_CLASS(TileSubSystem, engine::hydra::RenderComponentSubSystem)

    void getHandledTypes(std::vector<const engine::casting::class_info*>& out) override;
    void becameRenderable(engine::hydra::RenderComponent& component,
                          engine::hydra::RenderComponentRecord& record,
                          engine::hydra::RenderQueueEntryPool& pool) override;
    void becameUnrenderable(engine::hydra::RenderComponent& component,
                            engine::hydra::RenderComponentRecord& record,
                            engine::hydra::RenderQueueEntryPool& pool) override;
    void prepare(float dt, float alpha) override;
    void render(std::vector<engine::renderer::RenderQueueEntry*>& /*list*/,
                const engine::renderer::RenderPassState& /*pass*/, const engine::Matrix3& /*billboard*/,
                float /*alpha*/) override {}

    std::vector<engine::hydra::RenderComponentRecord*> records;
    int prepares = 0;
    // Records of components whose label starts with "bare" lose their cullable bit.
    bool clearsCullable = true;
};

// Offers Tile as well: the first sub-system keeps it.
class RivalSubSystem : public TileSubSystem {
    KR_CLASS(RivalSubSystem, TileSubSystem)
};

// A mesh that records nothing and answers its box (none when empty).
class BoxMesh : public engine::MeshResource {
public:
    explicit BoxMesh(std::optional<engine::BoundingBox> box_) : box(box_) {}
    void bind(engine::renderer::RenderBatch& /*batch*/) override {}
    void draw(engine::renderer::RenderBatch& /*batch*/) override {}
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return box; }

    std::optional<engine::BoundingBox> box;
};

class RenderTest : public HydraTest {
protected:
    void SetUp() override;

    // A new root object, with a tile that has content unless told otherwise.
    Tile* tile(engine::hydra::GameObject* object, bool content = true);
    [[nodiscard]] static engine::hydra::RenderComponentRecord& recordOf(
        const engine::hydra::RenderComponent* c) {
        return *engine::hydra::RenderComponentRecord::of(c);
    }
    // One frame of `steps` whole fixed steps and then the alpha asked for (the world's accumulator
    // goes from its present value to `alpha` of a step).
    void frame(int steps, double alpha);

    engine::hydra::RenderComponentSystem* render = nullptr;
    TileSubSystem* tiles = nullptr;
};

}  // namespace kr::test
