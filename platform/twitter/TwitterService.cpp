/*
 * Gives the abstract tweet service its virtual destructor out of line.
 */
#include "platform/twitter/TwitterService.h"

namespace platform::twitter {

TwitterService::~TwitterService() = default;

}  // namespace platform::twitter
