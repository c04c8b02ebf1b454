#include "engine/ui/Button.h"

KR_CLASS_IMPL(engine::Button, engine::Control, "engine::Button")

namespace engine {

Button::Button() = default;
Button::~Button() = default;

}  // namespace engine
