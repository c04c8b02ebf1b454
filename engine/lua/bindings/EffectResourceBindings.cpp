#include "engine/lua/bindings/EffectResourceBindings.h"

#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXRootActor.h"
#include "engine/resources/Resource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/CallbackSignal.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

ActorBase* spawn(kRXEffectResource& effect, ActorBase& owner) {
    return effect.spawn(&owner);
}
// A view into the effect, which keeps the effect alive while a script holds it.
kRXEffectResource::EndSignal& endSignal(kRXEffectResource& effect) {
    return effect.getEndSignal();
}

}  // namespace

void registerEffectResourceBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // The end signal's class, beside the callback signals (bound with the resources, before this).
    (void)krlb::defineClass<kRXEffectResource::EndSignal, CallbackSignal>(
        krlb::Scope(krlb::globals(L)), "TypedCallbackSignal<void (kRXEffectResource*)>");
    if (!krlb::isBound<Resource>(L)) {
        (void)krlb::ClassBinder<Resource>(L, "Resource");
    }
    krlb::ClassBinder<kRXEffectResource>(L, "kRXEffectResource")
        .method<&spawn>("spawn")
        .method<&kRXEffectResource::play>("play")
        .method<&kRXEffectResource::pause>("pause")
        .method<&kRXEffectResource::stop>("stop")
        .method<&kRXEffectResource::seek>("seek")
        .property<&kRXEffectResource::isLooping, &kRXEffectResource::setLooping>("loops")
        .readOnly<&endSignal>("on_ended");
}

}  // namespace engine::lua
