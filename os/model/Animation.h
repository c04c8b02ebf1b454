#pragma once
// One animation of a file: its length and its track groups, one for each model or material it moves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::model {

struct TrackGroup;

struct Animation {
    // The position in track_groups of the first group named like the model.
    [[nodiscard]] std::optional<int> findTrackGroupForModel(std::string_view modelName) const;

    std::string name;
    float duration = 0;
    std::vector<const TrackGroup*> track_groups;
};

}  // namespace os::model
