/*
 * Defines the add-on base's class information and its out-of-line virtual destructor.
 */
#include "shell/KRApplicationControllerAddon.h"

KR_CLASS_IMPL(shell::KRApplicationControllerAddon, engine::class_base, "shell::KRApplicationControllerAddon")

namespace shell {

KRApplicationControllerAddon::~KRApplicationControllerAddon() = default;

}  // namespace shell
