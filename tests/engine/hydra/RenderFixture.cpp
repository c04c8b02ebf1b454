#include "tests/engine/hydra/RenderFixture.h"

#include <cmath>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"

KR_CLASS_IMPL(kr::test::Tile, engine::hydra::RenderComponent, "test::Tile")
KR_CLASS_METADATA(kr::test::Tile, engine::hydra::ClassMetadata::forComponent<kr::test::Tile>(true))
KR_CLASS_IMPL(kr::test::Slab, kr::test::Tile, "test::Slab")
KR_CLASS_METADATA(kr::test::Slab, engine::hydra::ClassMetadata::forComponent<kr::test::Slab>(true))
KR_CLASS_IMPL(kr::test::TileSubSystem, engine::hydra::RenderComponentSubSystem, "test::TileSubSystem")
KR_CLASS_IMPL(kr::test::RivalSubSystem, kr::test::TileSubSystem, "test::RivalSubSystem")

namespace kr::test {

using engine::hydra::RenderComponent;
using engine::hydra::RenderComponentRecord;

namespace {

std::string labelOf(const RenderComponent& component) {
    const engine::hydra::GameObject* const object = component.getGameObjectPointer();
    return object == nullptr ? std::string("?") : object->getLabel();
}

}  // namespace

void Tile::getLocalBounds(engine::BoundingBox& out) const {
    out = box;
    const Vector3<float> s = getScale();
    for (int i = 0; i < 3; ++i) {
        out.min[i] *= std::fabs(s[i]);
        out.max[i] *= std::fabs(s[i]);
    }
}

void TileSubSystem::getHandledTypes(std::vector<const engine::casting::class_info*>& out) {
    out.push_back(&Tile::staticClassInfo());
    out.push_back(&Slab::staticClassInfo());
}

void TileSubSystem::becameRenderable(RenderComponent& component, RenderComponentRecord& record,
                                     engine::hydra::RenderQueueEntryPool& /*pool*/) {
    hydraLog().push_back("renderable:" + labelOf(component));
    if (clearsCullable && labelOf(component).rfind("bare", 0) == 0) {
        record.set(RenderComponentRecord::kCullable, false);
    }
    record.sub_system_slot = static_cast<std::int32_t>(records.size());
    records.push_back(&record);
}

void TileSubSystem::becameUnrenderable(RenderComponent& component, RenderComponentRecord& record,
                                       engine::hydra::RenderQueueEntryPool& /*pool*/) {
    hydraLog().push_back("unrenderable:" + labelOf(component));
    const auto slot = static_cast<std::size_t>(record.sub_system_slot);
    records[slot] = records.back();
    records[slot]->sub_system_slot = static_cast<std::int32_t>(slot);
    records.pop_back();
    record.sub_system_slot = -1;
}

void TileSubSystem::prepare(float /*dt*/, float /*alpha*/) {
    ++prepares;
    for (RenderComponentRecord* const record : records) {
        record->world_bounds =
            static_cast<const Tile*>(record->component())->box.transformed(record->world_matrix);
    }
}

void RenderTest::SetUp() {
    HydraTest::SetUp();
    world.created();
    render = world.getComponentSystem<engine::hydra::RenderComponentSystem>();
    ASSERT_NE(render, nullptr);
    tiles = static_cast<TileSubSystem*>(render->addSubSystem(std::make_unique<TileSubSystem>()));
    ASSERT_NE(tiles, nullptr);
}

Tile* RenderTest::tile(engine::hydra::GameObject* object, bool content) {
    Tile* const t = object->addComponent<Tile>();
    if (t != nullptr && content) {
        t->setRenderable(true);
    }
    return t;
}

void RenderTest::frame(int steps, double alpha) {
    const double dt = world.getDt();
    const double time = (static_cast<double>(steps) + alpha - world.getAlpha()) * dt;
    world.tick(static_cast<float>(time));
}

}  // namespace kr::test
