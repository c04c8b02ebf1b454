#include "os/model/TrackMask.h"

#include <algorithm>

namespace os::model {

TrackMask::TrackMask(float defaultWeight, int boneCount)
    : m_default(defaultWeight), m_weights(static_cast<std::size_t>(std::max(0, boneCount)), defaultWeight) {}

float TrackMask::weight(int bone) const {
    return bone >= 0 && bone < boneCount() ? m_weights[static_cast<std::size_t>(bone)] : m_default;
}

void TrackMask::setWeight(int bone, float weight) {
    if (bone >= 0 && bone < boneCount()) {
        m_weights[static_cast<std::size_t>(bone)] = weight;
    }
}

}  // namespace os::model
