#include "engine/hydra/skeleton/internal/AnimationUserData.h"

#include "os/model/Animation.h"
#include "os/model/Control.h"

namespace engine::hydra::internal {

AnimationUserData::~AnimationUserData() = default;

const std::string& AnimationUserData::name() const {
    static const std::string none;
    return m_animation != nullptr ? GrannyModel::animationName(*m_animation) : none;
}

AnimationUserData* AnimationUserData::of(const os::model::Control& control) {
    return static_cast<AnimationUserData*>(control.userData(0));
}

}  // namespace engine::hydra::internal
