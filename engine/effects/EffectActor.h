#pragma once
// The actor through which scripts place an effect: it takes one effect instance (or loads one by
// URI), spawns the effect's actor tree under itself so that the effect moves with it, forwards the
// playback commands, and calls its end callback when the effect has played to its end.
//
// A second effect replaces the reference but leaves the first effect's tree under the actor, still
// playing and still reporting its end here. An instance that has spawned before (under another
// actor) spawns nothing here, yet its commands and its end report move to this actor.

#include <functional>
#include <memory>

#include "engine/scene/ActorBase.h"
#include "engine/scene/TypedCallbackSignal.h"

namespace engine {

class kRXEffectResource;

class EffectActor : public ActorBase {
    KR_CLASS(EffectActor, ActorBase)

    using EndCallback = std::function<void(EffectActor*)>;

    EffectActor();
    ~EffectActor() override;

    // Loads an instance at `uri`; one that does not load leaves the actor as it was.
    void setEffect(const URI& uri);
    // Null releases the current reference and spawns nothing.
    void setEffect(std::shared_ptr<kRXEffectResource> effect);
    [[nodiscard]] const std::shared_ptr<kRXEffectResource>& getEffect() const { return m_effect; }

    void play();
    void pause();
    void stop();
    void seek(float seconds);
    void setLooping(bool looping);
    [[nodiscard]] bool isLooping() const;

    void setOnEffectEnd(EndCallback callback) { m_on_effect_end = std::move(callback); }
    [[nodiscard]] const EndCallback& getOnEffectEnd() const { return m_on_effect_end; }
    // Reached by no script member; kept for native listeners.
    [[nodiscard]] TypedCallbackSignal<void(EffectActor*)>& getEndSignal() { return m_end_signal; }

    // What the effect's end signal calls.
    void onEffectEnd(kRXEffectResource* effect);

private:
    EndCallback m_on_effect_end;
    std::shared_ptr<kRXEffectResource> m_effect;
    TypedCallbackSignal<void(EffectActor*)> m_end_signal;
};

}  // namespace engine
