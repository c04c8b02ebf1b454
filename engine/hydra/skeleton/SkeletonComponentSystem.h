#pragma once
// The component system that owns and advances every skeleton of one world. It makes the skeleton
// components (each behind a list link of its own in the same block of the world's pool), runs their
// animation operations (it keeps the controls' records in the pool and hands out the animation
// handles, per world from 1), and in each fixed step, by phase:
//  50  advances every registered skeleton's model clock by the step, in registration order, and walks
//      its controls in the order they were started: the event entries their local clocks passed, and
//      the controls that completed, are queued; then moves every bound attachment to its bone;
//  55  delivers the queue as animation messages to each skeleton's own game object, in queue order:
//      what handlers start or stop meanwhile joins the same pass; a WillStop whose record is still
//      stopping after its handlers is followed at once by Stopped, and its control goes inactive;
//  150 frees the controls and records that were released, and discards what is queued for destroyed
//      skeletons.
// Once a frame (phase 241, after the render system interpolated the world matrices) its render
// sub-system samples the drawn poses. The world adds it on request; one per world. Its phases sit
// beside the physics system's (75, 85, 150): animation messages come before the physics step.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/skeleton/AnimationOptions.h"
#include "engine/math/Vector3.h"
#include "engine/models/GrannyModel.h"

namespace os::model {
class Control;
class LocalPose;
}  // namespace os::model

namespace engine::hydra {

class SkeletonAttachmentComponent;
class SkeletonComponent;
class SkeletonRenderComponentSubSystem;

namespace internal {
class AnimationUserData;
}

class SkeletonComponentSystem : public ComponentSystem {
    KR_CLASS(SkeletonComponentSystem, ComponentSystem)

    static constexpr std::uint8_t kAdvancePhase = 50;
    static constexpr std::uint8_t kDeliverPhase = 55;
    static constexpr std::uint8_t kReleasePhase = 150;
    static constexpr std::uint8_t kPosePhase = 241;
    static constexpr std::uint8_t kPriority = 100;
    static constexpr std::size_t kQueueCapacity = 64;

    // One queued notification.
    struct Notification {
        enum Kind : std::int32_t { Started = 0, WillStop = 1, Event = 2, Cancelled = 3, Discarded = 4 };

        Kind kind = Discarded;
        // The animation's name (or the frozen pose's); lives as long as the record, or the file.
        const std::string* name = nullptr;
        SkeletonComponent* component = nullptr;
        std::int32_t handle = -1;
        internal::AnimationUserData* record = nullptr;
        // The text of an Event.
        const std::string* event = nullptr;
    };

    // The list link in front of every skeleton component, in the same block.
    struct alignas(16) SkeletonLink {
        SkeletonLink* next = nullptr;
        SkeletonLink* prev = nullptr;
        SkeletonComponent* component = nullptr;
    };

    SkeletonComponentSystem();
    // Frees the records still waiting, and unlinks what is still linked.
    ~SkeletonComponentSystem() override;

    // {50, 100}, {55, 100}, {241, 100}, {150, 100}.
    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    // SkeletonComponent, SkeletonAttachmentComponent, SkeletonRagdollComponent.
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    // Adds the render sub-system to the world's render component system and SkeletonLuaBehavior to its
    // default component system, when the world has them.
    void attach(const MempoolPtr* pool) override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    // A component of one of those classes behind a link; null, with a diagnostic, for any other class
    // and when the pool has no room.
    Component* createComponent(const casting::class_info& cls) override;
    // Frees the component's controls at once (their records wait for the release phase) and discards
    // what is queued for it.
    void destroyComponent(Component* component) override;

    // From SkeletonComponent::attached and detached.
    void registerSkeleton(SkeletonComponent& component);
    void unregisterSkeleton(SkeletonComponent& component);

    // The control operations of the components; each one on a component without an instance does
    // nothing (and answers -1, "" or none).
    //
    // Starts the animation with an ease-in of `easeIn` seconds (none for 0): the handle, or -1 when the
    // animation has no track group for the model.
    std::int32_t startAnimation(SkeletonComponent& component, const GrannyModel::AnimationRecord& animation,
                                AnimationOptions options, float easeIn);
    // The pose as it stands, frozen into a control of `duration` seconds in the channels; the handle,
    // or -1 when the kit makes no control of it. Stops the channels at once first.
    std::int32_t startFrozenPose(SkeletonComponent& component, std::int32_t channelMask, float duration);
    void stopChannel(SkeletonComponent& component, std::int32_t channelMask);
    void fadeOutChannel(SkeletonComponent& component, std::int32_t channelMask, float duration);
    void stopHandle(SkeletonComponent& component, std::int32_t handle);
    void pauseHandle(SkeletonComponent& component, std::int32_t handle);
    void resumeHandle(SkeletonComponent& component, std::int32_t handle);
    void setClockToEvent(SkeletonComponent& component, std::int32_t handle, const std::string& event,
                         float offset);
    [[nodiscard]] std::string currentAnimationName(const SkeletonComponent& component,
                                                   std::int32_t channelMask) const;
    // The model-space position of the bone at the skeleton's clock, sampling the bone's chain to the
    // root only; the origin for a bone outside the skeleton.
    [[nodiscard]] Vector3<float> sampleBoneLocation(const SkeletonComponent& component, std::int32_t bone);

    // From the attachments: into the list (kept sorted by the skeleton instance followed, stably, so
    // that the attachments of one skeleton lie together) and out of it.
    void linkAttachment(SkeletonAttachmentComponent& attachment);
    void unlinkAttachment(SkeletonAttachmentComponent& attachment);
    // Moves one bound attachment to its bone now, sampling the bone's chain only.
    void updateAttachment(SkeletonAttachmentComponent& attachment);
    // Moves every bound attachment, sampling the union of the chains of a skeleton's attachments once.
    void updateAttachments();
    [[nodiscard]] const std::vector<SkeletonAttachmentComponent*>& getAttachments() const {
        return m_attachments;
    }

    // The phases' work, also for whoever steps the system by hand (advance moves the attachments).
    void advance(float dt);
    void deliver();
    void release();

    // Null when the world had no render component system at attach.
    [[nodiscard]] SkeletonRenderComponentSubSystem* getRenderSubSystem() const { return m_render_sub_system; }
    [[nodiscard]] const std::vector<Notification>& getQueue() const { return m_queue; }
    [[nodiscard]] std::int32_t getSkeletonCount() const { return m_skeleton_count; }
    [[nodiscard]] std::int32_t getRegisteredCount() const { return m_registered_count; }
    [[nodiscard]] std::int32_t getReleaseCount() const { return m_release_count; }
    // Records allocated and not yet freed.
    [[nodiscard]] std::int32_t getRecordCount() const { return m_record_count; }
    [[nodiscard]] std::int32_t getNextHandle() const { return m_next_handle; }
    [[nodiscard]] static SkeletonLink* linkOf(const SkeletonComponent* component);

private:
    template <class Record>
    [[nodiscard]] Record* newRecord();
    void freeRecord(internal::AnimationUserData* record);
    void pushRelease(internal::AnimationUserData* record);
    [[nodiscard]] std::int32_t takeHandle();
    void queue(Notification::Kind kind, internal::AnimationUserData& record);
    // Stop at once: a playing or paused record becomes stopping, with WillStop queued.
    void stopRecord(internal::AnimationUserData& record);
    void detectEvents(internal::AnimationUserData& record, float localClock);
    // Room in the scratch pose and the sparse arrays for `bones`.
    void ensureScratch(std::int32_t bones);

    const MempoolPtr* m_pool = nullptr;
    std::int32_t m_skeleton_count = 0;
    std::int32_t m_scratch_capacity = 0;
    std::unique_ptr<os::model::LocalPose> m_scratch_local_pose;
    std::vector<int> m_scratch_sparse;
    std::vector<int> m_scratch_reverse;
    // Owned by the world's render component system.
    SkeletonRenderComponentSubSystem* m_render_sub_system = nullptr;
    std::int32_t m_registered_count = 0;
    SkeletonLink m_skeletons;
    std::int32_t m_release_count = 0;
    internal::AnimationUserData* m_release_list = nullptr;
    std::int32_t m_record_count = 0;
    std::int32_t m_next_handle = 1;
    std::vector<Notification> m_queue;
    std::vector<SkeletonAttachmentComponent*> m_attachments;
};

}  // namespace engine::hydra
