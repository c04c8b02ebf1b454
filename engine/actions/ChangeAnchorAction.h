#pragma once
// Switches a target window to other anchor points while carrying it smoothly from where it stands to
// where the new anchoring puts it. Each update places the window on the curve between the place its
// anchoring at the start gives and the place the target anchoring gives (both worked out afresh, so
// the window follows an owner that changes size meanwhile) and writes the anchoring that puts it
// there: the target's anchor points with the offset that lands on the curve's point. At the end the
// window's anchor is the target anchoring. Only a window whose owner is a window moves; the clock
// runs either way.

#include <optional>

#include "engine/actions/InterpAction.h"
#include "engine/scene/WindowAnchor.h"

namespace engine::actions {

class ChangeAnchorAction : public InterpAction {
    KR_CLASS(ChangeAnchorAction, InterpAction)

    // Keeps the window's offset at the start as the target's offset.
    ChangeAnchorAction(float duration, int curve, std::uint32_t localAnchor, std::uint32_t ownerAnchor);
    ChangeAnchorAction(float duration, int curve, std::uint32_t localAnchor, std::uint32_t ownerAnchor,
                       const Vector3<float>& offset);
    ~ChangeAnchorAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const WindowAnchor& getTargetAnchor() const { return m_target_anchor; }
    [[nodiscard]] const WindowAnchor& getFromAnchor() const { return m_from; }
    [[nodiscard]] const WindowAnchor& getCurrentAnchor() const { return m_current; }

private:
    WindowAnchor m_target_anchor;
    WindowAnchor m_from;
    WindowAnchor m_current;
    std::optional<Vector3<float>> m_new_offset;
};

}  // namespace engine::actions
