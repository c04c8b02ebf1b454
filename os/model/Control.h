#pragma once
// One animation (or one frozen pose) playing on a model instance, with its own clock, speed, loops,
// weight and completion.
//
// Clocks. A control has a clock of its own: it starts at the control's start time with the local
// clock at 0, and follows the instance's model clock whenever that is set (ModelInstance::setClock).
// Each move of the clock advances the raw local clock by the time moved times the speed at that
// moment; changing the speed does not move the clock. So a control started at a later time and given
// a negative speed before the model clock is next set reaches that model clock with a positive local
// clock, and counts down to 0 at its start time (how the skeleton components play backwards). The
// clamped local clock is the raw one folded into one pass of the animation: with a loop count n > 0
// it holds at 0 before the first pass and at the local duration D after the n-th; with a loop count
// of 0 it repeats for ever in both directions.
//
// Completion. A control is complete once the completion check is on and the model clock has reached
// its completion clock, which is infinite until completeAt sets it. While the completion follows the
// speed, the completion is kept as a local clock to reach: changing the speed moves the completion
// clock so that the same stretch of the animation remains, and a speed of 0 holds it off until the
// control moves again. A completion set (or made to follow) while the speed is 0 keeps the model time
// that remained and turns it into local time at the next speed other than 0.
//
// Weights. The effective weight is the control's weight times its ease curve, 0 while the control is
// inactive. Eases start at the instance's model clock c when they are asked for. Easing in over d
// seconds with a start weight w0 gives
// w0 + (1 - w0) * s(u), easing out from the current ease value w0 gives w0 * (1 - s(u)), with
// u = (clock - c) / d held to 0..1 and s(u) = 3u^2 - 2u^3; outside an ease the curve is 1 (or the
// end value of the last ease out).
//
// A control belongs to one instance, which frees it with itself if nobody did before.

#include <array>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "os/model/TrackMask.h"
#include "os/model/Transform.h"

namespace os::model {

struct Animation;
class ModelInstance;
struct TrackGroup;

class Control {
public:
    static constexpr int kUserDataSlots = 4;

    // Only ModelInstance makes controls.
    class Key {
        friend class ModelInstance;
        Key() = default;
    };

    Control(Key, ModelInstance& instance, float startTime, float localDuration);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    [[nodiscard]] ModelInstance& modelInstance() const { return *m_instance; }
    // What it plays: an animation and its track group for the instance's model, or neither for a pose.
    [[nodiscard]] const Animation* animation() const { return m_animation; }
    [[nodiscard]] const TrackGroup* trackGroup() const { return m_track_group; }

    // Four slots for the program's own pointers; a slot outside 0..3 reads null and keeps nothing.
    [[nodiscard]] void* userData(int slot) const;
    void setUserData(int slot, void* value);

    // 1 for a new control; 0 loops for ever. A negative count is ignored.
    [[nodiscard]] int loopCount() const { return m_loop_count; }
    void setLoopCount(int count);
    [[nodiscard]] float speed() const { return m_speed; }
    void setSpeed(float speed);
    // The length of one pass.
    [[nodiscard]] float localDuration() const { return m_local_duration; }
    // The model time all passes take: loop count * local duration / |speed|; infinite for endless
    // loops and a speed of 0.
    [[nodiscard]] float duration() const;

    // The clock the control stands at: its start time until the model clock is next set.
    [[nodiscard]] float clock() const { return m_clock; }
    [[nodiscard]] float rawLocalClock() const;
    void setRawLocalClock(float localClock);
    [[nodiscard]] float clampedLocalClock() const;
    // The pass the raw local clock is in (from 0), held to the loop count.
    [[nodiscard]] int loopIndex() const;
    // With clamped looping the end of each pass holds the last keys; without it a looping control
    // moves from the last keys of a pass to the first keys of the next.
    [[nodiscard]] bool clampedLooping() const { return m_clamped_looping; }
    void setClampedLooping(bool clamped) { m_clamped_looping = clamped; }

    void completeAt(float clock);
    [[nodiscard]] float completionClock() const;
    [[nodiscard]] bool completionCheck() const { return m_completion_check; }
    void setCompletionCheck(bool check) { m_completion_check = check; }
    [[nodiscard]] bool completionFollowsSpeed() const { return m_follows_speed; }
    void setCompletionFollowsSpeed(bool follows);
    [[nodiscard]] bool isComplete() const;

    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // Both return the model clock at which the ease ends.
    float easeIn(float duration, bool fromCurrent);
    float easeOut(float duration);
    [[nodiscard]] float easeCurveValue() const;
    [[nodiscard]] float weight() const { return m_weight; }
    void setWeight(float weight) { m_weight = weight; }
    [[nodiscard]] float effectiveWeight() const;

    // Weights by which the control moves each bone of its instance (copied; null moves every bone).
    void setTrackMask(const TrackMask* mask);
    [[nodiscard]] const TrackMask* trackMask() const { return m_mask ? &*m_mask : nullptr; }

    // Frees the control with its instance; a control belongs to one instance only, so that is also
    // when no instance uses it any more.
    void freeOnceUnused() { m_free_once_unused = true; }
    [[nodiscard]] bool freesOnceUnused() const { return m_free_once_unused; }

    // The control's transform of a bone at a clamped local clock: its track's, the pose's or the
    // bone's rest transform (the identity for a bone outside the skeleton). loopPeriod as
    // Curve::evaluateAt.
    [[nodiscard]] Transform sampleBone(int bone, float localClock, float loopPeriod) const;
    // The loop period sampling uses: the local duration while the control loops without clamping,
    // else 0.
    [[nodiscard]] float samplingLoopPeriod() const;

private:
    friend class ModelInstance;

    void bindAnimation(const Animation& animation, const TrackGroup& group);
    void bindPose(std::vector<Transform> pose) { m_pose = std::move(pose); }
    void setClock(float clock) { m_clock = clock; }
    // Keeps a completion that follows the speed as a local clock once the speed allows it.
    void convertCompletion();

    ModelInstance* m_instance;
    const Animation* m_animation = nullptr;
    const TrackGroup* m_track_group = nullptr;
    std::vector<int> m_bone_tracks;
    std::vector<Transform> m_pose;
    std::optional<TrackMask> m_mask;
    std::array<void*, kUserDataSlots> m_user_data{};

    float m_clock;
    float m_local_at_reference = 0;
    float m_reference_clock;
    float m_speed = 1;
    float m_local_duration;
    int m_loop_count = 1;
    bool m_clamped_looping = false;

    float m_completion_clock;
    float m_completion_local = 0;
    bool m_completion_local_valid = false;
    // Set while a completion that follows the speed waits for a speed other than 0.
    bool m_completion_pending = false;
    float m_pending_remaining = 0;
    bool m_completion_check = true;
    bool m_follows_speed = false;

    bool m_active = true;
    float m_weight = 1;
    bool m_easing_in = false;
    bool m_easing_out = false;
    float m_ease_start = 0;
    float m_ease_end = 0;
    float m_ease_from = 1;

    bool m_free_once_unused = false;
    std::list<std::unique_ptr<Control>>::iterator m_position;
};

}  // namespace os::model
