#pragma once
// The signal a joint fires when it breaks. Scripts connect functions to it; such a function is called
// with a copy of the joint that the script owns.

#include "engine/scene/TypedCallbackSignal.h"

namespace krlb {
class Ref;
}

namespace engine::hydra::box2d {
class Joint;
using JointBreakSignal = TypedCallbackSignal<void(const Joint&)>;
}  // namespace engine::hydra::box2d

namespace engine {
template <>
void TypedCallbackSignal<void(const hydra::box2d::Joint&)>::connectScriptFunction(const krlb::Ref& function);
}  // namespace engine
