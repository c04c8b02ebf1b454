#pragma once
// Gives a game object an animated skeleton: one instance of a skeleton resource's model, shared with
// the object's skeleton render component, and any number of animations playing on it at once, each
// with its own clock, speed, loops, weight curve, channel bits and track kinds. The work is the
// skeleton component system's, which made the component: it owns the controls' records, hands out the
// animation handles and queues what becomes the animation messages.
//
// The initial data must be the skeleton resource, held by a shared pointer; anything else leaves the
// component without an instance, and every animation and bone operation then does nothing and answers
// none (-1, "", the origin). At most one per game object.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/hydra/Component.h"
#include "engine/hydra/skeleton/AnimationOptions.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {

class SkeletonComponentSystem;
class SkeletonResourceInstance;

class SkeletonComponent : public Component {
    KR_CLASS(SkeletonComponent, Component)

    static constexpr std::int32_t TransformTrackMask = 1;
    static constexpr std::int32_t UVTrackMask = 2;
    static constexpr std::int32_t TextTrackMask = 4;
    static constexpr std::int32_t MatchAllTrackMask = -1;
    static constexpr std::int32_t InvalidAnimationHandle = -1;
    static constexpr float kDefaultCrossfadeDuration = 0.5F;

    SkeletonComponent();
    ~SkeletonComponent() override;

    // Takes the skeleton resource the initial data is and has the system take the component in.
    void attached(const class_base* initialData) override;
    void detached() override;

    // Stops at once every animation whose channel bits meet the options' and starts the animation of
    // that name. The handle, or -1 when the model has no such animation (nothing is stopped then) or
    // none for this model (after the stop).
    std::int32_t play(const std::string& name, const AnimationOptions& options = {});
    // Fades out every animation whose channel bits meet the options' over `duration` and eases the
    // new one in over the same time.
    std::int32_t crossfade(const std::string& name, const AnimationOptions& options = {},
                           float duration = kDefaultCrossfadeDuration);
    // Freezes the pose as it stands into a control named "controlled_pose" (stopping the channel at
    // once), then crossfades from it; the handle of the new animation.
    std::int32_t crossfadeFromFrozenPose(const std::string& name, const AnimationOptions& options = {},
                                         float duration = kDefaultCrossfadeDuration);
    // Every playing or paused animation.
    void stop();
    // -1, and handles no animation of this skeleton has, do nothing.
    void stopSingleAnimation(std::int32_t handle);
    void pause(std::int32_t handle);
    void resume(std::int32_t handle);
    // The first playing or paused animation (in the order they were started) whose channel bits meet
    // the mask; "" when there is none.
    [[nodiscard]] std::string getCurrentAnimationName(std::int32_t channelMask) const;
    // Moves the animation's local clock to its first event of that text plus `offset`.
    void setAnimationClockToEvent(std::int32_t handle, const std::string& event, float offset);

    // Where the bone stands in model space at the skeleton's clock (the fixed-step time); the origin
    // for a bone the skeleton does not have.
    [[nodiscard]] Vector3<float> getBoneLocation(const std::string& bone) const;
    // The same through the object's world transform.
    [[nodiscard]] Vector3<float> getBoneWorldLocation(const std::string& bone) const;

    // Empty until attached found a skeleton resource.
    [[nodiscard]] const std::shared_ptr<SkeletonResourceInstance>& getInstance() const { return m_instance; }
    // The system that made the component, when it is a skeleton system.
    [[nodiscard]] SkeletonComponentSystem* getSkeletonSystem() const;

private:
    std::shared_ptr<SkeletonResourceInstance> m_instance;
};

}  // namespace engine::hydra
