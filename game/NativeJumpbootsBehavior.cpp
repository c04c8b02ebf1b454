/*
 * Builds a skinned model for the object on request, through a local SkinnedModel, and does no work
 * in process.
 */
#include "game/NativeJumpbootsBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "game/SkinnedModel.h"

KR_CLASS_IMPL(game::NativeJumpbootsBehavior, engine::hydra::LuaBehavior, "game::NativeJumpbootsBehavior")
KR_CLASS_METADATA(game::NativeJumpbootsBehavior,
                  engine::hydra::ClassMetadata::forComponent<game::NativeJumpbootsBehavior>(true))

namespace game {

void NativeJumpbootsBehavior::process(float /*dt*/) {}

void NativeJumpbootsBehavior::construct(const std::string& textureA, const std::string& textureB,
                                        const std::string& skeleton, float yaw, float scale, bool flag) {
    // The flag picks the one texture that is used: true takes textureB, false takes textureA. The
    // choice is fixed for the model built by this call.
    const SkinnedModel model{flag ? textureB : textureA, skeleton, yaw, scale, false};
    (void)model.build(getGameObjectPointer(), getLua());
}

}  // namespace game
