/*
 * Runs skeletal animation for a world: it makes the skeleton components in the world's pool,
 * steers the controls playing on their model instances and turns what happens to them into
 * messages. A control carries a record whose state leads from Playing or Paused, perhaps through
 * FadingOut, to Stopping and Released. The advance phase moves the clocks and queues events and
 * stops, the deliver phase sends the queue, and the release phase frees finished records and
 * controls. Queue entries point into records, so these must outlive the delivery. The sampling
 * functions share one set of scratch arrays, whose contents last until the next sampling.
 */
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/SkeletonAttachmentComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationCancelled.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationEvent.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStarted.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationStopped.h"
#include "engine/hydra/skeleton/SkeletonComponent_onAnimationWillStop.h"
#include "engine/hydra/skeleton/SkeletonLuaBehavior.h"
#include "engine/hydra/skeleton/SkeletonRagdollComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/hydra/skeleton/internal/AnimationUserData.h"
#include "engine/hydra/skeleton/internal/ControlledPoseAnimationUserData.h"
#include "engine/memory/Mempool.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/Animation.h"
#include "os/model/Control.h"
#include "os/model/LocalPose.h"
#include "os/model/ModelInstance.h"
#include "os/model/Skeleton.h"
#include "os/model/SparseBoneArray.h"
#include "os/model/TextTrack.h"
#include "os/model/TrackMask.h"
#include "os/model/WorldPose.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::SkeletonComponentSystem")
KR_CLASS_METADATA(engine::hydra::SkeletonComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::SkeletonComponentSystem>())

namespace engine::hydra {

using internal::AnimationUserData;
using internal::ControlledPoseAnimationUserData;

static_assert(sizeof(SkeletonComponentSystem::SkeletonLink) % 16 == 0,
              "the component behind the link must stay aligned");

namespace {

constexpr std::size_t kAlignment = 16;
// Also the limit for extra_end_time: at this value or above, startAnimation gives the control no
// completion time.
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// One common bit is enough: 6 and 3 share bit 2 and meet. A value of 0 meets nothing, not even -1.
bool meets(std::int32_t bits, std::int32_t mask) {
    return (bits & mask) != 0;
}

// Records that are stopping, fading out or released are not live, so stops, name queries and event
// detection pass over them.
bool isLive(const AnimationUserData& record) {
    return record.m_state == AnimationUserData::Playing || record.m_state == AnimationUserData::Paused;
}

// A record plays backwards when its speed after the options was negative; a pause (speed 0) keeps the
// direction its events are found in.
bool playsBackwards(const AnimationUserData& record) {
    return record.m_saved_speed < 0.0F;
}

// Calls `visit(control, record)` for every control of the component's model instance that has a
// record, in the order they were started, until it answers true. The next control is taken first, so
// the visit may free the one it is given.
template <class Visit>
void forEachRecord(const SkeletonComponent& component, const Visit& visit) {
    const std::shared_ptr<SkeletonResourceInstance>& instance = component.getInstance();
    if (!instance) {
        return;
    }
    const os::model::ModelInstance& model = instance->getModelInstance();
    for (os::model::Control* control = model.firstControl(); control != nullptr;) {
        os::model::Control* const next = model.nextControl(*control);
        if (AnimationUserData* const record = AnimationUserData::of(*control)) {
            if (visit(*control, *record)) {
                return;
            }
        }
        control = next;
    }
}

}  // namespace

SkeletonComponentSystem::SkeletonComponentSystem() {
    // The list is a ring through this head, which stands for no skeleton. An empty list points to
    // itself, so linking and unlinking need no special case for the ends.
    m_skeletons.next = &m_skeletons;
    m_skeletons.prev = &m_skeletons;
    m_queue.reserve(kQueueCapacity);
}

SkeletonComponentSystem::~SkeletonComponentSystem() {
    // Freeing records needs the pool, which must therefore still exist when the system is
    // destroyed.
    release();
    m_queue.clear();
    while (m_skeletons.next != &m_skeletons) {
        SkeletonLink* const link = m_skeletons.next;
        m_skeletons.next = link->next;
        // Null pointers mark a link as unlisted, so a later unregisterSkeleton returns before it
        // reaches the head that is gone.
        link->next = nullptr;
        link->prev = nullptr;
    }
}

void SkeletonComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kAdvancePhase, kPriority});
    out.push_back({kDeliverPhase, kPriority});
    out.push_back({kPosePhase, kPriority});
    out.push_back({kReleasePhase, kPriority});
}

void SkeletonComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&SkeletonComponent::staticClassInfo());
    out.push_back(&SkeletonAttachmentComponent::staticClassInfo());
    out.push_back(&SkeletonRagdollComponent::staticClassInfo());
}

void SkeletonComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
    World* const world = getWorld();
    if (world == nullptr) {
        return;
    }
    if (auto* const render = world->getComponentSystem<RenderComponentSystem>()) {
        auto* const held = SkeletonRenderComponentSubSystem::fast_cast(
            render->addSubSystem(std::make_unique<SkeletonRenderComponentSubSystem>(*this, *world)));
        // One skeleton system draws a world: a second one finds the first's sub-system in place.
        m_render_sub_system = held != nullptr && held->getSkeletonSystem() == this ? held : nullptr;
    }
    if (auto* const defaults = world->getComponentSystem<DefaultComponentSystem>()) {
        // The script behaviour is not among the types this system creates, so the default system
        // is told to make it.
        defaults->addComponentType<SkeletonLuaBehavior>();
    }
}

void SkeletonComponentSystem::update(std::uint32_t phase, float dt) {
    switch (phase) {
        case kAdvancePhase:
            advance(dt);
            break;
        case kDeliverPhase:
            deliver();
            break;
        case kReleasePhase:
            release();
            break;
        default:
            break;
    }
}

void SkeletonComponentSystem::variableUpdate(std::uint32_t phase, float /*dt*/, float alpha) {
    // The pose phase runs here and not in update, because posing takes the alpha of the variable
    // step; in update it falls to the default case.
    if (phase == kPosePhase && m_render_sub_system != nullptr) {
        m_render_sub_system->posePass(alpha);
    }
}

// ---------------------------------------------------------------------------------------------
// Components

SkeletonComponentSystem::SkeletonLink* SkeletonComponentSystem::linkOf(const SkeletonComponent* component) {
    // The link lies directly before the component in one pool block, as createComponent lays them
    // out. The argument must be a component made there, or the result points into foreign memory.
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<SkeletonComponent*>(component));
    return reinterpret_cast<SkeletonLink*>(bytes - sizeof(SkeletonLink));
}

Component* SkeletonComponentSystem::createComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    // The class must match exactly; a class derived from one of the three is refused.
    const bool known = &cls == &SkeletonComponent::staticClassInfo() ||
                       &cls == &SkeletonAttachmentComponent::staticClassInfo() ||
                       &cls == &SkeletonRagdollComponent::staticClassInfo();
    if (!known || metadata == nullptr || metadata->constructInPlace == nullptr) {
        dbg::print("SkeletonComponentSystem::createComponent - WARNING - %s is no skeleton component class",
                   cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("SkeletonComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    // One block holds the link and then the component. As the link's size is a multiple of 16, a
    // block at address 160 with a 32-byte link would put the component at 192, again a multiple of
    // 16.
    void* const block = mempool_memalign(m_pool->get(), kAlignment, sizeof(SkeletonLink) + cls.m_size);
    if (block == nullptr) {
        dbg::print("SkeletonComponentSystem::createComponent - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const link = new (block) SkeletonLink();
    auto* const component = static_cast<Component*>(
        metadata->constructInPlace(static_cast<unsigned char*>(block) + sizeof(SkeletonLink)));
    // Attachments and ragdolls get a link too, so that the block is laid out alike for the three
    // classes, but theirs has a null component and is not counted.
    link->component = SkeletonComponent::fast_cast(component);
    if (link->component != nullptr) {
        ++m_skeleton_count;
    }
    return component;
}

void SkeletonComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    auto* const skeleton = SkeletonComponent::fast_cast(component);
    if (skeleton == nullptr) {
        if (auto* const attachment = SkeletonAttachmentComponent::fast_cast(component)) {
            // The attachment list holds plain pointers, so the entry must go before the memory
            // does.
            unlinkAttachment(*attachment);
        }
        auto* const bytes = reinterpret_cast<unsigned char*>(component) - sizeof(SkeletonLink);
        ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
        auto* const link = reinterpret_cast<SkeletonLink*>(bytes);
        link->~SkeletonLink();
        mempool_free(m_pool->get(), link);
        return;
    }
    // Does nothing when detached has already taken the skeleton off the list. It must happen
    // before the block is freed, since the neighbours in the ring point to this link.
    unregisterSkeleton(*skeleton);
    if (const std::shared_ptr<SkeletonResourceInstance>& instance = skeleton->getInstance()) {
        os::model::ModelInstance& model = instance->getModelInstance();
        for (os::model::Control* control = model.firstControl(); control != nullptr;) {
            os::model::Control* const next = model.nextControl(*control);
            // Read before the control is freed, because the record is found through the control.
            AnimationUserData* const record = AnimationUserData::of(*control);
            model.freeControl(control);
            if (record != nullptr) {
                // Without this, release() would free the same control a second time.
                record->m_control = nullptr;
                // A record released at its Stopped waits on the list already.
                if (record->m_state != AnimationUserData::Released) {
                    record->m_state = AnimationUserData::Released;
                    // The record itself is left to release(): a message handler can lead here in
                    // the middle of deliver(), which goes on to read the record and its name after
                    // the handler returns.
                    pushRelease(record);
                }
            }
            control = next;
        }
    }
    // Nothing may reach the component's memory once it is freed, not even a test of its flag.
    for (Notification& entry : m_queue) {
        // Entries are marked and not erased, because deliver() may be walking the queue by index
        // at this moment.
        if (entry.component == skeleton) {
            entry.kind = Notification::Discarded;
        }
    }
    SkeletonLink* const link = linkOf(skeleton);
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    link->~SkeletonLink();
    mempool_free(m_pool->get(), link);
    --m_skeleton_count;
}

void SkeletonComponentSystem::registerSkeleton(SkeletonComponent& component) {
    const std::shared_ptr<SkeletonResourceInstance>& instance = component.getInstance();
    SkeletonLink* const link = linkOf(&component);
    // A listed link has a non-null next, even when it is alone in the ring, so this test keeps a
    // skeleton from being listed twice.
    if (!instance || link->next != nullptr) {
        return;
    }
    SkeletonResource& resource = *instance->getResource();
    // The rest pose is worked out in the scratch pose, which must be large enough for this
    // skeleton first.
    ensureScratch(resource.boneCount());
    resource.ensureRestWorldPose(m_scratch_local_pose.get());
    // The instance starts out in the resource's rest pose, so it has a world pose before the first
    // posing pass.
    instance->setWorldPose(resource.getRestWorldPose());
    // Linked in before the head, which is the end of the list, so skeletons are advanced in the
    // order of their registration.
    link->prev = m_skeletons.prev;
    link->next = &m_skeletons;
    m_skeletons.prev->next = link;
    m_skeletons.prev = link;
    ++m_registered_count;
}

void SkeletonComponentSystem::unregisterSkeleton(SkeletonComponent& component) {
    SkeletonLink* const link = linkOf(&component);
    if (link->next == nullptr) {
        return;
    }
    link->prev->next = link->next;
    link->next->prev = link->prev;
    // The null next is what marks the skeleton as unlisted for both this function and
    // registerSkeleton.
    link->next = nullptr;
    link->prev = nullptr;
    --m_registered_count;
}

// Grows the shared scratch storage to the largest skeleton seen and does not shrink it. Growing
// replaces the pose and refills both arrays, so nothing sampled earlier, and no pointer into the
// old pose, may be used after this call.
void SkeletonComponentSystem::ensureScratch(std::int32_t bones) {
    if (bones <= m_scratch_capacity) {
        return;
    }
    m_scratch_local_pose = std::make_unique<os::model::LocalPose>(bones);
    m_scratch_sparse.assign(static_cast<std::size_t>(bones), -1);
    m_scratch_reverse.assign(static_cast<std::size_t>(bones), -1);
    m_scratch_capacity = bones;
}

// ---------------------------------------------------------------------------------------------
// Records

template <class Record>
Record* SkeletonComponentSystem::newRecord() {
    // The pool is asked for blocks at this alignment, so a record type that needs more would be
    // misplaced.
    static_assert(alignof(Record) <= kAlignment);
    if (m_pool == nullptr || !*m_pool) {
        return nullptr;
    }
    void* const block = mempool_memalign(m_pool->get(), kAlignment, sizeof(Record));
    if (block == nullptr) {
        return nullptr;
    }
    // Counted after the allocation has succeeded; freeRecord takes the count back.
    ++m_record_count;
    return new (block) Record();
}

void SkeletonComponentSystem::freeRecord(AnimationUserData* record) {
    // The records of frozen poses, a derived type, are freed through this base pointer too, so the
    // base destructor must be virtual.
    record->~AnimationUserData();
    mempool_free(m_pool->get(), record);
    --m_record_count;
}

// The list runs through the records themselves, so releasing needs no memory. A record may be
// pushed once: a second push would overwrite m_link and tie the list into a loop. The Released
// state is what callers test to prevent that.
void SkeletonComponentSystem::pushRelease(AnimationUserData* record) {
    record->m_link = m_release_list;
    m_release_list = record;
    ++m_release_count;
}

std::int32_t SkeletonComponentSystem::takeHandle() {
    const std::int32_t handle = m_next_handle;
    // After 2147483647 the count goes on at 1, so it does not overflow into the negative numbers,
    // where -1 means no animation.
    m_next_handle = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
    return handle;
}

void SkeletonComponentSystem::queue(Notification::Kind kind, AnimationUserData& record) {
    // The entry holds a pointer to the record's name and no copy, so the record has to stay until
    // the queue has been delivered.
    m_queue.push_back({kind, &record.name(), record.m_component, record.m_handle, &record, nullptr});
}

// ---------------------------------------------------------------------------------------------
// Control operations

std::int32_t SkeletonComponentSystem::startAnimation(SkeletonComponent& component,
                                                     const GrannyModel::AnimationRecord& animation,
                                                     AnimationOptions options, float easeIn) {
    const std::shared_ptr<SkeletonResourceInstance>& instance = component.getInstance();
    if (!instance || animation.animation == nullptr) {
        return SkeletonComponent::InvalidAnimationHandle;
    }
    // Script values reach here unchecked: NaN counts as 0 speed and no extra time.
    const float speed = options.dt_factor > 0.0F ? std::fmin(options.dt_factor, 100.0F) : 0.0F;
    const float extra = std::isnan(options.extra_end_time) ? 0.0F : options.extra_end_time;
    const float clock = instance->getClock();
    float start = clock;
    if (options.reversed) {
        // Played backwards, the control reaches its local time 0, the animation's start, when the
        // passes and the extra time are over.
        const float passes = options.loop_count > 1 ? static_cast<float>(options.loop_count) : 1.0F;
        // With the clock at 10, a duration of 2, a speed of 0.5, three loops and 1 of extra time,
        // the start is 10 + 1 + 3 * 2 / 0.5 = 23. A loop_count of 0 or less counts as one pass
        // here, and speed 0 adds no playing time, which also avoids a division by zero.
        start += extra + (speed > 0.0F ? passes * animation.animation->duration / speed : 0.0F);
        // A tiny speed or a huge extra time can take the sum to infinity; the control gets the
        // largest finite start instead.
        start = std::fmin(start, kLargestFloat);
    }
    os::model::ModelInstance& model = instance->getModelInstance();
    os::model::Control* const control = model.playAnimation(start, *animation.animation);
    if (control == nullptr) {
        return SkeletonComponent::InvalidAnimationHandle;
    }
    AnimationUserData* const record = newRecord<AnimationUserData>();
    if (record == nullptr) {
        // No user data is set yet, so no record refers to this control and it can be freed
        // directly.
        model.freeControl(control);
        dbg::print("SkeletonComponentSystem::startAnimation - WARNING - the world's pool is out of memory");
        return SkeletonComponent::InvalidAnimationHandle;
    }
    // A negative count leaves the control's own loop count as it is.
    if (options.loop_count >= 0) {
        control->setLoopCount(options.loop_count);
    }
    // The speed lies between 0 and 100: a dt_factor of 250 plays at 100 and a negative one at 0,
    // so playing backwards comes from `reversed` alone.
    control->setSpeed(speed);
    // With the clock at 10, a control duration of 4, no extra time and a start offset of 1, the
    // end is first 14 and then 13, since that much of the animation is skipped. The duration is
    // read while the speed is still positive; the sign is turned further down.
    float end = clock + control->duration() + extra;
    if (options.start_offset > 0.0F) {
        control->setRawLocalClock(options.start_offset);
        end -= options.start_offset;
    }
    // An extra time of the largest float or infinity sets no completion time, so the animation
    // plays until something stops it or fades it out.
    if (extra < kLargestFloat) {
        control->completeAt(end);
        control->setCompletionFollowsSpeed(true);
    }
    if (options.reversed) {
        control->setSpeed(-control->speed());
    }
    if (options.loop_clamped) {
        control->setClampedLooping(true);
    }
    control->freeOnceUnused();
    // play passes 0 and starts at full weight at once; crossfade passes its duration.
    if (easeIn > 0.0F) {
        (void)control->easeIn(easeIn, false);
    }

    record->m_handle = takeHandle();
    record->m_component = &component;
    record->m_control = control;
    record->m_animation = &animation;
    record->m_event_track = GrannyModel::eventTrack(animation);
    // Read after the sign was turned: resumeHandle restores this speed, and playsBackwards takes
    // the direction from its sign.
    record->m_saved_speed = control->speed();
    record->m_channel_mask = options.channel_mask;
    record->m_track_mask = options.track_mask;
    record->m_state = AnimationUserData::Playing;
    if (!meets(options.track_mask, SkeletonComponent::TransformTrackMask)) {
        // Moves no bone: the animation drives only its texture-coordinate or event tracks.
        const os::model::TrackMask still(0.0F, instance->getResource()->boneCount());
        control->setTrackMask(&still);
    }
    if (playsBackwards(*record)) {
        // Backwards the clock comes down from the end: nothing has been passed yet.
        record->m_last_local_clock = std::numeric_limits<float>::infinity();
        // One past the last entry: with three entries the index is 3, and detectEvents begins its
        // way down at entry 2. The infinite clock above keeps the first examination from looking
        // like a wrap into the next pass.
        record->m_last_event_index = record->m_event_track != nullptr
                                         ? static_cast<std::int32_t>(record->m_event_track->entries.size())
                                         : 0;
    } else {
        // Taken after a start offset was set, so the first examination compares with the offset
        // and sees no jump.
        record->m_last_local_clock = control->clampedLocalClock();
    }
    // From here on forEachRecord finds the record through the control. Slot 1 holds the animation,
    // whereas a frozen pose has its name there, so a reader of slot 1 must know which kind it
    // deals with.
    control->setUserData(0, record);
    control->setUserData(1, const_cast<os::model::Animation*>(animation.animation));
    // The message is not sent from here but in the deliver phase. When a handler starts an
    // animation during that phase, its Started joins the queue being worked through and goes out
    // in the same pass.
    queue(Notification::Started, *record);
    return record->m_handle;
}

std::int32_t SkeletonComponentSystem::startFrozenPose(SkeletonComponent& component, std::int32_t channelMask,
                                                      float duration) {
    const std::shared_ptr<SkeletonResourceInstance>& instance = component.getInstance();
    if (!instance) {
        return SkeletonComponent::InvalidAnimationHandle;
    }
    os::model::ModelInstance& model = instance->getModelInstance();
    const std::int32_t bones = instance->getResource()->boneCount();
    ensureScratch(bones);
    // The kit plays a copy of the pose, so the scratch pose serves.
    model.sampleAnimations(0, bones, *m_scratch_local_pose);
    // The old animations are stopped even if the control or the record for the frozen pose cannot
    // be made afterwards.
    stopChannel(component, channelMask);
    const float clock = instance->getClock();
    os::model::Control* const control = model.playPose(clock, duration, *m_scratch_local_pose);
    if (control == nullptr) {
        return SkeletonComponent::InvalidAnimationHandle;
    }
    auto* const record = newRecord<ControlledPoseAnimationUserData>();
    if (record == nullptr) {
        model.freeControl(control);
        dbg::print("SkeletonComponentSystem::startFrozenPose - WARNING - the world's pool is out of memory");
        return SkeletonComponent::InvalidAnimationHandle;
    }
    // The pose ends by itself after its duration, so it is released like a finished animation even
    // when nothing fades it out.
    control->completeAt(clock + control->duration());
    control->setCompletionFollowsSpeed(true);
    control->freeOnceUnused();
    record->m_handle = takeHandle();
    record->m_component = &component;
    record->m_control = control;
    record->m_channel_mask = channelMask;
    // A pose has no speed option; this is the speed that a pause followed by a resume returns to.
    record->m_saved_speed = 1.0F;
    record->m_state = AnimationUserData::Playing;
    record->m_duration = control->localDuration();
    record->m_last_local_clock = control->clampedLocalClock();
    control->setUserData(0, record);
    control->setUserData(1, &record->m_pose_name);
    queue(Notification::Started, *record);
    return record->m_handle;
}

// Stopping takes two steps: the state changes and WillStop is queued here, while the release waits
// for deliver(). The test for live records keeps a second stop from queueing a second WillStop,
// and it leaves a fading animation to finish its fade.
void SkeletonComponentSystem::stopRecord(AnimationUserData& record) {
    if (!isLive(record)) {
        return;
    }
    record.m_state = AnimationUserData::Stopping;
    queue(Notification::WillStop, record);
}

void SkeletonComponentSystem::stopChannel(SkeletonComponent& component, std::int32_t channelMask) {
    forEachRecord(component, [&](os::model::Control& /*control*/, AnimationUserData& record) {
        if (meets(record.m_channel_mask, channelMask)) {
            stopRecord(record);
        }
        // False lets the visit go on, because several animations may share the channel.
        return false;
    });
}

void SkeletonComponentSystem::fadeOutChannel(SkeletonComponent& component, std::int32_t channelMask,
                                             float duration) {
    forEachRecord(component, [&](os::model::Control& control, AnimationUserData& record) {
        // Records already fading are left alone, so a second crossfade does not restart their fade
        // or report them cancelled again.
        if (!meets(record.m_channel_mask, channelMask) || !isLive(record)) {
            return false;
        }
        // Queued before a possible WillStop, so scripts hear of the cancellation first and of the
        // stop afterwards.
        queue(Notification::Cancelled, record);
        if (control.isComplete()) {
            // Its completion has passed unseen: it stops like one that completes, or nothing would
            // ever release it.
            record.m_state = AnimationUserData::Stopping;
            queue(Notification::WillStop, record);
            return false;
        }
        // The control ends when the fade does, at a fixed clock time. Completion no longer follows
        // the speed, since the fade's end does not depend on how fast the animation plays.
        const float end = control.easeOut(duration);
        control.setCompletionFollowsSpeed(false);
        control.completeAt(end);
        // A paused control had its check switched off; fading, it must still end.
        control.setCompletionCheck(true);
        // No longer live, so right after a crossfade from "walk" to "run" on one channel the
        // current name is "run", although "walk" is still blending out. advance() turns this state
        // into Stopping once the control completes.
        record.m_state = AnimationUserData::FadingOut;
        return false;
    });
}

void SkeletonComponentSystem::stopHandle(SkeletonComponent& component, std::int32_t handle) {
    forEachRecord(component, [&](os::model::Control& /*control*/, AnimationUserData& record) {
        if (record.m_handle != handle) {
            return false;
        }
        stopRecord(record);
        // Handles are unique among the controls, so the visit can end at the first match.
        return true;
    });
}

void SkeletonComponentSystem::pauseHandle(SkeletonComponent& component, std::int32_t handle) {
    forEachRecord(component, [&](os::model::Control& control, AnimationUserData& record) {
        if (record.m_handle != handle) {
            return false;
        }
        // A stopping record can be paused too, which lets a WillStop handler hold the animation:
        // deliver() sees that the state is no longer Stopping and does not release it. Fading and
        // released records cannot be brought back.
        if (isLive(record) || record.m_state == AnimationUserData::Stopping) {
            control.setActive(true);
            control.setSpeed(0.0F);
            // A paused record still counts as live, so advance() goes on asking whether its
            // control is complete; with the check off it is not stopped while it waits.
            control.setCompletionCheck(false);
            record.m_state = AnimationUserData::Paused;
        }
        return true;
    });
}

void SkeletonComponentSystem::resumeHandle(SkeletonComponent& component, std::int32_t handle) {
    forEachRecord(component, [&](os::model::Control& control, AnimationUserData& record) {
        if (record.m_handle != handle) {
            return false;
        }
        // For a record that is already playing this sets the values it has, so a needless resume
        // changes nothing.
        if (isLive(record)) {
            control.setActive(true);
            control.setSpeed(record.m_saved_speed);
            control.setCompletionCheck(true);
            record.m_state = AnimationUserData::Playing;
        }
        return true;
    });
}

void SkeletonComponentSystem::setClockToEvent(SkeletonComponent& component, std::int32_t handle,
                                              const std::string& event, float offset) {
    forEachRecord(component, [&](os::model::Control& control, AnimationUserData& record) {
        if (record.m_handle != handle || record.m_event_track == nullptr) {
            return false;
        }
        const std::vector<os::model::TextTrack::Entry>& entries = record.m_event_track->entries;
        for (const os::model::TextTrack::Entry& entry : entries) {
            // The text must match exactly, and the search ends at the first entry that has it,
            // even if the same text comes again later in the track.
            if (entry.text != event) {
                continue;
            }
            const float time = entry.time + offset;
            if (!std::isfinite(time)) {
                dbg::print(
                    "SkeletonComponent::setAnimationClockToEvent - WARNING - the offset is not finite");
                break;
            }
            // The next examination delivers the entries up to the new time that were not delivered
            // yet, as for a start offset.
            control.setRawLocalClock(time);
            break;
        }
        return false;
    });
}

std::string SkeletonComponentSystem::currentAnimationName(const SkeletonComponent& component,
                                                          std::int32_t channelMask) const {
    std::string name;
    forEachRecord(component, [&](os::model::Control& /*control*/, AnimationUserData& record) {
        // Animations fading out are skipped, so the name belongs to one that still holds the
        // channel.
        if (!isLive(record) || !meets(record.m_channel_mask, channelMask)) {
            return false;
        }
        name = record.name();
        return true;
    });
    return name;
}

Vector3<float> SkeletonComponentSystem::sampleBoneLocation(const SkeletonComponent& component,
                                                           std::int32_t bone) {
    const std::shared_ptr<SkeletonResourceInstance>& instance = component.getInstance();
    if (!instance) {
        return {};
    }
    const os::model::ModelInstance& model = instance->getModelInstance();
    const os::model::Skeleton& skeleton = model.skeleton();
    ensureScratch(skeleton.boneCount());
    // Lists the bones needed to place this one, so that a single location does not cost the
    // sampling of the whole skeleton. The sparse array gives the bone at a position, and the
    // reverse array gives the position of a bone.
    const int count = os::model::buildSparseBoneArray(skeleton, bone, m_scratch_sparse, m_scratch_reverse);
    if (count == 0) {
        return {};
    }
    model.sampleAnimationsSparse(
        count, std::span<const int>(m_scratch_sparse.data(), static_cast<std::size_t>(count)),
        *m_scratch_local_pose);
    const os::model::Matrix4x4 world =
        os::model::worldMatrixOfBone(skeleton, bone, *m_scratch_local_pose, nullptr, m_scratch_reverse);
    // The last row of the matrix, elements 12 to 14, holds the translation.
    return {world[12], world[13], world[14]};
}

// ---------------------------------------------------------------------------------------------
// Attachments

namespace {

// The entity system's transform of a kit transform: the same position, rotation and linear part (row
// after row there, column by column here).
Transform toEntityTransform(const os::model::Transform& kit) {
    Transform out;
    out.position = {kit.position[0], kit.position[1], kit.position[2]};
    out.rotation = {kit.orientation[0], kit.orientation[1], kit.orientation[2], kit.orientation[3]};
    std::size_t at = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The kit's nine numbers are read in sequence: row 1, column 2 takes element 1 * 3 + 2
            // = 5.
            out.linear(row, column) = kit.scale_shear[at++];
        }
    }
    return out;
}

os::model::Transform offsetTransform(const Vector3<float>& offset) {
    os::model::Transform t;
    // The flag tells the kit that the position counts; rotation and scale stay at identity.
    t.flags = os::model::Transform::HasPosition;
    t.position = {offset.x, offset.y, offset.z};
    return t;
}

void place(SkeletonAttachmentComponent& attachment, const os::model::Transform& transform) {
    GameObject* const object = attachment.getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    TransformComponent* const component = object->ensureTransform();
    if (component == nullptr) {
        return;
    }
    // Tracking the position alone leaves the object's own rotation and scale as they are. In both
    // cases a model-space value is written as the local transform, so the object stands at the
    // bone when its parent has the skeleton's space.
    if (attachment.getTracksPositionOnly()) {
        component->setLocalPosition({transform.position[0], transform.position[1], transform.position[2]});
    } else {
        component->setLocalTransform(toEntityTransform(transform));
    }
}

}  // namespace

void SkeletonComponentSystem::linkAttachment(SkeletonAttachmentComponent& attachment) {
    // Taking the attachment out first means it is in the list at most once, and relinking moves it
    // to its new group. An attachment whose instance changes has to be linked again, because the
    // grouping relies on the sort.
    unlinkAttachment(attachment);
    m_attachments.push_back(&attachment);
    // By the shared ownership block, so that attachments of one skeleton lie together.
    std::stable_sort(m_attachments.begin(), m_attachments.end(),
                     [](const SkeletonAttachmentComponent* a, const SkeletonAttachmentComponent* b) {
                         // Empty instance pointers count as equal to each other here, so
                         // attachments without a skeleton form a group of their own, which
                         // updateAttachments skips.
                         return a->m_instance.owner_before(b->m_instance);
                     });
}

void SkeletonComponentSystem::unlinkAttachment(SkeletonAttachmentComponent& attachment) {
    std::erase(m_attachments, &attachment);
}

void SkeletonComponentSystem::updateAttachment(SkeletonAttachmentComponent& attachment) {
    const std::shared_ptr<SkeletonResourceInstance>& instance = attachment.m_instance;
    // An attachment without a bone keeps the transform it has.
    if (!attachment.m_bound || !instance) {
        return;
    }
    const os::model::ModelInstance& model = instance->getModelInstance();
    const os::model::Skeleton& skeleton = model.skeleton();
    ensureScratch(skeleton.boneCount());
    const int count = os::model::buildSparseBoneArray(skeleton, attachment.m_bone_index, m_scratch_sparse,
                                                      m_scratch_reverse);
    if (count == 0) {
        return;
    }
    model.sampleAnimationsSparse(
        count, std::span<const int>(m_scratch_sparse.data(), static_cast<std::size_t>(count)),
        *m_scratch_local_pose);
    // Starts from the offset in the bone's space and multiplies each ancestor's local transform in
    // front, up to the root. For bone 4 under bone 1 under root 0 the order is offset, 4, 1, 0,
    // which gives the offset point in model space.
    os::model::Transform t = offsetTransform(attachment.getOffset());
    for (int bone = attachment.m_bone_index; bone >= 0;
         bone = skeleton.bones[static_cast<std::size_t>(bone)].parent) {
        const os::model::Transform* const local =
            m_scratch_local_pose->boneTransform(m_scratch_reverse[static_cast<std::size_t>(bone)]);
        if (local != nullptr) {
            t.preMultiplyBy(*local);
        }
    }
    place(attachment, t);
}

void SkeletonComponentSystem::updateAttachments() {
    // A handler moved by one attachment cannot reach this list: placing only writes transforms.
    std::size_t first = 0;
    while (first < m_attachments.size()) {
        const std::shared_ptr<SkeletonResourceInstance>& instance = m_attachments[first]->m_instance;
        std::size_t end = first + 1;
        // Two instances are the same when neither comes before the other. With attachments on A, A
        // and B the groups are 0 to 2 and 2 to 3, and each group costs one sampling.
        while (end < m_attachments.size() && !instance.owner_before(m_attachments[end]->m_instance) &&
               !m_attachments[end]->m_instance.owner_before(instance)) {
            ++end;
        }
        if (!instance) {
            first = end;
            continue;
        }
        const os::model::ModelInstance& model = instance->getModelInstance();
        const os::model::Skeleton& skeleton = model.skeleton();
        ensureScratch(skeleton.boneCount());
        int count = os::model::buildSparseBoneArray(skeleton, m_attachments[first]->m_bone_index,
                                                    m_scratch_sparse, m_scratch_reverse);
        // Adding the other bones to the same sparse set lets attachments share the ancestors they
        // have in common.
        for (std::size_t i = first + 1; i < end; ++i) {
            count = os::model::addToSparseBoneArray(skeleton, m_attachments[i]->m_bone_index, count,
                                                    m_scratch_sparse, m_scratch_reverse);
        }
        if (count > 0) {
            model.sampleAnimationsSparse(
                count, std::span<const int>(m_scratch_sparse.data(), static_cast<std::size_t>(count)),
                *m_scratch_local_pose);
            // Parents come before their children read from the end of the sparse order.
            for (int i = count - 1; i >= 0; --i) {
                // The local transforms are turned into model space in place. With the sparse order
                // 4, 1, 0 the root is left as it is, then bone 1 is multiplied by the root, then
                // bone 4 by the finished bone 1. In the other direction bone 4 would take a parent
                // that is still local.
                const int bone = m_scratch_sparse[static_cast<std::size_t>(i)];
                const int parent = skeleton.bones[static_cast<std::size_t>(bone)].parent;
                if (parent < 0) {
                    continue;
                }
                const int at = m_scratch_reverse[static_cast<std::size_t>(parent)];
                os::model::Transform* const own = m_scratch_local_pose->boneTransform(i);
                const os::model::Transform* const above = m_scratch_local_pose->boneTransform(at);
                if (own != nullptr && above != nullptr) {
                    own->preMultiplyBy(*above);
                }
            }
            for (std::size_t i = first; i < end; ++i) {
                SkeletonAttachmentComponent& attachment = *m_attachments[i];
                // The bone index is used directly as a subscript, so a linked attachment must name
                // a bone of its skeleton.
                const int at = m_scratch_reverse[static_cast<std::size_t>(attachment.m_bone_index)];
                const os::model::Transform* const model_space = m_scratch_local_pose->boneTransform(at);
                if (model_space == nullptr) {
                    continue;
                }
                // A copy, because another attachment may sit on the same bone with a different
                // offset.
                os::model::Transform t = *model_space;
                if (attachment.hasOffset()) {
                    t = os::model::multiply(t, offsetTransform(attachment.getOffset()));
                }
                place(attachment, t);
            }
        }
        // The next group starts where this one ended. The scratch arrays are overwritten there, so
        // this group had to be placed first.
        first = end;
    }
}

// ---------------------------------------------------------------------------------------------
// The phases

void SkeletonComponentSystem::advance(float dt) {
    // Visits the listed skeletons; one that is detached is not in the ring and stands still.
    for (SkeletonLink* link = m_skeletons.next; link != &m_skeletons; link = link->next) {
        const std::shared_ptr<SkeletonResourceInstance>& instance = link->component->getInstance();
        if (!instance) {
            continue;
        }
        instance->advanceClock(dt);
        forEachRecord(*link->component, [&](os::model::Control& control, AnimationUserData& record) {
            if (isLive(record) && meets(record.m_track_mask, SkeletonComponent::TextTrackMask)) {
                const float x = control.clampedLocalClock();
                // Events are looked for before completion, so the last events of an animation are
                // queued ahead of its WillStop. The previous clock may be replaced only
                // afterwards, since detectEvents compares with it.
                detectEvents(record, x);
                record.m_last_local_clock = x;
            }
            // Fading records are included here, as this is where the end of a fade is noticed. The
            // change to Stopping keeps the same completion from being queued again in the next
            // step.
            if ((isLive(record) || record.m_state == AnimationUserData::FadingOut) && control.isComplete()) {
                record.m_state = AnimationUserData::Stopping;
                queue(Notification::WillStop, record);
            }
            return false;
        });
    }
    // After the clocks have moved, so attached objects stand where the bones are at the new time.
    updateAttachments();
}

// Forwards, an entry is passed when the clock reaches its time; backwards, when the clock comes down
// to it. A clock that moved the other way has wrapped into the next pass: the rest of the last pass's
// entries come first.
void SkeletonComponentSystem::detectEvents(AnimationUserData& record, float localClock) {
    if (record.m_event_track == nullptr) {
        return;
    }
    const std::vector<os::model::TextTrack::Entry>& entries = record.m_event_track->entries;
    const auto count = static_cast<std::int32_t>(entries.size());
    const auto push = [&](std::int32_t index) {
        // The entry points to the text inside the animation's track, so the resource must outlive
        // the delivery.
        m_queue.push_back({Notification::Event, &record.name(), record.m_component, record.m_handle, &record,
                           &entries[static_cast<std::size_t>(index)].text});
    };
    std::int32_t& last = record.m_last_event_index;
    if (!playsBackwards(record)) {
        // Take entries at 0.2 and 0.8 with the first delivered and the last clock at 0.7. A clock
        // of 0.1 is lower, so the entry at 0.8 is queued now and the index goes back to -1; 0.2
        // then waits until the clock reaches it.
        if (record.m_last_local_clock > localClock) {
            for (std::int32_t i = last + 1; i < count; ++i) {
                push(i);
            }
            last = -1;
        }
        // Stops at the first entry that is not yet reached, which needs the track's entries in
        // ascending time. The index keeps an entry from being queued twice in one pass.
        for (std::int32_t i = last + 1; i < count && entries[static_cast<std::size_t>(i)].time <= localClock;
             ++i) {
            push(i);
            last = i;
        }
        return;
    }
    // The mirror image: a clock that went up while playing backwards has begun another pass, so
    // the entries still below the index are queued and the index returns to one past the end.
    if (record.m_last_local_clock < localClock) {
        for (std::int32_t i = last - 1; i >= 0; --i) {
            push(i);
        }
        last = count;
    }
    // An entry exactly at the clock's time counts as passed here too, as it does forwards.
    for (std::int32_t i = last - 1; i >= 0 && entries[static_cast<std::size_t>(i)].time >= localClock; --i) {
        push(i);
        last = i;
    }
}

void SkeletonComponentSystem::deliver() {
    // Handlers append to the queue: its length is read again before every entry.
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        // A copy and not a reference, because a handler that starts or stops an animation may make
        // the queue grow and move its entries.
        const Notification entry = m_queue[i];
        // The kind is tested first: the component of a discarded entry may already be freed and
        // must not be touched. This depends on Discarded having a higher value than Cancelled.
        if (entry.kind > Notification::Cancelled || entry.component->isDestroyed()) {
            continue;
        }
        GameObject* const object = entry.component->getGameObjectPointer();
        if (object == nullptr) {
            continue;
        }
        switch (entry.kind) {
            case Notification::Started: {
                SkeletonComponent_onAnimationStarted message(*entry.name, entry.handle);
                (void)object->sendMessage(&message, GameObject::kThisObject);
                break;
            }
            case Notification::WillStop: {
                SkeletonComponent_onAnimationWillStop message(*entry.name, entry.handle);
                (void)object->sendMessage(&message, GameObject::kThisObject);
                // A handler that flushed the world's destroyed components discarded this entry.
                if (m_queue[i].kind == Notification::Discarded) {
                    break;
                }
                AnimationUserData* const record = entry.record;
                if (record->m_state != AnimationUserData::Stopping) {
                    break;  // a handler paused it: it stays on its last frame
                }
                // Set before Stopped is sent, so a handler of that message can no longer pause the
                // record. If the handler destroys the component, destroyComponent sees the state
                // and does not push the record a second time.
                record->m_state = AnimationUserData::Released;
                pushRelease(record);
                if (!entry.component->isDestroyed()) {
                    SkeletonComponent_onAnimationStopped stopped(*entry.name, entry.handle);
                    (void)object->sendMessage(&stopped, GameObject::kThisObject);
                }
                // The Stopped handler may have destroyed the component, and then the control is
                // gone. Otherwise the control is switched off here, so it no longer adds to the
                // pose while it waits for release().
                if (m_queue[i].kind != Notification::Discarded && record->m_control != nullptr) {
                    record->m_control->setActive(false);
                }
                break;
            }
            case Notification::Event: {
                SkeletonComponent_onAnimationEvent message(*entry.name, *entry.event, entry.handle);
                (void)object->sendMessage(&message, GameObject::kThisObject);
                break;
            }
            case Notification::Cancelled: {
                SkeletonComponent_onAnimationCancelled message(*entry.name, entry.handle);
                (void)object->sendMessage(&message, GameObject::kThisObject);
                break;
            }
            default:
                break;
        }
    }
    // Cleared before the release phase frees the records that these entries point into.
    m_queue.clear();
}

void SkeletonComponentSystem::release() {
    while (m_release_list != nullptr) {
        AnimationUserData* const record = m_release_list;
        // The link is read before the record that holds it is freed.
        m_release_list = record->m_link;
        record->m_link = nullptr;
        // Null when destroyComponent has freed the control already; then the record alone is left
        // to free.
        if (record->m_control != nullptr) {
            record->m_control->modelInstance().freeControl(record->m_control);
            record->m_control = nullptr;
        }
        freeRecord(record);
    }
    m_release_count = 0;
    // Entries queued since the last delivery are dropped if their component is marked destroyed,
    // so the next delivery skips them without looking at the component.
    for (Notification& entry : m_queue) {
        if (entry.kind != Notification::Discarded && entry.component->isDestroyed()) {
            entry.kind = Notification::Discarded;
        }
    }
}

}  // namespace engine::hydra
