#pragma once
// Marks a property node as the category of one component: the node that holds its properties.

#include "engine/hydra/Feature.h"

namespace engine {

class CategoryFeature : public Feature {};

}  // namespace engine
