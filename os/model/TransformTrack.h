#pragma once
// The motion one animation gives the bone of the track's name. An empty curve leaves that part of the
// bone's rest transform as it is.

#include <string>

#include "os/model/Curve.h"

namespace os::model {

struct TransformTrack {
    std::string name;
    Curve position;     // dimension 3
    Curve orientation;  // dimension 4
    Curve scale_shear;  // dimension 9, row after row
};

}  // namespace os::model
