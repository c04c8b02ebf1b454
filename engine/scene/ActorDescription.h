#pragma once
// The initial properties that spawning applies to an actor. Scripts give them as a table with the
// keys "label", "texture", "mesh", "material", "location", "scale", "rotation", "color",
// "force_color", "delta_time_factor", "hidden" and "hidden_recursive"; a missing key keeps the default.

#include <optional>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {

struct ActorDescription {
    std::string label;
    std::string texture;  // URIs as texts; empty sets nothing
    std::string mesh;
    std::string material;
    Vector3<float> location;
    std::optional<Vector3<float>> scale;
    std::optional<Vector3<float>> rotation;  // degrees
    Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
    bool force_color = false;
    float delta_time_factor = 1.0F;
    bool hidden = false;
    bool hidden_recursive = false;
};

}  // namespace engine
