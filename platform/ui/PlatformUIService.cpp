/*
 * Gives the abstract dialog service its virtual destructor out of line.
 */
#include "platform/ui/PlatformUIService.h"

namespace platform::ui {

PlatformUIService::~PlatformUIService() = default;

}  // namespace platform::ui
