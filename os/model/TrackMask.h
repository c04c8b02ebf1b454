#pragma once
// A weight for each bone of a skeleton by which a control's motion of that bone counts: 0 leaves the
// bone to the other controls, 1 lets the control move it fully.

#include <vector>

namespace os::model {

class TrackMask {
public:
    TrackMask(float defaultWeight, int boneCount);

    [[nodiscard]] int boneCount() const { return static_cast<int>(m_weights.size()); }
    // The default weight for bones outside the mask.
    [[nodiscard]] float weight(int bone) const;
    void setWeight(int bone, float weight);
    [[nodiscard]] float defaultWeight() const { return m_default; }

private:
    float m_default;
    std::vector<float> m_weights;
};

}  // namespace os::model
