#pragma once
// What one animation does to one model (the group is named like the model) or to one material (named
// like the material): bone motion, vector tracks and text tracks.

#include <string>
#include <vector>

#include "os/model/ExtendedData.h"
#include "os/model/TextTrack.h"
#include "os/model/TransformTrack.h"
#include "os/model/VectorTrack.h"

namespace os::model {

struct TrackGroup {
    std::string name;
    std::vector<TransformTrack> transform_tracks;
    std::vector<VectorTrack> vector_tracks;
    std::vector<TextTrack> text_tracks;
    ExtendedData extended_data;
};

}  // namespace os::model
