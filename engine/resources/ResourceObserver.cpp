/*
 * Defines the observer interface's virtual destructor in one place.
 */
#include "engine/resources/ResourceObserver.h"

namespace engine {

ResourceObserver::~ResourceObserver() = default;

}  // namespace engine
