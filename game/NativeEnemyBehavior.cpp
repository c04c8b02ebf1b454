/*
 * Packs the arguments of construct into a local SkinnedModel and has it build on this behaviour's
 * object and script table, keeping no state here.
 */
#include "game/NativeEnemyBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "game/SkinnedModel.h"

KR_CLASS_IMPL(game::NativeEnemyBehavior, engine::hydra::LuaBehavior, "game::NativeEnemyBehavior")
KR_CLASS_METADATA(game::NativeEnemyBehavior,
                  engine::hydra::ClassMetadata::forComponent<game::NativeEnemyBehavior>(true))

namespace game {

void NativeEnemyBehavior::process(float /*dt*/) {}

// Takes the same parameters as NativeJumpbootsBehavior::construct, which does read the second
// texture and the flag.
void NativeEnemyBehavior::construct(const std::string& textureA, const std::string& /*textureB*/,
                                    const std::string& skeleton, float yaw, float scale, bool /*flag*/) {
    const SkinnedModel model{textureA, skeleton, yaw, scale, true};
    (void)model.build(getGameObjectPointer(), getLua());
}

}  // namespace game
