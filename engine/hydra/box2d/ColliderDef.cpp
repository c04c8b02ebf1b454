#include "engine/hydra/box2d/ColliderDef.h"

#include "krlb/Ref.h"

namespace engine::hydra::box2d {

void ColliderDef::readTable(const krlb::Ref& table) {
    (void)table.get(density, "density");
    (void)table.get(friction, "friction");
    (void)table.get(restitution, "restitution");
    (void)table.get(is_trigger, "is_trigger");
    (void)table.get(group_index, "group_index");
    (void)table.get(collision_categories, "collision_categories");
    (void)table.get(collision_mask, "collision_mask");
    (void)table.get(tag, "tag");
}

}  // namespace engine::hydra::box2d
