#pragma once
// The skeleton system's record of one control it started: who owns it, the handle its caller got, the
// animation it plays, where its event detection stands, and its state. Records live in the world's
// memory pool; the control's user-data slot 0 points at its record, so that a walk of a model
// instance's controls finds them.

#include <cstdint>
#include <string>

#include "engine/models/GrannyModel.h"

namespace os::model {
class Control;
struct TextTrack;
}  // namespace os::model

namespace engine::hydra {

class SkeletonComponent;

namespace internal {

class AnimationUserData {
public:
    enum State : std::int32_t { Playing = 0, Paused = 1, Stopping = 2, FadingOut = 3, Released = 4 };

    AnimationUserData() = default;
    AnimationUserData(const AnimationUserData&) = delete;
    AnimationUserData& operator=(const AnimationUserData&) = delete;
    virtual ~AnimationUserData();

    // The name its notifications carry: the animation's, or the frozen pose's.
    [[nodiscard]] virtual const std::string& name() const;

    // The record of a control, or null for a control the system did not start.
    [[nodiscard]] static AnimationUserData* of(const os::model::Control& control);

    // Next record of the system's release list; null while the record is live.
    AnimationUserData* m_link = nullptr;
    SkeletonComponent* m_component = nullptr;
    std::int32_t m_handle = -1;
    // Null once the control was freed.
    os::model::Control* m_control = nullptr;
    // Null for a frozen pose.
    const GrannyModel::AnimationRecord* m_animation = nullptr;
    const os::model::TextTrack* m_event_track = nullptr;
    // The entry delivered last: counting up from -1 for a control that plays forwards, down from the
    // entry count for one that plays backwards.
    std::int32_t m_last_event_index = -1;
    float m_last_local_clock = 0.0F;
    // The speed right after the options were applied, sign included; resume restores it.
    float m_saved_speed = 1.0F;
    std::int32_t m_channel_mask = 1;
    std::int32_t m_track_mask = -1;
    State m_state = Playing;
};

}  // namespace internal
}  // namespace engine::hydra
