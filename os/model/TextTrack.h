#pragma once
// Texts at times of an animation (its events), in time order.

#include <string>
#include <vector>

namespace os::model {

struct TextTrack {
    struct Entry {
        float time = 0;
        std::string text;
    };

    std::string name;
    std::vector<Entry> entries;
};

}  // namespace os::model
