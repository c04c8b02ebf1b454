#pragma once
// A named curve of any width that an animation carries beside its bone motion (a bone's visibility,
// a texture's offsets).

#include <string>

#include "os/model/Curve.h"

namespace os::model {

struct VectorTrack {
    std::string name;
    // Its dimension is the track's width; it has at least one knot.
    Curve value_curve;
};

}  // namespace os::model
