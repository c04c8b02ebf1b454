/*
 * Defines the player record's destructor out of line, which anchors its vtable here.
 */
#include "platform/gamekit/Person.h"

namespace platform::gamekit {

Person::~Person() = default;

}  // namespace platform::gamekit
