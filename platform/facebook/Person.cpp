/*
 * Defines the virtual destructor out of line, anchoring the class's vtable here.
 */
#include "platform/facebook/Person.h"

namespace platform::facebook {

Person::~Person() = default;

}  // namespace platform::facebook
