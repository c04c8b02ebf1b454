#pragma once
// Options passed with resource requests: named values, in order. Names may be empty and are
// compared as whole strings. Engine code usually passes a list of one unnamed value; an empty list
// means that no options are given.

#include <string>
#include <utility>
#include <vector>

#include "engine/resources/ResourceParameterValue.h"

namespace engine {

using LoadOptions = std::vector<std::pair<std::string, ResourceParameterValue>>;

}  // namespace engine
