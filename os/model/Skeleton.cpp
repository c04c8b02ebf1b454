#include "os/model/Skeleton.h"

namespace os::model {

std::optional<int> Skeleton::findBone(std::string_view boneName) const {
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].name == boneName) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

}  // namespace os::model
