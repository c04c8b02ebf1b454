#pragma once
// One playable instance of an effect: every request for an effect document gives a new one over the
// document's shared data. It spawns the effect's actor tree once, under an owner, and from then on
// writes the values of its current time into those actors; its root actor's tick advances it.
//
// Playback: play and pause set and clear the playing flag (the time stays); stop rewinds to 0 and
// shows it; seek moves the time, unclamped, and shows it. A playing instance advances by each frame
// time; at the duration a looping one wraps back by one duration, any other stops there and fires its
// end signal (again on the next update after a later play, since its time is already at the end).
//
// The instance refers to its actors weakly: once the tree is gone it applies nothing, however long
// a script keeps it.

#include <memory>
#include <utility>
#include <vector>

#include "engine/resources/Resource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/TypedCallbackSignal.h"

namespace engine {

class kRXEffectResource;
class kRXEffectSDObject;
class kRXEffectSharedData;
class kRXRootActor;

// Scripts connect functions to an effect's end: each gets the effect, as a shared value of it.
template <>
void TypedCallbackSignal<void(kRXEffectResource*)>::connectScriptFunction(const krlb::Ref& function);

class kRXEffectResource final : public Resource {
    KR_CLASS(kRXEffectResource, Resource)

    using EndSignal = TypedCallbackSignal<void(kRXEffectResource*)>;

    // `data` is not owned here: the loader adds it to the dependencies.
    kRXEffectResource(ResourceLoader* loader, kRXEffectSharedData* data);
    ~kRXEffectResource() override;

    // The effect's actor tree under `owner`, showing the current time: its root, or null when this
    // instance has spawned before (or no shared pointer owns it, or the owner refused the root).
    kRXRootActor* spawn(ActorBase* owner);
    // The actor for `object` under `parent`, and those of its children under it.
    ActorBase* spawnChild(ActorBase* parent, const kRXEffectSDObject& object);

    void apply();
    void update(float dt);
    void play() { m_playing = true; }
    void pause() { m_playing = false; }
    void stop();
    void seek(float seconds);
    void setLooping(bool looping) { m_looping = looping; }
    [[nodiscard]] bool isLooping() const { return m_looping; }
    [[nodiscard]] bool isPlaying() const { return m_playing; }
    [[nodiscard]] bool isSpawned() const { return m_spawned; }
    [[nodiscard]] float getTime() const { return m_time; }
    [[nodiscard]] float getDuration() const { return m_duration; }

    [[nodiscard]] EndSignal& getEndSignal() { return m_end_signal; }
    [[nodiscard]] const EndSignal& getEndSignal() const { return m_end_signal; }
    [[nodiscard]] kRXEffectSharedData* getSharedData() const { return m_shared_data; }
    // The root actor while it exists.
    [[nodiscard]] kRXRootActor* getRootActor() const;
    // The actor spawned for `object` while it exists, else null.
    [[nodiscard]] ActorBase* getActor(const kRXEffectSDObject* object) const;

private:
    EndSignal m_end_signal;
    kRXEffectSharedData* m_shared_data;
    bool m_spawned = false;
    ActorLink m_root;
    std::vector<std::pair<const kRXEffectSDObject*, ActorLink>> m_actors;
    float m_duration = 0.0F;
    float m_time = 0.0F;
    bool m_playing = false;
    bool m_looping = false;
};

}  // namespace engine
