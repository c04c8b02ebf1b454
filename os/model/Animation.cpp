#include "os/model/Animation.h"

#include "os/model/TrackGroup.h"

namespace os::model {

std::optional<int> Animation::findTrackGroupForModel(std::string_view modelName) const {
    for (std::size_t i = 0; i < track_groups.size(); ++i) {
        if (track_groups[i]->name == modelName) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

}  // namespace os::model
